#include "riglink/cat_kw_decode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "vrx/rx_requests.h"

namespace zv {

namespace {

// AF and squelch sliders run 0 … 218; CAT clients see 0 … 255.
constexpr int kSliderMax = 218;
constexpr double kCatLevelMax = 255.0;
// The S-meter in S units for a client: s = L · 3.65 + 22.15, 0 … 20.
constexpr double kSUnitsPerLevel = 3.65;
constexpr double kSUnitsOffset = 22.15;
constexpr double kSUnitsMax = 20.0;

enum CharClass : int { kClassOther = 0, kClassLetter = 1, kClassDigit = 2, kClassEnd = 3 };
enum class Action : std::uint8_t { kReset, kAddLetter, kAddDigit, kDispatch };
struct Transition {
  int nextState;
  Action action;
};
// Rows: parser state (0 letters, 1 digits); columns: CharClass.
constexpr Transition kTransitions[2][4] = {
    {{0, Action::kReset}, {0, Action::kAddLetter}, {1, Action::kAddDigit}, {0, Action::kDispatch}},
    {{0, Action::kReset}, {0, Action::kReset}, {1, Action::kAddDigit}, {0, Action::kDispatch}},
};

// Frequencies go out as the low 32 bits of the value rounded to whole hertz.
std::uint32_t Low32OfRoundedHz(double frequencyHz) noexcept {
  const double rounded = std::trunc(frequencyHz + 0.5);
  if (!(rounded > -9.0e18 && rounded < 9.0e18)) return 0;  // no defined integer value
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded));
}

}  // namespace

char KenwoodModeDigit(int mode) noexcept {
  switch (mode) {
    case kModeAm:
    case kModeSam:
      return '5';
    case kModeFm:
      return '4';
    case kModeLsb:
      return '1';
    case kModeUsb:
      return '2';
    case kModeDsb:
      return '0';
    case kModeCw:
      return '3';
    case kModeUser:
      return '8';
    default:
      return '5';
  }
}

int ModeForKenwoodDigit(char digit) noexcept {
  switch (digit) {
    case '1':
    case '9':
      return kModeLsb;
    case '2':
    case '6':
      return kModeUsb;
    case '3':
    case '7':
      return kModeCw;
    case '4':
      return kModeFm;
    case '8':
      return kModeUser;
    default:
      return kModeAm;
  }
}

int CatBaudRateForIndex(int index) noexcept {
  const int clamped = std::clamp(index, 0, static_cast<int>(kCatBaudRates.size()) - 1);
  return kCatBaudRates[static_cast<std::size_t>(clamped)];
}

CAT_KWdecode::CAT_KWdecode(RXbase& vrx) : vrx_(vrx) {}

// The port thread calls InputArrived on this object: it must be stopped before this
// object's members go, not only later in the base destructor.
CAT_KWdecode::~CAT_KWdecode() { Close(); }

constexpr CAT_KWdecode::CommandTable CAT_KWdecode::BuildCommandTable() {
  CommandTable table{};
  for (auto& row : table) row.fill({&CAT_KWdecode::Unknown, nullptr});
  auto set = [&table](const char (&name)[3], Handler handler, const char* fixedReply = nullptr) {
    table[static_cast<std::size_t>(name[0] - 'A')][static_cast<std::size_t>(name[1] - 'A')] = {
        handler, fixedReply};
  };
  // Fixed answers that keep clients which poll the whole state of a transceiver content.
  const Handler canned = &CAT_KWdecode::CannedQuery;
  set("AC", canned, "AC000");
  set("AI", canned, "AI0");  // auto-information off: nothing is sent unprompted
  set("AN", canned, "AN1");
  set("BC", canned, "BC0");
  set("BY", &CAT_KWdecode::CannedAlways, "BY00");
  set("CA", canned, "CA0");
  set("CN", canned, "CN00");
  set("CT", canned, "CT0");
  set("DL", canned, "DL000");
  set("FS", canned, "FS0");
  set("FT", canned, "FT0");
  set("FW", canned, "FW0000");
  set("GT", canned, "GT002");
  set("IS", canned, "IS+0000");
  set("KS", canned, "KS010");
  set("LK", canned, "LK00");
  set("MF", canned, "MF0");
  set("MG", canned, "MG050");
  set("ML", canned, "ML000");
  set("NB", canned, "NB0");
  set("NL", canned, "NL001");
  set("NR", canned, "NR0");
  set("PA", canned, "PA00");
  set("PC", canned, "PC020");
  set("PL", canned, "PL050050");
  set("PR", canned, "PR0");
  set("PS", canned, "PS1");
  set("QR", canned, "QR00");
  set("RA", canned, "RA0000");
  set("RG", canned, "RG050");
  set("RL", canned, "RL00");
  set("RM", canned, "RM10000");
  set("SD", canned, "SD0000");
  set("SH", canned, "SH00");
  set("SL", canned, "SL00");
  set("TN", canned, "TN00");
  set("TO", canned, "TO0");
  set("TS", canned, "TS0");
  set("VD", canned, "VD0000");
  set("VG", canned, "VG000");
  set("VX", canned, "VX0");
  // Commands that read or change the VRX.
  set("AG", &CAT_KWdecode::Ag);
  set("EX", &CAT_KWdecode::Ex);
  set("FA", &CAT_KWdecode::Fa);
  set("FB", &CAT_KWdecode::Fb);
  set("FN", &CAT_KWdecode::Fn);
  set("FR", &CAT_KWdecode::Fr);
  set("IF", &CAT_KWdecode::If);
  set("MD", &CAT_KWdecode::Md);
  set("RX", &CAT_KWdecode::Rx);
  set("SM", &CAT_KWdecode::Sm);
  set("SQ", &CAT_KWdecode::Sq);
  set("TX", &CAT_KWdecode::Tx);
  set("VV", &CAT_KWdecode::Vv);
  return table;
}

const CAT_KWdecode::CommandTable& CAT_KWdecode::Commands() noexcept {
  static constexpr CommandTable kTable = BuildCommandTable();
  return kTable;
}

// --- Parser ---

void CAT_KWdecode::ResetParser() noexcept {
  state_ = 0;
  letterCount_ = 0;
  parameterLength_ = 0;
}

void CAT_KWdecode::InputArrived() {
  std::uint8_t byte = 0;
  while (TakeInput(byte)) DecodeByte(byte);
}

void CAT_KWdecode::DecodeByte(std::uint8_t byte) {
  char c = static_cast<char>(byte);
  int charClass = kClassOther;
  if (byte >= 'A' && byte <= 'Z') {
    charClass = kClassLetter;
  } else if (byte >= 'a' && byte <= 'z') {
    charClass = kClassLetter;
    c = static_cast<char>(byte - 'a' + 'A');
  } else if (byte >= '0' && byte <= '9') {
    charClass = kClassDigit;
  } else if (byte == ';') {
    charClass = kClassEnd;
  }
  const Transition& t = kTransitions[state_][charClass];
  state_ = t.nextState;
  switch (t.action) {
    case Action::kReset:
      ResetParser();
      break;
    case Action::kAddLetter:
      AddLetter(c);
      break;
    case Action::kAddDigit:
      AddDigit(c);
      break;
    case Action::kDispatch:
      Dispatch();
      break;
  }
}

void CAT_KWdecode::AddLetter(char letter) {
  if (letterCount_ >= kMaxLetters) {
    ResetParser();
    return;
  }
  letters_[letterCount_++] = letter;
}

void CAT_KWdecode::AddDigit(char digit) {
  if (letterCount_ < 2 || parameterLength_ >= kMaxParameterDigits) {
    ResetParser();
    return;
  }
  parameter_[parameterLength_++] = digit;
}

void CAT_KWdecode::Dispatch() {
  if (letterCount_ >= 2) {
    // Only the port thread of an open server waits: Feed runs on its caller, which may be
    // the control thread, and Close (on the control thread) marks the server closed first.
    if (lastPosted_ != 0 && Connected()) {
      vrx_.Requests().WaitApplied(lastPosted_, std::chrono::milliseconds(kApplyWaitMs));
    }
    lastPosted_ = 0;
    parameter_[parameterLength_] = '\0';
    const CommandEntry& entry = Commands()[static_cast<std::size_t>(letters_[0] - 'A')]
                                          [static_cast<std::size_t>(letters_[1] - 'A')];
    (this->*entry.handler)(entry.fixedReply);
  }
  ResetParser();
}

// --- Replies and requests ---

void CAT_KWdecode::BeginReply(const char* text) noexcept {
  replyLength_ = 0;
  AppendText(text);
}

void CAT_KWdecode::AppendText(const char* text) noexcept {
  // One place is always kept for the closing ';'.
  while (*text != '\0' && replyLength_ + 1 < sizeof(reply_)) reply_[replyLength_++] = *text++;
}

void CAT_KWdecode::AppendNumber(std::uint64_t value, int minDigits) noexcept {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < minDigits && replyLength_ + 1 < sizeof(reply_); ++i) {
    reply_[replyLength_++] = '0';
  }
  while (count > 0 && replyLength_ + 1 < sizeof(reply_)) reply_[replyLength_++] = digits[--count];
}

void CAT_KWdecode::SendReply() {
  reply_[replyLength_++] = ';';
  // A reply that does not fit is dropped whole (and counted by the port part).
  QueueOutput(reinterpret_cast<const std::uint8_t*>(reply_), replyLength_);
}

void CAT_KWdecode::Reply(const char* text) {
  BeginReply(text);
  SendReply();
}

std::uint64_t CAT_KWdecode::ParameterValue() const noexcept {
  std::uint64_t value = 0;
  for (int i = 0; i < parameterLength_; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(parameter_[i] - '0');
  }
  return value;
}

void CAT_KWdecode::Post(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  lastPosted_ = vrx_.Requests().Post({message, wParam, lParam});
}

void CAT_KWdecode::PostVfoFrequency(int vfo, double frequencyHz) {
  if (!(frequencyHz > 0.0 && frequencyHz <= kMaxFrequencyHz)) return;
  const auto hz = static_cast<std::int64_t>(std::trunc(frequencyHz + 0.5));
  if (hz <= 0 || static_cast<double>(hz) > kMaxFrequencyHz) return;
  Post(kRequestSetVfoFrequency, vfo, hz);
}

// --- Handlers ---

void CAT_KWdecode::Unknown(const char*) { Reply("?"); }

void CAT_KWdecode::CannedQuery(const char* fixedReply) {
  if (parameterLength_ == 0) Reply(fixedReply);
}

void CAT_KWdecode::CannedAlways(const char* fixedReply) { Reply(fixedReply); }

// AG and SQ: "xx0;" asks for the level (0 … 255), "xx1;" … "xx9;" get the fixed "xx1000"
// (a second receiver the VRX does not have), "xx0nnn;" sets it.
void CAT_KWdecode::LevelCommand(const char* name, int position, std::uint32_t request) {
  if (parameterLength_ == 1) {
    BeginReply(name);
    if (parameter_[0] == '0') {
      const int slider = std::clamp(position, 0, kSliderMax);
      AppendNumber(static_cast<std::uint64_t>(std::trunc(slider * kCatLevelMax / kSliderMax + 0.5)), 4);
    } else {
      AppendText("1000");
    }
    SendReply();
  } else if (parameterLength_ == 4 && parameter_[0] == '0') {
    const double level = static_cast<double>(ParameterValue());
    const auto slider = static_cast<int>(std::trunc(level * kSliderMax / kCatLevelMax + 0.5));
    if (slider >= 0 && slider <= kSliderMax) Post(request, slider);
  }
}

void CAT_KWdecode::Ag(const char*) {
  LevelCommand("AG", vrx_.AfLevelPosition(), kRequestAfLevel);
}

void CAT_KWdecode::Sq(const char*) {
  LevelCommand("SQ", vrx_.SquelchPosition(), kRequestSquelchLevel);
}

void CAT_KWdecode::Ex(const char*) {
  if (parameterLength_ == 7 && std::strcmp(parameter_, "0450000") == 0) Reply("EX04500000");
}

void CAT_KWdecode::VfoFrequency(const char* name, int vfo) {
  if (parameterLength_ == 0) {
    const double hz = vrx_.VfoHz(vfo);
    BeginReply(name);
    AppendNumber(Low32OfRoundedHz(hz), 11);
    SendReply();
  } else if (parameterLength_ == 11) {
    // The control model stores it and retunes when this VFO is the active one.
    PostVfoFrequency(vfo, static_cast<double>(ParameterValue()));
  }
}

void CAT_KWdecode::Fa(const char*) { VfoFrequency("FA", 0); }

void CAT_KWdecode::Fb(const char*) { VfoFrequency("FB", 1); }

void CAT_KWdecode::Fn(const char*) {
  if (parameterLength_ == 0) return;
  if (parameter_[0] == '0') Post(kRequestPressVfo, 0);
  if (parameter_[0] == '1') Post(kRequestPressVfo, 1);
}

void CAT_KWdecode::Fr(const char* fixedReply) {
  if (parameterLength_ != 0) {
    Fn(fixedReply);
    return;
  }
  Reply(vrx_.ActiveVfo() == 1 ? "FR1" : "FR0");
}

void CAT_KWdecode::If(const char*) {
  const bool vfoB = vrx_.ActiveVfo() == 1;
  const double hz = vrx_.VfoHz(vfoB ? 1 : 0);
  BeginReply("IF");
  AppendNumber(Low32OfRoundedHz(hz), 11);
  // Step, RIT/XIT, memory channel and the like: fixed, the VRX has none of them.
  AppendText("     ");
  AppendText("+0000");
  AppendText("000000");
  AppendText("0000000 ");
  reply_[28] = vrx_.TransmitMute() ? '1' : '0';
  reply_[29] = KenwoodModeDigit(vrx_.Mode());
  reply_[30] = vfoB ? '1' : '0';
  SendReply();
}

void CAT_KWdecode::Md(const char*) {
  if (parameterLength_ == 0) {
    const char digit[2] = {KenwoodModeDigit(vrx_.Mode()), '\0'};
    BeginReply("MD");
    AppendText(digit);
    SendReply();
  } else if (vrx_.CatRxModeControl()) {
    Post(kRequestModeKey, parameter_[0]);
  }
}

void CAT_KWdecode::Rx(const char*) {
  Post(kRequestTransmit, 0);
  Reply("RX0");
}

// The VRX cannot transmit; keying it mutes it while the client's own transmitter is on.
void CAT_KWdecode::Tx(const char*) {
  Post(kRequestTransmit, 1);
  Reply("TX0");
}

void CAT_KWdecode::Sm(const char*) {
  if (parameterLength_ != 1) return;
  double s = vrx_.Measured().sMeterLevel * kSUnitsPerLevel + kSUnitsOffset;
  if (!(s >= 0.0)) s = 0.0;
  if (s > kSUnitsMax) s = kSUnitsMax;
  BeginReply("SM");
  AppendNumber(static_cast<std::uint64_t>(std::trunc(s)), 5);
  SendReply();
}

void CAT_KWdecode::Vv(const char*) {
  PostVfoFrequency(0, vrx_.VfoHz(1));
}

// --- Test access ---

void CAT_KWdecode::Feed(std::string_view bytes) {
  // In pieces well inside the input ring, each decoded before the next is queued.
  constexpr std::size_t kPiece = 4096;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPiece);
    InjectInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
}

std::string CAT_KWdecode::TakeReplies() {
  std::string out;
  std::uint8_t buffer[kChunk];
  for (std::size_t n; (n = TakeOutput(buffer, sizeof(buffer))) != 0;) {
    out.append(reinterpret_cast<const char*>(buffer), n);
  }
  return out;
}

// --- Connect ---

CAT_KWdecode::ConnectResult CAT_KWdecode::Connect(RXbase& vrx, std::unique_ptr<CAT_KWdecode>& server) {
  ConnectResult result{kCatStatusNotConnected, {}};
  if (server) {
    server.reset();
    // A client that keyed the VRX can no longer unkey it. Posted whatever the transmit
    // state shows now: a TX the client sent may still wait in the queue, and this receive
    // request is applied after it.
    vrx.Requests().Post({kRequestTransmit, 0, 0});
  }
  if (!vrx.Cat().enabled) return result;

  auto fresh = std::make_unique<CAT_KWdecode>(vrx);
  fresh->SetDevicePath(vrx.Cat().deviceName);
  // A pseudo-terminal also gets a name that stays the same from run to run.
  fresh->SetPtyLinkName("cat-vrx" + std::to_string(vrx.Index()));
  fresh->SetBaudRate(CatBaudRateForIndex(vrx.Cat().baudIndex));
  std::string error;
  if (!fresh->Open(error)) {
    result.warning = "VRX#" + std::to_string(vrx.Index()) + ": " + error;
    return result;
  }
  server = std::move(fresh);
  result.status = kCatStatusConnected;
  return result;
}

}  // namespace zv
