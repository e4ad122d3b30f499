#include "dsp/downconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = Downconverter::kBlock;

// A complex tone handed out one 512-sample block at a time, its phase kept in double.
class ToneSource {
 public:
  ToneSource(double freqHz, double rateSps) : step_(2.0 * std::numbers::pi * freqHz / rateSps) {}
  const cf32* Next() {
    for (std::size_t i = 0; i < kBlock; ++i) {
      block_[i] = cf32(static_cast<float>(std::cos(phase_)), static_cast<float>(std::sin(phase_)));
      phase_ = std::remainder(phase_ + step_, 2.0 * std::numbers::pi);
    }
    return block_.data();
  }

 private:
  double step_;
  double phase_ = 0.0;
  std::vector<cf32> block_ = std::vector<cf32>(kBlock);
};

struct FeedResult {
  std::vector<cf32> out;   // chain blocks, concatenated
  int firstR1Block = -1;   // 1-based input block that completed the first R1 block
  int firstChainBlock = -1;
};

// Feeds input blocks until `chainBlocks` blocks at Fc have come out.
FeedResult Feed(Downconverter& dc, ToneSource& source, const DownconverterParams& params,
         std::size_t chainBlocks) {
  ChannelResponseDesigner designer;
  std::vector<cf32> r1(kBlock), chain(kBlock);
  FeedResult run;
  for (int block = 1; run.out.size() < chainBlocks * kBlock; ++block) {
    if (!dc.ProcessToR1(source.Next(), params, designer, r1.data())) continue;
    if (run.firstR1Block < 0) run.firstR1Block = block;
    if (!dc.ProcessToChain(r1.data(), chain.data())) continue;
    if (run.firstChainBlock < 0) run.firstChainBlock = block;
    run.out.insert(run.out.end(), chain.begin(), chain.end());
  }
  return run;
}

DownconverterParams Params(double offsetHz, double chainRateSps, bool broadcast) {
  const double edge = broadcast ? 92160.0 : 0.48 * chainRateSps;
  return {offsetHz, 0.0, false, -edge, edge};
}

struct ToneCase {
  double finSps, fcSps;
  bool wfm, mfm;
  double offsetHz, deltaHz;
};

// A carrier at offset + Δ comes out of the whole path as a clean tone at Δ: the mixer moved
// it by exactly the offset, the decimation kept its frequency, and nothing else appears.
// Gain: the stages' DC gains multiply to at most 1.0071^4 · 0.9917 (+0.17 dB) and each adds
// at most +0.07 dB of pass-band ripple, so +0.35 dB at most; mid-band nothing should lose
// more than 0.3 dB, at the band edges (0.45·Fc) the last stages' -1 dB edges may take 1 dB.
// Purity: what is left after removing the best-fitting tone at Δ must be 90 dB down. Float
// rounding and the interpolation kernels leave about -100 dB; a frequency error of 0.1 Hz
// over the 2048 samples analysed would already leave about -30 dB.
TEST(Downconverter, ToneAtOffsetPlusDeltaComesOutAtDelta) {
  const ToneCase cases[] = {
      {48000, 12000, false, false, 5000, 1000},          // E, r = 2
      {48000, 12000, false, false, -3000, -5400},        // band edge
      {44100, 11025, false, false, -7000, -2000},        // E, r = 2
      {48000, 8000, false, false, 9000, 3600},           // A E, r = 1.5, band edge
      {192000, 12000, false, false, 30000, 2500},        // A B E, r = 2
      {2048000, 12000, false, false, 400000, 1500},      // all five, r = 5.33
      {2048000, 12000, false, false, -123456, 5400},     // band edge
      {2048000, 192000, true, false, -600000, 50000},    // broadcast FM: A E, r = 2.67, table kernel
      {96000, 48000, false, true, 10000, -15000},        // MFM, no stage, r = 2
      {24000, 24000, false, false, 3000, 4000},          // no stage, r = 1
      {16000, 12000, false, false, 2000, 3000},          // no stage, r = 1.33
      {10e6, 12000, false, false, 1e6, 2000},            // all five, r = 26
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.finSps << " -> " << c.fcSps << ", offset " << c.offsetHz
                                      << ", delta " << c.deltaHz);
    Downconverter dc;
    dc.Setup(c.finSps, c.fcSps, c.wfm, c.mfm);
    ToneSource source(c.offsetHz + c.deltaHz, c.finSps);
    // The first four chain blocks may still hold the start-up of the 1537-tap filter.
    constexpr std::size_t kSkip = 4 * kBlock;
    const FeedResult run = Feed(dc, source, Params(c.offsetHz, c.fcSps, c.wfm), 8);
    const std::size_t n = run.out.size() - kSkip;
    const cf32* y = run.out.data() + kSkip;
    std::complex<double> fit = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      fit += std::complex<double>(y[i]) *
             std::polar(1.0, -2.0 * std::numbers::pi * c.deltaHz / c.fcSps * static_cast<double>(i));
    }
    fit /= static_cast<double>(n);
    double residual = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto tone = fit * std::polar(1.0, 2.0 * std::numbers::pi * c.deltaHz / c.fcSps * static_cast<double>(i));
      residual += std::norm(std::complex<double>(y[i]) - tone);
    }
    const bool bandEdge = std::abs(c.deltaHz) > 0.4 * c.fcSps;
    EXPECT_GE(test::Db(std::abs(fit)), bandEdge ? -1.0 : -0.3);
    EXPECT_LE(test::Db(std::abs(fit)), 0.35);
    EXPECT_LT(test::Db(std::sqrt(residual / n) / std::abs(fit)), -90.0);
  }
}

// Nothing may fold into the wanted band above -60 dB: a tone placed where a stage's
// decimation folds it onto Δ (Fs/2 + Δ from the receiver, Fs the stage's input rate), or
// where the fractional decimator would (m·Fc + Δ), must leave at most -60 dB at Δ. Δ at the
// band's edges puts the folding tones closest to the filters' pass bands.
TEST(Downconverter, NothingFoldsOntoTheWantedBand) {
  struct Rates {
    double finSps, fcSps;
  };
  for (const Rates& rates : {Rates{2048000, 12000}, Rates{48000, 12000}, Rates{192000, 8000}}) {
    const DecimationPlan plan = PlanDecimation(rates.finSps, rates.fcSps);
    for (double deltaHz : {-0.45 * rates.fcSps, 0.45 * rates.fcSps}) {
      std::vector<double> folding;
      for (int s = 0; s < plan.stageCount; ++s) {
        const double fs = rates.finSps / std::pow(2.0, s);
        folding.push_back(fs / 2.0 + deltaHz);
        folding.push_back(-fs / 2.0 + deltaHz);
      }
      for (int m : {-2, -1, 1, 2}) {
        const double toneHz = m * rates.fcSps + deltaHz;
        if (std::abs(toneHz) < plan.r1Sps / 2.0) folding.push_back(toneHz);
      }
      for (double toneHz : folding) {
        SCOPED_TRACE(::testing::Message() << rates.finSps << " -> " << rates.fcSps << ", tone at "
                                          << toneHz << ", delta " << deltaHz);
        const double offsetHz = 0.1 * rates.finSps;
        Downconverter dc;
        dc.Setup(rates.finSps, rates.fcSps, false, false);
        ToneSource source(offsetHz + toneHz, rates.finSps);
        // The band-limiting filter's start-up (1537 samples at R1, r >= 1.5 here) is over
        // within the first two chain blocks.
        const FeedResult run = Feed(dc, source, Params(offsetHz, rates.fcSps, false), 4);
        const std::size_t skip = 2 * kBlock;
        const double leak = test::ToneAmplitude(run.out.data() + skip, run.out.size() - skip,
                                                deltaHz, rates.fcSps);
        EXPECT_LT(test::Db(leak), -60.0);
      }
    }
  }
}

// Input blocks until the first block at R1: 2^k (the stages leave 512 / 2^k per block). Until
// the first block at Fc: 2^k times the R1 blocks the fractional decimator needs to make 512
// outputs, ⌈512 m / r⌉ >= 512 after m blocks, i.e. m = ⌊511 r / 512⌋ + 1. After Setup at a
// new rate both rings start empty again, so the count starts over.
TEST(Downconverter, DeliversNothingUntilBothRingsHaveFilled) {
  struct Case {
    double finSps, fcSps;
    int firstR1Block, firstChainBlock;
  };
  const Case cases[] = {
      {2048000, 12000, 32, 32 * 6},  // r = 5.33: m = 6
      {48000, 12000, 2, 2 * 2},      // r = 2: m = 2
      {48000, 48000, 1, 1},          // r = 1
      {16000, 12000, 1, 2},          // r = 1.33: m = 2
      {10e6, 12000, 32, 32 * 26},    // r = 26.04: m = 26
      {2048000, 192000, 4, 4 * 3},   // r = 2.67: m = 3
  };
  Downconverter dc;
  ChannelResponseDesigner designer;
  std::vector<cf32> r1(kBlock), chain(kBlock);
  ToneSource idle(0.0, 1.0);
  EXPECT_FALSE(dc.ProcessToR1(idle.Next(), Params(0, 12000, false), designer, r1.data()))
      << "delivers nothing before Setup";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.finSps << " -> " << c.fcSps);
    // The same object throughout: each Setup must empty the rings the previous rate left.
    dc.Setup(c.finSps, c.fcSps, c.fcSps == 192000, false);
    ToneSource source(1000.0, c.finSps);
    const FeedResult run = Feed(dc, source, Params(0.0, c.fcSps, c.fcSps == 192000), 1);
    EXPECT_EQ(run.firstR1Block, c.firstR1Block);
    EXPECT_EQ(run.firstChainBlock, c.firstChainBlock);
    // Leave something queued in both rings for the next Setup to discard.
    Feed(dc, source, Params(0.0, c.fcSps, c.fcSps == 192000), 1);
    dc.ProcessToR1(source.Next(), Params(0.0, c.fcSps, false), designer, r1.data());
  }
}

TEST(Downconverter, SetupRefusesAChainRateAboveTheInputRate) {
  Downconverter dc;
  dc.Setup(48000, 12000, false, false);
  EXPECT_THROW(dc.Setup(16000, 24000, false, false), std::invalid_argument);
  EXPECT_EQ(dc.Plan().r1Sps, 24000.0) << "a refused Setup keeps the previous plan";
}

}  // namespace
}  // namespace zv
