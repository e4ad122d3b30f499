/*
 * Tests BandLimitEdges, which picks the band edges in Hz from the mode, sub-mode, rate Fv, filter
 * edges, tuning offset, input rate and whether the input is IQ. It also tests BandLimiter, whose
 * Process filters one block in place between those edges at rate R1. Process asks the
 * ChannelResponseDesigner for a new response only when the edges, taken as fractions of R1,
 * change. DesignCount counts those designs.
 */
#include "dsp/band_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/modes.h"
#include "support/signals.h"

namespace zv {
namespace {

TEST(BandLimitEdges, FollowTheModeAndTheInputBandEdge) {
  struct Case {
    const char* what;
    int mode, subMode;
    double fvSps, filterLowHz, filterHighHz, offsetHz, finSps;
    bool iq;
    double loHz, hiHz;
  };
  // Worked cases: mid-band USB at Fv 12000 gets ±5760, which is 0.48·Fv. An offset of 21000 with
  // input rate 48000 is 3000 below the 24000 Nyquist edge, so the band narrows to ±3000. An offset
  // of 25000 is past that edge and yields 0, 0. NFM keeps ±0.48·Fv at 23900. The asymmetric WFM
  // case clips only its low edge, to −92160.
  const Case cases[] = {
      {"USB mid-band", kModeUsb, 0, 12000, 200, 2700, 1000, 48000, true, -5760, 5760},
      {"USB near the top edge", kModeUsb, 0, 12000, 200, 2700, 21000, 48000, true, -3000, 3000},
      {"AM near the top edge", kModeAm, 0, 12000, -5500, 5500, 19000, 48000, true, -5000, 5000},
      {"CW (offset less pitch)", kModeCw, 0, 12000, 450, 950, 23500, 48000, true, -500, 500},
      {"USER at 24000", kModeUser, 0, 24000, 1000, 8000, 10000, 48000, true, -11520, 11520},
      {"LSB IQ near the bottom edge", kModeLsb, 0, 12000, -2700, -200, -22000, 48000, true, -2000, 2000},
      {"LSB IQ mid-band", kModeLsb, 0, 12000, -2700, -200, 1000, 48000, true, -5760, 5760},
      {"LSB real input 1000 Hz up", kModeLsb, 0, 12000, -2700, -200, 1000, 48000, false, -1000, 1000},
      {"LSB real input 9000 Hz up", kModeLsb, 0, 12000, -2700, -200, 9000, 48000, false, -5760, 5760},
      {"tuned beyond the band", kModeUsb, 0, 12000, 200, 2700, 25000, 48000, true, 0, 0},
      {"NFM ignores the band edge", kModeFm, kNfm, 24000, -5000, 5000, 23900, 48000, true, -11520, 11520},
      {"MFM", kModeFm, kMfm, 48000, -15000, 15000, 0, 96000, true, -23040, 23040},
      {"WFM 192K filter", kModeFm, kWfm, 48000, -96000, 96000, 0, 2048000, true, -92160, 92160},
      {"SWFM 120K filter", kModeFm, kSwfm, 48000, -60000, 60000, 0, 2048000, true, -60000, 60000},
      {"WFM asymmetric", kModeFm, kWfm, 48000, -100000, 40000, 0, 2048000, true, -92160, 40000},
  };
  for (const Case& c : cases) {
    const BandEdges e = BandLimitEdges(c.mode, c.subMode, c.fvSps, c.filterLowHz, c.filterHighHz,
                                       c.offsetHz, c.finSps, c.iq);
    EXPECT_DOUBLE_EQ(e.loHz, c.loHz) << c.what;
    EXPECT_DOUBLE_EQ(e.hiHz, c.hiHz) << c.what;
  }
}

// Runs whole blocks of x through the limiter in place. A tail shorter than kBlock is returned
// untouched.
std::vector<cf32> Filter(BandLimiter& limiter, ChannelResponseDesigner& designer,
                         std::vector<cf32> x, double loHz, double hiHz, double r1Sps) {
  for (std::size_t b = 0; b + BandLimiter::kBlock <= x.size(); b += BandLimiter::kBlock) {
    limiter.Process(x.data() + b, loHz, hiHz, r1Sps, designer);
  }
  return x;
}

TEST(BandLimiter, RedesignsOnlyWhenTheNormalisedEdgesChange) {
  BandLimiter limiter;
  ChannelResponseDesigner designer;
  std::vector<cf32> block(BandLimiter::kBlock, cf32(0.5f, 0.0f));
  // The expected count is cumulative.
  const struct {
    double lo, hi, r1;
    std::uint64_t designs;
  } steps[] = {
      {-5760, 5760, 64000, 1},  {-5760, 5760, 64000, 1},    // unchanged
      {-11520, 11520, 128000, 1},                           // same fractions of R1
      {-5760, 3000, 64000, 2},  {-5000, 3000, 64000, 3},    // either edge
      {-5000, 3000, 64000, 3},  {-5000, 3000, 32000, 4},    // R1 alone
  };
  for (const auto& s : steps) {
    limiter.Process(block.data(), s.lo, s.hi, s.r1, designer);
    EXPECT_EQ(limiter.DesignCount(), s.designs) << s.lo << " " << s.hi << " " << s.r1;
  }
  // After Reset, the same edges as before still cost a design. The count itself is not cleared: it
  // goes from 4 to 5.
  limiter.Reset();
  limiter.Process(block.data(), -5000, 3000, 32000, designer);
  EXPECT_EQ(limiter.DesignCount(), 5u) << "Reset forgets the design";
}

// The 1537-tap Blackman design at R1 = 64000: transition about 5.5 / 1537 · R1 = 230 Hz wide
// around each -6 dB edge, side lobes near -74 dB. Tones well inside pass flat; tones 500 Hz
// or more outside an edge (more than twice the transition) are 70 dB down.
TEST(BandLimiter, PassesTheBandAndRejectsTheRest) {
  constexpr double kR1 = 64000.0;
  // Out-of-band tones sit at least 500 Hz past an edge: for example, 6300 is 540 Hz beyond 5760,
  // and 1500 is 500 Hz beyond 1000. In-band tones sit at least 200 Hz inside.
  const struct {
    double loHz, hiHz, toneHz, minDb, maxDb;
  } cases[] = {
      {-5760, 5760, 0, -0.05, 0.05},       {-5760, 5760, 5400, -0.05, 0.05},
      {-5760, 5760, -5400, -0.05, 0.05},   {-5760, 5760, 6300, -300, -70},
      {-5760, 5760, -6300, -300, -70},     {-5760, 5760, 20000, -300, -70},
      {-1000, 1000, -900, -0.05, 0.05},    {-1000, 1000, 1500, -300, -70},
      {-2000, 500, -1800, -0.05, 0.05},    {-2000, 500, 1000, -300, -70},
  };
  for (const auto& c : cases) {
    BandLimiter limiter;
    ChannelResponseDesigner designer;
    // Twelve blocks of 512 give 6144 samples. Measuring from sample 2048 leaves 4096 samples, all
    // past the start-up.
    const auto y = Filter(limiter, designer, test::ComplexTone(c.toneHz, kR1, 1.0, 12 * 512),
                          c.loHz, c.hiHz, kR1);
    // The first 1536 samples still see the zeros before the tone.
    const double gainDb = test::Db(test::ToneAmplitude(y.data() + 2048, y.size() - 2048, c.toneHz, kR1));
    EXPECT_GE(gainDb, c.minDb) << c.toneHz << " Hz in " << c.loHz << " … " << c.hiHz;
    EXPECT_LE(gainDb, c.maxDb) << c.toneHz << " Hz in " << c.loHz << " … " << c.hiHz;
  }
}

}  // namespace
}  // namespace zv
