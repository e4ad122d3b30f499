#pragma once

// What the demodulation mode decides besides the demodulator itself: the four filter presets
// and their button captions, the audio gain and S-meter decay, the selectivity-filter length
// rule, the FM post-detection band-pass edges, and the per-mode memory of the filter edges.
//
// Modes, FM submodes and SAM sidebands are the values of dsp/modes.h. Filter edges are in Hz
// relative to the carrier (negative below it), as the VRX's FilterLow / FilterHigh.

#include <array>
#include <span>

#include "dsp/modes.h"

namespace zv {

// The four presets of one mode. For CW the presets are pass-band widths around the pitch,
// stored centred on 0 Hz (lo = -width / 2, hi = +width / 2) so that hi - lo is the width and
// CwEdges() places them around the pitch.
struct FilterPresets {
  int lo[4];
  int hi[4];
  const char* captions[4];
};

// Presets and captions for a mode. fmSubMode matters only for FM, samSideband only for SAM.
//   mode        : kModeAm … kModeUser (0 … 7)
//   fmSubMode   : kNfm … kSwfm (0 … 3)
//   samSideband : kSamLower … kSamBoth (0 … 2)
// Throws std::invalid_argument for any other value (kModeSwitching has no presets).
FilterPresets PresetsFor(int mode, int fmSubMode, int samSideband);

// True where the edges move together about the carrier: AM, SAM with both sidebands, every
// FM submode and DSB. Out-of-range values give false.
bool IsSymmetricFilter(int mode, int fmSubMode, int samSideband) noexcept;

// Audio gain g after demodulation: 6.0 in AM and in SAM with both sidebands, 8.475 in SAM
// with one sideband (the missing sideband costs the other half of the audio), 3.0 in every
// other mode and for values outside 0 … 7.
float ModeAudioGain(int mode, int samSideband) noexcept;

// Per-block decay of the S-meter's peak reading: 0.945 in FM and USER (their blocks are
// shorter in time, Fv = 24000 or more), 0.85 in every other mode.
float SMeterPeakDecay(int mode) noexcept;

// Selectivity filter length from a typed number: an even count is raised by one (an odd
// FIR is centred on a sample), then limited to 31 … 1537 (1537 is the longest filter the
// 2048-point overlap-save leaves free of wrap-around).
int NormaliseMfTaps(int requested) noexcept;

// Channel filter edges in Hz relative to the carrier.
struct FilterEdges {
  float lowHz;
  float highHz;
};

// CW pass band centred on the pitch: pitchHz ± widthHz / 2.
//   pitchHz : audio pitch, Hz (typically 300 … 1200);  widthHz : pass-band width, Hz, > 0
FilterEdges CwEdges(float pitchHz, float widthHz) noexcept;

// Post-detection band-pass edges as fractions of the sample rate.
struct BandFractions {
  double low;
  double high;
};

// Edges of the FM post-detection band-pass, made safe for the band-pass design:
// high = highHz / fvSps limited to 0.01 … 0.499; low = lowHz / fvSps, moved to 0.999 · high
// when not below high, and raised to 0.001 when below it. NaN edges take the limits.
// The result always has 0.001 <= low < high <= 0.499.
//   lowHz, highHz : band edges, Hz (controls 10 … 2950 and 100 … 5950);  fvSps : rate, > 0
BandFractions PdbpfEdges(double lowHz, double highHz, double fvSps) noexcept;

// Which mode settings one edge-memory slot belongs to.
struct ModeKey {
  int mode;         // VrxMode; kModeSwitching (or any invalid value) stands for "no mode yet"
  int fmSubMode;    // FmSubModeKind, used in FM
  int samSideband;  // SamSidebandKind, used in SAM
};

// Remembers the filter edges per mode so that returning to a mode restores the edges it had.
//
// Slots: AM; SAM both; SAM one sideband; LSB/USB; DSB; NFM; MFM; WFM and SWFM; USER. The
// sideband pairs share a slot stored the upper-sideband way round: lower-sideband edges are
// mirrored (each negated, then the two swapped) on the way in and out, so a 300 … 2700 Hz
// USB filter comes back as a -2700 … -300 Hz LSB filter and vice versa. CW keeps only its
// width; its edges are rebuilt around the current pitch.
//
// Starting contents: preset 1 of each slot's mode (the upper-sideband preset for the shared
// slots); CW width 400 Hz, the stored setting's default.
//
// Control-thread object: the owner calls it under the VRX parameter lock.
class FilterEdgeMemory {
 public:
  // Floats of Store()/Restore(): low and high edge of each of the nine slots, in the slot
  // order listed above.
  static constexpr int kSlotFloats = 18;
  static constexpr float kDefaultCwWidthHz = 400.0f;

  FilterEdgeMemory();

  // Mode, submode or sideband change: files `current` under `from` (nothing is stored when
  // `from` is not a valid mode, e.g. on the first mode applied) and returns the edges of
  // `to`: its slot, mirrored for a lower sideband, or cwPitchHz ± width / 2 for CW.
  // Throws std::invalid_argument when `to` is not a mode 0 … 7 with valid submode/sideband.
  //   current   : edges in force under `from`, Hz;  cwPitchHz : CW pitch, Hz
  FilterEdges Switch(const ModeKey& from, FilterEdges current, const ModeKey& to,
                     float cwPitchHz);

  float CwWidthHz() const noexcept { return cwWidthHz_; }

  // The nine slots in the order above (for the settings store), and back.
  void Store(std::span<float, kSlotFloats> slots) const noexcept;
  void Restore(std::span<const float, kSlotFloats> slots, float cwWidthHz) noexcept;

 private:
  std::array<FilterEdges, kSlotFloats / 2> slots_;
  float cwWidthHz_ = kDefaultCwWidthHz;
};

}  // namespace zv
