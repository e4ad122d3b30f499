#include "dsp/lowpass_design.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPower = 0.70710678118654752;  // -3.01 dB
// Pass-band weight relative to the stop band: the pass-band ripple is three times the
// stop-band ripple (about ±0.015 dB against -65 dB), which buys about 2 dB of stop band over
// equal weights while keeping the pass band far flatter than anyone can hear.
constexpr double kPassWeight = 1.0 / 3.0;
// Grid points per cosine coefficient over 0 … 0.5, the usual Parks-McClellan density.
constexpr double kGridDensity = 16.0;
constexpr int kMaxExchanges = 100;

// Equiripple linear-phase low-pass by the Remez exchange (Parks-McClellan), for a given
// tap count, pass edge and stop edge.
//
// The amplitude response of n symmetric taps is Hr(f) = Q(f) P(cos 2πf) with P a polynomial
// of r - 1 = ceil(n/2) - 1 degrees, Q = 1 for odd n and Q = cos(πf) for even n (whose
// response is forced to zero at half the rate). The exchange finds the P that minimises the
// largest weighted error W (D - Hr) over the pass band (D = 1) and the stop band (D = 0):
// at the optimum the error alternates in sign with equal size at r + 1 frequencies. Each
// pass solves for the polynomial that alternates on the current trial set (in barycentric
// form, which is stable for the few hundred points here), then moves the set to the
// extrema of its error, until the two coincide.
class RemezLowPass {
 public:
  RemezLowPass(std::size_t tapCount, double stopEdge)
      : tapCount_(tapCount),
        even_(tapCount % 2 == 0),
        r_(even_ ? tapCount / 2 : (tapCount + 1) / 2),
        stopEdge_(stopEdge),
        x_(r_ + 1),
        coeff_(r_),
        weight_(r_) {}

  // Designs with the pass band 0 … passEdge; afterwards Amplitude() is the response.
  void Design(double passEdge) {
    converged_ = false;
    BuildGrid(passEdge);
    const std::size_t g = gridX_.size();
    std::vector<std::size_t> ext(r_ + 1);
    for (std::size_t i = 0; i <= r_; ++i) ext[i] = i * (g - 1) / r_;
    std::vector<double> error(g);
    std::vector<std::size_t> next;
    for (int pass = 0; pass < kMaxExchanges; ++pass) {
      Solve(ext);
      double largest = 0.0;
      for (std::size_t j = 0; j < g; ++j) {
        error[j] = gridW_[j] * (gridD_[j] - Polynomial(gridX_[j]));
        largest = std::max(largest, std::abs(error[j]));
      }
      FindExtrema(error, next);
      // Fewer than r + 1 alternations cannot happen for a sound grid; keep the last
      // solution rather than exchange into an ill-posed set.
      if (next.size() != r_ + 1) break;
      const bool same = next == ext;
      ext.swap(next);
      if (same || largest - std::abs(deviation_) <= 1e-9 * largest) {
        converged_ = true;
        break;
      }
    }
  }

  // Whether the last Design() reached equal ripple (trial designs at the far ends of the
  // pass-edge search may not; the final one must).
  bool Converged() const { return converged_; }

  // Hr(f): amplitude response (real, signed) at f, fraction of the rate.
  double Amplitude(double f) const {
    const double q = even_ ? std::cos(kPi * f) : 1.0;
    return q * Polynomial(std::cos(2.0 * kPi * f));
  }

  // Largest error in the stop band (|deviation| with the stop band's unit weight).
  double StopRipple() const { return std::abs(deviation_); }

  // The taps from the amplitude response by frequency sampling: for linear phase,
  // h[m] = (1/n) (Hr(0) + 2 Σ_k Hr(k/n) cos(2π k (m - centre) / n)), k = 1 … ceil(n/2) - 1
  // (the Nyquist sample of an even length is zero). Exact, since Hr has fewer degrees of
  // freedom than samples.
  void Taps(std::vector<double>& taps) const {
    const std::size_t n = tapCount_;
    const std::size_t kCount = (n + 1) / 2;
    std::vector<double> samples(kCount);
    for (std::size_t k = 0; k < kCount; ++k) samples[k] = Amplitude(static_cast<double>(k) / n);
    const double centre = 0.5 * static_cast<double>(n - 1);
    taps.assign(n, 0.0);
    for (std::size_t m = 0; m < n; ++m) {
      double s = samples[0];
      for (std::size_t k = 1; k < kCount; ++k) {
        s += 2.0 * samples[k] * std::cos(2.0 * kPi * static_cast<double>(k) * (m - centre) / n);
      }
      taps[m] = s / static_cast<double>(n);
    }
  }

 private:
  // The dense grid in x = cos(2πf), with the desired response and weight divided and
  // multiplied by Q so that the problem is one of approximating by the polynomial P alone.
  void BuildGrid(double passEdge) {
    const double spacing = 0.5 / (kGridDensity * static_cast<double>(r_));
    gridX_.clear();
    gridD_.clear();
    gridW_.clear();
    bandEnd_.clear();
    auto addBand = [&](double lo, double hi, double desired, double weight) {
      const std::size_t count =
          std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil((hi - lo) / spacing)) + 1);
      for (std::size_t i = 0; i < count; ++i) {
        const double f = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(count - 1);
        const double q = even_ ? std::cos(kPi * f) : 1.0;
        gridX_.push_back(std::cos(2.0 * kPi * f));
        gridD_.push_back(desired / q);
        gridW_.push_back(weight * q);
      }
      bandEnd_.push_back(gridX_.size());
    };
    addBand(0.0, passEdge, 1.0, kPassWeight);
    // An even length has Q(0.5) = 0: stop one grid step short of it, where the response is
    // zero anyway.
    addBand(stopEdge_, even_ ? 0.5 - spacing : 0.5, 0.0, 1.0);
  }

  // The polynomial through the trial set ext that alternates with deviation ±deviation_.
  void Solve(const std::vector<std::size_t>& ext) {
    for (std::size_t i = 0; i <= r_; ++i) x_[i] = gridX_[ext[i]];
    // Barycentric weights of all r + 1 points give the deviation; the factor 2 keeps the
    // products near 1 for points spread over [-1, 1].
    double num = 0.0;
    double den = 0.0;
    for (std::size_t i = 0; i <= r_; ++i) {
      double p = 1.0;
      for (std::size_t j = 0; j <= r_; ++j) {
        if (j != i) p *= 2.0 * (x_[i] - x_[j]);
      }
      const double gamma = 1.0 / p;
      const double sign = (i % 2 == 0) ? 1.0 : -1.0;
      num += gamma * gridD_[ext[i]];
      den += gamma * sign / gridW_[ext[i]];
    }
    deviation_ = num / den;
    // The polynomial is interpolated through the first r points at their target values.
    for (std::size_t i = 0; i < r_; ++i) {
      const double sign = (i % 2 == 0) ? 1.0 : -1.0;
      coeff_[i] = gridD_[ext[i]] - sign * deviation_ / gridW_[ext[i]];
      double p = 1.0;
      for (std::size_t j = 0; j < r_; ++j) {
        if (j != i) p *= 2.0 * (x_[i] - x_[j]);
      }
      weight_[i] = 1.0 / p;
    }
  }

  double Polynomial(double x) const {
    double num = 0.0;
    double den = 0.0;
    for (std::size_t i = 0; i < r_; ++i) {
      const double d = x - x_[i];
      if (d == 0.0) return coeff_[i];
      const double t = weight_[i] / d;
      num += t * coeff_[i];
      den += t;
    }
    return num / den;
  }

  // Local extrema of the error reduced to an alternating set of r + 1. Of neighbours with
  // the same sign the larger stays. Surplus points go smallest first: a small extremum in
  // the middle of the set leaves its two neighbours with the same sign, so the smaller
  // neighbour goes with it; at an end it goes alone. No floor at |deviation| is applied:
  // early trial sets have deviations near the rounding noise, and a floor there would
  // throw away true alternation points, where the smallest-first rule only ever removes
  // the noise.
  void FindExtrema(const std::vector<double>& error, std::vector<std::size_t>& out) const {
    out.clear();
    std::size_t begin = 0;
    for (std::size_t end : bandEnd_) {
      for (std::size_t j = begin; j < end; ++j) {
        const double e = error[j];
        const double s = e > 0.0 ? 1.0 : -1.0;
        const bool aboveLeft = j == begin || s * e >= s * error[j - 1];
        const bool aboveRight = j + 1 == end || s * e > s * error[j + 1];
        if (!aboveLeft || !aboveRight) continue;
        if (!out.empty() && (error[out.back()] > 0.0) == (e > 0.0)) {
          if (std::abs(e) > std::abs(error[out.back()])) out.back() = j;
        } else {
          out.push_back(j);
        }
      }
      begin = end;
    }
    auto size = [&](std::size_t i) { return std::abs(error[out[i]]); };
    while (out.size() > r_ + 1) {
      if (out.size() == r_ + 2) {
        if (size(0) < size(out.size() - 1)) {
          out.erase(out.begin());
        } else {
          out.pop_back();
        }
        continue;
      }
      std::size_t smallest = 0;
      for (std::size_t i = 1; i < out.size(); ++i) {
        if (size(i) < size(smallest)) smallest = i;
      }
      if (smallest == 0 || smallest + 1 == out.size()) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(smallest));
      } else {
        const std::size_t weaker = size(smallest - 1) < size(smallest + 1) ? smallest - 1 : smallest + 1;
        const std::size_t first = std::min(smallest, weaker);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(first),
                  out.begin() + static_cast<std::ptrdiff_t>(first + 2));
      }
    }
  }

  std::size_t tapCount_;
  bool even_;
  std::size_t r_;  // number of free coefficients
  double stopEdge_;
  std::vector<double> gridX_, gridD_, gridW_;
  std::vector<std::size_t> bandEnd_;  // one past the last grid index of each band
  std::vector<double> x_;             // trial set in x = cos(2πf)
  std::vector<double> coeff_;         // polynomial values at the first r trial points
  std::vector<double> weight_;        // their barycentric weights
  double deviation_ = 0.0;
  bool converged_ = false;
};

LowPassMask MakeMask(int upFactor, std::size_t tapsPerFactor, double halfPower,
                                 double stop) {
  if (upFactor < 2) throw std::invalid_argument("interpolation filter needs an up factor >= 2");
  LowPassMask m;
  m.tapCount = tapsPerFactor * static_cast<std::size_t>(upFactor);
  m.halfPowerFreq = halfPower / upFactor;
  m.stopFreq = stop / upFactor;
  return m;
}

}  // namespace

LowPassMask FmCompositeDecimatorMask() { return {96, 17200.0 / 192000.0, 22900.0 / 192000.0}; }

LowPassMask FmRdsDecimatorMask() { return {40, 8800.0 / 192000.0, 22200.0 / 192000.0}; }

LowPassMask FmAudioLowPassMask() { return {103, 15500.0 / 48000.0, 16800.0 / 48000.0}; }

LowPassMask FirstStageMask(int upFactor) { return MakeMask(upFactor, 57, 0.46, 0.498); }

LowPassMask SecondStageMask(int upFactor) { return MakeMask(upFactor, 22, 0.356, 0.482); }

LowPassDesign DesignEquirippleLowPass(const LowPassMask& mask,
                                                    float* taps) {
  if (mask.tapCount < 8 || !(mask.halfPowerFreq > 0.0) ||
      !(mask.halfPowerFreq < mask.stopFreq) || !(mask.stopFreq < 0.5)) {
    throw std::invalid_argument("low-pass mask out of range");
  }
  RemezLowPass remez(mask.tapCount, mask.stopFreq);
  // Gain at the -3 dB frequency relative to DC, minus half power, for a pass edge: it rises
  // with the pass edge, from well below half power (a transition four times as wide as
  // the -3 dB to stop-edge distance) to the pass band's own level (pass edge at the -3 dB
  // frequency). The root is found by regula falsi with the Illinois modification, which
  // converges in a handful of designs where bisection needs twenty.
  auto excess = [&](double passEdge) {
    remez.Design(passEdge);
    return remez.Amplitude(mask.halfPowerFreq) / remez.Amplitude(0.0) - kHalfPower;
  };
  double lo = std::max(0.2 * mask.halfPowerFreq,
                       mask.halfPowerFreq - 3.0 * (mask.stopFreq - mask.halfPowerFreq));
  double hi = mask.halfPowerFreq;
  double fLo = excess(lo);
  double fHi = excess(hi);
  double passEdge = hi;
  int side = 0;
  for (int i = 0; i < 60; ++i) {
    passEdge = (lo * fHi - hi * fLo) / (fHi - fLo);
    // A trial design far from equal ripple can make the excess locally non-monotonic; a
    // secant step that leaves the bracket then falls back to bisection.
    if (!(passEdge > lo && passEdge < hi)) passEdge = 0.5 * (lo + hi);
    const double f = excess(passEdge);
    if (std::abs(f) < 1e-9 || hi - lo < 1e-12) break;
    if (f < 0.0) {
      lo = passEdge;
      fLo = f;
      if (side == -1) fHi *= 0.5;
      side = -1;
    } else {
      hi = passEdge;
      fHi = f;
      if (side == 1) fLo *= 0.5;
      side = 1;
    }
  }

  if (!remez.Converged()) throw std::runtime_error("low-pass design did not converge");
  std::vector<double> designed;
  remez.Taps(designed);
  // Unity DC gain: normalise in double, then round each tap once.
  double dc = 0.0;
  for (double h : designed) dc += h;
  for (std::size_t k = 0; k < mask.tapCount; ++k) taps[k] = static_cast<float>(designed[k] / dc);

  LowPassDesign result;
  result.passEdge = passEdge;
  const double passRipple = remez.StopRipple() / kPassWeight;
  result.passRippleDb = 20.0 * std::log10((1.0 + passRipple) / (1.0 - passRipple));
  result.stopPeakDb = 20.0 * std::log10(remez.StopRipple() / std::abs(dc));
  return result;
}

AlignedVector<float> EquirippleLowPassTaps(const LowPassMask& mask) {
  // The masks the program uses are a handful; a bound keeps a caller with ever new masks
  // from growing the memory without end (those are designed each time).
  constexpr std::size_t kMaxDesigns = 64;
  static std::mutex mutex;
  static std::vector<std::pair<LowPassMask, std::vector<float>>> designed;
  AlignedVector<float> taps(mask.tapCount);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [m, t] : designed) {
      if (m == mask) {
        std::copy(t.begin(), t.end(), taps.begin());
        return taps;
      }
    }
  }
  // Designed outside the lock: two threads asking for the same new mask both design it.
  DesignEquirippleLowPass(mask, taps.data());
  const std::lock_guard<std::mutex> lock(mutex);
  if (designed.size() < kMaxDesigns) designed.emplace_back(mask, std::vector<float>(taps.begin(), taps.end()));
  return taps;
}

}  // namespace zv
