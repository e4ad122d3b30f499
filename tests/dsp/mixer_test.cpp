#include "dsp/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = Mixer::kBlock;

TEST(Mixer, OffsetZeroLeavesTheBlockUnchanged) {
  Mixer mixer;
  const auto x = test::ComplexNoise(0.5, kBlock, 3);
  std::vector<cf32> y(kBlock);
  for (int b = 0; b < 3; ++b) {
    mixer.Process(x.data(), y.data(), 0.0, 123.0, 48000.0, false);
    // A zero-frequency tone from phase 0 is exactly 1 + 0j: the products are exact.
    ASSERT_EQ(y, x) << "block " << b;
  }
  // After a tuned block, Reset() brings the phase back to 0 and the block through unchanged.
  mixer.Process(x.data(), y.data(), 1234.5, 0.0, 48000.0, false);
  EXPECT_NE(mixer.PhaseRad(), 0.0);
  mixer.Reset();
  mixer.Process(x.data(), y.data(), 0.0, 0.0, 48000.0, false);
  EXPECT_EQ(y, x);
}

TEST(Mixer, ToneFrequencyRule) {
  struct Case {
    double offsetHz, ppm, rateSps, cycles;
  };
  const Case cases[] = {
      {0.0, 0.0, 48000.0, 0.0},
      {12000.0, 0.0, 48000.0, 0.75},       // a tone at -Fin/4
      {-12000.0, 0.0, 48000.0, 0.25},
      {10000.0, 100.0, 1e6, 1.0 - 10001.0 / 1e6},
      {-10000.0, -999.999, 1e6, 10000.0 * (1.0 - 999.999e-6) / 1e6},
      {24000.0, 0.0, 48000.0, 0.5},        // exactly Fin / 2
      {-24000.0, 0.0, 48000.0, 0.5},
      {30000.0, 0.0, 48000.0, 0.5},        // beyond ±Fin / 2: limited to Fin / 2
      {-1e9, 0.0, 48000.0, 0.5},
      {NAN, 0.0, 48000.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Mixer::ToneCyclesPerSample(c.offsetHz, c.ppm, c.rateSps), c.cycles, 1e-15)
        << c.offsetHz << " Hz, " << c.ppm << " ppm at " << c.rateSps;
  }
}

// Over several blocks the mixer equals multiplying by one continuous tone at -f', computed in
// double: a component at f' comes out at exactly 0 Hz and nothing steps at block joins. The
// oscillator restarts every 512 samples from its double phase; in between, the float phase
// step and the recurrence drift by at most 4 · 512 · 2^-24 = 1.2e-4 of the amplitude (the
// bound zv::Rotate documents), so that is the relative tolerance.
TEST(Mixer, ContinuousToneAtMinusTheCorrectedOffset) {
  struct Case {
    double offsetHz, ppm, rateSps;
  };
  const Case cases[] = {
      {5000.0, 0.0, 48000.0},   {-7321.25, 0.0, 192000.0}, {400000.0, 35.5, 2048000.0},
      {-950000.0, -999.999, 2048000.0}, {30000.0, 0.0, 48000.0},  // beyond Fin / 2
  };
  constexpr int kBlocks = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offsetHz << " Hz, " << c.ppm << " ppm");
    const double fHz = c.offsetHz * (1.0 + c.ppm * 1e-6);
    const double mixHz = std::abs(fHz) > c.rateSps / 2.0 ? -c.rateSps / 2.0 : -fHz;
    const auto x = test::ComplexNoise(0.5, kBlocks * kBlock, 11);
    std::vector<cf32> y(x.size());
    std::vector<std::complex<double>> expected(x.size());
    Mixer mixer;
    for (int b = 0; b < kBlocks; ++b) {
      mixer.Process(x.data() + b * kBlock, y.data() + b * kBlock, c.offsetHz, c.ppm, c.rateSps,
                    false);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double phase = 2.0 * std::numbers::pi * mixHz / c.rateSps * static_cast<double>(i);
      expected[i] = std::complex<double>(x[i]) * std::polar(1.0, phase);
    }
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(y),
                              std::span<const std::complex<double>>(expected), 1e-7, 1.2e-4));
    // A tone at the corrected offset lands on DC.
    if (std::abs(fHz) < c.rateSps / 2.0) {
      Mixer dc;
      auto tone = test::ComplexTone(fHz, c.rateSps, 1.0, kBlock);
      for (int b = 0; b < kBlocks; ++b) {
        dc.Process(tone.data(), tone.data(), c.offsetHz, c.ppm, c.rateSps, false);
        for (const cf32& v : tone) ASSERT_NEAR(std::abs(v - cf32(1.0f, 0.0f)), 0.0, 1.2e-4);
        tone = test::ComplexTone(fHz, c.rateSps, 1.0, kBlock,
                                 2.0 * std::numbers::pi * fHz / c.rateSps * kBlock * (b + 1));
      }
    }
  }
}

TEST(Mixer, TransmitMuteLowersTheToneTo0Point001) {
  Mixer open;
  Mixer muted;
  const auto x = test::ComplexNoise(0.5, kBlock, 5);
  std::vector<cf32> a(kBlock), b(kBlock);
  for (int blk = 0; blk < 3; ++blk) {
    open.Process(x.data(), a.data(), 3100.0, 0.0, 48000.0, false);
    muted.Process(x.data(), b.data(), 3100.0, 0.0, 48000.0, true);
    for (std::size_t i = 0; i < kBlock; ++i) ASSERT_EQ(b[i], a[i] * 0.001f) << i;
  }
}

}  // namespace
}  // namespace zv
