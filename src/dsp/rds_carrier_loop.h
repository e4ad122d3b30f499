#pragma once

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/cx_agc.h"
#include "dsp/delay_line.h"
#include "dsp/fir_filter.h"

namespace zv {

// Carrier recovery for the 57 kHz RDS subcarrier of a broadcast FM multiplex at 192000
// samples/s, independent of the pilot (stations without a pilot, or whose RDS carrier is not
// locked to it, still decode).
//
// RDS is double-sideband suppressed-carrier BPSK, so the loop is a Costas loop. The
// band-passed subcarrier r is made analytic: r_q = a 21-tap antisymmetric phase shifter with
// unity gain at 57 kHz (a cosine comes out as the sine: −90° against its 10-sample delay),
// and r is delayed by those 10 samples. The pair goes through an AGC to a level about 1 and
// is clipped above 2.0, so the loop gain does not depend on the station's RDS injection.
// Then per sample, with ψ the loop phase:
//   P = r cos ψ + r_q sin ψ,  Q = r_q cos ψ − r sin ψ      (the pair rotated down to 0 Hz)
//   e = P · Q                                               (sin 2(φ − ψ) / 2: no data sign)
//   ν += 5e-8 e, limited to 57000 ± 12 Hz;  ψ += 5e-4 e + ν
// and the data signal is P. The frequency limit keeps the loop from walking off on noise:
// a real subcarrier sits within a few hertz of 3 × 19 kHz.
class RdsCarrierLoop {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kPhaseShiftDelay = 10;
  // ν, radians per sample at 192000: centre 2π · 57000 / 192000 and the ±12 Hz limits.
  static constexpr double kCentreRadPerSample = 1.8653206380689396;
  static constexpr double kMinRadPerSample = 1.8649279389872409;
  static constexpr double kMaxRadPerSample = 1.8657133371506385;

  RdsCarrierLoop();

  // The AGC the loop wants ahead of it: at 192000, attack 2 ms, release 500 ms, target 1,
  // gain up to 10^2.
  static void ConfigureAgc(CxAGC& agc);

  // ψ = 0, ν = centre, phase shifter and delay cleared (the AGC belongs to the caller).
  void Reset() noexcept;

  //   rds57 : [512] band-passed subcarrier at 192000, replaced by the in-phase output P
  //   agc   : the RDS AGC, run on the (r, r_q) pair
  void Process(float* rds57, CxAGC& agc) noexcept;

  double FrequencyRadPerSample() const noexcept { return nu_; }

 private:
  FirReal phaseShift_;
  DelayLine<float> delay_;
  AlignedVector<float> quadrature_{kBlock};
  double psi_ = 0.0;
  double nu_ = kCentreRadPerSample;
};

// The pilot-derived RDS baseband (MD2: the band-passed subcarrier times the pilot loop's
// third harmonic, decimated to 48000 samples/s) brought to the level the RDS demodulator's
// clock loop is made for, peaks about 1. Unlevelled, that product is half the RDS injection
// (about 0.02 of the peak deviation for the usual 4 %): fifty times too weak for a loop whose
// gain grows with the square of the level, so the bit clock hardly tracked and MD2 lost bits
// even on clean stations. The AGC law is the carrier loop's (attack 2 ms, release 500 ms,
// target 1, gain up to 10^2, clipped above 2), run on the real baseband: with a fast attack
// and a slow release it follows the data's peaks.
class RdsBasebandLevel {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr double kRateSps = 48000.0;

  RdsBasebandLevel();

  //   rds48 : [512] baseband at 48000, levelled in place
  void Run(float* rds48) noexcept;

 private:
  CxAGC agc_;
  AlignedVector<float> zero_{kBlock};  // the AGC's second input: a real signal has none
};

}  // namespace zv
