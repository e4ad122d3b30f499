#pragma once

// Per-VRX store of everything the RDS decoder reports, its publication into the VRX's RDS
// fields for the front ends, and the texts the RDS info window shows.
//
// The store is written only on the VRX processing thread. PublishToVrx copies it, under the
// VRX's RDS text lock, into a plain struct the front ends read under the same lock; it uses
// fixed arrays only, so it can run on the real-time thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "rds/rds_sinks.h"

namespace zv {

inline constexpr std::size_t kRdsAfEntries = 20;
inline constexpr std::size_t kRdsTmcEntries = 10;
inline constexpr std::size_t kRdsPsChars = 8;
inline constexpr std::size_t kRdsRtChars = 64;
inline constexpr std::size_t kRdsGroupTypes = 16;
inline constexpr std::size_t kRdsPsIndicatorChars = 4;
inline constexpr std::size_t kRdsRtIndicatorChars = 16;
// Room for any BER text ("-" and the digits of a double below 1e12 with six decimals, or
// the %g form of anything larger) and its terminating zero.
inline constexpr std::size_t kRdsBerTextSize = 32;

// One single-group traffic message; location 0 with event 0 marks an empty entry.
struct RdsTmcMessage {
  std::int32_t location = 0;
  std::int32_t event = 0;
  friend bool operator==(const RdsTmcMessage&, const RdsTmcMessage&) = default;
};

// The RDS fields of a VRX object, guarded by the VRX's RDS text lock. All texts are
// zero-terminated fixed arrays.
struct RdsVrxFields {
  std::int32_t syncErrors = 0;
  std::int32_t crcErrors = 0;
  char berText[kRdsBerTextSize] = "0";
  std::uint16_t pi = 0;
  std::uint16_t syncPi = 0;
  // PS up to its first zero, " [", the 4-char segment indicator, "]".
  char psLine[kRdsPsChars + 2 + kRdsPsIndicatorChars + 1 + 1] = {};
  // Radio text up to its first zero, " [", the 16-char segment indicator, "]".
  char rtLine[kRdsRtChars + 2 + kRdsRtIndicatorChars + 1 + 1] = {};
  std::array<std::uint8_t, kRdsAfEntries> af{};  // AF codes in arrival order, 0 = empty

  // The raw values, for front ends that format them themselves (JSON lines).
  char ps[kRdsPsChars + 1] = {};
  char rt[kRdsRtChars + 1] = {};
  std::int16_t pty = 0;
  std::uint8_t musicSpeech = 0;
  std::int16_t decoderInfo = 0;
  double ber = 0.0;
  std::array<std::int32_t, kRdsGroupTypes> groupTypeCounts{};
  std::array<RdsTmcMessage, kRdsTmcEntries> tmc{};
};

// Implements both reporting interfaces; the demodulator's reset and a new PI clear it.
class HtmlFileInfoSink final : public RDSGroupInfoSink, public RDSDemodInfoSink {
 public:
  HtmlFileInfoSink() = default;

  // A PI different from the stored one clears the whole store first (a new station).
  void SetPi(std::uint16_t pi) override;
  void SetSyncPi(std::uint16_t pi) override { syncPi_ = pi; }
  void SetPty(std::int16_t pty) override { pty_ = pty; }
  void SetMusicSpeech(std::uint8_t musicSpeech) override { musicSpeech_ = musicSpeech; }
  void SetDecoderInfo(std::int16_t diBits) override { decoderInfo_ = diBits; }
  // Kept in arrival order without repeats; with all 20 entries used the oldest drops out.
  void AddAlternateFrequency(std::uint8_t afCode) override;
  // count ≤ 8, else std::length_error("Too many station label chars"). Restarts the PS
  // segment counter.
  void SetProgramServiceName(const char* chars, unsigned count) override;
  // count ≤ 64, else std::length_error("Too many radio text chars"). Restarts the radio text
  // segment counter.
  void SetRadioText(const char* chars, unsigned count) override;
  // Same list policy as the AF codes, on 10 entries; equal when location and event are.
  void AddTmcMessage(std::int32_t location, std::int32_t event) override;
  void CountPsSegment() override { ++psSegments_; }
  void CountRtSegment() override { ++rtSegments_; }
  // typeCode 0…15; other values are not counted.
  void CountGroupType(std::int16_t typeCode) override;

  void SetBer(double ber) override { ber_ = ber; }
  void SetSyncErrors(std::int32_t count) override { syncErrors_ = count; }
  void SetCrcErrors(std::int32_t count) override { crcErrors_ = count; }
  void ResetDemodInfo() override;

  // Copies the store into the VRX's RDS fields while holding rdsTextLock.
  void PublishToVrx(RdsVrxFields& vrx, std::mutex& rdsTextLock) const;

  std::uint16_t Pi() const noexcept { return pi_; }
  std::uint16_t SyncPi() const noexcept { return syncPi_; }
  std::int16_t Pty() const noexcept { return pty_; }
  std::uint8_t MusicSpeech() const noexcept { return musicSpeech_; }
  std::int16_t DecoderInfo() const noexcept { return decoderInfo_; }
  double Ber() const noexcept { return ber_; }
  std::int32_t SyncErrors() const noexcept { return syncErrors_; }
  std::int32_t CrcErrors() const noexcept { return crcErrors_; }
  std::uint8_t PsSegmentCounter() const noexcept { return psSegments_; }
  std::uint8_t RtSegmentCounter() const noexcept { return rtSegments_; }
  const std::array<RdsTmcMessage, kRdsTmcEntries>& Tmc() const noexcept { return tmc_; }
  const std::array<std::uint8_t, kRdsAfEntries>& Af() const noexcept { return af_; }
  // Zero-terminated (8 and 64 characters at most).
  const char* Ps() const noexcept { return ps_.data(); }
  const char* Rt() const noexcept { return rt_.data(); }
  std::int32_t GroupTypeCount(int typeCode) const noexcept;

 private:
  std::uint16_t pi_ = 0;
  std::uint16_t syncPi_ = 0;
  std::int16_t pty_ = 0;
  std::uint8_t musicSpeech_ = 0;
  std::int16_t decoderInfo_ = 0;
  double ber_ = 0.0;
  std::int32_t syncErrors_ = 0;
  std::int32_t crcErrors_ = 0;
  std::uint8_t psSegments_ = 0;  // wraps at 256
  std::uint8_t rtSegments_ = 0;  // wraps at 256
  std::array<RdsTmcMessage, kRdsTmcEntries> tmc_{};
  std::array<std::uint8_t, kRdsAfEntries> af_{};
  std::array<char, kRdsPsChars + 1> ps_{};
  std::array<char, kRdsRtChars + 1> rt_{};
  std::array<std::int32_t, kRdsGroupTypes> groupTypeCounts_{};
};

// BER as the window shows it: up to six decimals, trailing zeros dropped, no decimal point
// for whole numbers, "-" for negative values (0 → "0", 0.0125 → "0.0125", 1 → "1"), with the
// decimal separator of the C library's current locale.
// Writes at most capacity - 1 characters and a terminating zero (capacity ≥ 1); returns the
// length written. Does not allocate.
std::size_t FormatRdsBer(double ber, char* dst, std::size_t capacity) noexcept;

// PI as the window shows it: decimal, " (", four upper-case hexadecimal digits, ")";
// 0xD3C0 → "54208 (D3C0)".
std::string RdsPiText(std::uint16_t pi);

// The window's PI label: the PI when it is known (shown in black), else the PI taken at
// sync acquisition (shown in red; "0 (0000)" with no sync at all).
struct RdsPiLabel {
  std::string text;
  bool fromSyncPi = false;  // true: show in red
};
RdsPiLabel MakeRdsPiLabel(std::uint16_t pi, std::uint16_t syncPi);

// One line of the AF list: the frequency of an FM AF code, (code + 875) × 0.1 MHz with at
// least two integer digits and one decimal, then " MHz"; 1 → "87.6 MHz", 204 → "107.9 MHz".
std::string RdsAfLine(std::uint8_t afCode);

// The AF list box text: one RdsAfLine and "\r\n" per non-zero code, in stored order.
std::string RdsAfListText(const std::array<std::uint8_t, kRdsAfEntries>& af);

// Caption of a VRX's RDS info window: "  RDS Info <instance> - <vrxIndex>".
std::string RdsInfoCaption(int instance, int vrxIndex);

}  // namespace zv
