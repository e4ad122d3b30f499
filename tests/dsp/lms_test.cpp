#include "dsp/lms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "support/expect_near.h"

namespace zv {
namespace {

// The algorithm written out with plain indices over the whole signal history:
// y[n] = sum_k w[k] x[n-D-k]; before y[n], w <- leakage w + step e[n-1] x[n-1-D-k].
struct ReferenceLms {
  std::vector<float> w;
  std::size_t delay;
  float step;
  float leakage;
  std::vector<float> history;  // every input so far

  float At(std::ptrdiff_t i) const { return i < 0 ? 0.0f : history[std::size_t(i)]; }

  float Process(float input, float previousError) {
    const std::ptrdiff_t n = std::ptrdiff_t(history.size());  // index of `input`
    for (std::size_t k = 0; k < w.size(); ++k) {
      w[k] = leakage * w[k] + step * previousError * At(n - 1 - std::ptrdiff_t(delay + k));
    }
    history.push_back(input);
    float y = 0.0f;
    for (std::size_t k = 0; k < w.size(); ++k) y += w[k] * At(n - std::ptrdiff_t(delay + k));
    return y;
  }
};

struct LmsCase {
  std::size_t length;
  std::size_t delay;
  float step;
  float leakage;
  std::size_t initialTaps;  // how many nonzero initial taps are given
};

// The delay-line bookkeeping (ring wrap, reference window of the previous output, update
// before the push) against the plain version, as a line enhancer: desired = input.
TEST(LmsFilter, MatchesThePlainAlgorithmSampleBySample) {
  const LmsCase cases[] = {
      {32, 1, 0.01f, 1.0f, 0}, {32, 2, 0.005f, 0.999f, 34}, {1, 0, 0.05f, 1.0f, 1},
      {5, 7, 0.02f, 0.99f, 3}, {16, 0, 0.01f, 1.0f, 16},
  };
  for (const LmsCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "L " << c.length << ", D " << c.delay);
    std::mt19937 rng(c.length * 10 + c.delay);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> initial(c.initialTaps);
    for (float& w : initial) w = 0.1f * uniform(rng);

    LmsFilter lms(initial, c.length, c.step, c.leakage, c.delay);
    ReferenceLms reference{std::vector<float>(c.length, 0.0f), c.delay, c.step, c.leakage, {}};
    for (std::size_t k = 0; k < std::min(c.length, initial.size()); ++k)
      reference.w[k] = initial[k];

    std::vector<float> y(3000);
    std::vector<float> expected(3000);
    float error = 0.0f;
    float referenceError = 0.0f;
    for (std::size_t n = 0; n < y.size(); ++n) {
      const float x = float(std::sin(0.3 * n)) + 0.3f * uniform(rng);
      y[n] = lms.Process(x, error);
      expected[n] = reference.Process(x, referenceError);
      error = x - y[n];
      referenceError = x - expected[n];
    }
    // Same operations in the same order on the same floats: equal up to the compiler's
    // freedom to contract a * b + c into one rounding (a few ulp after feedback).
    EXPECT_TRUE(test::AllNear(std::span<const float>(y), std::span<const float>(expected), 1e-5));
    EXPECT_TRUE(test::AllNear(lms.Taps(), std::span<const float>(reference.w), 1e-5));
  }
}

// An adaptive line enhancer on a tone in white noise (SNR 0 dB: tone power 0.5, noise
// power 0.5). Wiener theory for L = 32, D = 1: the predictor passes the tone with gain
// (L snr / 2) / (1 + L snr / 2) = 16/17 and the noise with power gain about 2/L. So once
// converged, the prediction error is the unpredictable noise (0.5) plus about 0.06 of
// tone residue and predictor noise, and the output is about 0.06 away from the clean tone
// in power: 9 dB less noise than the input. Step 0.002 converges the tone mode within a
// few hundred samples (time constant ~1 / (step L power / 2) = 60) with a misadjustment of
// ~ step L power / 2 = 3 %. Measured over the last 5000 of 20000 samples: 0.561 and 0.049.
TEST(LmsFilter, LineEnhancerConvergesOnAToneInWhiteNoise) {
  const std::size_t length = 32;
  const double tonePower = 0.5;
  const double noisePower = 0.5;
  LmsFilter lms({}, length, 0.002f, 1.0f, 1);
  std::mt19937 rng(2024);
  std::normal_distribution<float> noise(0.0f, float(std::sqrt(noisePower)));

  const std::size_t total = 20000;
  const std::size_t window = 5000;
  double errorPower = 0.0;
  double distancePower = 0.0;
  float error = 0.0f;
  for (std::size_t n = 0; n < total; ++n) {
    const float tone =
        float(std::sqrt(2.0 * tonePower) * std::cos(2.0 * std::numbers::pi * 0.05 * n));
    const float x = tone + noise(rng);
    const float y = lms.Process(x, error);
    error = x - y;
    if (n >= total - window) {
      errorPower += double(error) * error / window;
      distancePower += double(y - tone) * (y - tone) / window;
    }
  }
  // What the error holds beyond the noise (tone left over, noise the predictor adds) is
  // below a quarter of the tone power: the tone has been learnt. The statistical spread of
  // a 5000-sample power estimate is ~2 %, so 0.9 x noise is a safe floor.
  EXPECT_LT(errorPower - noisePower, tonePower / 4.0);
  EXPECT_GT(errorPower, 0.9 * noisePower);
  // The output is the tone with at least 6 dB less noise than the input carries.
  EXPECT_LT(distancePower, noisePower / 4.0);
}

// With nothing to predict, leakage alone acts: every update multiplies the taps by it.
TEST(LmsFilter, LeakagePullsTheTapsToZero) {
  const std::vector<float> initial = {0.5f, -0.25f, 1.0f, 0.125f};
  struct Case {
    float leakage;
    std::size_t updates;
  };
  for (const Case c : {Case{0.99f, 100}, Case{0.9f, 50}, Case{1.0f, 100}}) {
    SCOPED_TRACE(c.leakage);
    LmsFilter lms(initial, initial.size(), 0.01f, c.leakage, 1);
    for (std::size_t n = 0; n < c.updates; ++n) EXPECT_EQ(lms.Process(0.0f, 0.0f), 0.0f);
    // Every call updates, the first one included, so `updates` calls apply `updates`
    // factors. Float rounding: at most one half-ulp per update.
    std::vector<double> expected;
    for (float w : initial) expected.push_back(w * std::pow(double(c.leakage), double(c.updates)));
    EXPECT_TRUE(test::AllNear(lms.Taps(), std::span<const double>(expected), 0.0,
                              c.updates * 1.0 / (1 << 24)));
  }

  // On a signal, leakage acts as a regulariser: the taps settle at (R + lambda I)^-1 p
  // with lambda = (1 - leakage) / step. A clean tone of power 0.5 through 16 taps has
  // correlation eigenvalues L power / 2 = 4 in its subspace; lambda = 1 scales the taps
  // there by 4 / (4 + 1) = 0.8 against plain LMS, which reaches the minimum-norm solution.
  auto trainedNorm = [](float leakage) {
    LmsFilter lms({}, 16, 0.005f, leakage, 1);
    float error = 0.0f;
    for (std::size_t n = 0; n < 20000; ++n) {
      const float x = float(std::cos(0.4 * n));
      error = x - lms.Process(x, error);
    }
    double norm = 0.0;
    for (float w : lms.Taps()) norm += double(w) * w;
    return std::sqrt(norm);
  };
  const double ratio = trainedNorm(0.995f) / trainedNorm(1.0f);
  EXPECT_NEAR(ratio, 0.8, 0.03);
}

TEST(LmsFilter, ResetRestoresInitialTapsAndClearsTheDelayLine) {
  const std::vector<float> initial = {0.3f, 0.2f, 0.1f};
  LmsFilter lms(initial, 3, 0.05f, 0.999f, 2);
  LmsFilter fresh(initial, 3, 0.05f, 0.999f, 2);
  float error = 0.0f;
  for (int n = 0; n < 50; ++n) error = float(n % 3) - lms.Process(float(n % 3), error);
  lms.Reset();
  ASSERT_TRUE(test::AllNear(lms.Taps(), std::span<const float>(initial), 0.0));
  float errorA = 0.0f;
  float errorB = 0.0f;
  for (int n = 0; n < 20; ++n) {
    const float x = float(n % 5) - 2.0f;
    const float a = lms.Process(x, errorA);
    const float b = fresh.Process(x, errorB);
    ASSERT_EQ(a, b) << n;
    errorA = x - a;
    errorB = x - b;
  }

  // The setters act from the next update: step 0 freezes the taps whatever the error,
  // leakage 0.5 then halves them per update.
  lms.SetStep(0.0f);
  lms.SetLeakage(1.0f);
  const std::vector<float> frozen(lms.Taps().begin(), lms.Taps().end());
  for (int n = 0; n < 10; ++n) lms.Process(1.0f, 5.0f);
  EXPECT_TRUE(test::AllNear(lms.Taps(), std::span<const float>(frozen), 0.0));
  lms.SetLeakage(0.5f);
  lms.Process(1.0f, 5.0f);
  lms.Process(1.0f, 5.0f);
  std::vector<float> quartered;
  for (float w : frozen) quartered.push_back(0.25f * w);
  EXPECT_TRUE(test::AllNear(lms.Taps(), std::span<const float>(quartered), 0.0));

  EXPECT_THROW(LmsFilter({}, 0, 0.01f, 1.0f, 1), std::invalid_argument);
  EXPECT_THROW(LmsFilter({}, 4, -0.01f, 1.0f, 1), std::invalid_argument);
  EXPECT_THROW(LmsFilter({}, 4, 0.01f, 1.5f, 1), std::invalid_argument);
}

}  // namespace
}  // namespace zv
