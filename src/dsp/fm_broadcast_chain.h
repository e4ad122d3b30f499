#pragma once

#include <array>
#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/cx_agc.h"
#include "dsp/delay_line.h"
#include "dsp/fft.h"
#include "dsp/fir_filter.h"
#include "dsp/fm_pilot_pll.h"
#include "dsp/fm_snr.h"
#include "dsp/rds_carrier_loop.h"
#include "dsp/ring.h"

namespace zv {

// Per-block switches of the broadcast FM decoder, read by the owner from the VRX each block.
struct FmBroadcastSettings {
  bool stereoSubMode = false;  // SWFM: decode stereo (WFM: mono only)
  bool stereoOn = false;       // the stereo flag: FmStereoWanted() of the pilot and FmMono
  int deemphMode = 1;          // 0 off, 1 50 µs, 2 75 µs
  bool snrOn = false;          // noise reduction of the stereo difference
  float snrLevel = 0.0f;       // its strength, "SNR" slider position / 65
  int rdsMode = 1;             // 0 off, 1 MD1 (own carrier loop), 2 MD2 (pilot-derived carrier)
};

// Stereo is decoded when the listener has not forced mono and the pilot loop sees a pilot.
//   pilotLevel : FmBroadcastChain::PilotLevel()
bool FmStereoWanted(float pilotLevel, bool fmMono) noexcept;

// Decoder of the broadcast FM multiplex: from the discriminator's composite signal at
// 192000 samples/s to mono or left/right audio at 48000 and the RDS signal at baseband.
//
// Per 512-sample block at 192000 (every stage keeps its state across blocks):
//
//   discriminator output → droop equaliser (5 taps) → composite m
//   composite m ─┬─ 4096-point real FFT of the last 4096 samples (overlap-save) ──┐
//                │     × pilot band-pass 18.8 … 19.2 kHz (3565 taps) → IFFT → pilot ──┐
//                │     × RDS band-pass 54.5 … 59.5 kHz (3585 taps) → IFFT → r57       │
//                ├─ delay 1782 (the pilot band-pass) − pilot → m_d  (pilot removed)   │
//                │                                     PilotPll ◄─────────────────────┘
//                │                           sin 2θ, cos 2θ; MD2: r57 × cos/sin 3θ
//   SWFM:  m_s = m_d delayed 10 (the phase shifter) → m_s, m_s sin 2θ, m_s cos 2θ
//   WFM:   m
//   MD1:   r57 → RdsCarrierLoop (AGC, Costas loop) → P
//   each → decimate by 4 (96 taps; RDS 40 taps) → ring of 1536 at 48000
//   MD2:   the RDS block read from its ring → RdsBasebandLevel (AGC)
//
// and once a ring holds 512 (every fourth block at 192000), the 48000 part:
//
//   SWFM:  S = G ⟨m_s sin 2θ⟩, N = G ⟨m_s cos 2θ⟩ (⟨⟩ the decimated products), G = 2 with
//          stereo, 0 without
//          [SNR: S spectrally reduced against N; mono delayed 256 to match]
//          left = mono + S, right = mono − S → 103-tap low-pass → de-emphasis
//   WFM:   mono → de-emphasis (the owner may add the post-detection band-pass)
//
// Levels: a composite of 1 is the peak deviation (75 kHz). With the broadcast standard's
// multiplex m = (L + R)/2 + (L − R)/2 · sin 2φ + pilot, the product m_s sin 2θ carries
// (L − R)/4 at audio frequencies (sin² averages 1/2), so the stereo gain 2 restores (L − R)/2
// and left = (L + R)/2 + (L − R)/2 = L. The quadrature product m_s cos 2θ carries no
// programme: only the noise in the stereo band, which the SNR reducer uses as its reference.
// Timing: θ belongs to the pilot 1782 + 10 samples late, the delay of m_s and of r57 (whose
// band-pass is 3585 taps: delay 1792), so every product lines up.
//
// Everything is allocated and designed in the constructor; Run() never allocates or locks.
class FmBroadcastChain {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr double kRateSps = 192000.0;
  static constexpr double kAudioRateSps = 48000.0;
  static constexpr std::size_t kFftSize = 4096;
  static constexpr std::size_t kPilotTaps = 3565;
  static constexpr std::size_t kRdsTaps = 3585;
  static constexpr std::size_t kPilotDelay = (kPilotTaps - 1) / 2;  // 1782
  static constexpr int kRingSize = 1536;
  // The discriminator takes the phase step between samples, which is the instantaneous
  // frequency averaged over one sample period: a response sinc(f / 192000), −0.57 dB at
  // 38 kHz and −1.3 dB at 57 kHz. Left and right come back apart only when the stereo
  // subcarrier's sidebands (23 … 53 kHz) have the gain of the mono band, so a 2.7 % droop
  // would hold the separation near 30 dB. This symmetric FIR is the least-squares fit of
  // 1 / sinc(f / 192000) over 0 … 60 kHz (within 0.34 % of it there): the multiplex is flat
  // from the mono band through RDS, at a delay of 2 samples.
  static constexpr std::array<float, 5> kDroopEqualiserTaps{0.01035964f, -0.07632911f, 1.13300429f,
                                                             -0.07632911f, 0.01035964f};

  FmBroadcastChain();

  // Re-initialisation: loops to their start (θ = 0, ω = 2π · 19000, ψ = 0, ν = 2π · 57000),
  // pilot level 0, every history, ring, filter and de-emphasis state cleared. The RDS carrier
  // choice is kept (it is the RDS demodulator's).
  void Reset() noexcept;

  // One block of the composite at 192000.
  //   discriminated : [512] discriminator output (Demodulator in WFM/SWFM)
  //   settings  : this block's switches
  //   rdsAgc    : the VRX's RDS AGC (used in MD1)
  // Returns true when a 512-sample audio block at 48000 is ready in Left()/Right() (mono in
  // both when there is no stereo; WFM: Right() is the mono audio, as it is for SWFM without
  // stereo), and then RdsReady() tells whether Rds() holds 512 new RDS samples.
  bool Run(const float* discriminated, const FmBroadcastSettings& settings, CxAGC& rdsAgc) noexcept;

  const float* Left() const noexcept { return left_.data(); }
  const float* Right() const noexcept { return right_.data(); }
  float* Rds() noexcept { return rdsOut_.data(); }
  bool RdsReady() const noexcept { return rdsReady_; }

  // Averaged pilot level (PilotPll::Level()): about 0.45 for a standard 9 % pilot, near 0
  // without one.
  float PilotLevel() const noexcept { return pll_.Level(); }
  const PilotPll& Pll() const noexcept { return pll_; }
  const RdsCarrierLoop& RdsLoop() const noexcept { return rdsLoop_; }

  // The MD2 carrier choice: false multiplies by cos 3θ, true by sin 3θ. The RDS demodulator
  // flips it when it finds no block sync, to try the other phase.
  bool* RdsCarrierSineFlag() noexcept { return &rdsCarrierSine_; }

 private:
  void BandPass(const float* composite, bool rds) noexcept;
  // Decimates n = 512 samples of src into ring (128 samples).
  void DecimateInto(FirMultirateReal& decimator, const float* src, TFRing& ring) noexcept;
  void DecodeStereo(const FmBroadcastSettings& settings) noexcept;
  void Deemphasise(float* audio, double& state, int deemphMode) noexcept;

  FirReal droopEqualiser_;
  AlignedVector<float> composite_{kBlock};  // this block's equalised composite
  RealFft fft_{12};
  AlignedVector<float> history_{kFftSize};   // the last 4096 composite samples
  AlignedVector<float> spectrum_{kFftSize};  // their packed spectrum
  AlignedVector<float> work_{kFftSize};
  AlignedVector<float> pilotResponse_{kFftSize};  // packed spectra of the band-passes
  AlignedVector<float> rdsResponse_{kFftSize};

  DelayLine<float> compositeDelay_{kBlock + kPilotDelay};
  DelayLine<float> stereoDelay_{kBlock + PilotPll::kPhaseShiftDelay};
  PilotPll pll_;
  RdsCarrierLoop rdsLoop_;
  RdsBasebandLevel md2Level_;
  bool rdsCarrierSine_ = false;

  // 192000-rate work blocks.
  AlignedVector<float> pilot_{kBlock};
  AlignedVector<float> r57_{kBlock};
  AlignedVector<float> mono192_{kBlock};
  AlignedVector<float> sin2_{kBlock};
  AlignedVector<float> cos2_{kBlock};
  AlignedVector<float> decimated_{kBlock / 4};

  FirMultirateReal monoDecimator_;
  FirMultirateReal sinDecimator_;
  FirMultirateReal cosDecimator_;
  FirMultirateReal rdsDecimator_;
  TFRing monoRing_{kRingSize};
  TFRing sinRing_{kRingSize};
  TFRing cosRing_{kRingSize};
  TFRing rdsRing_{kRingSize};

  // 48000-rate blocks and stages.
  AlignedVector<float> mono_{kBlock};
  AlignedVector<float> difference_{kBlock};
  AlignedVector<float> quadrature_{kBlock};
  AlignedVector<float> left_{kBlock};
  AlignedVector<float> right_{kBlock};
  AlignedVector<float> rdsOut_{kBlock};
  bool rdsReady_ = false;
  FmSnrReducer snr_;
  DelayLine<float> snrMonoDelay_{kBlock + FmSnrReducer::kDelaySamples};
  FirReal leftLowPass_;
  FirReal rightLowPass_;
  double deemphLeft_ = 0.0;
  double deemphRight_ = 0.0;
};

}  // namespace zv
