#pragma once

// Manual notch filters on the complex channel signal.
//
// A notch is a narrow high-pass seen from the notch frequency: the signal is shifted so the
// unwanted tone sits at 0 Hz, a three-section high-pass cascade removes a band of `width`
// around DC, and the signal is shifted back with the conjugate of the same tone. Because the
// two shifts cancel, the only lasting effect is the high-pass response moved to the notch
// frequency; everything far from it passes with unity gain. Working at DC lets one real-
// coefficient design serve every notch frequency, and a retune only changes the oscillator,
// not the filter, so a notch can be dragged across a tone while audio runs.
//
// The cascade runs in double-complex samples: its poles sit within about 2π·width/rate of
// z = 1 (1e-3 for 10 Hz at 48 kHz), where float rounding would be amplified by the
// recursion into audible noise.

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/iir.h"
#include "dsp/sample_types.h"

namespace zv {

// One notch. Setters only record the new value; the oscillator step and the filter design
// are recomputed at the start of the next Process call, on the signal thread, without
// allocating.
class CxNotchF {
 public:
  static constexpr std::size_t kSections = 3;
  static constexpr double kInitialWidthHz = 100.0;

  // rateSps : sample rate of the signal, Hz, > 0 and finite. The notch starts at 0 Hz with
  //           a width of 100 Hz. Throws std::invalid_argument for an invalid rate.
  explicit CxNotchF(double rateSps = 12000.0);

  // freqHz : notch centre relative to the channel centre, Hz (negative below it). Values
  //          beyond ±rate/2 are held just inside the band edge; NaN is taken as 0 Hz.
  void SetFrequency(double freqHz) noexcept;

  // widthHz : width of the removed band, Hz (the controls give 1 … 3000). The design
  //           is held between a near-zero width (almost no effect) and the widest cascade
  //           that stays below the Nyquist frequency (about 0.52 · rate); NaN or ≤ 0 is
  //           the narrow end.
  void SetWidth(double widthHz) noexcept;

  // rateSps : new sample rate, Hz, > 0 and finite; frequency and width keep their values in
  //           Hz and are redesigned for the new rate before the next block. Throws
  //           std::invalid_argument for an invalid rate (nothing changes then).
  void SetRate(double rateSps);

  double FrequencyHz() const noexcept { return freqHz_; }
  double WidthHz() const noexcept { return widthHz_; }
  double RateSps() const noexcept { return rateSps_; }

  // Filters x in place. The oscillator phase and the cascade's delay line carry over from
  // call to call, so any cutting of a stream into calls gives the same output (to the
  // oscillator's float rounding, a few 1e-6 of the signal).
  //   x        : [n] signal, in place
  //   toneWork : [n] scratch, holds the oscillator output on return
  void Process(cf64* x, cf32* toneWork, std::size_t n) noexcept;

  // Clears the oscillator phase and the delay line (no allocation); settings are kept.
  void Reset() noexcept;

 private:
  void Redesign() noexcept;
  void RetuneOscillator() noexcept;

  double rateSps_;
  double freqHz_ = 0.0;
  double widthHz_ = kInitialWidthHz;
  bool freqChanged_ = true;
  bool widthChanged_ = true;
  double phaseRad_ = 0.0;
  double toneRelFreq_ = 0.0;  // cycles per sample, [0, 1)
  double taps_[5 * kSections] = {};
  BiquadCascadeCf64 cascade_;
};

// What the controls ask of one notch.
struct NotchSettings {
  bool enabled = false;
  float frequencyHz = 0.0f;  // relative to the channel centre, within ±rate/2
  float widthHz = 100.0f;    // 1 … 3000
};

// The four notches of one receiver, applied in cascade to 512-sample blocks.
class CNotchPool {
 public:
  static constexpr int kNotches = 4;
  static constexpr std::size_t kBlock = 512;

  // fvSps : receiver channel rate, Hz, > 0 and finite (throws std::invalid_argument).
  explicit CNotchPool(double fvSps = 12000.0);

  // fvSps : new channel rate, Hz, > 0 and finite. Every notch is redesigned for it before
  //         its next use; enabled or not, none keeps the old rate's design.
  void SetRate(double fvSps);
  double RateSps() const noexcept { return rateSps_; }

  // Applies the enabled notches, first to last, in place. A frequency or width that differs
  // from what a notch last used retunes or redesigns that notch first. With none enabled the
  // block is left untouched (bit for bit). A disabled notch keeps its phase and delay line
  // and continues from them when enabled again.
  //   block512 : [512] complex samples, in place
  //   settings : one entry per notch
  void Process(cf32* block512, const NotchSettings (&settings)[kNotches]) noexcept;

  // Clears every notch's phase and delay line and the work vectors (no allocation).
  void Reset() noexcept;

 private:
  double rateSps_;
  CxNotchF notches_[kNotches];
  AlignedVector<cf64> work_;  // [512] the block in double precision
  AlignedVector<cf32> tone_;  // [512] oscillator scratch
};

}  // namespace zv
