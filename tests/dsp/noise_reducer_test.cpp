#include "dsp/noise_reducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "dsp/lms.h"
#include "dsp/modes.h"
#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = NoiseReducer::kBlock;

TEST(NoiseReducer, LevelFromSlider) {
  EXPECT_FLOAT_EQ(NoiseReducer::NrLevelFromSlider(0), 1001.0f);
  EXPECT_NEAR(NoiseReducer::NrLevelFromSlider(200), 1001.0 - 333.0 * std::log10(1001.0), 1e-3);
  EXPECT_NEAR(NoiseReducer::NrLevelFromSlider(20), 1001.0 - 333.0 * std::log10(101.0), 1e-3);
  for (int p = 1; p <= 200; ++p) EXPECT_LT(NoiseReducer::NrLevelFromSlider(p), NoiseReducer::NrLevelFromSlider(p - 1));
}

// The line enhancer written out plainly, block by block, with a new LmsFilter made at every
// build: constants by mode, leakage amount k = max · c of the cleaned block (1 − k as the
// filter's factor, 0.5 when out of range), step s · level (re-read only on a level change),
// inputs that are NaN or beyond ±10 cleared, a divergent output ending the block.
struct ReferenceReducer {
  std::unique_ptr<LmsFilter> lms;
  float stepBase = 0.0f;
  float factor = 0.0f;
  float previousError = 0.0f;
  bool levelChanged = false;

  void Reduce(float* x, bool nrOn, float level, int mode) {
    if (!lms) {
      const bool cw = mode == kModeCw;
      stepBase = cw ? 0.00001f : 0.00005f;
      factor = cw ? 0.0003f : 0.0001f;
      lms = std::make_unique<LmsFilter>(std::span<const float>{}, 32, stepBase * level, 1.0f, cw ? 2 : 1);
      previousError = 0.0f;
      levelChanged = false;
    }
    for (std::size_t i = 0; i < kBlock; ++i) {
      if (std::isnan(x[i]) || std::abs(x[i]) > 10.0f) x[i] = 0.0f;
    }
    float k = *std::max_element(x, x + kBlock) * factor;
    if (k < 0.0f || k > 1.0f) k = 0.5f;
    lms->SetLeakage(1.0f - k);
    if (levelChanged) {
      levelChanged = false;
      lms->SetStep(stepBase * level);
    }
    for (std::size_t i = 0; i < kBlock; ++i) {
      const float y = lms->Process(x[i], previousError);
      if (std::isnan(y) || std::abs(y) > 100.0f) {
        lms.reset();
        x[i] = 0.0f;
        return;
      }
      previousError = x[i] - y;
      if (nrOn) x[i] = y;
    }
  }
};

struct Step {
  bool nrOn;
  float level;
  int mode;
  bool levelChanged;
  bool rebuild;
};

// A session of blocks with the controls moving (NR off and on, level changes with and
// without the flag, a switch to CW with a rebuild and back, a level that diverges, dirty
// samples) against the plain version. Exact: the same float operations in the same order.
TEST(NoiseReducer, MatchesThePlainAlgorithmThroughControlChanges) {
  const Step steps[] = {
      {false, 100.0f, kModeUsb, false, false}, {true, 100.0f, kModeUsb, false, false},
      {true, 300.0f, kModeUsb, false, false},  // no flag: the step stays
      {true, 300.0f, kModeUsb, true, false},   {true, 300.0f, kModeCw, false, false},  // no rebuild yet
      {true, 300.0f, kModeCw, false, true},    {true, 1001.0f, kModeCw, true, false},
      {false, 50.0f, kModeAm, false, true},    {true, 1e6f, kModeAm, true, false},      // diverges
      {true, 100.0f, kModeAm, false, false},   {true, 100.0f, kModeAm, false, false},
  };
  NoiseReducer nr;
  ReferenceReducer ref;
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  double phase = 0.0;
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    const Step& st = steps[s];
    SCOPED_TRACE(::testing::Message() << "block " << s);
    std::vector<float> x(kBlock);
    for (float& v : x) {
      v = 0.1f * static_cast<float>(std::sin(phase)) + noise(rng);
      phase += 0.37;
    }
    if (s == 3) {
      x[10] = std::numeric_limits<float>::quiet_NaN();
      x[20] = 100.0f;
      x[30] = -std::numeric_limits<float>::infinity();
    }
    if (st.levelChanged) {
      nr.LevelChanged();
      ref.levelChanged = true;
    }
    if (st.rebuild) {
      nr.RequestRebuild();
      ref.lms.reset();
    }
    std::vector<float> expected = x;
    nr.Reduce(x.data(), st.nrOn, st.level, st.mode);
    ref.Reduce(expected.data(), st.nrOn, st.level, st.mode);
    EXPECT_TRUE(test::AllNear(std::span<const float>(x), std::span<const float>(expected), 0.0));
    EXPECT_EQ(nr.Built(), ref.lms != nullptr);
    if (st.level > 1e5f) {
      EXPECT_FALSE(nr.Built()) << "the runaway step did not diverge";
    }
  }
}

// Dirty samples never reach the filter: a block with NaN, ±inf, 100 and -11 gives the
// same outputs, now and in the blocks after, as the same block with those samples 0, and
// the dirty samples come out 0 whether NR is on or off.
TEST(NoiseReducer, NanAndOutOfRangeSamplesNeverReachTheFilter) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const bool nrOn : {true, false}) {
    SCOPED_TRACE(nrOn ? "NR on" : "NR off");
    NoiseReducer dirty;
    NoiseReducer clean;
    const std::vector<float> tone = test::RealTone(700.0, 8000.0, 0.1, 4 * kBlock);
    for (std::size_t b = 0; b < 4; ++b) {
      std::vector<float> x(tone.begin() + b * kBlock, tone.begin() + (b + 1) * kBlock);
      std::vector<float> y = x;
      if (b == 1) {
        const std::size_t at[] = {0, 7, 100, 101, 511};
        const float bad[] = {nan, 100.0f, inf, -11.0f, -inf};
        for (std::size_t k = 0; k < 5; ++k) {
          x[at[k]] = bad[k];
          y[at[k]] = 0.0f;
        }
      }
      dirty.Reduce(x.data(), nrOn, 100.0f, kModeUsb);
      clean.Reduce(y.data(), nrOn, 100.0f, kModeUsb);
      EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); }));
      EXPECT_TRUE(test::AllNear(std::span<const float>(x), std::span<const float>(y), 0.0));
    }
  }
}

// A step far too large for the input makes the taps run away within a block. The block
// stops at the first |y| > 100 (that sample 0, the rest as it came in, all finite), the
// reducer reports itself unbuilt, and the next block starts from a freshly built filter:
// its output equals a new reducer's on the same block.
TEST(NoiseReducer, DivergenceClearsTheSampleAndRebuildsNextBlock) {
  NoiseReducer nr;
  std::vector<float> x = test::RealTone(1100.0, 8000.0, 5.0, kBlock);
  const std::vector<float> in = x;
  nr.Reduce(x.data(), true, 1e5f, kModeUsb);  // step 5 on a tone of power 12.5
  EXPECT_FALSE(nr.Built());
  EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); }));
  // Where it stopped: the first cleared sample after which the input is untouched. The
  // predictions before it are all bounded.
  std::size_t stop = 0;
  while (stop < kBlock && !(x[stop] == 0.0f && std::equal(x.begin() + stop + 1, x.end(), in.begin() + stop + 1))) {
    ++stop;
  }
  ASSERT_LT(stop, kBlock - 1) << "the filter did not diverge";
  EXPECT_GT(stop, 0u);
  EXPECT_TRUE(std::all_of(x.begin(), x.begin() + stop, [](float v) { return std::abs(v) <= 100.0f; }));

  std::vector<float> next = test::RealTone(700.0, 8000.0, 0.1, kBlock);
  std::vector<float> fromNew = next;
  nr.Reduce(next.data(), true, 100.0f, kModeUsb);
  NoiseReducer fresh;
  fresh.Reduce(fromNew.data(), true, 100.0f, kModeUsb);
  EXPECT_TRUE(nr.Built());
  EXPECT_TRUE(test::AllNear(std::span<const float>(next), std::span<const float>(fromNew), 0.0));
}

// Tone power over noise power, the noise taken as what is left of the mean square after
// the tone (amplitude A by a Hann-windowed single-bin DFT, power A²/2).
double SnrDb(const float* x, std::size_t n, double freqHz, double rateSps) {
  const double a = test::ToneAmplitude(x, n, freqHz, rateSps);
  const double total = test::Rms(x, n) * test::Rms(x, n);
  const double tone = a * a / 2.0;
  return 10.0 * std::log10(tone / (total - tone));
}

// The point of the stage: a tone in white noise (audio at the 0.2 headroom level, SNR in
// the whole band about 0 dB) comes out with the noise well down. After 60 blocks to adapt,
// 64 blocks are measured; the figure is printed.
TEST(NoiseReducer, RaisesTheSnrOfAToneInWhiteNoise) {
  struct Case {
    int mode;
    double freqHz;
    float level;
  };
  const Case cases[] = {{kModeUsb, 700.0, 100.0f}, {kModeAm, 1234.0, 100.0f}, {kModeCw, 600.0, 100.0f},
                        {kModeUsb, 700.0, 1001.0f}};
  constexpr double kRate = 8000.0;
  constexpr std::size_t kSettle = 60 * kBlock;
  constexpr std::size_t kMeasure = 64 * kBlock;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.freqHz << " Hz, level " << c.level);
    std::vector<float> x = test::RealTone(c.freqHz, kRate, 0.1, kSettle + kMeasure);
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 0.07f);
    for (float& v : x) v += noise(rng);
    const double snrIn = SnrDb(x.data() + kSettle, kMeasure, c.freqHz, kRate);
    NoiseReducer nr;
    for (std::size_t b = 0; b < x.size(); b += kBlock) nr.Reduce(x.data() + b, true, c.level, c.mode);
    const double snrOut = SnrDb(x.data() + kSettle, kMeasure, c.freqHz, kRate);
    std::printf("NR mode %d, %.0f Hz, level %.0f: SNR %.1f dB -> %.1f dB (+%.1f dB)\n", c.mode, c.freqHz,
                c.level, snrIn, snrOut, snrOut - snrIn);
    EXPECT_GE(snrOut - snrIn, 6.0);
  }
}

}  // namespace
}  // namespace zv
