#pragma once

#include <complex>
#include <cstdint>

namespace zv::signals {

// e^{jφ(n)}, φ advancing 2π·freqHz/rateSps a sample, by one complex multiply a sample. Its
// magnitude is pulled back to 1 every 1024 samples of its own count, so rounding never
// builds up and the samples do not depend on how the caller cuts its work.
class Oscillator {
 public:
  Oscillator() = default;
  // The first Next() returns e^{j·firstPhaseRad}.
  Oscillator(double freqHz, double rateSps, double firstPhaseRad = 0.0) {
    SetFrequency(freqHz, rateSps);
    z_ = std::polar(1.0, firstPhaseRad) / step_;
  }

  // Takes effect from the next sample; the phase runs on without a jump.
  void SetFrequency(double freqHz, double rateSps) { step_ = std::polar(1.0, kTwoPi * freqHz / rateSps); }

  // Steps the phase, then returns it: after SetFrequency, the first sample already lies one
  // new step after the last one.
  std::complex<double> Next() {
    // Written out: std::complex's operator* guards against infinities we never have, at
    // several times the cost.
    z_ = {z_.real() * step_.real() - z_.imag() * step_.imag(), z_.real() * step_.imag() + z_.imag() * step_.real()};
    if ((++count_ & 1023u) == 0) z_ /= std::abs(z_);
    return z_;
  }

 private:
  static constexpr double kTwoPi = 6.283185307179586;
  std::complex<double> z_ = 1.0;
  std::complex<double> step_ = 1.0;
  std::uint32_t count_ = 0;
};

}  // namespace zv::signals
