#pragma once

// Interpretation of complete RDS groups.
//
// Every group reports its type, programme type and PI; version A groups of type 0
// (programme service name, alternate frequencies, music/speech, decoder information),
// type 2 (radio text) and type 8 (single-group traffic messages) are decoded further.
// The decoder keeps only what it needs to assemble PS and radio text from their segments;
// everything else goes straight to the sink.

#include <array>
#include <cstdint>

#include "rds/rds_group.h"
#include "rds/rds_sinks.h"

namespace zv {

class RDSGroupDecoder {
 public:
  static constexpr int kPsChars = 8;
  static constexpr int kRtChars = 64;
  // Highest location code taken from a single-group traffic message.
  static constexpr std::uint16_t kMaxTmcLocation = 51321;

  RDSGroupDecoder() = default;

  // Connects the sink (not owned; may be null to disconnect). ResetDecoder keeps it.
  void SetSink(RDSGroupInfoSink* sink) noexcept { sink_ = sink; }
  RDSGroupInfoSink* Sink() const noexcept { return sink_; }

  // Decodes one complete group. A change of PI restarts the PS and radio text assembly.
  // Throws std::logic_error("No RDS info sink defined") when no sink is connected.
  void DecodeGroup(const RDSGroup& group);

  // Reports the group's acquisition PI to the sink (SetSyncPi).
  // Throws std::logic_error("No RDS info sink defined") when no sink is connected.
  void ReportSyncPi(const RDSGroup& group);

  // Forgets the partial PS and radio text, the DI bits, the A/B flag and the last PI.
  void ResetDecoder() noexcept;

 private:
  void RequireSink() const;
  void DecodeBasicTuning(std::uint16_t b, std::uint16_t c, std::uint16_t d);
  void DecodeRadioText(std::uint16_t b, std::uint16_t c, std::uint16_t d);
  void DecodeTrafficMessage(std::uint16_t b, std::uint16_t c, std::uint16_t d);

  RDSGroupInfoSink* sink_ = nullptr;
  std::uint32_t lastPi_ = 0;
  std::array<char, kPsChars> ps_{};
  std::uint8_t diBits_ = 0;          // DI bit of segment k in bit k
  std::int32_t psSegmentMask_ = 0;   // bit k: PS segment k since the last segment 0
  std::int32_t rtSegmentMask_ = 0;   // bit k: radio text segment k
  std::int32_t rtAbFlag_ = -1;       // text A/B flag of the last group 2A, -1 before any
  std::array<char, kRtChars> rt_{};
};

}  // namespace zv
