#include "dsp/out_resamp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = COutResamp::kBlock;
constexpr int kDelay = 7;  // input samples from Put to output at step 1

// Feeds `input` (whole blocks, same on both channels negated on the right) and takes every
// full block as soon as it is there; returns the left output.
std::vector<float> Stream(COutResamp& resampler, const std::vector<float>& input,
                          std::vector<float>* right = nullptr) {
  std::vector<float> out, l(kBlock), r(kBlock), neg(kBlock);
  for (std::size_t b = 0; b + kBlock <= input.size(); b += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i) neg[i] = -input[b + i];
    resampler.Put(input.data() + b, neg.data());
    while (resampler.Take(l.data(), r.data())) {
      out.insert(out.end(), l.begin(), l.end());
      if (right) right->insert(right->end(), r.begin(), r.end());
    }
  }
  return out;
}

TEST(COutResamp, UnitStepPassesSamplesDelayedBySeven) {
  COutResamp resampler;
  std::atomic<int> queued{0};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(kBlock * 50);
  for (float& v : x) v = uniform(rng);
  std::vector<float> l(kBlock), r(kBlock), out, outRight, neg(kBlock);
  for (std::size_t b = 0; b < x.size(); b += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i) neg[i] = -x[b + i];
    resampler.Put(x.data() + b, neg.data());
    // Exactly one output per input: 512 per block, every block.
    ASSERT_EQ(resampler.Available(), static_cast<int>(kBlock));
    ASSERT_TRUE(resampler.Take(l.data(), r.data()));
    out.insert(out.end(), l.begin(), l.end());
    outRight.insert(outRight.end(), r.begin(), r.end());
    resampler.Control(12000.0, queued, true, false, /*locked=*/true);
    ASSERT_EQ(resampler.Step(), 1.0);
  }
  EXPECT_EQ(queued.load(), static_cast<int>(x.size()));
  // At integer positions the kernel is sinc at integers: 1 at the centre and, from the
  // table's double-precision sines, |value| < 1e-16 elsewhere, so the output equals the
  // input to float rounding.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float expected = i < kDelay ? 0.0f : x[i - kDelay];
    ASSERT_NEAR(out[i], expected, 1e-6f) << "sample " << i;
    ASSERT_NEAR(outRight[i], -expected, 1e-6f) << "sample " << i;
  }
}

TEST(COutResamp, FractionalStepInterpolatesAToneAccurately) {
  // 44100 audio played on a 48000 device: step 44100 / 48000 with no correction.
  COutResamp resampler;
  const double step = 44100.0 / 48000.0;
  resampler.SetNominalStep(step);
  const double f = 1000.0, a = 0.5;
  const std::vector<float> x = test::RealTone(f, 44100.0, a, kBlock * 200);
  const std::vector<float> y = Stream(resampler, x);
  // Output j sits at input time j · step - 7.
  double worst = 0.0;
  for (std::size_t j = 100; j < y.size(); ++j) {
    const double t = static_cast<double>(j) * step - kDelay;
    const double expected = a * std::sin(2.0 * std::numbers::pi * f * t / 44100.0);
    worst = std::max(worst, std::abs(y[j] - expected));
  }
  // Error model: over all fractional offsets the 13-tap kernel (a truncated windowed sinc)
  // passes 1000 Hz at 44100 with at most 2.7e-5 relative error in magnitude and phase
  // together, the table's 1/20000-sample grid moves each output by at most 2.5e-5 samples
  // (2π f / 44100 · 2.5e-5 = 3.6e-6 relative), and float rounding adds ~1e-7: 3.5e-5 a.
  EXPECT_LT(worst, 3.5e-5 * a);
  // The frequency after the start (where the tone's abrupt onset rings) is exact.
  EXPECT_NEAR(test::ToneFrequency(y.data() + 100, y.size() - 100, 48000.0), f, 0.01);
}

TEST(COutResamp, LongRunRatioFollowsTheNominalStep) {
  for (double nominal : {1.0, 44100.0 / 48000.0}) {
    SCOPED_TRACE(nominal);
    COutResamp resampler;
    resampler.SetNominalStep(nominal);
    std::atomic<int> queued{0};
    const std::vector<float> x(kBlock);
    const int blocks = 2000;
    for (int b = 0; b < blocks; ++b) {
      resampler.Put(x.data(), x.data());
      std::vector<float> l(kBlock), r(kBlock);
      while (resampler.Take(l.data(), r.data())) {
      }
      resampler.Control(11025.0, queued, true, false, /*locked=*/true);
    }
    const double ratio = queued.load() / (static_cast<double>(blocks) * kBlock);
    // Every output advances the position by exactly the step: over a million inputs the
    // count is exact to one sample.
    EXPECT_NEAR(ratio, 1.0 / nominal, 2.0 / (blocks * kBlock));
  }
}

// A sound card at deviceRate pulling 512-frame buffers from a queue the resampler fills;
// the receiver delivers inputBlocksPerReceiverBlock blocks of 512 per block of 512 at Fv (4 for
// Fv 12000 or 11025 interpolated by 4). Queued samples go up with what the resampler makes
// and down by 512 per played buffer.
struct Simulation {
  double error = 0.0;
  double ratio = 0.0;  // outputs per input over the second half
  double minQueuedBuffers = 1e9, maxQueuedBuffers = -1e9;
};

Simulation SimulateDevice(double fvSps, int inputBlocksPerReceiverBlock, double deviceRate,
                          double nominal, int receiverBlocks) {
  COutResamp resampler;
  resampler.SetNominalStep(nominal);
  std::atomic<int> queued{20 * static_cast<int>(kBlock)};
  const std::vector<float> x(kBlock);
  std::vector<float> l(kBlock), r(kBlock);
  // Device samples played per receiver block: 512 inputs at Fv last 512 / Fv seconds.
  const double playedPerBlock = deviceRate * kBlock / fvSps;
  double playedCredit = 0.0;
  long long producedHalf = 0, inputsHalf = 0;
  Simulation sim;
  for (int b = 0; b < receiverBlocks; ++b) {
    const int before = queued.load();
    for (int k = 0; k < inputBlocksPerReceiverBlock; ++k) {
      resampler.Put(x.data(), x.data());
      while (resampler.Take(l.data(), r.data())) {
      }
    }
    resampler.Control(fvSps, queued, true, false, false);
    if (b >= receiverBlocks / 2) {
      producedHalf += queued.load() - before;
      inputsHalf += inputBlocksPerReceiverBlock * static_cast<long long>(kBlock);
      sim.minQueuedBuffers = std::min(sim.minQueuedBuffers, queued.load() / 512.0);
      sim.maxQueuedBuffers = std::max(sim.maxQueuedBuffers, queued.load() / 512.0);
    }
    playedCredit += playedPerBlock;
    while (playedCredit >= kBlock) {
      queued -= static_cast<int>(kBlock);  // the callback
      playedCredit -= kBlock;
    }
  }
  sim.error = resampler.Error();
  sim.ratio = static_cast<double>(producedHalf) / static_cast<double>(inputsHalf);
  return sim;
}

TEST(COutResamp, SteeringKeepsThe11025FamilyOnA48000Device) {
  // Fv 11025 interpolated by 4: 2048 inputs per receiver block at 44100; the device
  // plays 48000.
  const Simulation sim = SimulateDevice(11025.0, 4, 48000.0, 44100.0 / 48000.0, 8000);
  EXPECT_NEAR(sim.ratio, 48000.0 / 44100.0, 0.001 * 48000.0 / 44100.0);
  // The queue stays near its 20-buffer target: no underrun (10) and no overflow (30).
  EXPECT_GT(sim.minQueuedBuffers, 15.0);
  EXPECT_LT(sim.maxQueuedBuffers, 25.0);
}

TEST(COutResamp, SteeringAbsorbsAClockOffset) {
  // The device runs 0.3 % fast against the input's clock: the controller settles where
  // b = 0.5 error supplies the 0.3 % (error about -0.003 / 0.001041666 / 0.5 = -5.8),
  // well inside the flow-control marks.
  const Simulation sim = SimulateDevice(12000.0, 4, 48000.0 * 1.003, 1.0, 8000);
  EXPECT_NEAR(sim.ratio, 1.003, 0.001);
  EXPECT_NEAR(sim.error, -0.003 / 0.001041666 / 0.5, 0.3);
}

TEST(COutResamp, QueueErrorSettlesAndSetsTheStep) {
  struct Case {
    int queuedBuffers;
    double error;
    double step;
  };
  for (const Case& c : {Case{30, 10.0, 1.0 + 5.0 * 0.001041666}, Case{20, 0.0, 1.0},
                        Case{10, -10.0, 1.0 - 5.0 * 0.001041666}}) {
    SCOPED_TRACE(c.queuedBuffers);
    COutResamp resampler;
    std::atomic<int> queued{c.queuedBuffers * static_cast<int>(kBlock)};
    // No Put: the count stays where it is. The error's time constant is
    // 1 / (2π 0.02) = 8 s = 186 blocks at 12000; 5000 blocks leave e^-27 of the start.
    for (int b = 0; b < 5000; ++b) resampler.Control(12000.0, queued, true, false, false);
    EXPECT_NEAR(resampler.Error(), c.error, 1e-9);
    EXPECT_NEAR(resampler.Step(), c.step, 1e-9);
    EXPECT_EQ(resampler.Active(), c.error != 0.0);
  }
  // 30 buffers: the step of about 1.0052.
  EXPECT_NEAR(1.0 + 5.0 * 0.001041666, 1.0052, 1e-4);
}

TEST(COutResamp, ActiveFlagHasHysteresis) {
  COutResamp resampler;
  std::atomic<int> queued{21 * static_cast<int>(kBlock)};  // error heads for +1
  int b = 0;
  while (resampler.Error() <= 0.6) {
    EXPECT_FALSE(resampler.Active());
    resampler.Control(12000.0, queued, true, false, false);
    ASSERT_LT(++b, 2000);
  }
  EXPECT_TRUE(resampler.Active());
  queued = 20 * static_cast<int>(kBlock);  // back on target: the error decays to 0
  while (resampler.Error() >= 0.1) {
    EXPECT_TRUE(resampler.Active());
    resampler.Control(12000.0, queued, true, false, false);
    ASSERT_LT(++b, 4000);
  }
  EXPECT_FALSE(resampler.Active());
}

TEST(COutResamp, NoCorrectionWhileStoppedPlayingAFileOrLocked) {
  struct Case {
    bool playing, file, locked;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    COutResamp resampler;
    resampler.SetNominalStep(0.9);
    std::atomic<int> queued{30 * static_cast<int>(kBlock)};
    // Steer first, then switch the correction off.
    for (int b = 0; b < 300; ++b) resampler.Control(12000.0, queued, true, false, false);
    const double error = resampler.Error();
    ASSERT_GT(error, 5.0);
    const std::vector<float> x(kBlock);
    resampler.Put(x.data(), x.data());
    const int made = resampler.Available();
    resampler.Control(12000.0, queued, c.playing, c.file, c.locked);
    EXPECT_EQ(resampler.Step(), 0.9);
    EXPECT_EQ(resampler.Error(), error);  // frozen
    // The samples made still join the queue count.
    EXPECT_EQ(queued.load(), 30 * static_cast<int>(kBlock) + made);
  }
}

TEST(COutResamp, FullRingDropsTheOldestAndTakeNeedsAWholeBlock) {
  COutResamp resampler;
  std::vector<float> l(kBlock), r(kBlock);
  EXPECT_FALSE(resampler.Take(l.data(), r.data()));
  std::vector<float> x(kBlock);
  for (int b = 0; b < 4; ++b) {
    for (std::size_t i = 0; i < kBlock; ++i) x[i] = static_cast<float>(b * kBlock + i);
    resampler.Put(x.data(), x.data());
  }
  // 2048 made, the ring holds 1535: the newest ones.
  EXPECT_EQ(resampler.Available(), 1535);
  std::vector<float> all;
  while (resampler.Take(l.data(), r.data())) all.insert(all.end(), l.begin(), l.end());
  EXPECT_EQ(all.size(), 2 * kBlock);
  EXPECT_EQ(resampler.Available(), 1535 - 2 * static_cast<int>(kBlock));
  // Output j is input j - 7; the first sample kept is output 2048 - 1535 = 513.
  EXPECT_NEAR(all.front(), 513.0f - kDelay, 1e-3f);
}

TEST(COutResamp, ResetStartsOver) {
  COutResamp resampler;
  std::atomic<int> queued{30 * static_cast<int>(kBlock)};
  std::vector<float> x(kBlock, 1.0f);
  resampler.Put(x.data(), x.data());
  for (int b = 0; b < 100; ++b) resampler.Control(12000.0, queued, true, false, false);
  resampler.Reset();
  EXPECT_EQ(resampler.Available(), 0);
  EXPECT_EQ(resampler.Error(), 0.0);
  EXPECT_EQ(resampler.Step(), 1.0);
  const std::vector<float> ramp = test::RealTone(300.0, 48000.0, 1.0, kBlock * 2);
  COutResamp fresh;
  EXPECT_EQ(Stream(resampler, ramp), Stream(fresh, ramp));
}

TEST(COutResamp, RejectsANominalStepOutOfRange) {
  COutResamp resampler;
  EXPECT_THROW(resampler.SetNominalStep(0.5), std::invalid_argument);
  EXPECT_THROW(resampler.SetNominalStep(2.0), std::invalid_argument);
}

}  // namespace
}  // namespace zv
