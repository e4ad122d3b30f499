#pragma once

#include <cstddef>

#include "dsp/sample_types.h"

// Hot inner loops of the receiver chain: complex products, magnitudes, dot products and the
// oscillator that shifts a block in frequency. Each kernel runs on VOLK's run-time selected
// SIMD code where bench/vec_kernels_bench.cpp shows it ahead of the plain loop; that plain
// loop stays beside it as `...Reference`, which the tests hold the fast path to and the
// benchmark measures against.
//
// Rules shared by every function in this header:
//  - Arguments: input vectors, scalar parameters, outputs, then n.
//  - n counts elements, n < 2^32 (VOLK counts in unsigned int). n = 0 does nothing, and the
//    pointers may then be null.
//  - Pointers need no particular alignment; 64-byte aligned buffers (AlignedVector) let VOLK
//    take its aligned loads.
//  - dst may be the same pointer as a source (in place); partial overlap is not allowed.
//  - None of them allocates, locks or does I/O: VOLK's one-time choice of implementation
//    (which reads its preference file) is made while the program loads.

namespace zv {

// dst[i] = a[i] · b[i].
//   a, b : [n] inputs;  dst : [n] output
void ComplexMultiply(const cf32* a, const cf32* b, cf32* dst, std::size_t n);
void ComplexMultiplyReference(const cf32* a, const cf32* b, cf32* dst, std::size_t n);

// dst[i] = a[i] · conj(b[i]): the lag product of a frequency discriminator, or a
// cross-spectrum.
//   a, b : [n] inputs;  dst : [n] output
void ComplexMultiplyConjugate(const cf32* a, const cf32* b, cf32* dst, std::size_t n);
void ComplexMultiplyConjugateReference(const cf32* a, const cf32* b, cf32* dst, std::size_t n);

// dst[i] = a[i] · b[i] with real b: a gain curve or window applied to a complex signal.
//   a : [n] complex input;  b : [n] real input;  dst : [n] complex output
void ComplexMultiplyReal(const cf32* a, const float* b, cf32* dst, std::size_t n);
void ComplexMultiplyRealReference(const cf32* a, const float* b, cf32* dst, std::size_t n);

// dst[i] = |src[i]| = sqrt(re² + im²). No overflow guard: |re|, |im| must stay below 1.8e19,
// far above any sample level in the chain.
//   src : [n] complex input;  dst : [n] real output (may not alias src: different element size)
void Magnitude(const cf32* src, float* dst, std::size_t n);
void MagnitudeReference(const cf32* src, float* dst, std::size_t n);

// dst[i] = re² + im²: instantaneous power for level meters and spectra.
//   src : [n] complex input;  dst : [n] real output (may not alias src)
void MagnitudeSquared(const cf32* src, float* dst, std::size_t n);
void MagnitudeSquaredReference(const cf32* src, float* dst, std::size_t n);

// Σ a[i] · b[i], accumulated in float (the order of the additions differs between the two
// versions, so results agree to float rounding of Σ|a[i] b[i]|, not bit for bit).
//   a, b : [n] inputs;  returns 0 for n = 0
float DotProduct(const float* a, const float* b, std::size_t n);
float DotProductReference(const float* a, const float* b, std::size_t n);

// Σ x[i] · taps[i]: one output of a complex signal through real FIR taps.
//   x : [n] complex signal;  taps : [n] real taps, 32-byte aligned for the SIMD path (other
//   addresses work but take the plain loop);  returns 0 for n = 0
cf32 DotProduct(const cf32* x, const float* taps, std::size_t n);
cf32 DotProductReference(const cf32* x, const float* taps, std::size_t n);

// The same product with the real vector first.
inline cf32 DotProduct(const float* taps, const cf32* x, std::size_t n) {
  return DotProduct(x, taps, n);
}

// Σ a[i] · b[i] without conjugation: a complex signal through complex taps.
//   a, b : [n] inputs;  returns 0 for n = 0
cf32 DotProduct(const cf32* a, const cf32* b, std::size_t n);
cf32 DotProductReference(const cf32* a, const cf32* b, std::size_t n);

// Numerically controlled oscillator.
//
// The caller holds the phase in radians, as a double, and gets back the phase of the sample
// after the last one written; passing it to the next call continues the waveform without a
// step, whatever the block sizes. Every kOscillatorSegment samples the start phasor is
// recomputed from that double phase, so float rounding in the per-sample recurrence cannot
// accumulate: the relative error in magnitude and phase is bounded by about
// 4 · kOscillatorSegment · 2^-24 (1.2e-4; a few 1e-6 in practice) however long the stream
// runs, where a free-running float phasor can drift by 1e-3 within a million samples.
//
//   relFreq  : frequency / sample rate in cycles per sample, [0, 1); values outside wrap,
//              so -0.1 is the same as 0.9 (a shift down by a tenth of the rate)
//   phaseRad : phase of the first sample written, radians, any finite value
//   returns  : phase for the next call, radians, in [0, 2π)
inline constexpr std::size_t kOscillatorSegment = 512;

// dst[k] = magnitude · exp(j (phaseRad + 2π relFreq k)), k = 0 … n-1.
//   magnitude : peak amplitude, linear;  dst : [n] output
double Tone(float magnitude, double relFreq, double phaseRad, cf32* dst, std::size_t n);

// The mixer of a downconverter: dst[k] = src[k] · exp(j (phaseRad + 2π relFreq k)).
//   src : [n] input;  dst : [n] output (may be src)
double Rotate(const cf32* src, double relFreq, double phaseRad, cf32* dst, std::size_t n);
double RotateReference(const cf32* src, double relFreq, double phaseRad, cf32* dst,
                       std::size_t n);

}  // namespace zv
