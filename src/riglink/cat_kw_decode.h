#pragma once

// Kenwood-style CAT command server: a VRX presents itself on a serial port as a transceiver,
// so that logging and decoding programs can read and set its frequency, mode, AF gain and
// squelch, read its S-meter and key it to transmit (which mutes it).
//
// A command is 2 to 4 letters (case-insensitive; only the first two select the command),
// then 0 to 32 decimal digits, then ';'. A command without digits is a query. Replies are
// the command's text followed by ';', queued whole and in the order of the commands;
// nothing is ever sent unprompted. Malformed input (a letter after digits, a fifth letter,
// a 33rd digit, any other byte such as a space, CR, LF or sign) discards the command being
// built without a reply; an unknown letter pair is answered with "?;".
//
// Threads: decoding and all replies run on the port thread. The VRX's values are only read
// here (its atomics without further locking, the S-meter under the VRX's measurement lock);
// every change is posted to the VRX's control model as a request and applied there. A
// command that follows a change waits until the control thread has applied it (at most
// kApplyWaitMs), so a read after a set answers with what the set did, as a rig does.
// Replies are built in a fixed buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "riglink/cat_serial.h"

namespace zv {

class RXbase;

// Kenwood mode digit reported by MD and IF for a VRX mode (VrxMode): AM and SAM '5',
// FM '4', LSB '1', USB '2', DSB '0', CW '3', USER '8'; any other value '5'.
char KenwoodModeDigit(int mode) noexcept;

// VRX mode (VrxMode) selected by an MD set command's digit: '1' LSB, '2' USB, '3' CW,
// '4' FM, '5' AM, '6' USB, '7' CW, '8' USER, '9' LSB; any other character (including '0')
// AM.
int ModeForKenwoodDigit(char digit) noexcept;

// Line speeds offered for CAT, bit/s; index 7 (57600) is the default.
inline constexpr std::array<int, 10> kCatBaudRates = {1200,  2400,  4800,   9600,   14400,
                                                      19200, 38400, 57600, 115200, 128000};
// The speed for a stored rate index, clamped to 0 … 9 as the rate list shows it.
int CatBaudRateForIndex(int index) noexcept;

// The CAT sheet's status label after a Connect.
inline constexpr std::string_view kCatStatusConnected = "STATUS: CONNECTED";
inline constexpr std::string_view kCatStatusNotConnected = "STATUS: NOT CONNECTED";

class CAT_KWdecode final : public CATserial {
 public:
  // Longest reply, with its ';': the IF status reply.
  static constexpr std::size_t kIfReplyLength = 38;
  // Parameter digits a command may carry.
  static constexpr int kMaxParameterDigits = 32;
  // Letters a command may carry (only the first two select it).
  static constexpr int kMaxLetters = 4;
  // Frequencies a CAT client may set, Hz: 0 < f <= kMaxFrequencyHz; others are ignored.
  static constexpr double kMaxFrequencyHz = 2.0e9;
  // Longest wait of a command for the control thread to apply the change before it, ms:
  // a few of its 20 … 40 ms ticks, well inside a client's reply time-out (Hamlib's Kenwood
  // rigs allow 200 ms or more).
  static constexpr int kApplyWaitMs = 100;

  // Links the VRX (which must outlive the server) and starts with an empty parser. The port
  // is given its device and speed and opened by the owner (see Connect).
  explicit CAT_KWdecode(RXbase& vrx);
  ~CAT_KWdecode() override;

  // What the CAT sheet shows after Connect: the status label text, and a warning for a
  // message box (empty when there is nothing to warn about).
  struct ConnectResult {
    std::string_view status;
    std::string warning;
  };
  // Rebuilds the CAT server of `vrx` from its CAT settings; called on the control thread
  // whenever those settings change. An existing server is destroyed first (and a VRX left
  // transmitting by it is asked to receive again). When CAT is enabled a new server is
  // opened on the VRX's CAT port (RXbase::Cat()) at its speed; if the port does not open, the
  // warning reads "VRX#<index>: " followed by the port's error text and no server is kept.
  static ConnectResult Connect(RXbase& vrx, std::unique_ptr<CAT_KWdecode>& server);

  // Empties the parser: the command being built is discarded.
  void ResetParser() noexcept;

  // For tests and tools without a port (not while connected): decodes `bytes` as if
  // received, on the calling thread; and takes everything queued for sending.
  void Feed(std::string_view bytes);
  std::string TakeReplies();

 protected:
  void InputArrived() override;

 private:
  // A command handler; `fixedReply` is the table's canned text (null for computed ones).
  using Handler = void (CAT_KWdecode::*)(const char* fixedReply);
  struct CommandEntry {
    Handler handler;
    const char* fixedReply;
  };
  using CommandTable = std::array<std::array<CommandEntry, 26>, 26>;
  static constexpr CommandTable BuildCommandTable();
  static const CommandTable& Commands() noexcept;

  void DecodeByte(std::uint8_t byte);
  void AddLetter(char letter);
  void AddDigit(char digit);
  void Dispatch();

  // Reply assembly: Begin, append pieces, Send (adds ';' and queues the whole reply).
  void BeginReply(const char* text) noexcept;
  void AppendText(const char* text) noexcept;
  void AppendNumber(std::uint64_t value, int minDigits) noexcept;
  void SendReply();
  void Reply(const char* text);

  // Parameter as a number (at most 32 digits; only lengths up to 11 are ever converted).
  std::uint64_t ParameterValue() const noexcept;
  void Post(std::uint32_t message, std::int64_t wParam, std::int64_t lParam = 0);
  void PostVfoFrequency(int vfo, double frequencyHz);

  void Unknown(const char* fixedReply);
  void CannedQuery(const char* fixedReply);
  void CannedAlways(const char* fixedReply);
  void LevelCommand(const char* name, int position, std::uint32_t request);
  void Ag(const char* fixedReply);
  void Sq(const char* fixedReply);
  void Ex(const char* fixedReply);
  void Fa(const char* fixedReply);
  void Fb(const char* fixedReply);
  void VfoFrequency(const char* name, int vfo);
  void Fn(const char* fixedReply);
  void Fr(const char* fixedReply);
  void If(const char* fixedReply);
  void Md(const char* fixedReply);
  void Rx(const char* fixedReply);
  void Tx(const char* fixedReply);
  void Sm(const char* fixedReply);
  void Vv(const char* fixedReply);

  RXbase& vrx_;
  int state_ = 0;  // 0 collecting letters, 1 collecting parameter digits
  int letterCount_ = 0;
  int parameterLength_ = 0;
  char letters_[kMaxLetters] = {};
  char parameter_[kMaxParameterDigits + 1] = {};
  char reply_[kIfReplyLength + 10] = {};
  std::size_t replyLength_ = 0;
  std::uint64_t lastPosted_ = 0;  // number of the last change posted and not yet waited for
};

}  // namespace zv
