#include "dsp/half_rate_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr HalfRateFilter kFilters[] = {HalfRateFilter::kTaps34, HalfRateFilter::kTaps62};

template <typename Stage>
std::vector<cf32> RunInChunks(Stage& stage, std::vector<cf32> x,
                              const std::vector<std::size_t>& chunks) {
  std::vector<cf32> y;
  std::size_t done = 0;
  for (std::size_t c : chunks) {
    const std::size_t m = stage.Process(x.data() + done, c);
    EXPECT_EQ(m, c / 2);
    y.insert(y.end(), x.begin() + static_cast<std::ptrdiff_t>(done),
             x.begin() + static_cast<std::ptrdiff_t>(done + m));
    done += c;
  }
  return y;
}

// y[j] = Σ h[k] x[2j - k] in double: the definition, with zeros before the stream.
std::vector<std::complex<double>> DirectDecimate(std::span<const float> h,
                                                 const std::vector<cf32>& x) {
  std::vector<std::complex<double>> y(x.size() / 2);
  for (std::size_t j = 0; j < y.size(); ++j) {
    for (std::size_t k = 0; k < h.size() && k <= 2 * j; ++k) {
      y[j] += static_cast<double>(h[k]) * std::complex<double>(x[2 * j - k]);
    }
  }
  return y;
}

TEST(HalfRateStage, TapsAreTheSymmetricLowPassPrototypes) {
  const auto t34 = HalfRateTaps(HalfRateFilter::kTaps34);
  const auto t62 = HalfRateTaps(HalfRateFilter::kTaps62);
  ASSERT_EQ(t34.size(), 34u);
  ASSERT_EQ(t62.size(), 62u);
  EXPECT_FLOAT_EQ(t34[0], -1.1691629e-05f);
  EXPECT_FLOAT_EQ(t34[16], 0.261061698f);
  EXPECT_FLOAT_EQ(t62[0], -1.04975224e-05f);
  EXPECT_FLOAT_EQ(t62[30], 0.359524638f);
  for (const auto t : {t34, t62}) {
    for (std::size_t k = 0; k < t.size(); ++k) EXPECT_EQ(t[k], t[t.size() - 1 - k]) << k;
  }
}

// An impulse on an even input reads out the even taps, on an odd input the odd taps: this
// pins down the output phase and the polyphase/symmetry bookkeeping exactly (one non-zero
// product per output, so no rounding).
TEST(HalfRateStage, ImpulseReadsOutEvenThenOddTaps) {
  for (HalfRateFilter f : kFilters) {
    const auto h = HalfRateTaps(f);
    for (std::size_t at : {0u, 1u}) {
      HalfRateStage stage(f);
      std::vector<cf32> x(128, cf32(0.0f, 0.0f));
      x[at] = cf32(1.0f, -2.0f);
      ASSERT_EQ(stage.Process(x.data(), x.size()), 64u);
      for (std::size_t j = 0; j < 64; ++j) {
        const std::ptrdiff_t k = 2 * static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(at);
        const float tap = (k >= 0 && k < static_cast<std::ptrdiff_t>(h.size())) ? h[static_cast<std::size_t>(k)] : 0.0f;
        ASSERT_EQ(x[j], cf32(tap, -2.0f * tap)) << "impulse at " << at << ", output " << j;
      }
    }
  }
}

// Both the fast stage and the plain reference against the definition, over stream lengths
// from 0 to beyond the work chunk, fed in random even chunks.
// Error model: each output is a float sum of L products (or L/2 for the fast stage, whose
// pair sums add one rounding); |x| <= √2, so the error is below about
// (L + 2) · 2^-24 · √2 · Σ|h| ≈ 5e-6 (62 taps, Σ|h| = 1.5); 1e-5 leaves room for the order of
// additions and FMA contraction.
TEST(HalfRateStage, FastAndReferenceMatchTheDefinitionInAnyChunking) {
  unsigned seed = 1;
  for (HalfRateFilter f : kFilters) {
    for (std::size_t n : {0u, 2u, 6u, 16u, 34u, 62u, 126u, 512u, 514u, 1030u, 4096u}) {
      const std::vector<cf32> x = test::UniformComplex(n, ++seed);
      const auto expected = DirectDecimate(HalfRateTaps(f), x);
      const auto chunks = test::RandomChunkSizes(n, 600, 2, ++seed);
      HalfRateStage fast(f);
      HalfRateStageReference reference(f);
      const auto yFast = RunInChunks(fast, x, chunks);
      const auto yRef = RunInChunks(reference, x, chunks);
      SCOPED_TRACE(::testing::Message() << "taps " << HalfRateTaps(f).size() << ", n " << n);
      EXPECT_TRUE(test::AllNear(std::span<const cf32>(yFast), std::span<const std::complex<double>>(expected), 1e-5));
      EXPECT_TRUE(test::AllNear(std::span<const cf32>(yRef), std::span<const std::complex<double>>(expected), 1e-5));
    }
  }
}

// Every output is summed in the same order whatever the chunk it falls in, so chunking must
// not change a single bit; Reset() must give a fresh stage.
TEST(HalfRateStage, ChunkingAndResetAreBitExact) {
  for (HalfRateFilter f : kFilters) {
    const std::vector<cf32> x = test::UniformComplex(6000, 99);
    HalfRateStage stage(f);
    const auto whole = RunInChunks(stage, x, {x.size()});
    for (unsigned seed : {5u, 6u, 7u}) {
      stage.Reset();
      const auto pieces = RunInChunks(stage, x, test::RandomChunkSizes(x.size(), 600, 2, seed));
      ASSERT_EQ(pieces, whole) << "seed " << seed;
    }
  }
}

// The responses the decimation plan relies on, measured with complex tones through the stage:
// a tone at f (fraction of the input rate) leaves at 2f of the output rate with the gain
// |H(f)|. The pass band must stay within 1 dB up to its edge (the prototypes' ripple is below
// +0.08 dB), and everything from the stop edge up to the mirror of it must be at least 60 dB
// down — that is what folds onto the pass band.
TEST(HalfRateStage, SpectralMask) {
  struct Band {
    HalfRateFilter filter;
    double fromRel, toRel;  // input-rate fractions
    double minDb, maxDb;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Band mask[] = {
      {HalfRateFilter::kTaps34, -0.10, 0.10, -1.0, 0.1},
      {HalfRateFilter::kTaps34, 0.22, 0.78, -kInf, -60.0},
      {HalfRateFilter::kTaps62, -0.175, 0.175, -1.0, 0.1},
      {HalfRateFilter::kTaps62, 0.234, 0.766, -kInf, -60.0},
  };
  constexpr std::size_t kIn = 4096;
  constexpr std::size_t kSettle = 64;  // outputs: longer than the 62-tap filter's 31
  for (const Band& b : mask) {
    for (int i = 0; i <= 40; ++i) {
      const double f = b.fromRel + (b.toRel - b.fromRel) * i / 40.0;
      HalfRateStage stage(b.filter);
      std::vector<cf32> x = test::ComplexTone(f, 1.0, 1.0, kIn);
      const std::size_t m = stage.Process(x.data(), kIn);
      const double out = 2.0 * f - std::floor(2.0 * f + 0.5);
      const double gainDb =
          test::Db(test::ToneAmplitude(x.data() + kSettle, m - kSettle, out, 1.0));
      EXPECT_GE(gainDb, b.minDb) << "taps " << HalfRateTaps(b.filter).size() << ", f " << f;
      EXPECT_LE(gainDb, b.maxDb) << "taps " << HalfRateTaps(b.filter).size() << ", f " << f;
    }
  }
}

}  // namespace
}  // namespace zv
