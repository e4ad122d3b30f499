/*
 * Supplies the per-mode filter facts: preset edge tables, symmetry, audio gain, S-meter decay, and
 * tap-count and band-edge limiting. It also keeps a memory of the last filter edges used in each
 * mode. FilterEdgeMemory maps a ModeKey to one of nine slots through SlotOf. Switch saves the
 * edges of the mode being left and returns those of the mode entered, mirroring lower-sideband
 * modes so the shared sideband slots hold upper-sideband edges. CW keeps only a width, rebuilt
 * around the current pitch.
 */
#include "dsp/mode_table.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zv {
namespace {

// Four presets per mode: low edges, high edges, labels. Symmetric labels give the full width, for
// example -2600 … 2600 is 5200.
constexpr FilterPresets kAmPresets{
    {-2600, -3000, -4000, -5500}, {2600, 3000, 4000, 5500}, {"5200", "6000", "8000", "11K"}};
// Single-sideband SAM reaches 20 Hz across the carrier into the other side.
constexpr FilterPresets kSamLowerPresets{
    {-2600, -3000, -4000, -5500}, {20, 20, 20, 20}, {"2600", "3000", "4000", "5500"}};
constexpr FilterPresets kSamUpperPresets{
    {-20, -20, -20, -20}, {2600, 3000, 4000, 5500}, {"2600", "3000", "4000", "5500"}};
constexpr FilterPresets kNfmPresets{
    {-5000, -6000, -7500, -10000}, {5000, 6000, 7500, 10000}, {"10K", "12K", "15K", "20K"}};
constexpr FilterPresets kMfmPresets{
    {-15000, -18000, -19000, -21500}, {15000, 18000, 19000, 21500}, {"30K", "36K", "38K", "43K"}};
constexpr FilterPresets kWfmPresets{
    {-30000, -40000, -60000, -96000}, {30000, 40000, 60000, 96000}, {"60K", "80K", "120K", "192K"}};
// LSB is USB mirrored, (lo, hi) to (-hi, -lo): 250 … 2000 becomes -2000 … -250, matching Mirror.
constexpr FilterPresets kLsbPresets{
    {-2000, -2200, -2400, -2700}, {-250, -200, -100, -50}, {"2000", "2200", "2400", "2700"}};
constexpr FilterPresets kUsbPresets{
    {250, 200, 100, 50}, {2000, 2200, 2400, 2700}, {"2000", "2200", "2400", "2700"}};
constexpr FilterPresets kDsbPresets{
    {-2000, -2200, -2400, -2700}, {2000, 2200, 2400, 2700}, {"4000", "4400", "4800", "5400"}};
constexpr FilterPresets kCwPresets{
    {-75, -125, -250, -375}, {75, 125, 250, 375}, {"150", "250", "500", "750"}};
constexpr FilterPresets kUserPresets{
    {1000, 1000, 1000, 40}, {8000, 10000, 11000, 11950}, {"7000", "9000", "10K", "12K"}};

bool ValidSubMode(int fmSubMode) { return fmSubMode >= kNfm && fmSubMode <= kSwfm; }
bool ValidSideband(int samSideband) { return samSideband >= kSamLower && samSideband <= kSamBoth; }

// Edge-memory slots, in the order of FilterEdgeMemory::Store().
enum Slot : int {
  kSlotAm,
  kSlotSamBoth,
  kSlotSamSingle,
  kSlotSsb,
  kSlotDsb,
  kSlotNfm,
  kSlotMfm,
  kSlotWfm,
  kSlotUser,
  kSlotCount,
  // Both are negative so they can never index slots_; Switch tests for them before indexing.
  kSlotCw = -1,    // width only
  kSlotNone = -2,  // no valid mode
};

Slot SlotOf(const ModeKey& k) noexcept {
  switch (k.mode) {
    case kModeAm: return kSlotAm;
    case kModeSam:
      if (!ValidSideband(k.samSideband)) return kSlotNone;
      return k.samSideband == kSamBoth ? kSlotSamBoth : kSlotSamSingle;
    case kModeFm:
      switch (k.fmSubMode) {
        case kNfm: return kSlotNfm;
        case kMfm: return kSlotMfm;
        case kWfm:
        // SWFM shares the WFM slot, so both recall the same edges.
        case kSwfm: return kSlotWfm;
        default: return kSlotNone;
      }
    case kModeLsb:
    case kModeUsb: return kSlotSsb;
    case kModeDsb: return kSlotDsb;
    case kModeCw: return kSlotCw;
    case kModeUser: return kSlotUser;
    default: return kSlotNone;
  }
}

// The shared sideband slots hold upper-sideband edges.
bool IsLowerSideband(const ModeKey& k) noexcept {
  return k.mode == kModeLsb || (k.mode == kModeSam && k.samSideband == kSamLower);
}

FilterEdges Mirror(FilterEdges e) noexcept { return {-e.highHz, -e.lowHz}; }

}  // namespace

// An unknown mode, or an FM or SAM key with an invalid submode or sideband, breaks out of the
// switch and reaches the throw.
FilterPresets PresetsFor(int mode, int fmSubMode, int samSideband) {
  switch (mode) {
    case kModeAm: return kAmPresets;
    case kModeSam:
      switch (samSideband) {
        case kSamLower: return kSamLowerPresets;
        case kSamUpper: return kSamUpperPresets;
        case kSamBoth: return kAmPresets;
        default: break;
      }
      break;
    case kModeFm:
      switch (fmSubMode) {
        case kNfm: return kNfmPresets;
        case kMfm: return kMfmPresets;
        case kWfm:
        case kSwfm: return kWfmPresets;
        default: break;
      }
      break;
    case kModeLsb: return kLsbPresets;
    case kModeUsb: return kUsbPresets;
    case kModeDsb: return kDsbPresets;
    case kModeCw: return kCwPresets;
    case kModeUser: return kUserPresets;
    default: break;
  }
  throw std::invalid_argument("no filter presets for this mode, submode or sideband");
}

bool IsSymmetricFilter(int mode, int fmSubMode, int samSideband) noexcept {
  switch (mode) {
    case kModeAm:
    case kModeDsb: return true;
    case kModeSam: return samSideband == kSamBoth;
    case kModeFm: return ValidSubMode(fmSubMode);
    default: return false;
  }
}

float ModeAudioGain(int mode, int samSideband) noexcept {
  if (mode == kModeAm) return 6.0f;
  if (mode == kModeSam) return samSideband == kSamBoth ? 6.0f : 8.475f;
  return 3.0f;
}

float SMeterPeakDecay(int mode) noexcept {
  return mode == kModeFm || mode == kModeUser ? 0.945f : 0.85f;
}

int NormaliseMfTaps(int requested) noexcept {
  constexpr int kMinTaps = 31;
  constexpr int kMaxTaps = 1537;
  // The largest even int is INT_MAX - 1, so the increment cannot overflow.
  if (requested % 2 == 0) ++requested;
  return std::clamp(requested, kMinTaps, kMaxTaps);
}

FilterEdges CwEdges(float pitchHz, float widthHz) noexcept {
  // For example, pitch 700 Hz and width 500 Hz give 450 … 950 Hz.
  return {pitchHz - 0.5f * widthHz, pitchHz + 0.5f * widthHz};
}

BandFractions PdbpfEdges(double lowHz, double highHz, double fvSps) noexcept {
  double high = highHz / fvSps;
  // The negated tests also catch NaN: a NaN high edge becomes 0.499, and a NaN low edge becomes
  // high · 0.999.
  if (!(high <= 0.499)) high = 0.499;
  if (!(high >= 0.01)) high = 0.01;
  double low = lowHz / fvSps;
  // High is limited first so that low can be forced below it. For example, low 5000 and high 3000
  // at 48000 give high 0.0625 and low 0.0624375.
  if (!(low < high)) low = high * 0.999;
  if (!(low >= 0.001)) low = 0.001;
  return {low, high};
}

FilterEdgeMemory::FilterEdgeMemory() {
  // Each slot starts at its mode's first preset. The shared sideband slots start from
  // upper-sideband tables, the orientation they are stored in.
  const auto first = [](const FilterPresets& p) {
    return FilterEdges{static_cast<float>(p.lo[0]), static_cast<float>(p.hi[0])};
  };
  slots_[kSlotAm] = first(kAmPresets);
  slots_[kSlotSamBoth] = first(kAmPresets);
  slots_[kSlotSamSingle] = first(kSamUpperPresets);
  slots_[kSlotSsb] = first(kUsbPresets);
  slots_[kSlotDsb] = first(kDsbPresets);
  slots_[kSlotNfm] = first(kNfmPresets);
  slots_[kSlotMfm] = first(kMfmPresets);
  slots_[kSlotWfm] = first(kWfmPresets);
  slots_[kSlotUser] = first(kUserPresets);
}

FilterEdges FilterEdgeMemory::Switch(const ModeKey& from, FilterEdges current, const ModeKey& to,
                                     float cwPitchHz) {
  const Slot toSlot = SlotOf(to);
  if (toSlot == kSlotNone) {
    throw std::invalid_argument("edge memory: no slot for this mode, submode or sideband");
  }
  const Slot fromSlot = SlotOf(from);
  // The slot being left is written before the target is read. Switching between modes that share a
  // slot therefore carries the edges over: LSB -2400 … -100 is stored as 100 … 2400 and returned
  // unchanged to USB.
  if (fromSlot == kSlotCw) {
    // The absolute value gives the same width whichever edge is larger.
    cwWidthHz_ = std::abs(current.highHz - current.lowHz);
  } else if (fromSlot != kSlotNone) {
    slots_[fromSlot] = IsLowerSideband(from) ? Mirror(current) : current;
  }
  if (toSlot == kSlotCw) return CwEdges(cwPitchHz, cwWidthHz_);
  return IsLowerSideband(to) ? Mirror(slots_[toSlot]) : slots_[toSlot];
}

void FilterEdgeMemory::Store(std::span<float, kSlotFloats> slots) const noexcept {
  // Slot s fills floats 2s (low) and 2s + 1 (high). The CW width is not stored here; Restore takes
  // it separately.
  for (int s = 0; s < kSlotCount; ++s) {
    slots[2 * s] = slots_[s].lowHz;
    slots[2 * s + 1] = slots_[s].highHz;
  }
}

void FilterEdgeMemory::Restore(std::span<const float, kSlotFloats> slots,
                               float cwWidthHz) noexcept {
  for (int s = 0; s < kSlotCount; ++s) slots_[s] = {slots[2 * s], slots[2 * s + 1]};
  cwWidthHz_ = cwWidthHz;
}

}  // namespace zv
