#include "dsp/vec_ops.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace zv {
namespace {

template <typename T>
void MoveElements(const T* src, T* dst, std::size_t n) {
  // memmove's pointers must be valid even for zero bytes; callers may pass null with n = 0.
  if (n != 0) std::memmove(dst, src, n * sizeof(T));
}

template <typename T>
std::size_t DownsampleImpl(const T* src, std::size_t factor, T* dst, std::size_t n,
                           std::size_t& phase) {
  assert(factor >= 1 && phase < factor);
  std::size_t written = 0;
  std::size_t i = phase;
  // Reading index i only after every earlier write keeps dst == src safe: written ≤ i.
  for (; i < n; i += factor) dst[written++] = src[i];
  // i is now the first kept index at or past the end; what lies beyond the end is the skip
  // the next block starts with.
  phase = i - n;
  return written;
}

}  // namespace

// ---- copy ----------------------------------------------------------------------------

void Copy(const float* src, float* dst, std::size_t n) { MoveElements(src, dst, n); }
void Copy(const cf32* src, cf32* dst, std::size_t n) { MoveElements(src, dst, n); }
void Copy(const std::int16_t* src, std::int16_t* dst, std::size_t n) {
  MoveElements(src, dst, n);
}
void Copy(const std::int32_t* src, std::int32_t* dst, std::size_t n) {
  MoveElements(src, dst, n);
}
void Copy(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) {
  MoveElements(src, dst, n);
}

// ---- conversion ----------------------------------------------------------------------

void Int32ToReal(const std::int32_t* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}

void RealToInt32(const float* src, int scaleShift, std::int32_t* dst, std::size_t n) {
  assert(scaleShift >= -1000 && scaleShift <= 1000);
  // 2^±1000 is a normal double, and a float times it is exact in double except where it
  // overflows to ±inf (saturated anyway) or underflows far below 0.5 (rounds to 0 anyway),
  // so nearbyint's is the only rounding that shows.
  const double scale = std::ldexp(1.0, -scaleShift);
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  for (std::size_t i = 0; i < n; ++i) {
    const double rounded = std::nearbyint(static_cast<double>(src[i]) * scale);
    std::int32_t v = 0;  // NaN fails both comparisons below and stays 0
    if (rounded >= kMax) {
      v = std::numeric_limits<std::int32_t>::max();
    } else if (rounded <= kMin) {
      v = std::numeric_limits<std::int32_t>::min();
    } else if (rounded == rounded) {
      v = static_cast<std::int32_t>(rounded);
    }
    dst[i] = v;
  }
}

void ComplexToRealImag(const cf32* src, float* re, float* im, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    re[i] = src[i].real();
    im[i] = src[i].imag();
  }
}

void RealImagToComplex(const float* re, const float* im, cf32* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = {re[i], im[i]};
}

void ComplexToMagPhase(const cf32* src, float* mag, float* phaseRad, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float re = src[i].real();
    const float im = src[i].imag();
    mag[i] = std::sqrt(re * re + im * im);
    phaseRad[i] = std::atan2(im, re);
  }
}

void MagPhaseToComplex(const float* mag, const float* phaseRad, cf32* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = {mag[i] * std::cos(phaseRad[i]), mag[i] * std::sin(phaseRad[i])};
  }
}

// ---- real arithmetic -----------------------------------------------------------------

void Add(const float* a, const float* b, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = a[i] + b[i];
}

void AddInPlace(const float* src, float* srcDst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) srcDst[i] += src[i];
}

void AddConst(const float* src, float value, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] + value;
}

void MulInPlace(const float* src, float* srcDst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) srcDst[i] *= src[i];
}

void MulConst(const float* src, float value, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] * value;
}

void DivConst(const float* src, float value, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] / value;
}

void DivInPlace(const float* src, float* srcDst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) srcDst[i] /= src[i];
}

void ConstDiv(const float* src, float value, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = value / src[i];
}

void Sub(const float* a, const float* b, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = b[i] - a[i];
}

void SubInPlace(const float* src, float* srcDst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) srcDst[i] -= src[i];
}

void ConstSub(const float* src, float value, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = value - src[i];
}

void Sqr(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] * src[i];
}

void Sqrt(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::sqrt(src[i]);
}

void ClipAbove(const float* src, float level, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] > level ? level : src[i];
}

// ---- complex arithmetic --------------------------------------------------------------

void AddInPlace(const cf32* src, cf32* srcDst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) srcDst[i] += src[i];
}

void MulInPlace(const cf32* src, cf32* srcDst, std::size_t n) {
  ComplexMultiply(src, srcDst, srcDst, n);
}

void MulInPlace(const cf64* src, cf64* srcDst, std::size_t n) {
  // Written out: std::complex's operator* takes the slow Annex G path for NaN/infinity.
  for (std::size_t i = 0; i < n; ++i) {
    const cf64 a = src[i];
    const cf64 b = srcDst[i];
    srcDst[i] = {a.real() * b.real() - a.imag() * b.imag(),
                 a.real() * b.imag() + a.imag() * b.real()};
  }
}

void Conjugate(const cf64* src, cf64* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = {src[i].real(), -src[i].imag()};
}

// ---- functions -----------------------------------------------------------------------

void Log10(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::log10(src[i]);
}

void Pow(const float* src, float exponent, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::pow(src[i], exponent);
}

void Sin(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::sin(src[i]);
}

void Cos(const float* src, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::cos(src[i]);
}

void SinCos(const float* src, float* sinDst, float* cosDst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float x = src[i];
    cosDst[i] = std::cos(x);
    sinDst[i] = std::sin(x);
  }
}

void Atan2(const float* y, const float* x, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::atan2(y[i], x[i]);
}

// ---- statistics ----------------------------------------------------------------------

float Sum(const float* src, std::size_t n) {
  // Four partial sums break the add-latency chain; in double their order costs nothing in
  // accuracy that the final rounding to float would show.
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += src[i];
    s1 += src[i + 1];
    s2 += src[i + 2];
    s3 += src[i + 3];
  }
  for (; i < n; ++i) s0 += src[i];
  return static_cast<float>((s0 + s1) + (s2 + s3));
}

IndexedMax MaxIndex(const float* src, std::size_t n) {
  IndexedMax best{-std::numeric_limits<float>::infinity(), n};
  for (std::size_t i = 0; i < n; ++i) {
    const float x = src[i];
    if (std::isnan(x)) continue;
    if (best.index == n || x > best.value) best = {x, i};
  }
  return best;
}

float Max(const float* src, std::size_t n) { return MaxIndex(src, n).value; }

void Magnitude(const float* re, const float* im, float* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

// ---- sort ----------------------------------------------------------------------------

void SortAscendingWithPositions(float* srcDst, std::int32_t* positions, std::size_t n) {
  assert(n <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
  for (std::size_t i = 0; i < n; ++i) positions[i] = static_cast<std::int32_t>(i);

  // Ordering by (value, original position) makes every tie strict, so the unstable but
  // allocation-free std::sort yields exactly the stable order. NaNs compare unordered with
  // everything, which would break std::sort's strict weak ordering; they are keyed last.
  const auto before = [srcDst](std::int32_t a, std::int32_t b) {
    const float x = srcDst[a];
    const float y = srcDst[b];
    const bool xNan = std::isnan(x);
    const bool yNan = std::isnan(y);
    if (xNan != yNan) return yNan;
    if (!xNan && x != y) return x < y;
    return a < b;
  };
  std::sort(positions, positions + n, before);

  // Gather srcDst[i] = old srcDst[positions[i]] in place by walking each cycle of the
  // permutation. A visited slot is marked by complementing its position (making it
  // negative), which needs no scratch memory; the marks are undone afterwards.
  for (std::size_t start = 0; start < n; ++start) {
    if (positions[start] < 0) continue;
    const float first = srcDst[start];
    std::size_t j = start;
    for (;;) {
      const auto from = static_cast<std::size_t>(positions[j]);
      positions[j] = ~positions[j];
      if (from == start) {
        srcDst[j] = first;
        break;
      }
      srcDst[j] = srcDst[from];
      j = from;
    }
  }
  for (std::size_t i = 0; i < n; ++i) positions[i] = ~positions[i];
}

// ---- resampling ----------------------------------------------------------------------

std::size_t Downsample(const float* src, std::size_t factor, float* dst, std::size_t n,
                       std::size_t& phase) {
  return DownsampleImpl(src, factor, dst, n, phase);
}

std::size_t Downsample(const cf32* src, std::size_t factor, cf32* dst, std::size_t n,
                       std::size_t& phase) {
  return DownsampleImpl(src, factor, dst, n, phase);
}

}  // namespace zv
