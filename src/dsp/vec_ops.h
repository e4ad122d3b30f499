#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/sample_types.h"
// Complex multiplies, magnitudes and dot products live with the other hot loops:
#include "dsp/vec_kernels.h"

// Element-wise vector primitives every block of the receiver is built from.
//
// Rules shared by every function in this header:
//  - Arguments: input vectors, scalar parameters, outputs, n, then any caller-held state.
//  - n counts elements. n = 0 does nothing, and the pointers may then be null.
//  - dst may be the same pointer as a source (in place) unless a function says otherwise;
//    partial overlap is allowed only where a function says so (Copy).
//  - Nothing here allocates, locks or does I/O, so all of it may run on a DSP thread.
//  - Float results are rounded to nearest as IEEE arithmetic does; narrowing conversions
//    saturate.

namespace zv {

// ---- copy ----------------------------------------------------------------------------

// dst[i] = src[i]. The ranges may overlap in either direction (memmove semantics), which is
// how a history buffer shifts its newest samples down to the front.
//   src, dst : [n]
void Copy(const float* src, float* dst, std::size_t n);
void Copy(const cf32* src, cf32* dst, std::size_t n);
void Copy(const std::int16_t* src, std::int16_t* dst, std::size_t n);
void Copy(const std::int32_t* src, std::int32_t* dst, std::size_t n);
void Copy(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);

// ---- conversion ----------------------------------------------------------------------

// dst[i] = src[i] as float; magnitudes above 2^24 round to the nearest float (ties to even).
//   src : [n];  dst : [n] (may not alias src)
void Int32ToReal(const std::int32_t* src, float* dst, std::size_t n);

// dst[i] = round(src[i] · 2^-scaleShift), ties to even (the FPU's default rounding, as
// cvtps2dq and lrintf do), saturated to [INT32_MIN, INT32_MAX]; NaN becomes 0. The scaling
// is exact: it is done in double, where a float times a power of two never rounds.
//   src : [n];  scaleShift : -1000 … 1000 (negative scales up);  dst : [n] (may not alias src)
void RealToInt32(const float* src, int scaleShift, std::int32_t* dst, std::size_t n);

// re[i] = Re src[i], im[i] = Im src[i].
//   src : [n];  re, im : [n] (may not alias src)
void ComplexToRealImag(const cf32* src, float* re, float* im, std::size_t n);

// dst[i] = re[i] + j im[i].
//   re, im : [n];  dst : [n] (may not alias re or im)
void RealImagToComplex(const float* re, const float* im, cf32* dst, std::size_t n);

// mag[i] = |src[i]|, phaseRad[i] = arg src[i] in [-π, π] (atan2 conventions, arg 0 = 0).
//   src : [n];  mag, phaseRad : [n] (may not alias src)
void ComplexToMagPhase(const cf32* src, float* mag, float* phaseRad, std::size_t n);

// dst[i] = mag[i] · exp(j phaseRad[i]).
//   mag : [n] linear;  phaseRad : [n] radians;  dst : [n] (may not alias mag or phaseRad)
void MagPhaseToComplex(const float* mag, const float* phaseRad, cf32* dst, std::size_t n);

// ---- real arithmetic -----------------------------------------------------------------

// dst[i] = a[i] + b[i].                   a, b, dst : [n]
void Add(const float* a, const float* b, float* dst, std::size_t n);
// srcDst[i] += src[i].                    src, srcDst : [n]
void AddInPlace(const float* src, float* srcDst, std::size_t n);
// dst[i] = src[i] + value.                src, dst : [n]
void AddConst(const float* src, float value, float* dst, std::size_t n);
// srcDst[i] *= src[i].                    src, srcDst : [n]
void MulInPlace(const float* src, float* srcDst, std::size_t n);
// dst[i] = src[i] · value.                src, dst : [n]
void MulConst(const float* src, float value, float* dst, std::size_t n);
// srcDst[i] *= value.                     srcDst : [n]
inline void MulConstInPlace(float value, float* srcDst, std::size_t n) {
  MulConst(srcDst, value, srcDst, n);
}
// dst[i] = src[i] / value (a true division, not a multiply by 1/value).   src, dst : [n]
void DivConst(const float* src, float value, float* dst, std::size_t n);
// srcDst[i] = srcDst[i] / src[i].         src, srcDst : [n]
void DivInPlace(const float* src, float* srcDst, std::size_t n);
// dst[i] = value / src[i] (constant divided by each; value = 1 gives reciprocals).
//   src, dst : [n]
void ConstDiv(const float* src, float value, float* dst, std::size_t n);
// dst[i] = b[i] - a[i]. Note the order: the first vector is the one subtracted.
//   a, b, dst : [n]
void Sub(const float* a, const float* b, float* dst, std::size_t n);
// srcDst[i] -= src[i].                    src, srcDst : [n]
void SubInPlace(const float* src, float* srcDst, std::size_t n);
// dst[i] = value - src[i] (constant minus each).   src, dst : [n]
void ConstSub(const float* src, float value, float* dst, std::size_t n);
// dst[i] = src[i]².                       src, dst : [n]
void Sqr(const float* src, float* dst, std::size_t n);
// dst[i] = sqrt(src[i]); negative inputs give NaN, as sqrt does.   src, dst : [n]
void Sqrt(const float* src, float* dst, std::size_t n);
// dst[i] = min(src[i], level): clips peaks at an upper level; NaN passes through.
//   src, dst : [n];  level : any float
void ClipAbove(const float* src, float level, float* dst, std::size_t n);

// ---- complex arithmetic --------------------------------------------------------------

// srcDst[i] += src[i].                    src, srcDst : [n]
void AddInPlace(const cf32* src, cf32* srcDst, std::size_t n);
// srcDst[i] *= src[i].                    src, srcDst : [n]
void MulInPlace(const cf32* src, cf32* srcDst, std::size_t n);
// srcDst[i] *= src[i] in double precision (biquad cascades that need the mantissa).
//   src, srcDst : [n]
void MulInPlace(const cf64* src, cf64* srcDst, std::size_t n);
// dst[i] = conj(src[i]).                  src, dst : [n]
void Conjugate(const cf64* src, cf64* dst, std::size_t n);

// ---- functions (the C library's float functions, element by element) ----------------

// dst[i] = log10(src[i]); 0 gives -inf, negatives give NaN.   src, dst : [n]
void Log10(const float* src, float* dst, std::size_t n);
// dst[i] = src[i]^exponent, with pow's conventions (0^0 = 1, negative^non-integer = NaN).
//   src, dst : [n]
void Pow(const float* src, float exponent, float* dst, std::size_t n);
// dst[i] = sin(src[i]).                   src : [n] radians;  dst : [n]
void Sin(const float* src, float* dst, std::size_t n);
// dst[i] = cos(src[i]).                   src : [n] radians;  dst : [n]
void Cos(const float* src, float* dst, std::size_t n);
// sinDst[i] = sin(src[i]), cosDst[i] = cos(src[i]).
//   src : [n] radians;  sinDst, cosDst : [n] (sinDst may be src; cosDst may not)
void SinCos(const float* src, float* sinDst, float* cosDst, std::size_t n);
// dst[i] = atan2(y[i], x[i]) in [-π, π]: the angle of the point (x, y).
//   y, x, dst : [n]
void Atan2(const float* y, const float* x, float* dst, std::size_t n);

// ---- statistics ----------------------------------------------------------------------

// Σ src[i], accumulated in double and rounded to float once, so the result is the correctly
// rounded sum unless n · Σ|src| / |Σ src| exceeds about 10^8. 0 for n = 0.
//   src : [n]
float Sum(const float* src, std::size_t n);

struct IndexedMax {
  float value;        // largest element; -inf when there is none
  std::size_t index;  // its position (the first one among equals); n when there is none
};

// Largest element and where it is. NaN elements are skipped; "none" means n = 0 or all NaN.
//   src : [n]
IndexedMax MaxIndex(const float* src, std::size_t n);
// Largest element, NaN skipped; -inf for n = 0.   src : [n]
float Max(const float* src, std::size_t n);

// dst[i] = sqrt(re[i]² + im[i]²) from separate real and imaginary vectors.
//   re, im, dst : [n]
void Magnitude(const float* re, const float* im, float* dst, std::size_t n);

// ---- sort ----------------------------------------------------------------------------

// Sorts srcDst ascending in place and writes, for each sorted element, the position it had
// before the sort. The sort is stable (equal values keep their original order, -0 and +0
// count as equal) and NaNs go last, in their original order.
//   srcDst : [n];  positions : [n] output;  n ≤ INT32_MAX
void SortAscendingWithPositions(float* srcDst, std::int32_t* positions, std::size_t n);

// ---- resampling ----------------------------------------------------------------------

// Integer down-sampling without a filter: keeps every factor-th sample. `phase` is the
// number of input samples still to skip before the next one kept; it carries over between
// calls, so a stream cut into blocks of any size gives the same output as one call.
//   src : [n];  factor ≥ 1;  dst : [⌈n / factor⌉] at most (may be src);
//   phase : in/out, 0 ≤ phase < factor (start a stream with 0 to keep its first sample)
//   returns the number of samples written
std::size_t Downsample(const float* src, std::size_t factor, float* dst, std::size_t n,
                       std::size_t& phase);
std::size_t Downsample(const cf32* src, std::size_t factor, cf32* dst, std::size_t n,
                       std::size_t& phase);

}  // namespace zv
