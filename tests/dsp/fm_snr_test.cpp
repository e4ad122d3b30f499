#include "dsp/fm_snr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = FmSnrReducer::kBlock;
constexpr std::size_t kDelay = FmSnrReducer::kDelaySamples;
constexpr std::size_t kHop = 256;  // one analysis pass
constexpr double kRate = 48000.0;

std::vector<float> RealNoise(double rms, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, rms);
  std::vector<float> x(n);
  for (auto& v : x) v = static_cast<float>(g(rng));
  return x;
}

std::vector<float> Sum(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> x(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) x[i] = a[i] + b[i];
  return x;
}

// Runs whole blocks of s (a multiple of kBlock) with the matching noise reference.
std::vector<float> ReduceBlocks(FmSnrReducer& reducer, std::vector<float> s, const std::vector<float>& n,
                       float level) {
  for (std::size_t i = 0; i < s.size(); i += kBlock) reducer.Process(s.data() + i, n.data() + i, level);
  return s;
}

double RmsOf(std::span<const float> x) { return test::Rms(x.data(), x.size()); }

// ---------------------------------------------------------------------------------------
// Transparency: with a silent noise reference the estimate stays 0 and every bin keeps
// max(|S| − level · 0, 0) = |S|, so the stage is a pure delay at any level.

TEST(FmSnrReducer, ImpulseComesOutExactlyDelayed) {
  // Positions inside the third block: both passes, both halves of each frame, the edges.
  for (const std::size_t pos : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256},
                                std::size_t{300}, std::size_t{511}}) {
    SCOPED_TRACE(pos);
    FmSnrReducer reducer;
    std::vector<float> s(5 * kBlock, 0.0f);
    const std::vector<float> n(s.size(), 0.0f);
    s[2 * kBlock + pos] = 1.0f;
    std::vector<float> expected(s.size(), 0.0f);
    expected[2 * kBlock + pos + kDelay] = 1.0f;
    const std::vector<float> out = ReduceBlocks(reducer, s, n, 1.0f);
    test::ExpectNear(std::span<const float>(out), std::span<const float>(expected), 1e-6);
  }
}

struct ToneCase {
  double freqHz;
  double amplitude;
  float level;
};

TEST(FmSnrReducer, ToneWithoutNoiseReferencePassesDelayedAtUnityGain) {
  const ToneCase cases[] = {
      {1000.0, 1.0, 0.0f},     // level 0: the mono path is delayed by the same amount
      {5000.3, 0.3, 0.7f},     // between bins
      {14977.0, 2.0, 1.5f},    // high in the audio band, strongest subtraction
      {30.0, 0.5, 1.0f},       // near DC: a few cycles per frame
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.freqHz);
    FmSnrReducer reducer;
    const std::size_t total = 8 * kBlock;
    const std::vector<float> s = test::RealTone(c.freqHz, kRate, c.amplitude, total, 0.4);
    const std::vector<float> out = ReduceBlocks(reducer, s, std::vector<float>(total, 0.0f), c.level);
    std::vector<float> expected(total, 0.0f);
    std::copy(s.begin(), s.end() - kDelay, expected.begin() + kDelay);
    test::ExpectNear(std::span<const float>(out), std::span<const float>(expected), 2e-6 * c.amplitude);
  }
}

// ---------------------------------------------------------------------------------------
// Subtraction against a noise reference with the statistics of the noise in S.

class FmSnrNoise : public ::testing::Test {
 protected:
  static constexpr double kNoiseRms = 0.05;
  static constexpr std::size_t kBlocks = 200;
  static constexpr std::size_t kTotal = kBlocks * kBlock;
  static constexpr std::size_t kSettle = 10 * kBlock;  // estimate settled (≈ 20 passes)

  std::vector<float> noiseInS_ = RealNoise(kNoiseRms, kTotal, 11);
  std::vector<float> reference_ = RealNoise(kNoiseRms, kTotal, 12);

  // Output noise power against input noise power after settling, in dB.
  double NoiseChangeDb(float level) {
    FmSnrReducer reducer;
    const std::vector<float> out = ReduceBlocks(reducer, noiseInS_, reference_, level);
    const auto tail = std::span<const float>(out).subspan(kSettle);
    return test::Db(RmsOf(tail) / kNoiseRms);
  }
};

// Per-bin model: |S| of a bin of white noise is Rayleigh distributed (scale s, mean
// m = s · sqrt(π/2), mean square 2 s²) and the settled estimate is close to m, so the
// output keeps the power fraction E[max(R − level · m, 0.08 · m)²] / E[R²] of the input.
// The overlap-add of the modified frames follows it to within a few tenths of a dB.
double ModelNoiseChangeDb(double level) {
  const double m = std::sqrt(std::numbers::pi / 2.0);
  constexpr double kStep = 1e-4;
  double meanSquare = 0.0;
  for (double r = kStep / 2; r < 12.0; r += kStep) {
    const double y = std::max(r - level * m, 0.08 * m);
    meanSquare += y * y * r * std::exp(-r * r / 2.0) * kStep;
  }
  return 10.0 * std::log10(meanSquare / 2.0);
}

TEST_F(FmSnrNoise, NoiseIsReducedAsTheBinModelPredicts) {
  // Model: about 0, -3.9, -8.9 and -14.7 dB.
  for (const float level : {0.0f, 0.5f, 1.0f, 1.5f}) {
    SCOPED_TRACE(level);
    EXPECT_NEAR(NoiseChangeDb(level), ModelNoiseChangeDb(level), 0.5);
  }
}

TEST_F(FmSnrNoise, StrongToneKeepsItsLevel) {
  // 20 dB above the noise in the whole audio band, far above it in its own bins.
  for (const float level : {1.0f, 1.5f}) {
    SCOPED_TRACE(level);
    constexpr double kFreqHz = 3001.7;
    constexpr double kAmplitude = 0.5;
    const std::vector<float> tone = test::RealTone(kFreqHz, kRate, kAmplitude, kTotal);
    FmSnrReducer reducer;
    const std::vector<float> out = ReduceBlocks(reducer, Sum(tone, noiseInS_), reference_, level);
    const std::size_t n = kTotal - kSettle;
    const double amplitude = test::ToneAmplitude(out.data() + kSettle, n, kFreqHz, kRate);
    EXPECT_NEAR(test::Db(amplitude / kAmplitude), 0.0, 0.5);
  }
}

// When S is far below the noise reference every bin sits on the floor 0.08 · estimate with
// the phase of S, whatever the level (even level 0 keeps max(|S|, 0.08 · estimate)). With
// the estimate at the Rayleigh mean of |N| the bin model gives an output RMS of
// 0.08 · sqrt(π/4) of the reference's RMS: the floor never lets the output fall silent.
TEST_F(FmSnrNoise, FloorKeepsAFixedFractionOfTheNoiseReference) {
  const double expectedRatio = 0.08 * std::sqrt(std::numbers::pi / 4.0);
  std::vector<float> faint(noiseInS_);
  for (float& v : faint) v *= 0.01f;
  for (const float level : {0.0f, 1.0f, 1.5f}) {
    SCOPED_TRACE(level);
    FmSnrReducer reducer;
    const std::vector<float> out = ReduceBlocks(reducer, faint, reference_, level);
    const double ratio = RmsOf(std::span<const float>(out).subspan(kSettle)) / kNoiseRms;
    EXPECT_NEAR(ratio, expectedRatio, 0.1 * expectedRatio);
  }
}

// After the reference goes silent the estimate of every bin decays by 0.9 per pass, and
// with it the floor the output sits on: 0.9^4 per 1024 samples.
TEST_F(FmSnrNoise, EstimateDecaysByNineTenthsPerPass) {
  std::vector<float> faint(noiseInS_);
  for (float& v : faint) v *= 1e-4f;
  std::vector<float> reference(reference_);
  const std::size_t silentFrom = 40 * kBlock;
  std::fill(reference.begin() + silentFrom, reference.end(), 0.0f);
  FmSnrReducer reducer;
  const std::vector<float> out = ReduceBlocks(reducer, faint, reference, 1.0f);
  // Frames starting after the silence began see no reference; skip the frame that spans it.
  const std::size_t start = silentFrom + 2 * kHop;
  constexpr std::size_t kSpan = 4 * kHop;
  for (std::size_t k = 0; k < 6; ++k) {
    const double a = RmsOf(std::span<const float>(out).subspan(start + k * kSpan, kSpan));
    const double b = RmsOf(std::span<const float>(out).subspan(start + (k + 1) * kSpan, kSpan));
    EXPECT_NEAR(b / a, std::pow(0.9, 4), 0.05) << "span " << k;
  }
}

// ---------------------------------------------------------------------------------------
// Block joins and state.

// A strong tone against a weak reference at the strongest setting: the output is the
// delayed tone throughout. A fault in the history splice or the overlap-add shows as an
// error of the order of the tone's slope at the block and pass boundaries.
TEST(FmSnrReducer, ConsecutiveBlocksJoinWithoutASeam) {
  constexpr double kFreqHz = 1234.5;
  constexpr double kAmplitude = 1.0;
  const std::size_t total = 40 * kBlock;
  const std::vector<float> s = test::RealTone(kFreqHz, kRate, kAmplitude, total);
  const std::vector<float> n = RealNoise(0.001, total, 5);
  FmSnrReducer reducer;
  const std::vector<float> out = ReduceBlocks(reducer, s, n, 1.5f);
  double worstAtJoin = 0.0;
  double worstInside = 0.0;
  for (std::size_t i = 2 * kBlock; i < total; ++i) {
    const double err = std::abs(double(out[i]) - s[i - kDelay]);
    const std::size_t phase = i % kHop;  // 0 at every block start and mid-block pass start
    double& worst = (phase < 2 || phase >= kHop - 2) ? worstAtJoin : worstInside;
    worst = std::max(worst, err);
  }
  // The tone's slope is 2π · 1234.5 / 48000 ≈ 0.16 per sample: a one-sample slip is 0.16.
  EXPECT_LT(worstAtJoin, 0.005 * kAmplitude);
  EXPECT_LT(worstInside, 0.005 * kAmplitude);
}

TEST(FmSnrReducer, ResetRestoresTheFreshState) {
  const std::size_t total = 12 * kBlock;
  const std::vector<float> s = Sum(test::RealTone(2500.0, kRate, 0.3, total), RealNoise(0.05, total, 21));
  const std::vector<float> n = RealNoise(0.05, total, 22);
  FmSnrReducer reducer;
  const std::vector<float> fresh = ReduceBlocks(reducer, s, n, 1.2f);
  // Leave history, overlap-add and estimate all non-zero and different from the start.
  ReduceBlocks(reducer, RealNoise(0.3, 3 * kBlock, 23), RealNoise(0.3, 3 * kBlock, 24), 0.5f);
  reducer.Reset();
  const std::vector<float> again = ReduceBlocks(reducer, s, n, 1.2f);
  EXPECT_EQ(again, fresh);
}

}  // namespace
}  // namespace zv
