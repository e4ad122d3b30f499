#include "dsp/vec_kernels.h"

#include <volk/volk.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

// Every kernel here stays on VOLK: on the development machine (AVX-512, plain loops at -O2)
// bench/vec_kernels_bench.cpp measured VOLK 2.4-4.2x faster for the element-wise products,
// magnitudes and the rotator, 3.8-4.8x for the complex dot products and 6.7-9.2x for the real
// one, at both 512 and 4096 samples.

namespace zv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

unsigned VolkCount(std::size_t n) {
  assert(n <= std::numeric_limits<unsigned>::max());
  return static_cast<unsigned>(n);
}

// The textbook product. Written out because `std::complex` operator* goes through the
// Annex G NaN/infinity recovery (__mulsc3) unless -ffast-math, which costs a call per sample.
inline cf32 Mul(cf32 a, cf32 b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline cf32 MulConj(cf32 a, cf32 b) {
  return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

// Maps any finite phase onto [0, 2π).
double WrapPhase(double phaseRad) {
  double wrapped = std::fmod(phaseRad, kTwoPi);
  if (wrapped < 0.0) wrapped += kTwoPi;
  // A tiny negative input lands on 2π after the addition; that is the same angle as 0.
  return wrapped < kTwoPi ? wrapped : 0.0;
}

cf32 UnitPhasor(double phaseRad) {
  return {static_cast<float>(std::cos(phaseRad)), static_cast<float>(std::sin(phaseRad))};
}

// Runs `rotateSegment(src, start, step, dst, count)` over segments of kOscillatorSegment
// samples, each starting from a phasor computed afresh from the double phase.
template <typename RotateSegment>
double RotateInSegments(const cf32* src, double relFreq, double phaseRad, cf32* dst,
                        std::size_t n, RotateSegment rotateSegment) {
  const double cyclesPerSample = relFreq - std::floor(relFreq);
  const double radPerSample = kTwoPi * cyclesPerSample;
  const cf32 step = UnitPhasor(radPerSample);
  double phase = WrapPhase(phaseRad);
  for (std::size_t done = 0; done < n;) {
    const std::size_t count = std::min(kOscillatorSegment, n - done);
    rotateSegment(src + done, UnitPhasor(phase), step, dst + done, count);
    phase = WrapPhase(phase + radPerSample * static_cast<double>(count));
    done += count;
  }
  return phase;
}

// VOLK binds each kernel to an implementation on its first call, probing the CPU and reading
// ~/.volk/volk_config. Calling every kernel we use once here, while the program loads, keeps
// that file access out of the first real-time block and out of any race between two DSP
// threads making the first call together.
struct VolkBinder {
  VolkBinder() {
    cf32 c[1] = {};
    float r[1] = {};
    cf32 phasor(1.0f, 0.0f);
    volk_32fc_x2_multiply_32fc(c, c, c, 0);
    volk_32fc_x2_multiply_conjugate_32fc(c, c, c, 0);
    volk_32fc_32f_multiply_32fc(c, c, r, 0);
    volk_32fc_magnitude_32f(r, c, 0);
    volk_32fc_magnitude_squared_32f(r, c, 0);
    volk_32f_x2_dot_prod_32f(r, r, r, 0);
    volk_32fc_32f_dot_prod_32fc(c, c, r, 0);
    volk_32fc_x2_dot_prod_32fc(c, c, c, 0);
    volk_32fc_s32fc_x2_rotator_32fc(c, c, phasor, &phasor, 0);
  }
};
const VolkBinder kVolkBinder;

}  // namespace

void ComplexMultiply(const cf32* a, const cf32* b, cf32* dst, std::size_t n) {
  if (n == 0) return;
  volk_32fc_x2_multiply_32fc(dst, a, b, VolkCount(n));
}

void ComplexMultiplyReference(const cf32* a, const cf32* b, cf32* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = Mul(a[i], b[i]);
}

void ComplexMultiplyConjugate(const cf32* a, const cf32* b, cf32* dst, std::size_t n) {
  if (n == 0) return;
  volk_32fc_x2_multiply_conjugate_32fc(dst, a, b, VolkCount(n));
}

void ComplexMultiplyConjugateReference(const cf32* a, const cf32* b, cf32* dst,
                                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = MulConj(a[i], b[i]);
}

void ComplexMultiplyReal(const cf32* a, const float* b, cf32* dst, std::size_t n) {
  if (n == 0) return;
  volk_32fc_32f_multiply_32fc(dst, a, b, VolkCount(n));
}

void ComplexMultiplyRealReference(const cf32* a, const float* b, cf32* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = {a[i].real() * b[i], a[i].imag() * b[i]};
}

void Magnitude(const cf32* src, float* dst, std::size_t n) {
  if (n == 0) return;
  volk_32fc_magnitude_32f(dst, src, VolkCount(n));
}

void MagnitudeReference(const cf32* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = std::sqrt(src[i].real() * src[i].real() + src[i].imag() * src[i].imag());
  }
}

void MagnitudeSquared(const cf32* src, float* dst, std::size_t n) {
  if (n == 0) return;
  volk_32fc_magnitude_squared_32f(dst, src, VolkCount(n));
}

void MagnitudeSquaredReference(const cf32* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = src[i].real() * src[i].real() + src[i].imag() * src[i].imag();
  }
}

float DotProduct(const float* a, const float* b, std::size_t n) {
  if (n == 0) return 0.0f;
  float result = 0.0f;
  volk_32f_x2_dot_prod_32f(&result, a, b, VolkCount(n));
  return result;
}

float DotProductReference(const float* a, const float* b, std::size_t n) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

cf32 DotProduct(const cf32* x, const float* taps, std::size_t n) {
  if (n == 0) return {};
  // VOLK 2.5.2's unaligned AVX2/FMA version of this kernel still loads the taps with an
  // aligned 32-byte load and faults when they are not 32-byte aligned. Filter taps live in
  // AlignedVector, so that is the rare case; it takes the plain loop.
  if (reinterpret_cast<std::uintptr_t>(taps) % 32 != 0) return DotProductReference(x, taps, n);
  cf32 result;
  volk_32fc_32f_dot_prod_32fc(&result, x, taps, VolkCount(n));
  return result;
}

cf32 DotProductReference(const cf32* x, const float* taps, std::size_t n) {
  float re = 0.0f;
  float im = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    re += x[i].real() * taps[i];
    im += x[i].imag() * taps[i];
  }
  return {re, im};
}

cf32 DotProduct(const cf32* a, const cf32* b, std::size_t n) {
  if (n == 0) return {};
  cf32 result;
  volk_32fc_x2_dot_prod_32fc(&result, a, b, VolkCount(n));
  return result;
}

cf32 DotProductReference(const cf32* a, const cf32* b, std::size_t n) {
  float re = 0.0f;
  float im = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    re += a[i].real() * b[i].real() - a[i].imag() * b[i].imag();
    im += a[i].real() * b[i].imag() + a[i].imag() * b[i].real();
  }
  return {re, im};
}

double Tone(float magnitude, double relFreq, double phaseRad, cf32* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = {magnitude, 0.0f};
  return Rotate(dst, relFreq, phaseRad, dst, n);
}

double Rotate(const cf32* src, double relFreq, double phaseRad, cf32* dst, std::size_t n) {
  return RotateInSegments(
      src, relFreq, phaseRad, dst, n,
      [](const cf32* in, cf32 start, cf32 step, cf32* out, std::size_t count) {
        volk_32fc_s32fc_x2_rotator_32fc(out, in, step, &start, VolkCount(count));
      });
}

double RotateReference(const cf32* src, double relFreq, double phaseRad, cf32* dst,
                       std::size_t n) {
  return RotateInSegments(
      src, relFreq, phaseRad, dst, n,
      [](const cf32* in, cf32 start, cf32 step, cf32* out, std::size_t count) {
        cf32 phasor = start;
        for (std::size_t k = 0; k < count; ++k) {
          out[k] = Mul(in[k], phasor);
          phasor = Mul(phasor, step);
        }
      });
}

}  // namespace zv
