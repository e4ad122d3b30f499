#include "rds/rds_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "rds/rds_info_store.h"
#include "rds_test_signal.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = RDSDemodulator::kBlockSamples;
constexpr double kRateSps = RDSDemodulator::kSampleRateSps;
constexpr double kBitRate = RDSDemodulator::kBitRateBps;
constexpr int kK = RDSDemodulator::kFilterHalfLength;

constexpr std::uint16_t kPi = 0xD3C0;
constexpr int kPty = 10;
const char kPs[] = "ZELVAR 1";
const std::string kRt = "Zelvar test transmitter: station name, radio text and AF list.  ";

// The demodulator wired to an info store, as the VRX thread wires them.
struct DemodRig {
  DemodRig() {
    demod.SetDemodInfoSink(&store);
    demod.SetGroupInfoSink(&store);
    demod.LinkCarrierChoice(&carrierSine);
  }
  // Feeds whole 512-sample blocks; returns the number of blocks.
  int Run(std::vector<float>& x, std::size_t from = 0) {
    int blocks = 0;
    for (std::size_t i = from; i + kBlock <= x.size(); i += kBlock, ++blocks) demod.DemodulateBlock(x.data() + i, kBlock);
    return blocks;
  }
  HtmlFileInfoSink store;
  RDSDemodulator demod;
  bool carrierSine = false;
};

// Data bits of a station sending, in turns, a PS segment (0A) and a radio text segment (2A):
// the name is complete every 8 groups, the text every 32. Segment 0 carries AF codes 1 and
// 204, the others 100 and a filler.
std::vector<std::uint8_t> StationBits(int groups, std::uint16_t pi = kPi) {
  static_assert(sizeof kPs == 9);
  std::vector<std::uint8_t> bits;
  for (int g = 0; g < groups; ++g) {
    if (g % 2 == 0) {
      const int k = (g / 2) % 4;
      test::AppendGroupBits(bits, test::Group0A(pi, kPty, k, kPs[2 * k], kPs[2 * k + 1], k == 0 ? 1 : 100,
                                                k == 0 ? 204 : 0xCD));
    } else {
      const int s = (g / 2) % 16;
      test::AppendGroupBits(bits, test::Group2A(pi, kPty, 0, s, kRt.data() + 4 * s));
    }
  }
  return bits;
}

// The baseband of StationBits at `rateFactor` times the nominal bit rate, starting at an
// arbitrary phase and with `leadBits` random bits before the first group.
std::vector<float> StationSignal(int groups, double amplitude, double rateFactor = 1.0, int leadBits = 37,
                                 std::uint16_t pi = kPi) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data;
  for (int i = 0; i < leadBits; ++i) data.push_back(static_cast<std::uint8_t>(rng() & 1));
  const auto station = StationBits(groups, pi);
  data.insert(data.end(), station.begin(), station.end());
  std::uint8_t state = 0;
  const auto tx = test::DifferentialEncode(data, state);
  const double bitRate = kBitRate * rateFactor;
  const std::size_t samples = static_cast<std::size_t>(tx.size() / bitRate * kRateSps);
  return test::RdsBaseband(tx, bitRate, amplitude, 0.0123, samples / kBlock * kBlock);
}

TEST(RDSDemodulator, MatchedFilterIsTheReversedBiphaseSymbol) {
  const auto taps = RDSDemodulator::MatchedFilterTaps();
  ASSERT_EQ(taps.size(), 81u);
  double absSum = 0.0;
  for (const float t : taps) absSum += std::fabs(t);
  EXPECT_NEAR(absSum, 1.0, 1e-6);
  EXPECT_LT(std::fabs(taps[kK]), 1e-12);
  for (int i = 1; i <= kK; ++i) EXPECT_EQ(taps[kK + i], -taps[kK - i]) << "tap " << kK + i;

  // Correlate with the biphase symbol built from the standard's pulse: tap K + i holds the
  // symbol at t = −i / fs (h[0] is applied to the newest sample), up to a scale.
  double dot = 0.0, tapEnergy = 0.0, symbolEnergy = 0.0;
  for (int i = -kK; i <= kK; ++i) {
    const double s = test::RdsBiphaseSymbol(-i / kRateSps * kBitRate);
    dot += taps[kK + i] * s;
    tapEnergy += double(taps[kK + i]) * taps[kK + i];
    symbolEnergy += s * s;
  }
  EXPECT_GT(dot / std::sqrt(tapEnergy * symbolEnergy), 0.99999);
}

TEST(RDSDemodulator, MissingDemodSinkRaisesItsError) {
  RDSDemodulator demod;
  std::vector<float> x(kBlock, 0.0f);
  try {
    demod.DemodulateBlock(x.data(), x.size());
    ADD_FAILURE() << "no error raised";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No demod info sink has been set");
  }
}

TEST(RDSDemodulator, TheFirst94BlocksAreOnlyFiltered) {
  DemodRig rig;
  auto x = StationSignal(20, 1.0);
  ASSERT_GE(x.size(), 96 * kBlock);
  const auto taps = RDSDemodulator::MatchedFilterTaps();
  FirReal reference(taps);
  std::vector<float> expected(x.begin(), x.end());
  reference.Filter(expected.data(), expected.size());

  for (int block = 0; block < 94; ++block) {
    rig.demod.DemodulateBlock(x.data() + block * kBlock, kBlock);
    EXPECT_FALSE(rig.demod.Started()) << "block " << block;
    EXPECT_EQ(rig.demod.WarmUpCount(), block + 1);
  }
  EXPECT_EQ(rig.demod.ClockIncrement(), RDSDemodulator::kNominalClockIncrement);
  EXPECT_EQ(rig.demod.ClockPhase(), 0.0);
  EXPECT_EQ(rig.demod.NoSyncCount(), 0);
  EXPECT_EQ(rig.store.SyncPi(), 0);

  rig.demod.DemodulateBlock(x.data() + 94 * kBlock, kBlock);
  EXPECT_TRUE(rig.demod.Started());
  EXPECT_NE(rig.demod.ClockPhase(), 0.0);
  EXPECT_EQ(rig.demod.NoSyncCount(), 1);
  rig.demod.DemodulateBlock(x.data() + 95 * kBlock, kBlock);
  rig.demod.DemodulateBlock(x.data() + 96 * kBlock, kBlock);
  EXPECT_EQ(rig.demod.WarmUpCount(), 96);  // counts no further

  // The blocks were filtered in place, all of them, continuously across blocks.
  for (std::size_t i = 0; i < 97 * kBlock; ++i) ASSERT_EQ(x[i], expected[i]) << "sample " << i;
}

TEST(RDSDemodulator, RestartingTheWarmUpKeepsTheDemodulatorRunning) {
  DemodRig rig;
  std::vector<float> x(kBlock, 0.0f);
  for (int block = 0; block < 100; ++block) rig.demod.DemodulateBlock(x.data(), kBlock);
  ASSERT_TRUE(rig.demod.Started());
  const int noSync = rig.demod.NoSyncCount();
  rig.demod.RestartWarmUp();
  EXPECT_EQ(rig.demod.WarmUpCount(), 0);
  rig.demod.DemodulateBlock(x.data(), kBlock);
  EXPECT_TRUE(rig.demod.Started());
  EXPECT_EQ(rig.demod.NoSyncCount(), noSync + 1);
}

TEST(RDSDemodulator, SilenceTogglesTheCarrierChoiceEvery96Blocks) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "carrier choice linked" : "no carrier choice linked");
    DemodRig rig;
    if (!linked) rig.demod.LinkCarrierChoice(nullptr);
    std::vector<float> x(kBlock);
    std::vector<int> toggles;
    std::vector<int> counterWraps;
    bool last = rig.carrierSine;
    for (int block = 1; block <= 94 + 4 * 96; ++block) {
      std::fill(x.begin(), x.end(), 0.0f);
      const int before = rig.demod.NoSyncCount();
      rig.demod.DemodulateBlock(x.data(), kBlock);
      if (rig.carrierSine != last) toggles.push_back(block);
      if (before == 95 && rig.demod.NoSyncCount() == 0) counterWraps.push_back(block);
      last = rig.carrierSine;
      ASSERT_FALSE(rig.demod.InSync());
    }
    // Started at block 95; 96 blocks without sync each time.
    const std::vector<int> expected = {94 + 96, 94 + 2 * 96, 94 + 3 * 96, 94 + 4 * 96};
    EXPECT_EQ(counterWraps, expected);
    EXPECT_EQ(toggles, linked ? expected : std::vector<int>{});
    EXPECT_EQ(rig.store.SyncErrors(), 0);
    EXPECT_EQ(rig.store.CrcErrors(), 0);
  }
}

// Everything the receiver should find in StationSignal.
void ExpectStationDecoded(const DemodRig& rig) {
  EXPECT_TRUE(rig.demod.InSync());
  EXPECT_EQ(rig.store.Pi(), kPi);
  EXPECT_EQ(rig.store.Pty(), kPty);
  EXPECT_STREQ(rig.store.Ps(), kPs);
  EXPECT_EQ(std::string(rig.store.Rt()), kRt);
  EXPECT_EQ(rig.store.MusicSpeech(), 1);
  // The order depends on the first PS segment decoded.
  std::vector<int> af(rig.store.Af().begin(), rig.store.Af().end());
  std::sort(af.begin(), af.begin() + 3);
  EXPECT_EQ(af, (std::vector<int>{1, 100, 204, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_GT(rig.store.GroupTypeCount(0), 20);
  EXPECT_GT(rig.store.GroupTypeCount(2), 20);
}

TEST(RDSDemodulator, DecodesASynthesisedStation) {
  // The timing loop pulls in within a few seconds (its gain grows with the square of the
  // level, so weak signals take longest); from then on a clean signal must not lose a block.
  constexpr int kSettleBlocks = 750;  // 8 s
  const struct { const char* name; double amplitude; double rateFactor; double noiseRms; } cases[] = {
      {"nominal", 1.0, 1.0, 0.0},
      {"inverted", -1.0, 1.0, 0.0},
      {"bit clock 2e-4 fast", 1.0, 1.0 + 2e-4, 0.0},
      {"bit clock 2e-4 slow, inverted", -1.0, 1.0 - 2e-4, 0.0},
      {"weak", 0.3, 1.0, 0.0},
      {"strong", 4.0, 1.0, 0.0},
      {"noisy", 1.0, 1.0, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DemodRig rig;
    auto x = StationSignal(240, c.amplitude, c.rateFactor);
    if (c.noiseRms > 0.0) {
      std::mt19937 rng(11);
      std::normal_distribution<double> noise(0.0, c.noiseRms);
      for (auto& v : x) v += static_cast<float>(noise(rng));
    }
    const std::size_t blocks = x.size() / kBlock;
    ASSERT_GT(blocks, kSettleBlocks + 1000u);
    for (std::size_t b = 0; b < kSettleBlocks; ++b) rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
    ASSERT_TRUE(rig.demod.InSync());
    const std::uint32_t lostBefore = rig.demod.Synchronizer().LostSyncCount();
    std::size_t blocksOutOfSync = 0;
    for (std::size_t b = kSettleBlocks; b < blocks; ++b) {
      rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
      if (!rig.demod.InSync()) ++blocksOutOfSync;
      ASSERT_GE(rig.demod.ClockIncrement(), RDSDemodulator::kMinClockIncrement);
      ASSERT_LE(rig.demod.ClockIncrement(), RDSDemodulator::kMaxClockIncrement);
    }
    EXPECT_EQ(blocksOutOfSync, 0u);
    EXPECT_EQ(rig.demod.Synchronizer().LostSyncCount(), lostBefore);
    EXPECT_EQ(rig.store.Ber(), 0.0);
    ExpectStationDecoded(rig);
    // Sync came within the first second after the warm-up: the carrier phase was never
    // changed.
    EXPECT_FALSE(rig.carrierSine);
  }
}

TEST(RDSDemodulator, ClockIncrementStaysWithinItsLimits) {
  // Wrong bit rates, noise, overload and non-finite samples: the clock may run to its
  // limits but never beyond. A bit rate 0.2 % off is beyond the loop's reach: it rests on
  // the limit on that side.
  const struct { const char* name; double rateFactor; double amplitude; double noiseRms; int reaches; } cases[] = {
      {"bit rate +0.2 %", 1.002, 1.0, 0.0, +1},
      {"bit rate -0.2 %", 0.998, 1.0, 0.0, -1},
      {"bit rate +5 %", 1.05, 1.0, 0.0, 0},
      {"bit rate -10 %", 0.9, 1.0, 0.0, 0},
      {"bit rate doubled", 2.0, 1.0, 0.0, 0},
      {"overloaded", 1.0, 1e4, 0.0, 0},
      {"noise", 1.0, 0.0, 1.0, 0},
      {"loud noise", 1.0, 0.0, 1e6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DemodRig rig;
    auto x = StationSignal(60, c.amplitude, c.rateFactor);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, c.noiseRms);
    for (auto& v : x) v += static_cast<float>(noise(rng));
    double lowest = RDSDemodulator::kNominalClockIncrement;
    double highest = lowest;
    for (std::size_t b = 0; b + 1 <= x.size() / kBlock; ++b) {
      rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
      const double w = rig.demod.ClockIncrement();
      ASSERT_GE(w, RDSDemodulator::kMinClockIncrement) << "block " << b;
      ASSERT_LE(w, RDSDemodulator::kMaxClockIncrement) << "block " << b;
      ASSERT_TRUE(std::isfinite(rig.demod.ClockPhase())) << "block " << b;
      lowest = std::min(lowest, w);
      highest = std::max(highest, w);
    }
    if (c.reaches > 0) {
      EXPECT_EQ(highest, RDSDemodulator::kMaxClockIncrement);
    } else if (c.reaches < 0) {
      EXPECT_EQ(lowest, RDSDemodulator::kMinClockIncrement);
    }
  }
}

TEST(RDSDemodulator, NonFiniteSamplesDoNotStopTheClock) {
  DemodRig rig;
  auto x = StationSignal(120, 1.0);
  const std::size_t blocks = x.size() / kBlock;
  const std::size_t hit = 500 * kBlock + 100;
  x[hit] = std::numeric_limits<float>::quiet_NaN();
  x[hit + 1000] = std::numeric_limits<float>::infinity();
  x[hit + 2000] = -std::numeric_limits<float>::infinity();
  for (std::size_t b = 0; b < blocks; ++b) {
    rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
    ASSERT_TRUE(std::isfinite(rig.demod.ClockIncrement())) << "block " << b;
    ASSERT_TRUE(std::isfinite(rig.demod.ClockPhase())) << "block " << b;
  }
  EXPECT_TRUE(rig.demod.InSync());
  EXPECT_EQ(rig.store.Pi(), kPi);
  EXPECT_GT(rig.store.CrcErrors(), 0);  // the hits cost a few blocks
}

TEST(RDSDemodulator, ExternalResetClearsTheStoreAtTheNextBlock) {
  DemodRig rig;
  auto x = StationSignal(240, 1.0);
  const std::size_t blocks = x.size() / kBlock;
  const std::size_t half = blocks / 2;
  for (std::size_t b = 0; b < half; ++b) rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
  ASSERT_STREQ(rig.store.Ps(), kPs);
  ASSERT_TRUE(rig.demod.InSync());

  rig.demod.RequestExternalReset();
  EXPECT_STREQ(rig.store.Ps(), kPs);  // taken at the next block only
  rig.demod.DemodulateBlock(x.data() + half * kBlock, kBlock);
  EXPECT_FALSE(rig.demod.InSync());
  EXPECT_EQ(rig.store.Pi(), 0);
  EXPECT_EQ(rig.store.SyncPi(), 0);
  EXPECT_STREQ(rig.store.Ps(), "");
  EXPECT_STREQ(rig.store.Rt(), "");
  EXPECT_EQ(rig.store.Af()[0], 0);
  EXPECT_EQ(rig.store.GroupTypeCount(0), 0);
  EXPECT_EQ(rig.demod.Synchronizer().BitsChecked(), 0u);

  // It starts over and finds everything again.
  for (std::size_t b = half + 1; b < blocks; ++b) rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
  ExpectStationDecoded(rig);
}

TEST(RDSDemodulator, ResetClearsTheStoreAtOnce) {
  DemodRig rig;
  auto x = StationSignal(60, 1.0);
  rig.Run(x);
  ASSERT_EQ(rig.store.Pi(), kPi);
  rig.demod.Reset();
  EXPECT_EQ(rig.store.Pi(), 0);
  EXPECT_STREQ(rig.store.Ps(), "");
  EXPECT_FALSE(rig.demod.InSync());
  EXPECT_EQ(rig.demod.Group().Pi(), 0);
  EXPECT_EQ(rig.demod.Group().acquisitionPi, 0);
}

TEST(RDSDemodulator, SyncPiIsShownBeforeTheFirstCompleteGroup) {
  DemodRig rig;
  auto x = StationSignal(60, 1.0);
  for (std::size_t b = 0; b < x.size() / kBlock; ++b) {
    rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
    if (rig.store.SyncPi() != 0) break;
  }
  // Sync is declared at a block B; the group completes two blocks (about 44 ms) later.
  EXPECT_EQ(rig.store.SyncPi(), kPi);
  EXPECT_EQ(rig.store.Pi(), 0);
  EXPECT_TRUE(rig.demod.InSync());
}

TEST(RDSDemodulator, RepeatedAcquisitionFailuresRestartTheCount) {
  // Every block B is broken: each block A leads to a failed acquisition. After the fourth
  // the count starts again from zero at the next block.
  std::vector<std::uint8_t> data;
  for (int g = 0; g < 150; ++g) {
    signals::AppendRdsBlockBits(data, signals::RdsBlock(kPi, signals::kRdsOffsetA));
    signals::AppendRdsBlockBits(data, signals::RdsBlock(0x0548, signals::kRdsOffsetB) ^ 0x10u);
    signals::AppendRdsBlockBits(data, signals::RdsBlock(0x4142, signals::kRdsOffsetC));
    signals::AppendRdsBlockBits(data, signals::RdsBlock(0x4344, signals::kRdsOffsetD));
  }
  std::uint8_t state = 0;
  const auto tx = test::DifferentialEncode(data, state);
  const std::size_t samples = static_cast<std::size_t>(tx.size() / kBitRate * kRateSps) / kBlock * kBlock;
  auto x = test::RdsBaseband(tx, kBitRate, 1.0, 0.0123, samples);

  DemodRig rig;
  int highest = 0;
  int restarts = 0;
  int last = 0;
  for (std::size_t b = 0; b < x.size() / kBlock; ++b) {
    rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
    ASSERT_FALSE(rig.demod.InSync());
    highest = std::max(highest, rig.store.SyncErrors());
    if (rig.store.SyncErrors() < last) ++restarts;
    last = rig.store.SyncErrors();
    ASSERT_LE(rig.demod.Synchronizer().AcquisitionFailures(), 4u);
  }
  EXPECT_EQ(highest, 4);
  EXPECT_GT(restarts, 5);
  EXPECT_EQ(rig.store.Pi(), 0);
  EXPECT_EQ(rig.store.CrcErrors(), 0);
}

TEST(RDSDemodulator, ANewStationClearsTheStoreAtItsFirstGroup) {
  // Two stations back to back in one continuous bit stream (as after retuning with the
  // same block timing): the second one's first decoded group wipes the first one's data.
  constexpr std::uint16_t kOtherPi = 0x1234;
  std::vector<std::uint8_t> data = StationBits(160);
  const auto other = StationBits(4, kOtherPi);
  data.insert(data.end(), other.begin(), other.end());
  std::uint8_t state = 0;
  const auto tx = test::DifferentialEncode(data, state);
  const std::size_t samples = static_cast<std::size_t>(tx.size() / kBitRate * kRateSps) / kBlock * kBlock;
  auto x = test::RdsBaseband(tx, kBitRate, 1.0, 0.0123, samples);

  DemodRig rig;
  bool seen = false;
  for (std::size_t b = 0; b < x.size() / kBlock && !seen; ++b) {
    rig.demod.DemodulateBlock(x.data() + b * kBlock, kBlock);
    if (rig.store.Pi() == kOtherPi) {
      seen = true;
      EXPECT_STREQ(rig.store.Ps(), "");
      EXPECT_STREQ(rig.store.Rt(), "");
      EXPECT_EQ(rig.store.CrcErrors(), 0);
      EXPECT_EQ(rig.store.GroupTypeCount(2), 0);
      // Its own first group (a 0A) was counted before its PI cleared the store.
      EXPECT_EQ(rig.store.GroupTypeCount(0), 0);
      EXPECT_EQ(rig.store.Af()[0], 1);  // reported after the PI: kept
    } else {
      ASSERT_NE(rig.store.Pi(), kOtherPi);
    }
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zv
