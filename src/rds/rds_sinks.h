#pragma once

// The two reporting interfaces of the RDS decoder: what the group decoder finds in the data
// and what the demodulator learns about the link. Both are implemented by the info store;
// the decoder and the demodulator hold plain, non-owning pointers to them.
//
// The destructors are protected and non-virtual: nobody deletes a sink through these
// interfaces, and the vtable holds exactly the operations, in the order listed.

#include <cstdint>

namespace zv {

class RDSGroupInfoSink {
 public:
  // Programme identification of the current group, 0…65535.
  virtual void SetPi(std::uint16_t pi) = 0;
  // PI taken from block A when block sync was acquired, 0 before that.
  virtual void SetSyncPi(std::uint16_t pi) = 0;
  // Programme type code, 0…31.
  virtual void SetPty(std::int16_t pty) = 0;
  // Music/speech switch: 1 = music, 0 = speech.
  virtual void SetMusicSpeech(std::uint8_t musicSpeech) = 0;
  // Decoder-information bits, bit k from PS segment k (0…15).
  virtual void SetDecoderInfo(std::int16_t diBits) = 0;
  // FM alternate frequency code 1…204 (87.6 … 107.9 MHz in 100 kHz steps).
  virtual void AddAlternateFrequency(std::uint8_t afCode) = 0;
  // Programme service name: count (≤ 8) 8-bit RDS character codes, not terminated.
  virtual void SetProgramServiceName(const char* chars, unsigned count) = 0;
  // Radio text: count (≤ 64) 8-bit RDS character codes, not terminated.
  virtual void SetRadioText(const char* chars, unsigned count) = 0;
  // Single-group traffic message: location code 0…51321, event code 0…2047.
  virtual void AddTmcMessage(std::int32_t location, std::int32_t event) = 0;
  // One PS segment (group 0A) received.
  virtual void CountPsSegment() = 0;
  // One radio text segment (group 2A) received.
  virtual void CountRtSegment() = 0;
  // One group of type code 0…15 received (either version).
  virtual void CountGroupType(std::int16_t typeCode) = 0;

 protected:
  ~RDSGroupInfoSink() = default;
};

class RDSDemodInfoSink {
 public:
  // Bit-error ratio estimated over the current window, 0…1.
  virtual void SetBer(double ber) = 0;
  // Acquisitions that failed (block B after a tentative block A did not check).
  virtual void SetSyncErrors(std::int32_t count) = 0;
  // Blocks that failed their check while in sync.
  virtual void SetCrcErrors(std::int32_t count) = 0;
  // Forget everything received so far (demodulator reset).
  virtual void ResetDemodInfo() = 0;

 protected:
  ~RDSDemodInfoSink() = default;
};

}  // namespace zv
