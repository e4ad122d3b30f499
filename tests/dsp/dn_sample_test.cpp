#include "dsp/dn_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

std::vector<cf32> RunInChunks(TDnSample& dn, const std::vector<cf32>& x,
                              const std::vector<std::size_t>& chunks) {
  std::vector<cf32> y;
  std::vector<cf32> out(513);
  std::size_t done = 0;
  for (std::size_t c : chunks) {
    const std::size_t m = dn.Run(x.data() + done, c, out.data());
    EXPECT_LE(m, static_cast<std::size_t>(std::ceil(static_cast<double>(c) / dn.Ratio())) + 1);
    y.insert(y.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(m));
    done += c;
  }
  return y;
}

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

// The decimator written out from its definition, in double: output j sits at input time
// t = j·r - (H + 1); its N taps are the input samples around it, weighted by the windowed
// sinc of their distance. For N = 41 and 35 the kernel is the per-tap formula (x = 0 taken
// as 1e-6); for N = 13 it is the continuous function the shared table samples, sinc with
// the three-term window spanning ±7 samples.
std::vector<std::complex<double>> DirectFractional(const std::vector<cf32>& x, double ratio, int taps,
                                                   std::size_t outputs) {
  const int half = (taps - 1) / 2;
  std::vector<std::complex<double>> y(outputs);
  for (std::size_t j = 0; j < outputs; ++j) {
    const double position = half + static_cast<double>(j) * ratio;  // in the first call's history
    const double a = std::floor(position);
    const double u = a - position;
    for (int k = 0; k < taps; ++k) {
      const long g = static_cast<long>(a) - half + k - taps;  // stream index of the tap
      if (g < 0 || g >= static_cast<long>(x.size())) continue;
      double w;
      if (taps == 13) {
        const double t = (k - half) + u;
        const double phi = 2.0 * std::numbers::pi * (t + 7.0) / 14.0;
        w = Sinc(t) * (0.375 - 0.5 * std::cos(phi) + 0.125 * std::cos(2.0 * phi));
      } else {
        double xk = u + (k - half);
        if (xk == 0.0) xk = 1e-6;
        const double phi = 2.0 * std::numbers::pi * (u + k) / (taps - 1);
        w = std::sin(std::numbers::pi * xk) / (std::numbers::pi * xk) *
            (0.375 - 0.5 * std::cos(phi) + 0.125 * std::cos(2.0 * phi));
      }
      y[j] += w * std::complex<double>(x[static_cast<std::size_t>(g)]);
    }
  }
  return y;
}

TEST(TDnSample, RatioOnePassesThroughUnchanged) {
  for (auto [wfm, mfm] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
    TDnSample dn;
    dn.Setup(1.0, wfm, mfm);
    const auto x = test::UniformComplex(3000, 4);
    EXPECT_EQ(RunInChunks(dn, x, test::RandomChunkSizes(x.size(), 512, 1, 8)), x);
  }
}

TEST(TDnSample, IntegerRatioKeepsEveryRthSampleAcrossCalls) {
  for (int r : {2, 3, 8, 26}) {
    TDnSample dn;
    dn.Setup(r, false, false);
    const auto x = test::UniformComplex(5000, 5);
    std::vector<cf32> expected;
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t>(r)) expected.push_back(x[i]);
    EXPECT_EQ(RunInChunks(dn, x, test::RandomChunkSizes(x.size(), 512, 1, static_cast<unsigned>(r))), expected)
        << "ratio " << r;
  }
}

// The fast kernel (three trig calls per output, float) against the definition (3N trig calls,
// double), over the plan's ratios, all three kernels and random call sizes.
// Tolerances: N = 41/35 — each float tap is within a few 1e-7 of the double one, so over
// N taps of |x| <= √2 the output is within about N · 3e-7 · √2 ≈ 2e-5. N = 13 — the table
// is read at the nearest of 20000 points per sample (|Δt| <= 2.5e-5) and the kernel's slope
// is below 1.5 per sample, so each tap is within 4e-5 and the output within 13 · 4e-5 · √2.
TEST(TDnSample, MatchesTheDefinitionInAnyChunking) {
  struct Kernel {
    bool wfm, mfm;
    int taps;
    double tolerance;
  };
  const Kernel kernels[] = {{false, false, 41, 2e-5}, {false, true, 35, 2e-5}, {true, false, 13, 8e-4}};
  unsigned seed = 20;
  for (const Kernel& k : kernels) {
    for (double ratio : {1.0001, 1.378125, 64000.0 / 24000.0, 64000.0 / 12000.0, 312500.0 / 12000.0}) {
      SCOPED_TRACE(::testing::Message() << "N " << k.taps << ", ratio " << ratio);
      TDnSample dn;
      dn.Setup(ratio, k.wfm, k.mfm);
      ASSERT_EQ(dn.Taps(), k.taps);
      const auto x = test::UniformComplex(6001, ++seed);
      const auto y = RunInChunks(dn, x, test::RandomChunkSizes(x.size(), 512, 1, ++seed));
      // Output j is complete once input j·r + H is in; all of them are made by the end.
      ASSERT_EQ(y.size(), static_cast<std::size_t>(std::ceil(x.size() / ratio)));
      const auto expected = DirectFractional(x, ratio, k.taps, y.size());
      EXPECT_TRUE(test::AllNear(std::span<const cf32>(y),
                                std::span<const std::complex<double>>(expected), k.tolerance));
    }
  }
}

TEST(TDnSample, ChunkingDoesNotChangeTheOutput) {
  TDnSample dn;
  dn.Setup(64000.0 / 11025.0, false, false);
  const auto x = test::UniformComplex(8192, 30);
  const auto whole = RunInChunks(dn, x, std::vector<std::size_t>(16, 512));
  for (unsigned seed : {31u, 32u}) {
    dn.Reset();
    const auto pieces = RunInChunks(dn, x, test::RandomChunkSizes(x.size(), 512, 1, seed));
    // Only the float rounding of the positions may differ (in the order of 1e-13 samples).
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(pieces), std::span<const cf32>(whole), 1e-6));
  }
}

// A band-limited input (one complex tone inside ±0.48·Fc) comes out as the same tone at the
// output times t_j = j·r - (H + 1): frequency, amplitude and phase kept. The kernels'
// interpolation error grows towards the input Nyquist; the tolerances are the kernel's
// worst error at that frequency over all fractional positions (computed from the kernel
// formula) plus 1e-5 of float rounding.
TEST(TDnSample, FractionalRatioKeepsABandLimitedTone) {
  struct Case {
    double r1Sps, fcSps;
    bool wfm, mfm;
    double toneHz;
    double tolerance;
  };
  const Case cases[] = {
      {64000.0, 12000.0, false, false, 1000.0, 2e-5},    // 2.048 MS/s SSB: r = 5.33
      {64000.0, 12000.0, false, false, -5500.0, 2e-5},
      {16000.0, 11025.0, false, false, 5000.0, 3e-5},    // 0.31 of R1: kernel error 1.5e-5
      {88200.0, 48000.0, false, true, 20000.0, 2e-5},    // MFM, 0.23 of R1
      {512000.0, 192000.0, true, false, 90000.0, 1e-3},  // broadcast FM: table kernel, 0.18 of R1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r1Sps << " -> " << c.fcSps << ", " << c.toneHz << " Hz");
    const double ratio = c.r1Sps / c.fcSps;
    TDnSample dn;
    dn.Setup(ratio, c.wfm, c.mfm);
    const auto x = test::ComplexTone(c.toneHz, c.r1Sps, 1.0, 20 * 512);
    const auto y = RunInChunks(dn, x, std::vector<std::size_t>(20, 512));
    const double delay = (dn.Taps() - 1) / 2 + 1;
    std::vector<std::complex<double>> expected(y.size());
    for (std::size_t j = 0; j < y.size(); ++j) {
      const double t = static_cast<double>(j) * ratio - delay;
      expected[j] = std::polar(1.0, 2.0 * std::numbers::pi * c.toneHz / c.r1Sps * t);
    }
    // Skip the outputs whose kernel still reaches the zeros before the stream.
    const std::size_t skip = static_cast<std::size_t>(std::ceil(2.0 * dn.Taps() / ratio));
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(y).subspan(skip),
                              std::span<const std::complex<double>>(expected).subspan(skip),
                              c.tolerance));
  }
}

TEST(TDnSample, RefusesRatiosBelowOne) {
  TDnSample dn;
  EXPECT_THROW(dn.Setup(0.999, false, false), std::invalid_argument);
  EXPECT_THROW(dn.Setup(NAN, false, false), std::invalid_argument);
  EXPECT_THROW(dn.Setup(INFINITY, false, false), std::invalid_argument);
}

}  // namespace
}  // namespace zv
