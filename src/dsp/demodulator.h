#pragma once

#include "dsp/aligned_vector.h"
#include "dsp/fir_filter.h"
#include "dsp/iir.h"
#include "dsp/sample_types.h"

namespace zv {

// Per-block switches of the demodulator, read by the owner from the VRX each block.
struct DemodSettings {
  int mode = 0;           // VrxMode 0 … 7
  int fmSubMode = 0;      // FmSubModeKind; NFM and MFM are demodulated here
  bool amSoftOn = false;  // AM soft low-pass in AM and SAM
  bool cwPeakOn = false;  // CW peak resonators in CW
  bool deemphOn = false;  // FM de-emphasis (NFM, MFM)
  bool pdbpfOn = false;   // FM post-detection band-pass (NFM, MFM)
};

// Turns the filtered channel block into audio, with the mode's audio filters:
//
//   AM                   |x| → high-pass H_AM → AM soft low-pass (when on)
//   SAM                  Im x → high-pass H_SSB → AM soft low-pass (when on)
//   LSB, USB, DSB, USER  Im x → high-pass H_SSB
//   CW                   Im x → high-pass H_SSB → CW peak resonators (when on)
//   FM NFM, MFM          phase difference → frequency-error average → scale → DC blocker
//                        → de-emphasis × 10 (when on) → post-detection band-pass (when on)
//   FM WFM, SWFM         phase difference → frequency-error average (K = 200000) → × 0.4074
//                        → DC blocker: the composite multiplex at 192000 (1.0 at 75 kHz
//                        deviation), which FmBroadcastChain decodes
//
// Im x is the audio because the channel filter has already removed the unwanted sideband
// (or, in SAM, the carrier recovery has put the carrier on the imaginary axis). For
// kModeSwitching and for any invalid mode the block is silence.
//
// All filter states persist across blocks. A change of mode or FM submode between blocks
// clears them (the block starts from silence rather than from another path's history), and
// so does switching an optional filter on.
class Demodulator {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kAmSoftTaps = 25;
  static constexpr std::size_t kPdbpfTaps = 512;

  // Filters designed at 12000 samples/s with the stored settings' defaults (see Setup).
  Demodulator();

  // Chain re-initialisation: clears the FM phase memory, the frequency-error average, the
  // DC blocker, the de-emphasis and every filter history, records the mode in force, and
  // redesigns every filter for the new rate with the settings' defaults (high-pass 50 Hz,
  // AM soft 1000 Hz, band-pass 300 … 3000 Hz, CW peak r = 0.95 at 700 Hz), so no filter runs
  // with taps of another rate. The owner then rebuilds them with the current settings.
  // Allocates nothing.
  //   fvSps : VRX rate, > 0;  mode : VrxMode;  fmSubMode : FmSubModeKind
  void Setup(double fvSps, int mode, int fmSubMode) noexcept;

  // The rebuilds allocate nothing and keep the filter histories (audio runs on through a
  // change); call them between blocks.

  // Second-order Butterworth high-pass of both H_AM and H_SSB (each keeps its own state).
  //   hpCutoffHz : -3 dB frequency, Hz, 10 … 500 (limited to 1e-5 … 0.49 of fvSps)
  void RebuildHighPass(double hpCutoffHz, double fvSps) noexcept;

  // 25-tap windowed-sinc low-pass, unity gain at DC.
  //   cutoffHz : -6 dB frequency, Hz, 1000 … 5000 (limited to 1e-4 … 0.499 of fvSps: at
  //              Fv = 8000 the top settings pass the whole channel)
  void RebuildAmSoft(double cutoffHz, double fvSps) noexcept;

  // 512-tap windowed-sinc band-pass, unity gain at the band centre; edges made safe by
  // PdbpfEdges() (mode_table.h).
  //   lowHz : 10 … 2950;  highHz : 100 … 5950
  void RebuildPdbpf(double lowHz, double highHz, double fvSps) noexcept;

  // Two identical two-pole resonators in cascade, each
  //   y[n] = -A1 y[n-1] - A2 y[n-2] + G x[n],
  // with c = cos ω · 2r / (1 + r²) (which puts the peak of the magnitude exactly at ω),
  // A1 = -2rc, A2 = r², G = sqrt(1 + r² - 2rc) (1 - r) (π - ω).
  //   radius  : pole radius r, 0.95 … 0.999 (limited to 0 … 0.9999)
  //   pitchHz : peak frequency, Hz, 0 < pitchHz < fvSps / 2 (limited to 1e-4 … 0.4999 Fv)
  void RebuildCwPeak(double radius, double pitchHz, double fvSps) noexcept;

  // x     : 512 filtered complex samples at Fv (after AGC and limiter)
  // audio : 512 audio samples written (may not alias x)
  void Process(const cf32* x, float* audio, const DemodSettings& settings) noexcept;

  // The post-detection band-pass on 512 audio samples in place. Process() runs it in NFM and
  // MFM; broadcast FM runs it on its mono audio at 48000 (Fv of WFM) after decimation. Its
  // history is cleared when Process() sees the band-pass switched on.
  void PostDetectionBandPass(float* audio) noexcept;

  // FM frequency-error average a, radians per sample: a = (a K + d) / (K + 1) per sample of
  // the phase difference d, K = 10000 (NFM), 15000 (MFM) or 200000 (WFM, SWFM, at 192000);
  // 2π Δf / rate for a carrier Δf off the tuned frequency. Read by the AFC.
  float AfcAverage() const noexcept { return static_cast<float>(afcAverage_); }

  // The last FM block's discriminator output after the DC blocker, before de-emphasis and
  // band-pass: 512 samples, for the aux spectrum's FM-baseband view (scaled there by
  // FmBasebandFeedGain()).
  const float* FmBaseband() const noexcept { return baseband_.data(); }

  // Gain of the FM-baseband feed: 0.5583545 (NFM), 0.4466836 (MFM and other submodes).
  static float FmBasebandFeedGain(int fmSubMode) noexcept;

 private:
  void ClearState() noexcept;
  void DemodulateFm(const cf32* x, float* audio, const DemodSettings& s) noexcept;

  BiquadCascadeReal hpAm_;
  BiquadCascadeReal hpSsb_;
  FirReal amSoft_;
  FirReal pdbpf_;
  // The recursion runs in double inside the cascade; its float taps place the poles within
  // about 1e-7 of the design, far inside the 1 - r >= 1e-3 that shapes the peak.
  BiquadCascadeReal cwPeak_;
  AlignedVector<double> designTaps_{kPdbpfTaps};
  AlignedVector<float> floatTaps_{kPdbpfTaps};
  AlignedVector<float> baseband_{kBlock};

  // Mode the states belong to, and which optional filters ran last block.
  int mode_ = 0;
  int fmSubMode_ = 0;
  bool amSoftWasOn_ = false;
  bool cwPeakWasOn_ = false;
  bool deemphWasOn_ = false;
  bool pdbpfWasOn_ = false;

  // FM state.
  float lastPhaseRad_ = 0.0f;
  double afcAverage_ = 0.0;
  double dcBlockIn_ = 0.0;
  double dcBlockOut_ = 0.0;
  double deemphOut_ = 0.0;
};

}  // namespace zv
