#include "dsp/demodulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "dsp/approx_math.h"
#include "dsp/fir_design.h"
#include "dsp/mode_table.h"
#include "dsp/modes.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;

// Settings' defaults the filters are designed with at Setup().
constexpr double kDefaultHpCutoffHz = 50.0;
constexpr double kDefaultAmSoftCutoffHz = 1000.0;
constexpr double kDefaultPdbpfLowHz = 300.0;
constexpr double kDefaultPdbpfHighHz = 3000.0;
constexpr double kDefaultCwPeakRadius = 0.95;
constexpr double kDefaultCwPitchHz = 700.0;

// Taps the filter states are sized with; Setup() designs the real ones at once.
constexpr float kZeroTaps[Demodulator::kPdbpfTaps] = {};
constexpr float kPassSections[10] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Narrow (Fv = 24000) and medium (Fv = 48000) FM. The scale takes the discriminator output
// in radians per sample to the chain's audio level; the de-emphasis is a one-pole low-pass
// with unity gain at DC (b + p = 1) and its corner near 300 Hz at each rate.
// DC blocker y = g (x - x_prev) + p y_prev: zero at DC, g = (1 + p) / 2 for unity gain at
// Nyquist; pole 0.99869 (a corner of about 5 Hz at 24000 samples/s), or 0.99997 for the
// broadcast multiplex at 192000 (corner 1 Hz: the bass of the programme must pass).
struct FmConstants {
  double afcK;       // frequency-error averaging length, samples
  double scale;      // discriminator output scale
  double dcGain;     // DC blocker g
  double dcPole;     // DC blocker p
  double deemphB;    // de-emphasis input gain (broadcast FM de-emphasises after decimation)
  double deemphP;    // de-emphasis pole
};
constexpr FmConstants kNfmConstants{10000.0, 0.611, 0.99934593, 0.99869186, 0.07553475, 0.92446524};
constexpr FmConstants kMfmConstants{15000.0, 0.38197, 0.99934593, 0.99869186, 0.03850884, 0.96149117};
// Broadcast FM: 75 kHz deviation (2.4544 rad per sample at 192000) becomes a composite of 1.
constexpr FmConstants kWfmConstants{200000.0, 0.4074, 0.99998364, 0.99996728, 0.0, 0.0};

const FmConstants& ConstantsOf(int fmSubMode) noexcept {
  if (fmSubMode == kNfm) return kNfmConstants;
  if (fmSubMode == kMfm) return kMfmConstants;
  return kWfmConstants;
}

// De-emphasis costs about 20 dB at mid audio; this puts the level back.
constexpr float kDeemphMakeUp = 10.0f;

void ImaginaryPart(const cf32* x, float* audio, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) audio[i] = x[i].imag();
}

}  // namespace

Demodulator::Demodulator()
    : hpAm_(std::span<const float>(kPassSections, 5)),
      hpSsb_(std::span<const float>(kPassSections, 5)),
      amSoft_(std::span<const float>(kZeroTaps, kAmSoftTaps)),
      pdbpf_(std::span<const float>(kZeroTaps, kPdbpfTaps)),
      cwPeak_(std::span<const float>(kPassSections, 10)) {
  Setup(12000.0, kModeAm, kNfm);
}

void Demodulator::Setup(double fvSps, int mode, int fmSubMode) noexcept {
  RebuildHighPass(kDefaultHpCutoffHz, fvSps);
  RebuildAmSoft(kDefaultAmSoftCutoffHz, fvSps);
  RebuildPdbpf(kDefaultPdbpfLowHz, kDefaultPdbpfHighHz, fvSps);
  RebuildCwPeak(kDefaultCwPeakRadius, kDefaultCwPitchHz, fvSps);
  ClearState();
  mode_ = mode;
  fmSubMode_ = fmSubMode;
}

void Demodulator::ClearState() noexcept {
  hpAm_.Reset();
  hpSsb_.Reset();
  amSoft_.Reset();
  pdbpf_.Reset();
  cwPeak_.Reset();
  baseband_.Zero();
  lastPhaseRad_ = 0.0f;
  afcAverage_ = 0.0;
  dcBlockIn_ = 0.0;
  dcBlockOut_ = 0.0;
  deemphOut_ = 0.0;
}

void Demodulator::RebuildHighPass(double hpCutoffHz, double fvSps) noexcept {
  const double cutoff = std::clamp(hpCutoffHz / fvSps, 1e-5, 0.49);
  float taps[5];
  StoreSectionTaps(DesignButterworthHighPass(cutoff), taps);
  hpAm_.SetTaps(taps);
  hpSsb_.SetTaps(taps);
}

void Demodulator::RebuildAmSoft(double cutoffHz, double fvSps) noexcept {
  const double cutoff = std::clamp(cutoffHz / fvSps, 1e-4, 0.499);
  DesignFirLowPass(cutoff, designTaps_.data(), kAmSoftTaps);
  for (std::size_t k = 0; k < kAmSoftTaps; ++k) floatTaps_[k] = static_cast<float>(designTaps_[k]);
  amSoft_.SetTaps(std::span<const float>(floatTaps_.data(), kAmSoftTaps));
}

void Demodulator::RebuildPdbpf(double lowHz, double highHz, double fvSps) noexcept {
  const BandFractions band = PdbpfEdges(lowHz, highHz, fvSps);
  DesignFirBandPass(band.low, band.high, designTaps_.data(), kPdbpfTaps);
  for (std::size_t k = 0; k < kPdbpfTaps; ++k) floatTaps_[k] = static_cast<float>(designTaps_[k]);
  pdbpf_.SetTaps(std::span<const float>(floatTaps_.data(), kPdbpfTaps));
}

void Demodulator::RebuildCwPeak(double radius, double pitchHz, double fvSps) noexcept {
  const double r = std::clamp(radius, 0.0, 0.9999);
  const double w = 2.0 * kPi * std::clamp(pitchHz / fvSps, 1e-4, 0.4999);
  const double c = std::cos(w) * 2.0 * r / (1.0 + r * r);
  BiquadCoeffs section;
  section.b0 = std::sqrt(1.0 + r * r - 2.0 * r * c) * (1.0 - r) * (kPi - w);
  section.b1 = 0.0;
  section.b2 = 0.0;
  section.a1 = -2.0 * r * c;
  section.a2 = r * r;
  float taps[10];
  StoreSectionTaps(section, taps);
  StoreSectionTaps(section, taps + 5);
  cwPeak_.SetTaps(taps);
}

float Demodulator::FmBasebandFeedGain(int fmSubMode) noexcept {
  return fmSubMode == kNfm ? 0.5583545f : 0.4466836f;
}

void Demodulator::Process(const cf32* x, float* audio, const DemodSettings& s) noexcept {
  if (s.mode != mode_ || s.fmSubMode != fmSubMode_) {
    ClearState();
    mode_ = s.mode;
    fmSubMode_ = s.fmSubMode;
  }
  // A filter switched on starts from silence, not from the audio of its last on-period.
  if (s.amSoftOn && !amSoftWasOn_) amSoft_.Reset();
  if (s.cwPeakOn && !cwPeakWasOn_) cwPeak_.Reset();
  if (s.deemphOn && !deemphWasOn_) deemphOut_ = 0.0;
  if (s.pdbpfOn && !pdbpfWasOn_) pdbpf_.Reset();
  amSoftWasOn_ = s.amSoftOn;
  cwPeakWasOn_ = s.cwPeakOn;
  deemphWasOn_ = s.deemphOn;
  pdbpfWasOn_ = s.pdbpfOn;

  switch (s.mode) {
    case kModeAm:
      Magnitude(x, audio, kBlock);
      hpAm_.Filter(audio, kBlock);
      if (s.amSoftOn) amSoft_.Filter(audio, kBlock);
      return;
    case kModeSam:
      ImaginaryPart(x, audio, kBlock);
      hpSsb_.Filter(audio, kBlock);
      if (s.amSoftOn) amSoft_.Filter(audio, kBlock);
      return;
    case kModeLsb:
    case kModeUsb:
    case kModeDsb:
    case kModeUser:
      ImaginaryPart(x, audio, kBlock);
      hpSsb_.Filter(audio, kBlock);
      return;
    case kModeCw:
      ImaginaryPart(x, audio, kBlock);
      hpSsb_.Filter(audio, kBlock);
      if (s.cwPeakOn) cwPeak_.Filter(audio, kBlock);
      return;
    case kModeFm:
      if (s.fmSubMode >= kNfm && s.fmSubMode <= kSwfm) {
        DemodulateFm(x, audio, s);
        return;
      }
      break;
    default: break;
  }
  std::fill(audio, audio + kBlock, 0.0f);
}

void Demodulator::DemodulateFm(const cf32* x, float* audio, const DemodSettings& s) noexcept {
  const FmConstants& k = ConstantsOf(s.fmSubMode);
  constexpr float kPiF = std::numbers::pi_v<float>;
  constexpr float kTwoPiF = 2.0f * std::numbers::pi_v<float>;

  // The average's division, taken out of its per-sample chain.
  const double afcScale = 1.0 / (k.afcK + 1.0);
  float lastPhase = lastPhaseRad_;
  double afc = afcAverage_;
  double dcIn = dcBlockIn_;
  double dcOut = dcBlockOut_;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // Instantaneous frequency, radians per sample: the phase step from the previous sample
    // (the last one of the previous block for i = 0), folded into (-π, π].
    const auto phase = static_cast<float>(ApproxAtan2(x[i].imag(), x[i].real()));
    float d = phase - lastPhase;
    lastPhase = phase;
    if (d > kPiF) d -= kTwoPiF;
    if (d < -kPiF) d += kTwoPiF;
    afc = (afc * k.afcK + d) * afcScale;
    const double scaled = static_cast<double>(d) * k.scale;
    dcOut = k.dcGain * (scaled - dcIn) + k.dcPole * dcOut;
    dcIn = scaled;
    audio[i] = static_cast<float>(dcOut);
  }
  lastPhaseRad_ = lastPhase;
  afcAverage_ = afc;
  dcBlockIn_ = dcIn;
  dcBlockOut_ = dcOut;
  Copy(audio, baseband_.data(), kBlock);
  // The broadcast multiplex goes to its own decoder as it is.
  if (IsBroadcastFm(s.mode, s.fmSubMode)) return;

  if (s.deemphOn) {
    double y = deemphOut_;
    for (std::size_t i = 0; i < kBlock; ++i) {
      y = k.deemphB * audio[i] + k.deemphP * y;
      audio[i] = static_cast<float>(y);
    }
    deemphOut_ = y;
    MulConstInPlace(kDeemphMakeUp, audio, kBlock);
  }
  if (s.pdbpfOn) PostDetectionBandPass(audio);
}

void Demodulator::PostDetectionBandPass(float* audio) noexcept { pdbpf_.Filter(audio, kBlock); }

}  // namespace zv
