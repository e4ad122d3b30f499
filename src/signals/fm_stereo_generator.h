#pragma once

// Deterministic wide-band FM broadcast signal as complex IQ: a stereo multiplex (mono sum,
// 19 kHz pilot, 38 kHz DSB-SC difference, 57 kHz RDS) frequency-modulated onto a carrier
// somewhere in the IQ band, with optional white Gaussian noise.
//
// Multiplex (composite), full scale ±1 = ±deviationHz:
//   composite = a·[(L+R)/2 + (L−R)/2 · sin(2φp)] + pilotLevel·sin(φp)
//               + rdsLevel·rds(t)·sin(3φp + rdsPhaseRad)
//   φp = 2π·19000·t, a = 1 − pilotLevel − rdsLevel (whether or not RDS data is on), and
//   without `stereo` the sin(2φp) term is left out.
// L and R are sums of sine tones amplitude·sin(2π f t) taken through the pre-emphasis
// PreemphasisResponse below, which is scaled to unit gain at 15 kHz: tones at or below
// 15 kHz whose amplitudes add up to at most 1 per channel keep |composite| <= 1.
// rds(t) is the differentially coded RDS bit stream at 1187.5 bit/s as biphase symbols with
// the standard's data-channel shaping (spectrum of a symbol cos(π f td / 4)·sin(π f td / 2)
// up to 2/td = 2375 Hz), normalised so that its peak over any data is 1. Bit k starts at
// t = k / 1187.5 (the positive impulse of its biphase pair), bits before t = 0 are silent.
//
// The carrier's phase is the integral of 2π·deviationHz·composite(t) from t = 0, as in a
// transmitter whose oscillator follows its multiplex continuously: phase(n) − phase(n − 1)
// of the carrier-offset-removed output is 2π·deviationHz times the composite's integral over
// [(n − 1)/iqRateSps, n/iqRateSps], taken by Simpson's rule on the composite at the start,
// middle and end of the sample period (relative error (2π f / iqRateSps)⁴ / 2880: 3e-4 at
// 38 kHz and 2e-3 at 60 kHz for 250000 samples/s). A receiver's discriminator therefore sees the multiplex averaged over its
// sample period, as it does on the air; a plain running sum of the composite would instead
// raise the stereo and RDS subcarriers by 1 / sinc(f / iqRateSps) (+4 % at 38 kHz and 250000
// samples/s) and hide that droop. t = n / iqRateSps for sample n from the start; sample 0
// has phase 0.

#include <cmath>
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "signals/oscillator.h"
#include "signals/rds_encoder.h"

namespace zv::signals {

struct AudioTone {
  double freqHz;     // 0 < freqHz <= 15000 for the ±1 guarantee above
  double amplitude;  // 0…1 of full deviation, before pre-emphasis
};

struct FmStereoSignalSpec {
  double iqRateSps = 250000.0;     // >= 192000
  double carrierOffsetHz = 0.0;    // station from the centre of the IQ band, Hz
  double carrierAmplitude = 0.25;  // |IQ| of the carrier, full scale 1, >= 0
  bool carrierOn = true;           // false: noise only, at the level this carrier would set
  double deviationHz = 75000.0;    // peak deviation for composite = 1, >= 0
  double preemphasisUs = 50.0;     // 0: none; 50 or 75 µs, applied to L and R
  std::vector<AudioTone> left, right;
  double pilotLevel = 0.09;        // fraction of the peak deviation, 0…1; 0: no pilot (mono)
  bool stereo = true;              // false: no 38 kHz subcarrier (L+R only)
  double rdsLevel = 0.04;          // fraction of the peak deviation, 0…1 − pilotLevel;
                                   // 0: no RDS
  std::optional<RdsStation> rds;   // empty: no RDS
  double rdsPhaseRad = 0.0;        // RDS carrier phase against 3 × the pilot phase, rad
  double cnDb = INFINITY;          // carrier-to-noise ratio in noiseBandwidthHz; +inf: none
  double noiseBandwidthHz = 200000.0;  // > 0
  unsigned seed = 1;               // noise seed
};

// Per-component RMS of complex white noise at rateSps that puts a carrier of amplitude
// carrierAmplitude at cnDb over the noise power in bandwidthHz.
double NoiseRmsForCn(double carrierAmplitude, double cnDb, double rateSps, double bandwidthHz);

// Pre-emphasis of a tone at freqHz: (1 + j·2π·f·τ) / |1 + j·2π·15000·τ|, τ = preemphasisUs
// µs (1 for τ = 0). An ideal de-emphasis 1 / (1 + j·2π·f·τ) therefore returns every tone at
// amplitude × DeemphasisedScale(preemphasisUs), whatever its frequency.
std::complex<double> PreemphasisResponse(double freqHz, double preemphasisUs);
double DeemphasisedScale(double preemphasisUs);

// Streaming generator: Generate(out, n) writes the next n IQ samples; any split into calls
// gives the same samples as one call, and equal settings (seed included) equal samples.
class FmStereoGenerator {
 public:
  static constexpr double kPilotHz = 19000.0;
  // Each side of a symbol's centre the shaped biphase symbol is kept for this many bits
  // (its tail there is below 3e-4 of its peak).
  static constexpr int kSymbolHalfSpanBits = 4;

  // Throws std::invalid_argument for settings outside the documented ranges.
  explicit FmStereoGenerator(const FmStereoSignalSpec& spec);

  // Writes n samples to out (n may be 0). Never allocates.
  void Generate(std::complex<float>* out, std::size_t n);
  // Back to the first sample (time 0, noise sequence restarted).
  void Reset();

  double TimeSeconds() const;      // time of the next sample, s
  std::size_t GroupsSent() const;  // complete RDS groups (all 104 bit periods) so far
  // The group cycle that repeats (empty without RDS); group g of the stream is
  // RdsGroups()[g % RdsGroups().size()].
  const std::vector<RdsGroup>& RdsGroups() const { return groups_; }
  // The audio share a of the multiplex.
  double AudioScale() const { return audioScale_; }

 private:
  struct Tone {
    double freqHz;
    double amplitude;  // after pre-emphasis
    double phaseRad;   // of the pre-emphasis
    Oscillator sine;   // its sine is amplitude · Im(sine.Next())
  };

  static double ChannelSum(std::vector<Tone>& tones);
  // The composite at the next half-sample point (advances the multiplex's oscillators).
  double NextComposite();
  // The RDS data signal at half-sample h.
  double RdsBaseband(std::uint64_t h, double cos4piY);
  int SymbolSign(std::uint64_t bit) const;

  FmStereoSignalSpec spec_;
  std::vector<Tone> left_, right_;
  double audioScale_ = 1.0;
  bool rdsOn_ = false;
  std::vector<RdsGroup> groups_;
  std::vector<std::uint8_t> prefixParity_;  // e(k) over the first cycle, e(−1) = 0
  std::uint8_t cycleParity_ = 0;
  double rdsPeakScale_ = 1.0;               // 1 / the largest |rds| any data can give
  // Signs of the symbols around the current sample, from bit signsFirstBit_ on.
  std::array<int, 2 * kSymbolHalfSpanBits + 2> signs_{};
  std::uint64_t signsFirstBit_ = UINT64_MAX;
  double noiseRms_ = 0.0;                   // per component
  std::uint64_t sample_ = 0;
  std::uint64_t halfSample_ = 0;  // the multiplex's clock: two ticks a sample
  double lastComposite_ = 0.0;    // the composite at the current sample's time
  double rdsSin_ = 0.0;           // of the RDS carrier phase
  double rdsCos_ = 1.0;
  double phaseRad_ = 0.0;
  // The sines of the multiplex run on oscillators, at twice the IQ rate: one complex multiply
  // a point instead of a sine, the same values to within 1e-12.
  Oscillator pilot_;
  Oscillator rdsShape_;  // cos(4π y) of the symbol shape, y in bits from the first centre
  Oscillator carrier_;
  std::mt19937 rng_;
};

}  // namespace zv::signals
