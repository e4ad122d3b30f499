#include "dsp/channel_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/mode_table.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = ChannelFilter::kBlock;

// Runs `blocks` blocks of a unit complex tone through the filter and returns the output.
std::vector<cf32> FilterTone(ChannelFilter& f, double freqHz, double fvSps, int blocks) {
  auto x = test::ComplexTone(freqHz, fvSps, 1.0, blocks * kBlock);
  for (int b = 0; b < blocks; ++b) f.Process(x.data() + b * kBlock);
  return x;
}

TEST(ChannelFilter, UsbFilterPassesUpperAndRejectsLowerSideband) {
  const struct { double fvSps; int taps; } cases[] = {{12000, 1537}, {11025, 1001}, {8000, 511}};
  const FilterPresets usb = PresetsFor(kModeUsb, 0, 0);
  ChannelResponseDesigner designer;
  for (const auto& c : cases) {
    for (int preset = 0; preset < 4; ++preset) {
      SCOPED_TRACE(testing::Message() << c.fvSps << " samples/s, " << c.taps << " taps, preset "
                                      << preset + 1);
      ChannelFilter f;
      f.Redesign(usb.lo[preset], usb.hi[preset], c.fvSps, c.taps, designer);
      // Eight blocks; the last four are past the longest filter (1537 < 3 blocks).
      const auto up = FilterTone(f, 1000.0, c.fvSps, 8);
      f.Reset();
      const auto down = FilterTone(f, -1000.0, c.fvSps, 8);
      const double pass = test::ToneAmplitude(up.data() + 4 * kBlock, 4 * kBlock, 1000.0, c.fvSps);
      const double stop = test::ToneAmplitude(down.data() + 4 * kBlock, 4 * kBlock, -1000.0, c.fvSps);
      // Pass-band ripple of the Blackman design is below 0.002 dB; 0.05 dB leaves room for
      // the float FFTs.
      EXPECT_NEAR(test::Db(pass), 0.0, 0.05);
      EXPECT_LT(test::Db(stop), -60.0);
    }
  }
}

// The typed length reaches the design through NormaliseMfTaps: the filter's output equals,
// sample for sample, that of a response designed with the normalised count, and differs from
// its neighbours' (so the comparison can tell counts apart).
TEST(ChannelFilter, UsesTheNormalisedTapCount) {
  const struct { int typed; int used; } cases[] = {{1000, 1001}, {20, 31}, {5000, 1537}, {1600, 1537}};
  constexpr double kRate = 12000.0;
  ChannelResponseDesigner designer;
  const auto x = test::ComplexNoise(0.3, 4 * kBlock, 11);
  const auto run = [&](auto&& process) {
    std::vector<cf32> y(x);
    for (int b = 0; b < 4; ++b) process(y.data() + b * kBlock);
    return y;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ChannelFilter f;
    f.Redesign(-300.0, 2700.0, kRate, c.typed, designer);
    const auto got = run([&](cf32* b) { f.Process(b); });
    OverlapSaveFilter ref;
    designer.Design(-300.0 / kRate, 2700.0 / kRate, c.used, ref.Response());
    EXPECT_EQ(got, run([&](cf32* b) { ref.Process(b); }));
    OverlapSaveFilter other;
    designer.Design(-300.0 / kRate, 2700.0 / kRate, c.used - 2, other.Response());
    EXPECT_NE(got, run([&](cf32* b) { other.Process(b); }));
  }
}

TEST(ChannelFilter, MutesUntilDesignedAndRunsOnThroughARedesign) {
  constexpr double kRate = 12000.0;
  ChannelResponseDesigner designer;
  ChannelFilter f;
  auto silent = test::ComplexTone(1000.0, kRate, 1.0, kBlock);
  f.Process(silent.data());
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](cf32 v) { return v == cf32(0, 0); }));

  f.Reset();
  f.Redesign(200.0, 2200.0, kRate, 1537, designer);
  auto x = test::ComplexTone(1000.0, kRate, 1.0, 5 * kBlock);
  for (int b = 0; b < 4; ++b) f.Process(x.data() + b * kBlock);
  // Widen the filter between blocks: the history is kept, so the very next block is already
  // the steady tone (a history cleared by the redesign would fade in over 1537 samples).
  f.Redesign(50.0, 2700.0, kRate, 1537, designer);
  f.Process(x.data() + 4 * kBlock);
  for (std::size_t i = 4 * kBlock; i < 5 * kBlock; ++i) {
    ASSERT_NEAR(std::abs(x[i]), 1.0, 1e-3) << i;
  }
}

}  // namespace
}  // namespace zv
