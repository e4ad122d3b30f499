#include "dsp/noise_blanker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "dsp/vec_kernels.h"
#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = NoiseBlanker::kBlock;
constexpr double kWeight = 10.0 / 48000.0;  // the weight at a 48 kHz input

// Runs a whole stream through the blanker block by block (its length a multiple of 512).
std::vector<cf32> BlankStream(NoiseBlanker& nb, std::vector<cf32> x, double weight, float threshold) {
  for (std::size_t b = 0; b < x.size(); b += kBlock) nb.Blank(x.data() + b, weight, threshold);
  return x;
}

// What an ideal blanker does: the input 2 samples late, with the listed output samples 0.
std::vector<cf32> DelayedWithZeros(const std::vector<cf32>& x, const std::vector<std::size_t>& zeros) {
  std::vector<cf32> y(x.size());
  for (std::size_t n = NoiseBlanker::kDelay; n < x.size(); ++n) y[n] = x[n - NoiseBlanker::kDelay];
  for (std::size_t n : zeros) y[n] = 0.0f;
  return y;
}

struct ImpulseCase {
  const char* name;
  std::vector<std::size_t> impulses;  // input positions
  std::vector<std::size_t> zeroed;    // output positions expected 0
};

// The blanking window, exactly: one trigger at input j clears x[j-2] … x[j+1], which leave
// the blanker at output positions j … j+3. Positions on and across block edges show the
// delay and the counter carry over; close impulses show a retrigger extends the window.
// The expected outputs are exact (no arithmetic touches a passed sample).
TEST(NoiseBlanker, ImpulseBlanksFourSamplesStartingTwoBeforeIt) {
  const ImpulseCase cases[] = {
      {"mid block", {1000}, {1000, 1001, 1002, 1003}},
      {"first of a block", {1024}, {1024, 1025, 1026, 1027}},
      {"last of a block", {1023}, {1023, 1024, 1025, 1026}},
      {"second to last", {1022}, {1022, 1023, 1024, 1025}},
      {"second of a block", {513}, {513, 514, 515, 516}},
      {"retrigger two later", {700, 702}, {700, 701, 702, 703, 704, 705}},
      {"pair apart", {700, 704}, {700, 701, 702, 703, 704, 705, 706, 707}},
      {"two windows", {600, 605}, {600, 601, 602, 603, 605, 606, 607, 608}},
  };
  const cf32 level(0.3f, -0.4f);  // |x| = 0.5
  for (const ImpulseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<cf32> x(4 * kBlock, level);
    for (std::size_t j : c.impulses) x[j] = cf32(5.0f, 0.0f);
    NoiseBlanker nb;
    // Threshold 0.1 (-20 dB): the impulse departs by 4.5, the average it drags along by
    // 4.5 · a ≈ 1e-3, far inside.
    const std::vector<cf32> y = BlankStream(nb, x, kWeight, 0.1f);
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(y), std::span<const cf32>(DelayedWithZeros(x, c.zeroed)), 0.0));
  }
}

// Noise whose magnitude never departs from its average by the threshold comes out as it
// went in, 2 samples late, bit for bit, right from the reset (no start-up blanking while
// the average settles).
TEST(NoiseBlanker, BelowThresholdIsAPureDelay) {
  const std::vector<cf32> x = test::ComplexNoise(0.01, 8 * kBlock, 7);
  NoiseBlanker nb;
  const std::vector<cf32> y = BlankStream(nb, x, kWeight, 0.5f);
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(y), std::span<const cf32>(DelayedWithZeros(x, {})), 0.0));
}

// The algorithm with plain indices over the whole stream: running average, trigger,
// 4-sample gate, output = gated input 2 samples late. Both compute the magnitudes with
// the same kernel so borderline triggers cannot differ by a rounding of |x|.
std::vector<cf32> ReferenceBlank(const std::vector<cf32>& x, double a, float threshold) {
  std::vector<float> m(x.size());
  Magnitude(x.data(), m.data(), x.size());
  double seed = 0.0;
  for (std::size_t i = 0; i < kBlock; ++i) seed += m[i];
  double avg = seed / kBlock;
  int counter = 4;
  bool open = true;
  std::vector<cf32> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    avg = a * m[i] + (1.0 - a) * avg;
    if (std::abs(m[i] - avg) > threshold) {
      open = false;
      counter = 0;
    }
    if (counter < 4) {
      ++counter;
    } else {
      open = true;
    }
    if (i >= 2 && open) y[i] = x[i - 2];
  }
  return y;
}

// Sparse random impulses of random size on noise, over thresholds and weights: the block
// bookkeeping (delay across calls, counter and average carried over) against the plain
// version. Exact: both do the same double arithmetic in the same order.
TEST(NoiseBlanker, MatchesThePlainAlgorithmOnNoiseWithImpulses) {
  struct Case {
    double weight;
    float threshold;
  };
  const Case cases[] = {{10.0 / 48000.0, 0.05f}, {10.0 / 8000.0, 0.2f}, {0.05, 0.03f}, {1e-4, 1.0f}};
  unsigned seed = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a " << c.weight << ", threshold " << c.threshold);
    std::vector<cf32> x = test::ComplexNoise(0.02, 16 * kBlock, ++seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> where(0, x.size() - 1);
    std::uniform_real_distribution<float> size(0.0f, 2.0f);
    for (int k = 0; k < 60; ++k) x[where(rng)] = cf32(size(rng), -size(rng));
    NoiseBlanker nb;
    const std::vector<cf32> y = BlankStream(nb, x, c.weight, c.threshold);
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(y), std::span<const cf32>(ReferenceBlank(x, c.weight, c.threshold)), 0.0));
  }
}

// A NaN from upstream is blanked like an impulse and leaves the average alone: samples
// after it pass, and a later impulse is still caught. Reset then starts over exactly as a
// new blanker.
TEST(NoiseBlanker, NanIsBlankedAndDoesNotDisableTheBlanker) {
  const cf32 level(0.5f, 0.0f);
  std::vector<cf32> x(4 * kBlock, level);
  x[600] = cf32(std::numeric_limits<float>::quiet_NaN(), 0.0f);
  x[1500] = cf32(4.0f, 0.0f);
  NoiseBlanker nb;
  const std::vector<cf32> y = BlankStream(nb, x, kWeight, 0.1f);
  x[600] = 0.0f;  // only so the expected vector has no NaN; output 602 is expected 0 anyway
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(y),
                            std::span<const cf32>(DelayedWithZeros(x, {600, 601, 602, 603, 1500, 1501, 1502, 1503})), 0.0));

  nb.Reset();
  NoiseBlanker fresh;
  const std::vector<cf32> noise = test::ComplexNoise(0.05, 2 * kBlock, 11);
  const std::vector<cf32> afterReset = BlankStream(nb, noise, kWeight, 0.08f);
  const std::vector<cf32> fromNew = BlankStream(fresh, noise, kWeight, 0.08f);
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(afterReset), std::span<const cf32>(fromNew), 0.0));
}

}  // namespace
}  // namespace zv
