#pragma once

// Logarithm, exponential and arc tangent for the loops that need one per sample (the AGC
// at up to 192000 samples/s, the FM discriminator at up to 2048000), and sine and cosine of
// the small angles a fractional resampler's kernel needs per output, without a libm call.
// Each splits its argument into a part handled exactly (an exponent, an octant) and a
// small remainder evaluated by a short series, in double; the answers agree with
// std::log2 / std::exp2 / std::atan2 to about 1e-9 (relative for exp2, absolute for the
// others), far below the float samples they act on. The tests hold each against its std
// twin over the whole range the loops use and at the special values.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zv {

// c[0] + x·(c[1] + x·(c[2] + …)), from the highest coefficient down (Horner): the series
// below, each term added in the same order as written out by hand.
template <std::size_t N>
constexpr double Horner(double x, const std::array<double, N>& c) noexcept {
  double p = c[N - 1];
  for (std::size_t k = N - 1; k-- > 0;) p = p * x + c[k];
  return p;
}

// log2 x for a float x > 0 (0 gives −inf, a negative number or NaN gives NaN, +inf gives
// +inf). x = m·2^e with m in [√½, √2); log2 m = (2/ln 2)·atanh t, t = (m − 1)/(m + 1),
// |t| ≤ 0.172, from atanh's series to t¹¹ (the first term left out, t¹³/13 < 1e-11).
inline double ApproxLog2(float x) noexcept {
  if (!(x > 0.0f) || x == std::numeric_limits<float>::infinity()) {
    if (x == 0.0f) return -std::numeric_limits<double>::infinity();
    return x > 0.0f ? static_cast<double>(x) : std::numeric_limits<double>::quiet_NaN();
  }
  constexpr double kTwoOverLn2 = 2.8853900817779268;  // 2 / ln 2
  double v = x;  // every float, subnormals too, is a normal double
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);  // [1, 2)
  if (m > 1.4142135623730951) {
    m *= 0.5;
    ++e;
  }
  const double t = (m - 1.0) / (m + 1.0);
  const double t2 = t * t;
  constexpr std::array<double, 6> kAtanh = {1.0, 1.0 / 3.0, 1.0 / 5.0, 1.0 / 7.0, 1.0 / 9.0, 1.0 / 11.0};
  return e + kTwoOverLn2 * (t * Horner(t2, kAtanh));
}

// 2^x for x in about −1000 … 1000 (below: 0; above: +inf; NaN stays NaN). x = n + f with
// n the nearest integer and |f| ≤ ½; 2^f = e^{f ln 2} from its Taylor series to the 9th
// power ((ln 2 / 2)¹⁰/10! < 1e-11), 2^n put into the exponent.
inline double ApproxExp2(double x) noexcept {
  if (!(x > -1020.0)) return x != x ? x : 0.0;
  if (x > 1020.0) return std::numeric_limits<double>::infinity();
  constexpr double kLn2 = 0.6931471805599453;
  // Round to nearest by the 1.5·2^52 trick: adding it pushes the fraction out of a double.
  constexpr double kShift = 6755399441055744.0;
  const double n = (x + kShift) - kShift;
  const double y = (x - n) * kLn2;
  constexpr std::array<double, 10> kExp = {1.0,         1.0,          0.5,          1.0 / 6.0,     1.0 / 24.0,
                                            1.0 / 120.0, 1.0 / 720.0,  1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0};
  const double p = Horner(y, kExp);
  const auto scale = std::bit_cast<double>(static_cast<std::uint64_t>(static_cast<std::int64_t>(n) + 1023) << 52);
  return p * scale;
}

// atan2(y, x) in [−π, π], with std::atan2's signs at zeros (atan2(±0, x) = ±0 for x > 0
// and ±π for x < 0; both zero, an infinite or a NaN argument go to libm, which a sample
// almost never does). The ratio r = min/max of |x|, |y| lies in [0, 1]; above
// tan 15° it moves by atan r = π/6 + atan((r − 1/√3)/(1 + r/√3)) into |r| ≤ tan 15°, where
// atan's series to r¹³ is enough (r¹⁵/15 < 2e-10); the octant puts the answer in place.
inline double ApproxAtan2(double y, double x) noexcept {
  const double ax = x < 0.0 ? -x : x;
  const double ay = y < 0.0 ? -y : y;
  if (!(ax < std::numeric_limits<double>::infinity() && ay < std::numeric_limits<double>::infinity()) ||
      (ax == 0.0 && ay == 0.0)) {
    return std::atan2(y, x);
  }
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kTan15 = 0.2679491924311227;
  constexpr double kInvSqrt3 = 0.5773502691896258;
  const bool swap = ay > ax;
  double r = swap ? ax / ay : ay / ax;
  double base = 0.0;
  if (r > kTan15) {
    r = (r - kInvSqrt3) / (1.0 + r * kInvSqrt3);
    base = kPi / 6.0;
  }
  const double r2 = r * r;
  constexpr std::array<double, 6> kAtan = {-1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0, -1.0 / 11.0, 1.0 / 13.0};
  const double p = Horner(r2, kAtan);
  double a = base + (r + r * r2 * p);  // atan(min/max), [0, π/4]
  if (swap) a = kPi / 2.0 - a;
  if (x < 0.0) a = kPi - a;
  return std::signbit(y) ? -a : a;
}

// sin x and cos x for |x| ≤ π/2 (beyond that the error grows quickly) from their Taylor
// series to x¹⁹ and x¹⁸: the terms left out are below 3e-16 and 4e-15 at π/2. The sine
// keeps full relative precision down to the smallest x (it is x times a series that starts
// at 1), which a windowed-sinc kernel needs where an output falls almost on a sample.
inline double SineSeries(double x) noexcept {
  // (sin x − x) / x³, from −1/3! to −1/19!.
  constexpr std::array<double, 9> kSine = {-1.0 / 6.0,
                                           1.0 / 120.0,
                                           -1.0 / 5040.0,
                                           1.0 / 362880.0,
                                           -1.0 / 39916800.0,
                                           1.0 / 6227020800.0,
                                           -1.0 / 1307674368000.0,
                                           1.0 / 355687428096000.0,
                                           -1.0 / 121645100408832000.0};
  const double x2 = x * x;
  return x + x * x2 * Horner(x2, kSine);
}

inline double CosineSeries(double x) noexcept {
  // (1 − cos x) / x², from 1/2! to 1/18!.
  constexpr std::array<double, 9> kCosine = {0.5,
                                             -1.0 / 24.0,
                                             1.0 / 720.0,
                                             -1.0 / 40320.0,
                                             1.0 / 3628800.0,
                                             -1.0 / 479001600.0,
                                             1.0 / 87178291200.0,
                                             -1.0 / 20922789888000.0,
                                             1.0 / 6402373705728000.0};
  const double x2 = x * x;
  return 1.0 - x2 * Horner(x2, kCosine);
}

}  // namespace zv
