#include "rds/rds_block_synchronizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "rds_test_signal.h"

namespace zv {
namespace {

using signals::AppendRdsBlockBits;
using test::AppendGroupBits;
using signals::RdsBlock;
using test::RdsWords;

constexpr RdsWords kGroup{0xD3C0, 0x0548, 0x1234, 0x4142};  // 0A, PTY 10

// The synchroniser with a transmitter in front of it: data bits are differentially coded
// here exactly as on air, and codes 2 and 3 are acted on as the demodulator does.
// `flips` lists channel bits (counted from the first bit this rig ever sent) that the air
// turns over and the slicer doubts (confidence 0.1 against 1 for the others), `sureFlips`
// bits turned over that it is sure of, `doubtful` bits received right but doubted.
struct SyncRig {
  RDSBlockSynchronizer sync;
  RDSGroup group;
  std::uint8_t txState = 0;
  bool invert = false;
  std::vector<RdsSyncResult> codes;
  std::vector<RDSGroup> groups;  // each group as it stood at code 4
  std::vector<std::size_t> flips, sureFlips, doubtful;

  RdsSyncResult PushData(const std::vector<std::uint8_t>& data) {
    RdsSyncResult last = RdsSyncResult::kHunting;
    auto listed = [this](const std::vector<std::size_t>& list) {
      return std::find(list.begin(), list.end(), codes.size()) != list.end();
    };
    for (const std::uint8_t tx : test::DifferentialEncode(data, txState)) {
      const bool flipped = listed(flips) || listed(sureFlips);
      const float confidence = listed(flips) || listed(doubtful) ? 0.1f : 1.0f;
      last = sync.PushBit((invert != flipped) ? tx ^ 1 : tx, group, confidence);
      codes.push_back(last);
      if (last == RdsSyncResult::kAcquisitionFailed || last == RdsSyncResult::kSyncLost) {
        sync.ClearPosition();
      } else if (last == RdsSyncResult::kGroupComplete) {
        groups.push_back(group);
        group.Clear();
      }
    }
    return last;
  }
  RdsSyncResult PushRaw(std::uint32_t block) {
    std::vector<std::uint8_t> bits;
    AppendRdsBlockBits(bits, block);
    return PushData(bits);
  }
  RdsSyncResult PushBlock(std::uint16_t info, std::uint16_t offset) { return PushRaw(RdsBlock(info, offset)); }
  void PushGroup(const RdsWords& g) {
    std::vector<std::uint8_t> bits;
    AppendGroupBits(bits, g);
    PushData(bits);
  }
};

TEST(RdsTestEncoder, CheckwordsAreTheGeneratorRemainders) {
  // x^10 mod g = g − x^10; x^11 mod g = x · (x^10 mod g) (no reduction: bit 9 is clear).
  EXPECT_EQ(signals::RdsCheckword(0), 0);
  EXPECT_EQ(signals::RdsCheckword(1), 0x1B9);
  EXPECT_EQ(signals::RdsCheckword(2), 0x372);
  // Linear code: the checkword of a sum is the sum of the checkwords.
  EXPECT_EQ(signals::RdsCheckword(0xD3C0 ^ 0x0548), signals::RdsCheckword(0xD3C0) ^ signals::RdsCheckword(0x0548));
}

TEST(RDSBlockSynchronizer, SyncIsDeclaredByBlockAFollowedByBlockB) {
  SyncRig rig;
  std::vector<std::uint8_t> bits;
  AppendGroupBits(bits, kGroup);
  rig.PushData(bits);

  ASSERT_EQ(rig.codes.size(), 104u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(rig.codes[i], RdsSyncResult::kHunting) << "bit " << i;
  for (int i = 25; i < 103; ++i) EXPECT_EQ(rig.codes[i], RdsSyncResult::kBitAbsorbed) << "bit " << i;
  EXPECT_EQ(rig.codes[103], RdsSyncResult::kGroupComplete);
  ASSERT_EQ(rig.groups.size(), 1u);
  EXPECT_EQ(rig.groups[0].words, (std::array<std::uint16_t, 4>{0xD3C0, 0x0548, 0x1234, 0x4142}));
  EXPECT_EQ(rig.groups[0].acquisitionPi, 0xD3C0);
  EXPECT_EQ(rig.groups[0].Pi(), 0xD3C0);
  EXPECT_EQ(rig.groups[0].TypeCode(), 0);
  EXPECT_EQ(rig.groups[0].Version(), 0);
  EXPECT_EQ(rig.groups[0].Pty(), 10);
  EXPECT_TRUE(rig.sync.InSync());
  EXPECT_EQ(rig.sync.BlockPosition(), 0u);

  // Step by step: a block A alone is only tentative; block B declares sync.
  SyncRig steps;
  EXPECT_EQ(steps.PushBlock(kGroup.a, signals::kRdsOffsetA), RdsSyncResult::kBitAbsorbed);
  EXPECT_FALSE(steps.sync.InSync());
  EXPECT_EQ(steps.sync.BlockPosition(), 1u);
  EXPECT_EQ(steps.group.acquisitionPi, 0);
  EXPECT_EQ(steps.PushBlock(kGroup.b, signals::kRdsOffsetB), RdsSyncResult::kBitAbsorbed);
  EXPECT_TRUE(steps.sync.InSync());
  EXPECT_EQ(steps.sync.BlockPosition(), 2u);
  EXPECT_EQ(steps.group.acquisitionPi, 0xD3C0);
  // The block B check was made before sync: it is not part of the error estimate.
  EXPECT_EQ(steps.sync.BitsChecked(), 0u);
}

TEST(RDSBlockSynchronizer, AcquisitionPiIsTakenOnlyWhenSyncIsAcquired) {
  SyncRig rig;
  rig.PushGroup(kGroup);
  rig.PushGroup({0x1111, 0x0548, 0, 0});
  ASSERT_EQ(rig.groups.size(), 2u);
  EXPECT_EQ(rig.groups[0].acquisitionPi, 0xD3C0);
  EXPECT_EQ(rig.groups[1].acquisitionPi, 0);  // cleared with the group, not taken again
  EXPECT_EQ(rig.groups[1].Pi(), 0x1111);
}

TEST(RDSBlockSynchronizer, AcquisitionFailsWhenTheSecondBlockDoesNotCheck) {
  const struct { const char* name; std::uint32_t block; } cases[] = {
      {"block B with a flipped information bit", RdsBlock(kGroup.b, signals::kRdsOffsetB) ^ (1u << 18)},
      {"block B with a flipped checkword bit", RdsBlock(kGroup.b, signals::kRdsOffsetB) ^ 1u},
      {"block C where B is due", RdsBlock(kGroup.b, signals::kRdsOffsetC)},
      {"block D where B is due", RdsBlock(kGroup.b, signals::kRdsOffsetD)},
      {"block A twice", RdsBlock(kGroup.a, signals::kRdsOffsetA)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    rig.PushBlock(kGroup.a, signals::kRdsOffsetA);
    EXPECT_EQ(rig.PushRaw(c.block), RdsSyncResult::kAcquisitionFailed);
    EXPECT_EQ(rig.sync.AcquisitionFailures(), 1u);
    EXPECT_EQ(rig.sync.LostSyncCount(), 0u);
    EXPECT_FALSE(rig.sync.InSync());
    EXPECT_EQ(rig.sync.BlockPosition(), 0u);
    // Hunting again from here: a complete group acquires sync.
    rig.PushGroup(kGroup);
    EXPECT_TRUE(rig.sync.InSync());
    EXPECT_EQ(rig.groups.size(), 1u);
  }
}

// In sync, a block with the offset of another place in the group is lost. Where the two
// offsets differ by what one wrong channel bit does (A sent for B or D), only the slicer's
// certainty about every bit keeps it from being corrected into the expected block.
TEST(RDSBlockSynchronizer, ABlockWithAnotherBlocksOffsetFailsInSync) {
  enum Outcome { kGood, kLost };
  // Position in the group, version bit of word B, offset sent there.
  const struct { int position; bool versionB; std::uint16_t offset; Outcome outcome; } cases[] = {
      {0, false, signals::kRdsOffsetB, kLost},       {0, false, signals::kRdsOffsetC, kLost},
      {0, false, signals::kRdsOffsetCPrime, kLost},  {0, false, signals::kRdsOffsetD, kLost},
      {1, false, signals::kRdsOffsetA, kLost},  {1, false, signals::kRdsOffsetC, kLost},
      {1, false, signals::kRdsOffsetD, kLost},       {2, false, signals::kRdsOffsetCPrime, kLost},
      {2, false, signals::kRdsOffsetA, kLost},       {2, false, signals::kRdsOffsetD, kLost},
      {2, false, signals::kRdsOffsetC, kGood},       {2, true, signals::kRdsOffsetC, kLost},
      {2, true, signals::kRdsOffsetCPrime, kGood},   {3, false, signals::kRdsOffsetA, kLost},
      {3, false, signals::kRdsOffsetC, kLost},       {3, false, signals::kRdsOffsetD, kGood},
  };
  const std::uint16_t rightOffsets[4] = {signals::kRdsOffsetA, signals::kRdsOffsetB, signals::kRdsOffsetC,
                                         signals::kRdsOffsetD};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << (c.versionB ? " (version B)" : "")
                                    << ", offset 0x" << std::hex << c.offset);
    SyncRig rig;
    rig.PushGroup(kGroup);
    ASSERT_TRUE(rig.sync.InSync());
    const RdsWords g{kGroup.a, static_cast<std::uint16_t>(kGroup.b | (c.versionB ? 0x0800 : 0)), kGroup.c,
                     kGroup.d};
    const std::uint16_t words[4] = {g.a, g.b, g.c, g.d};
    for (int p = 0; p < c.position; ++p) {
      const std::uint16_t offset = p == 2 && c.versionB ? signals::kRdsOffsetCPrime : rightOffsets[p];
      ASSERT_EQ(rig.PushBlock(words[p], offset), RdsSyncResult::kBitAbsorbed);
    }
    const RdsSyncResult code = rig.PushBlock(words[c.position], c.offset);
    if (c.outcome != kLost) {
      EXPECT_EQ(code, c.position == 3 ? RdsSyncResult::kGroupComplete : RdsSyncResult::kBitAbsorbed);
      EXPECT_EQ(rig.sync.LostSyncCount(), 0u);
    } else {
      EXPECT_EQ(code, RdsSyncResult::kBlockLost);
      EXPECT_EQ(rig.sync.LostSyncCount(), 1u);
      EXPECT_EQ(rig.sync.CorrectedBlocks(), 0u);
    }
    EXPECT_TRUE(rig.sync.InSync()) << "one block does not lose sync";
  }
}

TEST(RDSBlockSynchronizer, FlippedInformationBitsCountAsBitErrorsAndOneChannelBitIsCorrected) {
  // In sync after one group: blocks C and D were checked (32 bits). The next block A arrives
  // with `mask` flipped in its information word. With the estimate's trapping on, the
  // trapped bits are counted (bursts of up to five bits), without it a bad word counts as
  // 16 errors. What one wrong channel bit does (two adjacent data bits, or the block's first
  // bit alone) is corrected and the block accepted; anything else is lost, sync held.
  const struct { std::uint16_t mask; std::uint32_t errors; bool corrected; } cases[] = {
      {0x0001, 1, false}, {0x0002, 1, false}, {0x0004, 1, false}, {0x0008, 1, false},
      {0x0010, 1, false}, {0x0020, 1, false}, {0x0040, 1, false}, {0x0080, 1, false},
      {0x0100, 1, false}, {0x0200, 1, false}, {0x0400, 1, false}, {0x0800, 1, false},
      {0x1000, 1, false}, {0x2000, 1, false}, {0x4000, 1, false}, {0x8000, 1, true},
      {0x0003, 2, true},  {0x0180, 2, true},  {0xC000, 2, true},  {0x0007, 3, false},
      {0x0500, 2, false}, {0x0011, 2, false}, {0x001F, 5, false}, {0x03E0, 5, false},
      {0xF800, 5, false}, {0x7C00, 5, false},
  };
  for (const bool correction : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "flipped 0x" << std::hex << c.mask
                                      << (correction ? ", correction on" : ", correction off"));
      SyncRig rig;
      rig.sync.SetCorrectionEnabled(correction);
      // The channel bit whose error the mask is, were it one (place 26: the group before's
      // last bit): the slicer doubted it.
      const std::uint32_t data = std::uint32_t{c.mask} << 10;
      const int place = data == 1u << 25 ? 26 : std::countr_zero(data) + 1;  // shift-register place
      rig.doubtful = {static_cast<std::size_t>(104 + 25 - place)};
      rig.PushGroup(kGroup);
      ASSERT_EQ(rig.sync.BitsChecked(), 32u);
      ASSERT_EQ(rig.sync.BitErrors(), 0u);
      EXPECT_EQ(rig.PushRaw(RdsBlock(kGroup.a, signals::kRdsOffsetA) ^ (std::uint32_t{c.mask} << 10)),
                c.corrected ? RdsSyncResult::kBitAbsorbed : RdsSyncResult::kBlockLost);
      const std::uint32_t errors = correction ? c.errors : 16u;
      EXPECT_EQ(rig.sync.LostSyncCount(), c.corrected ? 0u : 1u);
      EXPECT_EQ(rig.sync.CorrectedBlocks(), c.corrected ? 1u : 0u);
      EXPECT_EQ(rig.sync.AcquisitionFailures(), 0u);
      EXPECT_EQ(rig.sync.BitsChecked(), 48u);
      EXPECT_EQ(rig.sync.BitErrors(), errors);
      EXPECT_DOUBLE_EQ(rig.sync.BitErrorRatio(), errors / 48.0);
      EXPECT_TRUE(rig.sync.InSync());
      if (c.corrected) {
        EXPECT_EQ(rig.group.words[RDSGroup::kBlockA], kGroup.a);
      }
    }
  }
}

TEST(RDSBlockSynchronizer, ErrorWindowRestartsAfter4000CheckedBits) {
  SyncRig rig;
  rig.PushGroup(kGroup);  // in sync: C and D checked
  // One bit error in the next block A (not a channel bit's pattern: lost, sync held).
  ASSERT_EQ(rig.PushRaw(RdsBlock(kGroup.a, signals::kRdsOffsetA) ^ (1u << 20)), RdsSyncResult::kBlockLost);
  ASSERT_EQ(rig.sync.BitErrors(), 1u);
  int blocksInSync = 3;

  const std::uint16_t words[4] = {kGroup.a, kGroup.b, kGroup.c, kGroup.d};
  const std::uint16_t offsets[4] = {signals::kRdsOffsetA, signals::kRdsOffsetB, signals::kRdsOffsetC,
                                    signals::kRdsOffsetD};
  int restartAt = -1;
  for (int block = 1; block < 400 && restartAt < 0; ++block) {
    const std::uint32_t before = rig.sync.BitsChecked();
    rig.PushBlock(words[block % 4], offsets[block % 4]);
    ++blocksInSync;
    if (rig.sync.BitsChecked() < before) restartAt = blocksInSync;
  }
  ASSERT_TRUE(rig.sync.InSync());
  // 250 blocks of 16 information bits: the ratio over the full window stays on show.
  EXPECT_EQ(restartAt, 250);
  EXPECT_EQ(rig.sync.BitsChecked(), 0u);
  EXPECT_EQ(rig.sync.BitErrors(), 0u);
  EXPECT_DOUBLE_EQ(rig.sync.BitErrorRatio(), 1.0 / 4000.0);
  EXPECT_EQ(rig.sync.LostSyncCount(), 1u);

  // The next block starts the new window.
  const int next = static_cast<int>(rig.codes.size() / 26 % 4);
  rig.PushBlock(words[next], offsets[next]);
  EXPECT_EQ(rig.sync.BitsChecked(), 16u);
  EXPECT_EQ(rig.sync.BitErrorRatio(), 0.0);
}

// Any one channel bit of a group turned over by the air: the group still arrives intact (at
// a block boundary the error touches two blocks, and both are corrected).
TEST(RDSBlockSynchronizer, OneWrongChannelBitPerBlockIsCorrected) {
  for (std::size_t bit = 0; bit < 104; ++bit) {
    SCOPED_TRACE(bit);
    SyncRig rig;
    rig.PushGroup(kGroup);
    rig.flips = {104 + bit};
    rig.PushGroup(kGroup);
    rig.PushGroup(kGroup);
    ASSERT_EQ(rig.groups.size(), 3u);
    for (const RDSGroup& g : rig.groups) {
      EXPECT_EQ(g.words, (std::array<std::uint16_t, 4>{kGroup.a, kGroup.b, kGroup.c, kGroup.d}));
    }
    EXPECT_GE(rig.sync.CorrectedBlocks(), 1u);
    EXPECT_EQ(rig.sync.LostSyncCount(), 0u);
    EXPECT_TRUE(rig.sync.InSync());
  }
}

// The slicer's confidence decides what may be corrected: a wrong channel bit it was sure of
// is not turned over, and two or three wrong bits are, when they are the block's least
// certain ones (and only then).
TEST(RDSBlockSynchronizer, OnlyDoubtedBitsAreCorrected) {
  const struct {
    const char* name;
    std::vector<std::size_t> flips, sureFlips, doubtful;  // within block C of the second group
    bool corrected;
  } cases[] = {
      {"one wrong bit, doubted", {9}, {}, {}, true},
      {"one wrong bit, sure", {}, {9}, {}, false},
      {"two wrong bits apart, both doubted", {3, 17}, {}, {}, true},
      {"three wrong bits, all doubted", {2, 11, 20}, {}, {}, true},
      {"two wrong bits, one of them sure", {3}, {17}, {}, false},
      {"two wrong bits, three others doubted more", {3, 17}, {}, {5, 8, 22}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    rig.PushGroup(kGroup);
    auto place = [](const std::vector<std::size_t>& bits) {
      std::vector<std::size_t> out;
      for (std::size_t b : bits) out.push_back(104 + 52 + b);
      return out;
    };
    rig.flips = place(c.flips);
    rig.sureFlips = place(c.sureFlips);
    rig.doubtful = place(c.doubtful);
    rig.PushGroup(kGroup);
    EXPECT_EQ(rig.groups.size(), c.corrected ? 2u : 1u);
    EXPECT_EQ(rig.sync.CorrectedBlocks(), c.corrected ? 1u : 0u);
    EXPECT_EQ(rig.sync.LostSyncCount(), c.corrected ? 0u : 1u);
    if (c.corrected) {
      EXPECT_EQ(rig.groups[1].words, (std::array<std::uint16_t, 4>{kGroup.a, kGroup.b, kGroup.c, kGroup.d}));
    }
  }
}

// A group is trusted with one corrected block, not with two: its four blocks then come
// through, but the group is dropped (the next one comes as usual).
TEST(RDSBlockSynchronizer, AGroupWithTwoCorrectedBlocksIsDropped) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "blocks B and D corrected" : "block B corrected");
    SyncRig rig;
    rig.PushGroup(kGroup);
    rig.flips = {104 + 26 + 9};
    if (second) rig.flips.push_back(104 + 78 + 9);
    rig.PushGroup(kGroup);
    rig.PushGroup(kGroup);
    EXPECT_EQ(rig.sync.CorrectedBlocks(), second ? 2u : 1u);
    EXPECT_EQ(rig.groups.size(), second ? 2u : 3u);
    EXPECT_EQ(rig.sync.LostSyncCount(), 0u);
    EXPECT_TRUE(rig.sync.InSync());
  }
}

// A lost block costs its own group and nothing more; sync goes only when blocks keep
// failing: kMaxFailedInARow in a row, or kMaxFailedOfLast of the last kFailureWindow.
TEST(RDSBlockSynchronizer, LostBlocksCostTheirGroupUntilTooManyFail) {
  const std::uint16_t words[4] = {kGroup.a, kGroup.b, kGroup.c, kGroup.d};
  const std::uint16_t offsets[4] = {signals::kRdsOffsetA, signals::kRdsOffsetB, signals::kRdsOffsetC,
                                    signals::kRdsOffsetD};
  const struct {
    const char* name;
    const char* pattern;  // one letter a block after the first group: . good, x failed
    std::size_t groups;   // groups delivered after the first
    bool inSync;
  } cases[] = {
      {"one lost block", "..x.....", 1, true},
      {"four in a row", "..xxxx......", 1, true},
      {"five in a row", "..xxxxx", 0, false},
      {"nine of sixteen", "xx.xx.xx.xx.x...", 0, true},
      {"ten of sixteen", "xx.xx.xx.xx.xx.x", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    rig.PushGroup(kGroup);
    RdsSyncResult last = RdsSyncResult::kHunting;
    int block = 0;
    for (const char* p = c.pattern; *p != '\0' && rig.sync.InSync(); ++p, ++block) {
      const std::uint32_t sent = RdsBlock(words[block % 4], offsets[block % 4]);
      last = rig.PushRaw(*p == 'x' ? sent ^ (1u << 20) : sent);
    }
    EXPECT_EQ(rig.groups.size() - 1, c.groups);
    EXPECT_EQ(rig.sync.InSync(), c.inSync);
    if (!c.inSync) {
      EXPECT_EQ(last, RdsSyncResult::kSyncLost);
    }
  }
}

// Correction never makes up a PI: a block A with another PI and one wrong channel bit is
// lost; the same block A received clean is taken (the station changed its PI).
TEST(RDSBlockSynchronizer, CorrectionNeverChangesThePi) {
  SyncRig rig;
  rig.PushGroup(kGroup);
  const RdsWords other{0x1234, kGroup.b, kGroup.c, kGroup.d};
  rig.flips = {104 + 13, 104 + 104 + 104 + 13};  // in block A of the next group and the third
  rig.PushGroup(other);
  EXPECT_EQ(rig.groups.size(), 1u);
  EXPECT_EQ(rig.sync.CorrectedBlocks(), 0u);
  rig.PushGroup(other);
  ASSERT_EQ(rig.groups.size(), 2u);
  EXPECT_EQ(rig.groups[1].Pi(), 0x1234);
  rig.PushGroup(other);  // the new PI is the one corrections may keep now
  EXPECT_EQ(rig.groups.size(), 3u);
  EXPECT_EQ(rig.sync.CorrectedBlocks(), 1u);
}

// Ten minutes of what the slicer gives on noise alone (random bits, each with the magnitude
// of a Gaussian sample as its confidence): sync may be found by chance now and then, and the
// correction then works on noise, but not one group comes out of it.
TEST(RDSBlockSynchronizer, NoiseGivesNoGroups) {
  RDSBlockSynchronizer sync;
  RDSGroup group;
  std::mt19937 rng(5);
  std::normal_distribution<float> gauss;
  int groups = 0, syncs = 0;
  bool wasInSync = false;
  for (int i = 0; i < 600 * 1188; ++i) {
    const float x = gauss(rng);
    const RdsSyncResult code = sync.PushBit(x >= 0.0f ? 1 : 0, group, std::abs(x));
    if (code == RdsSyncResult::kGroupComplete) ++groups;
    if (code == RdsSyncResult::kAcquisitionFailed || code == RdsSyncResult::kSyncLost) sync.ClearPosition();
    if (sync.InSync() && !wasInSync) ++syncs;
    wasInSync = sync.InSync();
  }
  EXPECT_EQ(groups, 0);
  EXPECT_LE(syncs, 5) << "about one chance block A + B in a million bit positions";
}

TEST(RDSBlockSynchronizer, PolarityOfTheBitStreamDoesNotMatter) {
  // Differential coding: an inverted stream decodes to the same data (after its first bit).
  std::vector<std::uint8_t> bits(7, 1);
  for (int i = 0; i < 5; ++i) AppendGroupBits(bits, {0xD3C0, static_cast<std::uint16_t>(0x2540 | i), 0x4142, 0x4344});
  SyncRig straight, inverted;
  inverted.invert = true;
  straight.PushData(bits);
  inverted.PushData(bits);
  EXPECT_EQ(straight.codes, inverted.codes);
  ASSERT_EQ(inverted.groups.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(inverted.groups[i].words, (std::array<std::uint16_t, 4>{0xD3C0, static_cast<std::uint16_t>(0x2540 | i),
                                                                     0x4142, 0x4344}));
  }
}

TEST(RDSBlockSynchronizer, ResetClearsAllButTheCorrectionSetting) {
  SyncRig rig;
  rig.sync.SetCorrectionEnabled(false);
  rig.PushBlock(kGroup.a, signals::kRdsOffsetA);
  rig.PushRaw(RdsBlock(kGroup.b, signals::kRdsOffsetD));  // acquisition failure
  rig.PushGroup(kGroup);
  rig.PushRaw(RdsBlock(kGroup.a, signals::kRdsOffsetB));  // lost in sync
  rig.doubtful = {rig.codes.size() + 25 - 11};
  rig.PushRaw(RdsBlock(kGroup.b, signals::kRdsOffsetB) ^ (3u << 10));  // corrected
  rig.PushBlock(kGroup.c, signals::kRdsOffsetC);
  rig.PushBlock(kGroup.d, signals::kRdsOffsetD);
  rig.PushGroup(kGroup);
  rig.PushBlock(kGroup.a, signals::kRdsOffsetA);          // mid-group, in sync
  ASSERT_EQ(rig.sync.AcquisitionFailures(), 1u);
  ASSERT_EQ(rig.sync.LostSyncCount(), 1u);
  ASSERT_EQ(rig.sync.CorrectedBlocks(), 1u);
  ASSERT_TRUE(rig.sync.InSync());
  ASSERT_GT(rig.sync.BitErrorRatio(), 0.0);

  rig.sync.Reset();
  EXPECT_FALSE(rig.sync.InSync());
  EXPECT_EQ(rig.sync.BlockPosition(), 0u);
  EXPECT_EQ(rig.sync.AcquisitionFailures(), 0u);
  EXPECT_EQ(rig.sync.LostSyncCount(), 0u);
  EXPECT_EQ(rig.sync.CorrectedBlocks(), 0u);
  EXPECT_EQ(rig.sync.BitsChecked(), 0u);
  EXPECT_EQ(rig.sync.BitErrors(), 0u);
  EXPECT_EQ(rig.sync.BitErrorRatio(), 0.0);
  EXPECT_FALSE(rig.sync.CorrectionEnabled());

  // Shift register, bit count and previous symbol are cleared too: a stream coded from a
  // fresh transmitter state gives exactly the codes a new synchroniser gives.
  SyncRig fresh;
  rig.txState = 0;
  rig.codes.clear();
  std::vector<std::uint8_t> bits;
  for (int i = 0; i < 3; ++i) AppendGroupBits(bits, kGroup);
  rig.PushData(bits);
  fresh.PushData(bits);
  EXPECT_EQ(rig.codes, fresh.codes);
}

TEST(RDSBlockSynchronizer, CountersCanBeZeroedSeparately) {
  SyncRig rig;
  rig.PushBlock(kGroup.a, signals::kRdsOffsetA);
  rig.PushRaw(RdsBlock(kGroup.b, signals::kRdsOffsetD));
  rig.PushGroup(kGroup);
  rig.PushRaw(RdsBlock(kGroup.a, signals::kRdsOffsetB));
  ASSERT_EQ(rig.sync.AcquisitionFailures(), 1u);
  ASSERT_EQ(rig.sync.LostSyncCount(), 1u);
  rig.sync.ZeroAcquisitionFailures();
  EXPECT_EQ(rig.sync.AcquisitionFailures(), 0u);
  EXPECT_EQ(rig.sync.LostSyncCount(), 1u);
  rig.sync.ZeroLostSyncCount();
  EXPECT_EQ(rig.sync.LostSyncCount(), 0u);
}

TEST(RDSBlockSynchronizer, ClearPositionRestartsTheBlockFraming) {
  // Cleared in the middle of a tentative block B (as the demodulator does after repeated
  // acquisition failures), the next block A still gets its block B checked 26 bits later.
  SyncRig rig;
  rig.PushBlock(kGroup.a, signals::kRdsOffsetA);
  std::vector<std::uint8_t> half(13, 0);
  rig.PushData(half);
  ASSERT_EQ(rig.sync.BlockPosition(), 1u);
  rig.sync.ClearPosition();
  EXPECT_EQ(rig.sync.BlockPosition(), 0u);
  EXPECT_FALSE(rig.sync.InSync());
  rig.PushGroup(kGroup);
  EXPECT_TRUE(rig.sync.InSync());
  EXPECT_EQ(rig.groups.size(), 1u);
  EXPECT_EQ(rig.sync.AcquisitionFailures(), 0u);
}

}  // namespace
}  // namespace zv
