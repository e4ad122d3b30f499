#include "dsp/output_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = OutputLimiter::kBlock;
constexpr double kFullScale = 8388607.0;

// The limiter written plainly over a whole stream (x[i - 40] / smoothed peak of the
// two-sample envelope), and the per-block indicator.
std::vector<float> ReferenceLimit(const std::vector<float>& x, double fvSps,
                                  std::vector<bool>& blockLimited) {
  const int holdSamples = static_cast<int>(fvSps * 0.0000904977 * 80.0 + 0.5);
  double peak = 1.0, smoothed = 1.0, previous = 0.0;
  int hold = 0;
  std::vector<float> y(x.size());
  blockLimited.assign(x.size() / kBlock, false);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double m = std::fabs(x[i]);
    const double p = std::sqrt(previous * previous + m * m);
    previous = m;
    if (p > 7474248.5) {
      peak = std::max(peak, p / 7474248.5);
      hold = holdSamples;
      blockLimited[i / kBlock] = true;
    }
    peak = std::max(peak, 1.0);
    smoothed = (9.0 * smoothed + peak) / 10.0;
    y[i] = static_cast<float>((i >= 40 ? x[i - 40] : 0.0f) / smoothed);
    if (hold < 1) {
      peak *= 0.9994;
    } else {
      --hold;
    }
  }
  return y;
}

std::vector<float> RunBlocks(OutputLimiter& limiter, const std::vector<float>& x,
                             std::vector<bool>& blockLimited) {
  std::vector<float> y(x);
  blockLimited.clear();
  for (std::size_t b = 0; b + kBlock <= y.size(); b += kBlock) {
    blockLimited.push_back(limiter.Process(y.data() + b));
  }
  return y;
}

TEST(OutputLimiter, HoldTimeFollowsTheRate) {
  struct Case {
    double fv;
    int hold;
  };
  for (const Case& c : {Case{8000, 58}, Case{11025, 80}, Case{12000, 87}, Case{24000, 174},
                        Case{48000, 348}}) {
    OutputLimiter limiter(c.fv);
    EXPECT_EQ(limiter.HoldSamples(), c.hold) << c.fv;
    limiter.Reset(12000.0);
    EXPECT_EQ(limiter.HoldSamples(), 87);
  }
}

TEST(OutputLimiter, MatchesThePlainStreamLimiter) {
  for (double fv : {8000.0, 12000.0, 48000.0}) {
    SCOPED_TRACE(fv);
    // Audio at half scale with loud stretches up to 6 times full scale.
    std::mt19937 rng(static_cast<unsigned>(fv));
    std::normal_distribution<float> noise(0.0f, 0.15f * kFullScale);
    std::vector<float> x(kBlock * 30);
    for (float& v : x) v = noise(rng);
    for (std::size_t s : {1000u, 5200u, 9000u, 14000u}) {
      for (std::size_t i = s; i < s + 700; ++i) x[i] *= 1.0f + static_cast<float>(i % 40) * 0.1f;
    }
    OutputLimiter limiter(fv);
    std::vector<bool> limited, refLimited;
    const std::vector<float> y = RunBlocks(limiter, x, limited);
    const std::vector<float> ref = ReferenceLimit(x, fv, refLimited);
    // Same double arithmetic in the same order: equal to float rounding of the result.
    EXPECT_TRUE(test::AllNear(std::span<const float>(y), std::span<const float>(ref), 0.0, 1e-6));
    EXPECT_EQ(limited, refLimited);
    EXPECT_NE(std::count(limited.begin(), limited.end(), true), 0);
  }
}

TEST(OutputLimiter, QuietAudioPassesUnchangedAndUnflagged) {
  OutputLimiter limiter(12000.0);
  // A tone at 0.6 of full scale: P = sqrt(m[i-1]² + m[i]²) stays below 0.849 of full scale
  // (the limit is 0.891).
  const std::vector<float> x = test::RealTone(440.0, 12000.0, 0.6 * kFullScale, kBlock * 6);
  std::vector<bool> limited;
  const std::vector<float> y = RunBlocks(limiter, x, limited);
  for (bool l : limited) EXPECT_FALSE(l);
  for (std::size_t i = 0; i < y.size(); ++i) {
    ASSERT_EQ(y[i], i < 40 ? 0.0f : x[i - 40]) << "sample " << i;
  }
}

TEST(OutputLimiter, KeepsLoudAudioBelowFullScaleAndFlagsIt) {
  for (double fv : {8000.0, 12000.0, 48000.0}) {
    for (double level : {1.0, 2.0, 50.0}) {
      SCOPED_TRACE(testing::Message() << "Fv " << fv << " level " << level);
      OutputLimiter limiter(fv);
      std::vector<float> x(kBlock * 8, 0.0f);
      const std::vector<float> tone = test::RealTone(1000.0, fv, level * kFullScale, kBlock * 5);
      std::copy(tone.begin(), tone.end(), x.begin() + kBlock);
      std::vector<bool> limited;
      const std::vector<float> y = RunBlocks(limiter, x, limited);
      EXPECT_FALSE(limited[0]);
      for (int b = 1; b <= 5; ++b) EXPECT_TRUE(limited[b]) << "block " << b;
      EXPECT_FALSE(limited[7]);
      // A sample that raised the peak to a leaves divided by at least 1 + 0.985 (a - 1),
      // so nothing exceeds 7474248.5 / 0.985: the output conversion never clips.
      float largest = 0.0f;
      for (float v : y) largest = std::max(largest, std::fabs(v));
      EXPECT_LE(largest, 7474248.5 / 0.985);
      EXPECT_LT(largest, kFullScale);
    }
  }
}

}  // namespace
}  // namespace zv
