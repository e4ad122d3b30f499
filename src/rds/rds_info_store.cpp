#include "rds/rds_info_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/number_format.h"

namespace zv {

namespace {

// Adds `value` to a list kept in arrival order: a repeat changes nothing, a new value takes
// the first empty entry, and with the list full the oldest entry drops out.
template <typename T, std::size_t N>
void AddToRecentList(std::array<T, N>& list, const T& value) {
  const T empty{};
  for (auto& entry : list) {
    if (entry == value) return;
    if (entry == empty) {
      entry = value;
      return;
    }
  }
  std::move(list.begin() + 1, list.end(), list.begin());
  list.back() = value;
}

// Appends src (up to its first zero, at most maxChars) to dst at pos; returns the new pos.
std::size_t AppendChars(char* dst, std::size_t pos, const char* src, std::size_t maxChars) {
  for (std::size_t i = 0; i < maxChars && src[i] != 0; ++i) dst[pos++] = src[i];
  return pos;
}

// "<text> [....:...]" with ':' at `marker` in an indicator of `indicatorChars` dots.
template <std::size_t N>
void FormatSegmentLine(char (&line)[N], const char* text, std::size_t maxChars,
                       std::size_t indicatorChars, std::size_t marker) {
  static_assert(N > 0);
  std::size_t pos = AppendChars(line, 0, text, maxChars);
  line[pos++] = ' ';
  line[pos++] = '[';
  for (std::size_t i = 0; i < indicatorChars; ++i) line[pos++] = i == marker ? ':' : '.';
  line[pos++] = ']';
  line[pos] = 0;
}

}  // namespace

void HtmlFileInfoSink::SetPi(std::uint16_t pi) {
  if (pi == pi_) return;
  ResetDemodInfo();
  pi_ = pi;
}

void HtmlFileInfoSink::AddAlternateFrequency(std::uint8_t afCode) { AddToRecentList(af_, afCode); }

void HtmlFileInfoSink::AddTmcMessage(std::int32_t location, std::int32_t event) {
  AddToRecentList(tmc_, RdsTmcMessage{location, event});
}

void HtmlFileInfoSink::SetProgramServiceName(const char* chars, unsigned count) {
  if (count > kRdsPsChars) throw std::length_error("Too many station label chars");
  ps_.fill(0);
  std::copy_n(chars, count, ps_.begin());
  psSegments_ = 0;
}

void HtmlFileInfoSink::SetRadioText(const char* chars, unsigned count) {
  if (count > kRdsRtChars) throw std::length_error("Too many radio text chars");
  rt_.fill(0);
  std::copy_n(chars, count, rt_.begin());
  rtSegments_ = 0;
}

void HtmlFileInfoSink::CountGroupType(std::int16_t typeCode) {
  if (typeCode >= 0 && static_cast<std::size_t>(typeCode) < kRdsGroupTypes) ++groupTypeCounts_[typeCode];
}

std::int32_t HtmlFileInfoSink::GroupTypeCount(int typeCode) const noexcept {
  if (typeCode < 0 || static_cast<std::size_t>(typeCode) >= kRdsGroupTypes) return 0;
  return groupTypeCounts_[typeCode];
}

void HtmlFileInfoSink::ResetDemodInfo() {
  groupTypeCounts_ = {};
  tmc_ = {};
  af_ = {};
  rt_ = {};
  ps_ = {};
  pi_ = 0;
  syncPi_ = 0;
  pty_ = 0;
  musicSpeech_ = 0;
  decoderInfo_ = 0;
  ber_ = 0.0;
  syncErrors_ = 0;
  crcErrors_ = 0;
  psSegments_ = 0;
  rtSegments_ = 0;
}

void HtmlFileInfoSink::PublishToVrx(RdsVrxFields& vrx, std::mutex& rdsTextLock) const {
  std::lock_guard<std::mutex> lock(rdsTextLock);
  vrx.syncErrors = syncErrors_;
  vrx.crcErrors = crcErrors_;
  FormatRdsBer(ber_, vrx.berText, sizeof vrx.berText);
  vrx.pi = pi_;
  vrx.syncPi = syncPi_;
  // The moving ':' shows that segments keep arriving and how many came since the last
  // complete name or text.
  FormatSegmentLine(vrx.psLine, ps_.data(), kRdsPsChars, kRdsPsIndicatorChars,
                    psSegments_ % kRdsPsIndicatorChars);
  FormatSegmentLine(vrx.rtLine, rt_.data(), kRdsRtChars, kRdsRtIndicatorChars,
                    rtSegments_ % kRdsRtIndicatorChars);
  vrx.af = af_;

  std::memcpy(vrx.ps, ps_.data(), sizeof vrx.ps);
  std::memcpy(vrx.rt, rt_.data(), sizeof vrx.rt);
  vrx.pty = pty_;
  vrx.musicSpeech = musicSpeech_;
  vrx.decoderInfo = decoderInfo_;
  vrx.ber = ber_;
  vrx.groupTypeCounts = groupTypeCounts_;
  vrx.tmc = tmc_;
}

std::size_t FormatRdsBer(double ber, char* dst, std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  return std::min(FormatFloat("0.######;-0.######", ber, dst, capacity), capacity - 1);
}

std::string RdsPiText(std::uint16_t pi) {
  char text[16];
  std::snprintf(text, sizeof text, "%u (%04X)", static_cast<unsigned>(pi), static_cast<unsigned>(pi));
  return text;
}

RdsPiLabel MakeRdsPiLabel(std::uint16_t pi, std::uint16_t syncPi) {
  if (pi != 0) return {RdsPiText(pi), false};
  return {RdsPiText(syncPi), true};
}

std::string RdsAfLine(std::uint8_t afCode) {
  // Whole tenths of a MHz: exact, no rounding of (code + 875) × 0.1 needed.
  const unsigned tenths = afCode + 875u;
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%u MHz", tenths / 10, tenths % 10);
  return text;
}

std::string RdsAfListText(const std::array<std::uint8_t, kRdsAfEntries>& af) {
  std::string text;
  for (const std::uint8_t code : af) {
    if (code == 0) continue;
    text += RdsAfLine(code);
    text += "\r\n";
  }
  return text;
}

std::string RdsInfoCaption(int instance, int vrxIndex) {
  return "  RDS Info " + std::to_string(instance) + " - " + std::to_string(vrxIndex);
}

}  // namespace zv
