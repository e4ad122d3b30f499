#include "dsp/notch.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

#include "dsp/vec_kernels.h"

namespace zv {
namespace {

// Section cutoffs as multiples of the half width h (fraction of the rate) and their quality
// factors. The staggered cutoffs and falling Q give a stopband about h wide on each side of
// the notch with a steep, slightly peaked shoulder, so tones a few widths away pass at unity.
struct SectionShape {
  double cutoffPerHalfWidth;
  double q;
};
constexpr SectionShape kShape[CxNotchF::kSections] = {{1.9, 1.02}, {1.69, 0.61}, {1.6, 0.51}};

// The widest section (1.9 h) must stay below Nyquist: at or above 0.5 the pre-warping
// tan(π f) changes sign and the section's poles leave the unit circle. 0.49 keeps the
// design stable with all three cutoffs in the same ratio.
constexpr double kMaxSectionCutoff = 0.49;
constexpr double kMaxHalfWidth = kMaxSectionCutoff / 1.9;
// Narrowest half width: poles about 1e-5 inside the unit circle, still far from double
// precision's limit, and a notch narrower than any control allows (0.2 Hz at 192 kHz).
constexpr double kMinHalfWidth = 1e-6;
// Highest notch offset as a fraction of the rate: just inside ±rate/2 so the oscillator
// step stays in [0, 1).
constexpr double kMaxRelFreq = 0.4999990463;

void CheckRate(double rateSps) {
  if (!(std::isfinite(rateSps) && rateSps > 0.0)) {
    throw std::invalid_argument("notch rate must be positive and finite");
  }
}

// Taps of the three high-pass sections for a notch `widthHz` wide at `rateSps`.
void DesignTaps(double widthHz, double rateSps, double* taps) noexcept {
  double halfWidth = 0.5 * widthHz / rateSps;
  if (!(halfWidth > kMinHalfWidth)) halfWidth = kMinHalfWidth;  // also catches NaN
  halfWidth = std::min(halfWidth, kMaxHalfWidth);
  for (std::size_t k = 0; k < CxNotchF::kSections; ++k) {
    const BiquadCoeffs c =
        DesignHighPassBiquad(kShape[k].cutoffPerHalfWidth * halfWidth, kShape[k].q);
    StoreSectionTaps(c, taps + 5 * k);
  }
}

std::span<const double> InitialTaps(double rateSps, double* taps) {
  CheckRate(rateSps);
  DesignTaps(CxNotchF::kInitialWidthHz, rateSps, taps);
  return {taps, 5 * CxNotchF::kSections};
}

}  // namespace

CxNotchF::CxNotchF(double rateSps) : rateSps_(rateSps), cascade_(InitialTaps(rateSps, taps_)) {
  widthChanged_ = false;
  SetFrequency(0.0);
}

void CxNotchF::SetFrequency(double freqHz) noexcept {
  freqHz_ = std::isnan(freqHz) ? 0.0 : freqHz;
  freqChanged_ = true;
}

void CxNotchF::SetWidth(double widthHz) noexcept {
  widthHz_ = widthHz;
  widthChanged_ = true;
}

void CxNotchF::SetRate(double rateSps) {
  CheckRate(rateSps);
  rateSps_ = rateSps;
  freqChanged_ = true;
  widthChanged_ = true;
}

void CxNotchF::Redesign() noexcept {
  DesignTaps(widthHz_, rateSps_, taps_);
  // Same section count: only the taps change, the delay line carries on.
  cascade_.SetTaps(std::span<const double>(taps_, 5 * kSections));
  widthChanged_ = false;
}

void CxNotchF::RetuneOscillator() noexcept {
  const double d = std::min(std::abs(freqHz_) / rateSps_, kMaxRelFreq);
  // The oscillator runs at minus the notch frequency, moving the notch to 0 Hz; a step of
  // 1 - d is -d folded into [0, 1).
  toneRelFreq_ = freqHz_ > 0.0 ? 1.0 - d : d;
  freqChanged_ = false;
}

void CxNotchF::Process(cf64* x, cf32* toneWork, std::size_t n) noexcept {
  if (widthChanged_) Redesign();
  if (freqChanged_) RetuneOscillator();
  if (!(phaseRad_ >= 0.0 && phaseRad_ < 2.0 * std::numbers::pi)) phaseRad_ = 0.0;

  // The same float tone shifts down and (conjugated) back up, so its rounding cancels to
  // |t|² - 1 (a few 1e-6) on the passed signal.
  phaseRad_ = Tone(1.0f, toneRelFreq_, phaseRad_, toneWork, n);
  for (std::size_t i = 0; i < n; ++i) x[i] *= cf64(toneWork[i]);
  cascade_.Filter(x, n);
  for (std::size_t i = 0; i < n; ++i) x[i] *= std::conj(cf64(toneWork[i]));
}

void CxNotchF::Reset() noexcept {
  phaseRad_ = 0.0;
  cascade_.Reset();
}

// ---------------------------------------------------------------------------------------

CNotchPool::CNotchPool(double fvSps) : rateSps_(fvSps), work_(kBlock), tone_(kBlock) {
  SetRate(fvSps);
}

void CNotchPool::SetRate(double fvSps) {
  CheckRate(fvSps);
  rateSps_ = fvSps;
  for (CxNotchF& notch : notches_) notch.SetRate(fvSps);
}

void CNotchPool::Process(cf32* block512, const NotchSettings (&settings)[kNotches]) noexcept {
  bool anyEnabled = false;
  for (const NotchSettings& s : settings) anyEnabled = anyEnabled || s.enabled;
  if (!anyEnabled) return;

  cf64* w = work_.data();
  for (std::size_t i = 0; i < kBlock; ++i) w[i] = cf64(block512[i]);
  for (int k = 0; k < kNotches; ++k) {
    const NotchSettings& s = settings[k];
    if (!s.enabled) continue;
    CxNotchF& notch = notches_[k];
    // The float settings convert exactly to double, so an unchanged control compares equal
    // and costs no retune.
    if (static_cast<double>(s.frequencyHz) != notch.FrequencyHz()) notch.SetFrequency(s.frequencyHz);
    if (static_cast<double>(s.widthHz) != notch.WidthHz()) notch.SetWidth(s.widthHz);
    notch.Process(w, tone_.data(), kBlock);
  }
  for (std::size_t i = 0; i < kBlock; ++i) block512[i] = cf32(w[i]);
}

void CNotchPool::Reset() noexcept {
  for (CxNotchF& notch : notches_) notch.Reset();
  work_.Zero();
  tone_.Zero();
}

}  // namespace zv
