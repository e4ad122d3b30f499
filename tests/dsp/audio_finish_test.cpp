#include "dsp/audio_finish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "dsp/lowpass_design.h"
#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = AudioFinisher::kBlock;
constexpr double kFullScale = 8388607.0;
// R for volume 1, mode gain 1, NR off: the 24-bit scale times the make-up for the 0.2 of
// the noise-reduction headroom.
constexpr double kUnitR = kFullScale * 4.9999999;

FinishSettings Unity(int routing = 2) {
  FinishSettings s;
  s.volume = 1.0f;
  s.mute = false;
  s.modeGain = 1.0f;
  s.nrOn = false;
  s.routing = routing;
  return s;
}

struct Output {
  std::vector<float> left, right;
};

// Runs the mono input (whole blocks) through Finish and concatenates the outputs.
Output RunMono(AudioFinisher& finisher, const std::vector<float>& mono, const FinishSettings& s) {
  Output out;
  std::vector<float> left(AudioFinisher::kMaxOutput), right(AudioFinisher::kMaxOutput);
  for (std::size_t b = 0; b + kBlock <= mono.size(); b += kBlock) {
    const int n = finisher.Finish(mono.data() + b, s, left.data(), right.data());
    out.left.insert(out.left.end(), left.begin(), left.begin() + n);
    out.right.insert(out.right.end(), right.begin(), right.begin() + n);
  }
  return out;
}

Output RunStereo(AudioFinisher& finisher, const std::vector<float>& l, const std::vector<float>& r,
                 const FinishSettings& s, float squelch) {
  Output out;
  std::vector<float> left(AudioFinisher::kMaxOutput), right(AudioFinisher::kMaxOutput);
  for (std::size_t b = 0; b + kBlock <= l.size(); b += kBlock) {
    const int n = finisher.FinishStereo(l.data() + b, r.data() + b, s, squelch, left.data(),
                                        right.data());
    out.left.insert(out.left.end(), left.begin(), left.begin() + n);
    out.right.insert(out.right.end(), right.begin(), right.begin() + n);
  }
  return out;
}

// Zero-stuffing by `up` followed by the FIR `taps`, plainly, in double.
std::vector<double> ReferenceInterpolate(const std::vector<double>& x, int up,
                                         const AlignedVector<float>& taps) {
  std::vector<double> y(x.size() * up, 0.0);
  for (std::size_t n = 0; n < y.size(); ++n) {
    double acc = 0.0;
    for (std::size_t k = 0; k < taps.size() && k <= n; ++k) {
      const std::size_t j = n - k;
      if (j % up == 0) acc += taps[k] * x[j / up];
    }
    y[n] = acc;
  }
  return y;
}

struct RateCase {
  double fv, fout;
  int a, c;
};

const RateCase kRates[] = {
    {8000, 48000, 6, 1},  {11025, 48000, 4, 1}, {12000, 48000, 4, 1},  {24000, 48000, 2, 1},
    {48000, 48000, 1, 1}, {12000, 96000, 4, 2}, {12000, 192000, 4, 4}, {24000, 96000, 2, 2},
    {48000, 192000, 1, 4},
};

TEST(AudioFinish, FactorsAndOutputCounts) {
  const std::vector<float> silence(kBlock);
  std::vector<float> left(AudioFinisher::kMaxOutput), right(AudioFinisher::kMaxOutput);
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(testing::Message() << c.fv << " -> " << c.fout);
    AudioFinisher finisher(c.fv, c.fout);
    EXPECT_EQ(finisher.FirstUpFactor(), c.a);
    EXPECT_EQ(finisher.SecondUpFactor(), c.c);
    const int expected = static_cast<int>(kBlock) * c.a * c.c;
    EXPECT_EQ(finisher.OutputCount(), expected);
    EXPECT_EQ(finisher.Finish(silence.data(), Unity(), left.data(), right.data()), expected);
    EXPECT_EQ(finisher.FinishStereo(silence.data(), silence.data(), Unity(), 1.0f, left.data(),
                                    right.data()),
              expected);
  }
  // 12000 -> 48000: 2048; 24000 -> 1024; 8000 -> 3072; ASIO 192000 from 12000: 4 × 4.
  AudioFinisher finisher(12000, 192000);
  EXPECT_EQ(finisher.OutputCount(), 8192);
  // The 11025 family plays 44100 samples a second on a 48000 device unless resampled.
  finisher.Setup(11025, 48000);
  EXPECT_DOUBLE_EQ(finisher.NominalOutputStep(), 44100.0 / 48000.0);
  finisher.Setup(12000, 48000);
  EXPECT_DOUBLE_EQ(finisher.NominalOutputStep(), 1.0);
}

TEST(AudioFinish, RejectsRatesItCannotServe) {
  AudioFinisher finisher;
  EXPECT_THROW(finisher.Setup(7999, 48000), std::invalid_argument);
  EXPECT_THROW(finisher.Setup(96000, 48000), std::invalid_argument);
  EXPECT_THROW(finisher.Setup(12000, 44100), std::invalid_argument);
  EXPECT_THROW(finisher.Setup(8000, 192000), std::invalid_argument);  // 6 × 4 > 16
}

TEST(AudioFinish, ToneKeepsFrequencyAndLevelWithoutImages) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(testing::Message() << c.fv << " -> " << c.fout);
    AudioFinisher finisher(c.fv, c.fout);
    const double outRate = c.fv * c.a * c.c;  // 44100 for the 11025 family
    // Input after the noise-reduction stage: 0.1 is half of full scale after × R.
    const std::size_t blocks = static_cast<std::size_t>(std::ceil(0.6 * c.fv / kBlock));
    const std::vector<float> tone = test::RealTone(1000.0, c.fv, 0.1, blocks * kBlock);
    const Output out = RunMono(finisher, tone, Unity());
    EXPECT_FALSE(finisher.Limited());
    // Skip the first 0.1 s (limiter delay and filter start).
    const std::size_t skip = static_cast<std::size_t>(0.1 * outRate);
    const float* y = out.left.data() + skip;
    const std::size_t n = out.left.size() - skip;
    const double expected = 0.1 * kUnitR;
    const double amplitude = test::ToneAmplitude(y, n, 1000.0, outRate);
    // Pass-band ripple of the two stages (0.029 + 0.006 dB peak to peak) bounds the level
    // error; the Hann-windowed estimate adds nothing measurable for a pure tone.
    EXPECT_NEAR(test::Db(amplitude / expected), 0.0, 0.035);
    EXPECT_NEAR(test::ToneFrequency(y, n, outRate), 1000.0, 0.01);
    // Images at k Fv ± 1000 Hz: the mask puts everything from 0.498 Fv at -60 dB or lower.
    for (int k = 1; k * c.fv - 1000.0 < outRate / 2; ++k) {
      for (double f : {k * c.fv - 1000.0, k * c.fv + 1000.0}) {
        if (f >= outRate / 2) continue;
        EXPECT_LT(test::Db(test::ToneAmplitude(y, n, f, outRate) / amplitude), -60.0)
            << "image at " << f << " Hz";
      }
    }
    // Both channels carry it.
    EXPECT_EQ(out.left, out.right);
  }
}

TEST(AudioFinish, MatchesPlainZeroStuffingAndFiltering) {
  for (const RateCase& c : {kRates[0], kRates[6], kRates[7], kRates[8]}) {
    SCOPED_TRACE(testing::Message() << c.fv << " -> " << c.fout);
    AudioFinisher finisher(c.fv, c.fout);
    std::mt19937 rng(static_cast<unsigned>(c.fv + c.fout));
    std::uniform_real_distribution<float> uniform(-0.05f, 0.05f);  // never limited
    std::vector<float> x(kBlock * 5);
    for (float& v : x) v = uniform(rng);
    const Output out = RunMono(finisher, x, Unity());
    // Reference: × R as float, the limiter's 40-sample delay, × a c, then each stage.
    const float r = static_cast<float>(kUnitR);
    std::vector<double> ref(x.size());
    for (std::size_t i = 40; i < x.size(); ++i) {
      ref[i] = static_cast<double>(x[i - 40] * r) * (c.a * c.c);
    }
    if (c.a > 1) ref = ReferenceInterpolate(ref, c.a, EquirippleLowPassTaps(FirstStageMask(c.a)));
    if (c.c > 1) ref = ReferenceInterpolate(ref, c.c, EquirippleLowPassTaps(SecondStageMask(c.c)));
    // Float FIR sums of up to 57 products per stage: relative error of order 1e-6 of the
    // signal's scale (0.05 R), against a double reference.
    const double tol = 1e-5 * 0.05 * kUnitR;
    EXPECT_TRUE(test::AllNear(std::span<const float>(out.left), std::span<const double>(ref), tol));
  }
}

TEST(AudioFinish, GainFollowsVolumeMuteModeGainAndNoiseReduction) {
  struct Case {
    float volume;
    bool mute;
    float modeGain;
    bool nr;
    double r;
  };
  const Case cases[] = {
      {1.0f, false, 1.0f, false, kUnitR},
      {0.25f, false, 3.0f, false, 0.75 * kUnitR},
      {1.0f, false, 6.0f, true, 9.0 * kUnitR},
      {1.0f, true, 6.0f, true, 0.0},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uniform(-0.005f, 0.005f);
  std::vector<float> x(kBlock * 3);
  for (float& v : x) v = uniform(rng);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " gain " << c.modeGain);
    AudioFinisher finisher(48000, 48000);  // no interpolation: the limiter's delay only
    FinishSettings s = Unity();
    s.volume = c.volume;
    s.mute = c.mute;
    s.modeGain = c.modeGain;
    s.nrOn = c.nr;
    const Output out = RunMono(finisher, x, s);
    std::vector<double> expected(x.size(), 0.0);
    for (std::size_t i = 40; i < x.size(); ++i) expected[i] = x[i - 40] * c.r;
    // One float multiplication by R (rounded to float once): 2 roundings relative.
    EXPECT_TRUE(
        test::AllNear(std::span<const float>(out.left), std::span<const double>(expected), 0.0, 3e-7));
  }
}

TEST(AudioFinish, RoutingSilencesTheOtherChannel) {
  for (double fv : {12000.0, 48000.0}) {
    SCOPED_TRACE(fv);
    const std::vector<float> l = test::RealTone(500.0, fv, 0.05, kBlock * 4);
    const std::vector<float> r = test::RealTone(1500.0, fv, 0.05, kBlock * 4);
    const double outRate = 48000.0;
    auto silent = [](const std::vector<float>& v) {
      return std::all_of(v.begin(), v.end(), [](float s) { return s == 0.0f; });
    };
    {
      AudioFinisher finisher(fv, 48000);
      const Output out = RunMono(finisher, l, Unity(0));
      EXPECT_TRUE(silent(out.right));
      EXPECT_FALSE(silent(out.left));
    }
    {
      // "Right" in a mono mode: the right channel carries the mono audio, the left is silent.
      AudioFinisher finisher(fv, 48000);
      const Output out = RunMono(finisher, l, Unity(1));
      EXPECT_TRUE(silent(out.left));
      EXPECT_FALSE(silent(out.right));
    }
    {
      AudioFinisher finisher(fv, 48000);
      const Output out = RunStereo(finisher, l, r, Unity(0), 1.0f);
      EXPECT_TRUE(silent(out.right));
      EXPECT_GT(test::ToneAmplitude(out.left.data(), out.left.size(), 500.0, outRate), 1e4);
    }
    {
      AudioFinisher finisher(fv, 48000);
      const Output out = RunStereo(finisher, l, r, Unity(1), 1.0f);
      EXPECT_TRUE(silent(out.left));
      // Stereo "right" takes the right channel.
      const double wanted = test::ToneAmplitude(out.right.data(), out.right.size(), 1500.0, outRate);
      const double other = test::ToneAmplitude(out.right.data(), out.right.size(), 500.0, outRate);
      EXPECT_LT(test::Db(other / wanted), -80.0);
    }
  }
}

TEST(AudioFinish, StereoHasNoFadeNoLimiterAndTheSquelchGain) {
  AudioFinisher finisher(48000, 48000);
  FinishSettings s = Unity();
  s.modeGain = 3.0f;
  // Twice full scale after the gain: a mono Finish would limit it, stereo passes it.
  std::vector<float> l(kBlock, 2.0f / 3.0f), r(kBlock, -0.1f);
  std::vector<float> left(kBlock), right(kBlock);
  finisher.FinishStereo(l.data(), r.data(), s, 0.5f, left.data(), right.data());
  EXPECT_FALSE(finisher.Limited());
  const double gain = 0.2 * 3.0 * kFullScale * (0.5 + 1e-6) * 4.9999999;
  // No delay, no fade: the first sample is already at full level.
  EXPECT_NEAR(left[0], 2.0 / 3.0 * gain, 1e-6 * gain);
  EXPECT_NEAR(right[kBlock - 1], -0.1 * gain, 1e-6 * gain);
}

TEST(AudioFinish, FadeInRisesFromSilenceWithATenthSecondHalfLife) {
  for (double fv : {8000.0, 12000.0, 24000.0}) {
    SCOPED_TRACE(fv);
    AudioFinisher finisher(fv, 48000);
    const std::size_t blocks = static_cast<std::size_t>(0.3 * fv / kBlock) + 1;
    std::vector<float> audio(blocks * kBlock, 1.0f);
    for (std::size_t b = 0; b < blocks; ++b) finisher.PreNoiseReduction(audio.data() + b * kBlock);
    // gain(n) = (1 - 0.5^(n / (0.1 Fv))) · 0.2. The fade factor is a running
    // float product: after n steps its relative error is below n · 2^-24 (2e-4 at 3600).
    for (std::size_t i = 0; i < audio.size(); i += 97) {
      const double expected = (1.0 - std::pow(0.5, i / (0.1 * fv))) * 0.2;
      ASSERT_NEAR(audio[i], expected, 0.2 * 2.5e-4 + 1e-7) << "sample " << i;
    }
    EXPECT_EQ(audio[0], 0.0f);
    const std::size_t halfLife = static_cast<std::size_t>(0.1 * fv);
    EXPECT_NEAR(audio[halfLife], 0.1, 1e-4);
    // A restart begins again from silence.
    finisher.RestartFade();
    std::vector<float> block(kBlock, 1.0f);
    finisher.PreNoiseReduction(block.data());
    EXPECT_EQ(block[0], 0.0f);
  }
}

TEST(AudioFinish, RepeatedSetupWithTheSameRatesKeepsTheStream) {
  const std::vector<float> tone = test::RealTone(900.0, 12000.0, 0.1, kBlock * 6);
  AudioFinisher plain(12000, 96000);
  const Output expected = RunMono(plain, tone, Unity());
  AudioFinisher touched(12000, 96000);
  Output got;
  std::vector<float> left(AudioFinisher::kMaxOutput), right(AudioFinisher::kMaxOutput);
  for (std::size_t b = 0; b < tone.size(); b += kBlock) {
    touched.Setup(12000, 96000);
    const int n = touched.Finish(tone.data() + b, Unity(), left.data(), right.data());
    got.left.insert(got.left.end(), left.begin(), left.begin() + n);
  }
  EXPECT_EQ(got.left, expected.left);
  // A change of rate rebuilds and resets; changing back gives the same stream again.
  touched.Setup(24000, 96000);
  EXPECT_EQ(touched.OutputCount(), 2048);
  touched.Setup(12000, 96000);
  const Output again = RunMono(touched, tone, Unity());
  EXPECT_EQ(again.left, expected.left);
}

TEST(AudioFinish, StereoAfterMonoStartsTheRightChannelFromSilence) {
  AudioFinisher finisher(12000, 48000);
  const std::vector<float> loud = test::RealTone(1000.0, 12000.0, 0.1, kBlock * 2);
  const std::vector<float> zero(kBlock * 2, 0.0f);
  // Stereo with sound on the right, then mono, then stereo with a silent right channel:
  // nothing of the first stereo stretch may come back out on the right.
  RunStereo(finisher, loud, loud, Unity(), 1.0f);
  RunMono(finisher, loud, Unity());
  const Output out = RunStereo(finisher, loud, zero, Unity(), 1.0f);
  EXPECT_TRUE(std::all_of(out.right.begin(), out.right.end(), [](float v) { return v == 0.0f; }));
}

TEST(AudioFinish, LimiterKeepsALoudToneBelowFullScale) {
  AudioFinisher finisher(12000, 48000);
  const std::vector<float> tone = test::RealTone(1000.0, 12000.0, 0.4, kBlock * 8);  // 2 × FS
  const Output out = RunMono(finisher, tone, Unity());
  EXPECT_TRUE(finisher.Limited());
  float largest = 0.0f;
  for (float v : out.left) largest = std::max(largest, std::fabs(v));
  // The limiter holds the envelope at 0.891 of full scale; the interpolator adds its
  // pass-band ripple only.
  EXPECT_LT(largest, kFullScale);
  EXPECT_GT(largest, 0.5 * kFullScale);
}

}  // namespace
}  // namespace zv
