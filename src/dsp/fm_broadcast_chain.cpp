#include "dsp/fm_broadcast_chain.h"

#include <cmath>
#include <cstring>
#include <span>

#include "dsp/fir_design.h"
#include "dsp/lowpass_design.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

constexpr std::size_t kDecimation = 4;
constexpr std::size_t kDecimatedBlock = FmBroadcastChain::kBlock / kDecimation;  // 128

// Band-pass edges at 192000 samples/s: the pilot ±200 Hz around 19 kHz (narrow, so the
// programme's energy next to it hardly disturbs the loop), RDS ±2.5 kHz around 57 kHz (its
// whole biphase spectrum).
constexpr double kPilotLowHz = 18800.0;
constexpr double kPilotHighHz = 19200.0;
constexpr double kRdsLowHz = 54500.0;
constexpr double kRdsHighHz = 59500.0;

constexpr float kStereoGain = 2.0f;
constexpr float kStereoPilotThreshold = 0.2f;

// De-emphasis y = b x + p y_prev at 48000 (unity gain at DC): time constants 50 µs and 75 µs.
struct Deemphasis {
  double b;
  double p;
};
constexpr Deemphasis kDeemph50us{0.34075084, 0.65924919};
constexpr Deemphasis kDeemph75us{0.24252819, 0.75747180};

// Packed spectrum of a band-pass with `tapCount` taps, zero-padded to the transform size.
void DesignBandPassResponse(double lowHz, double highHz, std::size_t tapCount, RealFft& fft,
                            float* response) {
  AlignedVector<double> taps(tapCount);
  DesignFirBandPass(lowHz / FmBroadcastChain::kRateSps, highHz / FmBroadcastChain::kRateSps,
                    taps.data(), tapCount);
  AlignedVector<float> padded(FmBroadcastChain::kFftSize);
  for (std::size_t k = 0; k < tapCount; ++k) padded[k] = static_cast<float>(taps[k]);
  fft.Forward(padded.data(), response);
}

FirMultirateReal MakeDecimator(const LowPassMask& mask) {
  const AlignedVector<float> taps = EquirippleLowPassTaps(mask);
  return FirMultirateReal(std::span<const float>(taps.data(), taps.size()), 1, 0,
                          static_cast<int>(kDecimation), 0);
}

FirReal MakeAudioLowPass() {
  const AlignedVector<float> taps = EquirippleLowPassTaps(FmAudioLowPassMask());
  return FirReal(std::span<const float>(taps.data(), taps.size()));
}

}  // namespace

bool FmStereoWanted(float pilotLevel, bool fmMono) noexcept {
  return !fmMono && std::abs(pilotLevel) > kStereoPilotThreshold;
}

FmBroadcastChain::FmBroadcastChain()
    : droopEqualiser_(std::span<const float>(kDroopEqualiserTaps)),
      monoDecimator_(MakeDecimator(FmCompositeDecimatorMask())),
      sinDecimator_(MakeDecimator(FmCompositeDecimatorMask())),
      cosDecimator_(MakeDecimator(FmCompositeDecimatorMask())),
      rdsDecimator_(MakeDecimator(FmRdsDecimatorMask())),
      leftLowPass_(MakeAudioLowPass()),
      rightLowPass_(MakeAudioLowPass()) {
  DesignBandPassResponse(kPilotLowHz, kPilotHighHz, kPilotTaps, fft_, pilotResponse_.data());
  DesignBandPassResponse(kRdsLowHz, kRdsHighHz, kRdsTaps, fft_, rdsResponse_.data());
  Reset();
}

void FmBroadcastChain::Reset() noexcept {
  droopEqualiser_.Reset();
  history_.Zero();
  compositeDelay_.Reset();
  stereoDelay_.Reset();
  pll_.Reset();
  rdsLoop_.Reset();
  monoDecimator_.Reset();
  sinDecimator_.Reset();
  cosDecimator_.Reset();
  rdsDecimator_.Reset();
  for (TFRing* ring : {&monoRing_, &sinRing_, &cosRing_, &rdsRing_}) ring->Discard();
  snr_.Reset();
  snrMonoDelay_.Reset();
  leftLowPass_.Reset();
  rightLowPass_.Reset();
  deemphLeft_ = 0.0;
  deemphRight_ = 0.0;
  rdsReady_ = false;
}

void FmBroadcastChain::BandPass(const float* composite, bool rds) noexcept {
  // Overlap-save: the newest 512 outputs of the 4096-point circular convolution are free of
  // wrap-around for filters up to 4096 - 512 + 1 = 3585 taps.
  constexpr std::size_t kKeep = kFftSize - kBlock;
  std::memmove(history_.data(), history_.data() + kBlock, kKeep * sizeof(float));
  std::memcpy(history_.data() + kKeep, composite, kBlock * sizeof(float));
  fft_.Forward(history_.data(), spectrum_.data());

  MultiplyPackedSpectra(spectrum_.data(), pilotResponse_.data(), work_.data(), kFftSize);
  fft_.Inverse(work_.data());
  Copy(work_.data() + kKeep, pilot_.data(), kBlock);
  if (rds) {
    MultiplyPackedSpectra(spectrum_.data(), rdsResponse_.data(), work_.data(), kFftSize);
    fft_.Inverse(work_.data());
    Copy(work_.data() + kKeep, r57_.data(), kBlock);
  }
}

void FmBroadcastChain::DecimateInto(FirMultirateReal& decimator, const float* src, TFRing& ring) noexcept {
  const std::size_t n = decimator.Filter(src, decimated_.data(), kBlock);
  ring.Write(decimated_.data(), static_cast<int>(n));
}

bool FmBroadcastChain::Run(const float* discriminated, const FmBroadcastSettings& settings,
                           CxAGC& rdsAgc) noexcept {
  droopEqualiser_.Filter(discriminated, composite_.data(), kBlock);
  const float* composite = composite_.data();
  const bool rds = settings.rdsMode != 0;
  BandPass(composite, rds);

  // The composite lined up with the pilot band-pass output, less the pilot: a clean
  // multiplex for the stereo products.
  compositeDelay_.Delay(composite, mono192_.data(), kPilotDelay);
  SubInPlace(pilot_.data(), mono192_.data(), kBlock);

  pll_.Process(pilot_.data(), sin2_.data(), cos2_.data(), settings.rdsMode == 2 ? r57_.data() : nullptr,
               rdsCarrierSine_);
  if (settings.rdsMode == 1) rdsLoop_.Process(r57_.data(), rdsAgc);

  if (settings.stereoSubMode) {
    stereoDelay_.Delay(mono192_.data(), PilotPll::kPhaseShiftDelay);
    MulInPlace(mono192_.data(), sin2_.data(), kBlock);
    MulInPlace(mono192_.data(), cos2_.data(), kBlock);
    DecimateInto(monoDecimator_, mono192_.data(), monoRing_);
    DecimateInto(sinDecimator_, sin2_.data(), sinRing_);
    DecimateInto(cosDecimator_, cos2_.data(), cosRing_);
  } else {
    DecimateInto(monoDecimator_, composite, monoRing_);
  }
  if (rds) {
    DecimateInto(rdsDecimator_, r57_.data(), rdsRing_);
  } else {
    rdsRing_.Discard();
  }

  rdsReady_ = false;
  if (monoRing_.Count() < static_cast<int>(kBlock)) return false;
  monoRing_.Read(mono_.data(), static_cast<int>(kBlock));
  // Switching RDS on mid-way leaves its ring behind the others; it catches up by whole
  // blocks and stays a fixed part of a block late.
  if (rds && rdsRing_.Count() >= static_cast<int>(kBlock)) {
    rdsRing_.Read(rdsOut_.data(), static_cast<int>(kBlock));
    if (settings.rdsMode == 2) md2Level_.Run(rdsOut_.data());
    rdsReady_ = true;
  }

  if (settings.stereoSubMode) {
    sinRing_.Read(difference_.data(), static_cast<int>(kBlock));
    cosRing_.Read(quadrature_.data(), static_cast<int>(kBlock));
    DecodeStereo(settings);
  } else {
    Deemphasise(mono_.data(), deemphRight_, settings.deemphMode);
    Copy(mono_.data(), left_.data(), kBlock);
    Copy(mono_.data(), right_.data(), kBlock);
  }
  return true;
}

void FmBroadcastChain::DecodeStereo(const FmBroadcastSettings& settings) noexcept {
  const float gain = settings.stereoOn ? kStereoGain : 0.0f;
  MulConstInPlace(gain, difference_.data(), kBlock);
  MulConstInPlace(gain, quadrature_.data(), kBlock);
  // Without stereo there is no difference signal to clean, and the reducer fed zeros would
  // put out its noise floor as clicks while its estimate decays.
  if (settings.snrOn && settings.stereoOn) {
    snrMonoDelay_.Delay(mono_.data(), FmSnrReducer::kDelaySamples);
    snr_.Process(difference_.data(), quadrature_.data(), settings.snrLevel);
  }
  Add(mono_.data(), difference_.data(), left_.data(), kBlock);
  Sub(difference_.data(), mono_.data(), right_.data(), kBlock);  // mono - S
  leftLowPass_.Filter(left_.data(), kBlock);
  rightLowPass_.Filter(right_.data(), kBlock);
  Deemphasise(left_.data(), deemphLeft_, settings.deemphMode);
  Deemphasise(right_.data(), deemphRight_, settings.deemphMode);
}

void FmBroadcastChain::Deemphasise(float* audio, double& state, int deemphMode) noexcept {
  if (deemphMode == 0) return;
  const Deemphasis& d = deemphMode == 1 ? kDeemph50us : kDeemph75us;
  double y = state;
  for (std::size_t i = 0; i < kBlock; ++i) {
    y = d.b * audio[i] + d.p * y;
    audio[i] = static_cast<float>(y);
  }
  state = y;
}

}  // namespace zv
