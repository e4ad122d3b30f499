#include "dsp/sam_carrier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/channel_filter.h"
#include "dsp/demodulator.h"
#include "dsp/mode_table.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = SamCarrierRecovery::kBlock;
constexpr double kPllFilterHz = 500.0;

// The loop as the chain sets it up: carrier filter ±500 Hz, PLL AGC at Fv with the quickest
// release its setting allows (300 ms).
struct SamRig {
  explicit SamRig(double fvSps, bool fast = true) : agc(fvSps) {
    sam.Reset(fvSps);
    sam.Redesign(kPllFilterHz, fvSps, designer);
    sam.SetFast(fast);
    agc.SetRelease(300.0);
  }
  ChannelResponseDesigner designer;
  SamCarrierRecovery sam;
  CxAGC agc;
};

// A carrier offsetHz off the tuned frequency, amplitude-modulated by a tone.
std::vector<cf32> AmSignal(double offsetHz, double amplitude, double depth, double toneHz,
                           double fvSps, std::size_t n) {
  std::vector<cf32> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / fvSps;
    const double envelope = amplitude * (1.0 + depth * std::cos(2.0 * std::numbers::pi * toneHz * t));
    x[i] = std::polar(static_cast<float>(envelope),
                      static_cast<float>(std::fmod(2.0 * std::numbers::pi * offsetHz * t,
                                                   2.0 * std::numbers::pi)));
  }
  return x;
}

TEST(SamCarrier, LocksToAnOffsetCarrierAndReportsTheOffset) {
  // FAST pulls in within a few tens of ms; SLOW (10 Hz loop) within about a second. The
  // published offset is smoothed over 2000 samples, so 3 s (SLOW: 6 s) leave it settled.
  const struct { double fvSps; double offsetHz; bool fast; double seconds; } cases[] = {
      {12000, 100, true, 3},  {12000, -100, true, 3}, {11025, 100, true, 3},
      {11025, -100, true, 3}, {8000, 100, true, 3},   {12000, 100, false, 6},
      {11025, -100, false, 6},
  };
  constexpr double kAmplitude = 0.5;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fvSps << " samples/s, carrier " << c.offsetHz << " Hz, "
                                    << (c.fast ? "FAST" : "SLOW"));
    SamRig rig(c.fvSps, c.fast);
    const std::size_t blocks = static_cast<std::size_t>(c.seconds * c.fvSps / kBlock);
    const auto x = test::ComplexTone(c.offsetHz, c.fvSps, kAmplitude, blocks * kBlock, 0.7);
    std::vector<cf32> out(kBlock);
    for (std::size_t b = 0; b < blocks; ++b) rig.sam.Process(x.data() + b * kBlock, rig.agc, out.data());
    EXPECT_NEAR(rig.sam.OffsetHz(), c.offsetHz, 1.0);
    // Locked: the carrier sits on the imaginary axis at its own level. A phase error of
    // 0.01 rad would leave 0.005 in the real part.
    for (std::size_t i = 0; i < kBlock; ++i) {
      ASSERT_NEAR(out[i].real(), 0.0, 0.005) << i;
      ASSERT_NEAR(out[i].imag(), kAmplitude, 0.005) << i;
    }
  }
}

TEST(SamCarrier, DemodulatesAnOffsetAmSignalCleanly) {
  for (double fvSps : {12000.0, 11025.0, 8000.0}) {
    SCOPED_TRACE(testing::Message() << fvSps << " samples/s");
    constexpr double kAmplitude = 0.4;
    constexpr double kDepth = 0.5;
    SamRig rig(fvSps);
    ChannelFilter channel;
    const FilterPresets both = PresetsFor(kModeSam, 0, kSamBoth);
    channel.Redesign(both.lo[2], both.hi[2], fvSps, 1537, rig.designer);
    Demodulator demod;
    demod.Setup(fvSps, kModeSam, kNfm);
    DemodSettings settings;
    settings.mode = kModeSam;

    const std::size_t blocks = static_cast<std::size_t>(3.0 * fvSps / kBlock);
    const auto x = AmSignal(100.0, kAmplitude, kDepth, 1000.0, fvSps, blocks * kBlock);
    std::vector<cf32> y(kBlock);
    std::vector<float> audio(blocks * kBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
      rig.sam.Process(x.data() + b * kBlock, rig.agc, y.data());
      channel.Process(y.data());
      demod.Process(y.data(), audio.data() + b * kBlock, settings);
    }
    // The last second: the envelope's 1 kHz at its own amplitude (depth × carrier), and
    // nothing else: no 100 Hz beat, no carrier, no distortion. Any of those would add to the
    // total power, so the RMS must be that of the tone alone.
    const std::size_t n = static_cast<std::size_t>(fvSps);
    const float* tail = audio.data() + audio.size() - n;
    const double tone = test::ToneAmplitude(tail, n, 1000.0, fvSps);
    EXPECT_NEAR(tone, kDepth * kAmplitude, 0.002);
    EXPECT_NEAR(test::Rms(tail, n), kDepth * kAmplitude / std::numbers::sqrt2, 0.002);
    EXPECT_NEAR(rig.sam.OffsetHz(), 100.0, 1.0);
  }
}

TEST(SamCarrier, ResetRestartsFromAFreshLoop) {
  constexpr double kRate = 11025.0;
  const auto x = test::ComplexTone(-250.0, kRate, 0.3, 40 * kBlock, 1.1);
  SamRig used(kRate);
  std::vector<cf32> out(kBlock), fresh(kBlock);
  for (int b = 0; b < 30; ++b) used.sam.Process(x.data() + b * kBlock, used.agc, out.data());
  EXPECT_NEAR(used.sam.OffsetHz(), -250.0, 1.0);

  used.sam.Reset(kRate);
  EXPECT_DOUBLE_EQ(used.sam.OffsetHz(), 1.0);  // ω = 2π rad/s
  // Both loops start from fresh carrier AGCs, so the outputs must agree bit for bit.
  SamRig first(kRate);
  CxAGC agcA(kRate), agcB(kRate);
  for (int b = 30; b < 40; ++b) {
    used.sam.Process(x.data() + b * kBlock, agcA, out.data());
    first.sam.Process(x.data() + b * kBlock, agcB, fresh.data());
    ASSERT_EQ(out, fresh) << "block " << b;
  }
}

}  // namespace
}  // namespace zv
