#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "dsp/delay_line.h"
#include "dsp/interpolation_table.h"
#include "dsp/overlap_save_filter.h"
#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

TEST(DelayLine, DelaysAcrossBlockBoundaries) {
  for (std::size_t d : {0u, 1u, 10u, 40u, 256u}) {
    TFDelay line(552 + 256);
    std::vector<float> in(3 * 512), out(3 * 512);
    std::iota(in.begin(), in.end(), 1.0f);
    for (int b = 0; b < 3; ++b) line.Delay(in.data() + 512 * b, out.data() + 512 * b, d);
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], i < d ? 0.0f : in[i - d]) << "delay " << d << " index " << i;
    }
  }
}

TEST(InterpolationTable, IsAWindowedSincCentredOnTheMiddle) {
  const float* t = SharedInterpolationTable();
  EXPECT_FLOAT_EQ(t[kInterpTableCentre], 1.0f);
  for (int k = 1; k <= 6; ++k) {  // zeros of the sinc at whole samples
    EXPECT_NEAR(t[kInterpTableCentre + k * kInterpTablePointsPerSample], 0.0f, 1e-6f);
    EXPECT_NEAR(t[kInterpTableCentre - k * kInterpTablePointsPerSample], 0.0f, 1e-6f);
  }
  for (std::size_t j : {1u, 777u, 20000u, 139999u}) {
    EXPECT_NEAR(t[kInterpTableCentre + j], t[kInterpTableCentre - j], 1e-6f);
  }
  EXPECT_NEAR(t[0], 0.0f, 1e-9f);  // the window closes at both ends
  EXPECT_NEAR(t[kInterpTableSize - 1], 0.0f, 1e-9f);
  EXPECT_EQ(SharedInterpolationTable(), t);  // built once
}

// Overlap-save with a designed response equals direct convolution with the same taps.
TEST(OverlapSaveFilter, MatchesDirectConvolution) {
  OverlapSaveFilter f;
  ChannelResponseDesigner designer;
  // Recover the taps the designer used by filtering an impulse.
  designer.Design(0.05, 0.2, 257, f.Response());
  std::vector<cf32> impulse(512, cf32(0, 0));
  impulse[0] = 1.0f;
  std::vector<cf32> taps(512);
  f.Process(impulse.data(), taps.data());
  for (std::size_t k = 257; k < 512; ++k) ASSERT_LT(std::abs(taps[k]), 1e-6f) << k;
  f.Reset();
  const auto x = test::ComplexNoise(0.3, 4 * 512, 7);
  std::vector<cf32> y(x.size()), ref(x.size(), cf32(0, 0));
  for (int b = 0; b < 4; ++b) f.Process(x.data() + 512 * b, y.data() + 512 * b);
  for (std::size_t n = 0; n < x.size(); ++n) {
    for (std::size_t k = 0; k < 257 && k <= n; ++k) ref[n] += taps[k] * x[n - k];
  }
  // Float FFTs of size 2048: errors ~ log2(N)·eps·(signal level), far below 1e-5.
  EXPECT_TRUE(test::AllNear(std::span<const cf32>(y), std::span<const cf32>(ref), 2e-5));
}

TEST(ChannelResponseDesigner, PassesItsBandAndRejectsTheMirror) {
  // An upper-sideband filter 300…2700 Hz at 12000 samples/s.
  constexpr double kRate = 12000.0;
  OverlapSaveFilter f;
  ChannelResponseDesigner designer;
  designer.Design(300.0 / kRate, 2700.0 / kRate, 1537, f.Response());
  const struct { double freqHz; double minDb; double maxDb; } mask[] = {
      {1500.0, -0.1, 0.1},   {600.0, -0.1, 0.1},    {2400.0, -0.1, 0.1},
      {-1500.0, -INFINITY, -70},  {-600.0, -INFINITY, -70},   {3500.0, -INFINITY, -70},  {5000.0, -INFINITY, -70},
  };
  for (const auto& m : mask) {
    f.Reset();
    const auto x = test::ComplexTone(m.freqHz, kRate, 1.0, 8 * 512);
    std::vector<cf32> y(x.size());
    for (int b = 0; b < 8; ++b) f.Process(x.data() + 512 * b, y.data() + 512 * b);
    // Skip the first blocks: the filter is 1537 taps long.
    const double db = test::Db(test::ToneAmplitude(y.data() + 4 * 512, 4 * 512, m.freqHz, kRate));
    EXPECT_GE(db, m.minDb) << m.freqHz << " Hz";
    EXPECT_LE(db, m.maxDb) << m.freqHz << " Hz";
  }
}

}  // namespace
}  // namespace zv
