/*
 * Tests the RDS block encoder, the on-air bit order of a group, and the group cycle built from a
 * station's settings. The reference checks are worked out apart from the encoder: `Syndrome`
 * multiplies by the parity-check matrix, and the generator-row test rebuilds each checkword by XOR
 * of rows, so the polynomial division in `RdsEncodeBlock` is checked by a second method. The
 * group-cycle tests read PS characters, AF bytes and radiotext segments back out of the returned
 * groups and compare them with hand-laid layouts. Invalid stations must throw
 * `std::invalid_argument`.
 */
#include "signals/rds_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::signals {
namespace {

// Parity-check matrix of the (26,16) code as printed in the RDS standard: row i belongs to
// transmitted bit i (bit 25 of the block first). The syndrome of a received block is the
// XOR of the rows of its set bits; a block carrying offset X has the syndrome of X.
constexpr std::uint16_t kParityCheck[26] = {
    0x200, 0x100, 0x080, 0x040, 0x020, 0x010, 0x008, 0x004, 0x002, 0x001, 0x2DC, 0x16E, 0x0B7,
    0x287, 0x39F, 0x313, 0x355, 0x376, 0x1BB, 0x201, 0x3DC, 0x1EE, 0x0F7, 0x2A7, 0x38F, 0x31B};

// Generator matrix of the standard, checkword part: row i is the checkword of the
// information word with only bit 15 − i set (x^(25 − i) mod g(x)).
constexpr std::uint16_t kGeneratorRows[16] = {0x077, 0x2E7, 0x3AF, 0x30B, 0x359, 0x370,
                                              0x1B8, 0x0DC, 0x06E, 0x037, 0x2C7, 0x3BF,
                                              0x303, 0x35D, 0x372, 0x1B9};

// Ties each offset to its 10-bit offset word and to the syndrome a block carrying it must show.
// The same table checks `RdsOffsetWord` and the encoder's output.
struct OffsetCase {
  RdsOffset offset;
  std::uint16_t word;
  std::uint16_t syndrome;  // the standard's syndrome table
};
// C′ is a separate entry because version B groups use it in place of C for the third block.
constexpr OffsetCase kOffsets[] = {{RdsOffset::kA, 0x0FC, 0x3D8},
                                   {RdsOffset::kB, 0x198, 0x3D4},
                                   {RdsOffset::kC, 0x168, 0x25C},
                                   {RdsOffset::kCPrime, 0x350, 0x3CC},
                                   {RdsOffset::kD, 0x1B4, 0x258}};

// Only the low 26 bits of block are read; anything above bit 25 is ignored. Example: a block with
// only bit 25 set gives row 0, 0x200, and a block of just 1 gives row 25, 0x31B.
std::uint16_t Syndrome(std::uint32_t block) {
  std::uint16_t s = 0;
  for (int i = 0; i < 26; ++i) {
    if (block >> (25 - i) & 1u) s ^= kParityCheck[i];
  }
  return s;
}

// Packs 26 entries starting at first into one block, the first entry becoming bit 25, in
// transmission order. There is no bounds check, so bits must hold at least first + kRdsBlockBits
// entries. Each entry must be 0 or 1, because a larger value ORed in would also set higher bits.
std::uint32_t BitsToBlock(const std::vector<std::uint8_t>& bits, std::size_t first) {
  std::uint32_t block = 0;
  for (std::size_t i = 0; i < kRdsBlockBits; ++i) block = block << 1 | bits[first + i];
  return block;
}

TEST(RdsEncodeBlock, HandComputedBlocks) {
  // x^10 mod g = x^8+x^7+x^5+x^4+x^3+1 = 0x1B9, x^11 mod g = 0x372.
  struct Case {
    std::uint16_t info;
    RdsOffset offset;
    std::uint32_t block;
  } cases[] = {
      {0x0000, RdsOffset::kA, 0x0FC},
      {0x0000, RdsOffset::kCPrime, 0x350},
      {0x0001, RdsOffset::kA, 0x1u << 10 | (0x1B9 ^ 0x0FC)},
      {0x0002, RdsOffset::kD, 0x2u << 10 | (0x372 ^ 0x1B4)},
      {0x0003, RdsOffset::kB, 0x3u << 10 | (0x1B9 ^ 0x372 ^ 0x198)},
  };
  // Each expected block is info shifted left by 10, with checkword XOR offset word in the low 10
  // bits. Info bit k contributes x^(10+k) mod g, so info 3 combines 0x1B9 and 0x372. Info 0 has a
  // zero checkword, which leaves the bare offset word.
  for (const Case& c : cases) {
    EXPECT_EQ(RdsEncodeBlock(c.info, c.offset), c.block) << std::hex << "info 0x" << c.info;
  }
}

TEST(RdsEncodeBlock, CheckwordIsTheStandardsGeneratorMatrix) {
  std::mt19937 rng(3);
  std::vector<std::uint16_t> infos;
  // The single-bit words test each generator row alone. The 200 words from a fixed seed then test
  // that the checkword of a combination is the XOR of its rows.
  for (int b = 0; b < 16; ++b) infos.push_back(static_cast<std::uint16_t>(1u << b));
  for (int i = 0; i < 200; ++i) infos.push_back(static_cast<std::uint16_t>(rng()));
  for (std::uint16_t info : infos) {
    std::uint16_t expected = 0;
    for (int i = 0; i < 16; ++i) {
      // Row i belongs to info bit 15 − i, so the most significant info bit picks row 0.
      if (info >> (15 - i) & 1u) expected ^= kGeneratorRows[i];
    }
    const std::uint32_t block = RdsEncodeBlock(info, RdsOffset::kA);
    // The code is systematic: the top 16 bits of the block are the info word unchanged.
    EXPECT_EQ(block >> 10, info);
    // XOR with offset A's word 0x0FC strips the offset and leaves the bare checkword.
    EXPECT_EQ((block & 0x3FF) ^ 0x0FC, expected) << std::hex << "info 0x" << info;
  }
}

TEST(RdsEncodeBlock, EveryBlockHasTheSyndromeOfItsOffset) {
  std::mt19937 rng(5);
  for (const OffsetCase& o : kOffsets) {
    EXPECT_EQ(RdsOffsetWord(o.offset), o.word);
    for (int i = 0; i < 300; ++i) {
      const auto info = static_cast<std::uint16_t>(rng());
      const std::uint32_t block = RdsEncodeBlock(info, o.offset);
      // ASSERT ends the test at the first bad word instead of reporting up to 300 failures for one
      // offset.
      ASSERT_EQ(Syndrome(block), o.syndrome) << std::hex << "info 0x" << info;
      // With the offset removed the block is a code word.
      ASSERT_EQ(Syndrome(block ^ o.word), 0) << std::hex << "info 0x" << info;
    }
  }
}

TEST(RdsGroupBits, BlocksInOrderWithCPrimeForVersionB) {
  struct Case {
    RdsGroup group;
    RdsOffset third;
  } cases[] = {
      {{0xD3C0, 0x0148, 0xE0CD, 0x5A45}, RdsOffset::kC},       // 0A
      {{0x1234, 0x0948, 0x1234, 0x4142}, RdsOffset::kCPrime},  // 0B: version bit set
      {{0xFFFF, 0xF800, 0x0000, 0xFFFF}, RdsOffset::kCPrime},  // 15B
  };
  // The version B cases have bit 11 of block 2 set (0x0948, 0xF800), and block 0x0148 has it
  // clear; the encoder must then use C′ instead of C for the third block.
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bits = RdsGroupBits(c.group);
    // One entry per bit: four blocks of 26 bits.
    ASSERT_EQ(bits.size(), kRdsGroupBits);
    // Every entry must be 0 or 1, which `BitsToBlock` relies on.
    for (std::uint8_t b : bits) ASSERT_LE(b, 1);
    const RdsOffset offsets[4] = {RdsOffset::kA, RdsOffset::kB, c.third, RdsOffset::kD};
    for (int b = 0; b < 4; ++b) {
      const std::uint32_t block = BitsToBlock(bits, b * kRdsBlockBits);
      EXPECT_EQ(block, RdsEncodeBlock(c.group[b], offsets[b])) << "block " << b;
      EXPECT_EQ(block >> 10, c.group[b]) << "block " << b;
    }
    // The first bit on air is the most significant bit of PI.
    EXPECT_EQ(bits[0], c.group[0] >> 15);
    // Bit 52 (2 × 26) starts the third block. Its syndrome shows C or C′ straight from the bits,
    // without going through `RdsEncodeBlock`.
    EXPECT_EQ(Syndrome(BitsToBlock(bits, 52)),
              c.third == RdsOffset::kCPrime ? 0x3CC : 0x25C);
  }
}

// Rebuilds the 8 PS characters from four consecutive groups starting at first. The low two bits of
// block 2 give the segment, and block 4 carries two characters, high byte first. A segment that
// none of the four groups carries stays '\0'. Needs at least first + 4 groups.
std::string PsOf(const std::vector<RdsGroup>& groups, std::size_t first) {
  std::string ps(8, '\0');
  for (std::size_t g = first; g < first + 4; ++g) {
    const unsigned segment = groups[g][1] & 3u;
    ps[2 * segment] = static_cast<char>(groups[g][3] >> 8);
    ps[2 * segment + 1] = static_cast<char>(groups[g][3] & 0xFF);
  }
  return ps;
}

TEST(RdsGroupCycle, PsGroupsCarryStationFields) {
  RdsStation st;
  st.pi = 0xC201;
  st.pty = 31;
  st.music = false;
  st.tp = true;
  st.ta = true;
  st.di = 0b1010;
  st.ps = "RADIO 1";
  const std::vector<RdsGroup> groups = RdsGroupCycle(st);
  // With no AF codes, no radiotext and no extra groups, the cycle is just the four PS segments.
  ASSERT_EQ(groups.size(), 4u);
  for (unsigned k = 0; k < 4; ++k) {
    EXPECT_EQ(groups[k][0], 0xC201);
    // type 0, version A, TP, PTY 31, TA, speech, DI bit k of 0b1010, segment k
    const unsigned diBit = (0b1010u >> k) & 1u;
    // Segment k carries bit k of di at bit 2. Example for k = 1: 0x400 | 0x3E0 | 0x10 | 0x4 | 1 =
    // 0x7F5, with bit 3 clear for speech.
    EXPECT_EQ(groups[k][1], (1u << 10) | (31u << 5) | (1u << 4) | (diBit << 2) | k) << k;
  }
  // A seven-character PS is padded with one space to eight.
  EXPECT_EQ(PsOf(groups, 0), "RADIO 1 ");

  // A default station's group 2 is PS segment 2.
  const RdsGroup defaultGroup = RdsGroupCycle(RdsStation{})[2];
  EXPECT_EQ(defaultGroup[0], 0xD3C0);
  EXPECT_EQ(defaultGroup[1], (10u << 5) | (1u << 3) | 2u);  // PTY 10, music, segment 2
  EXPECT_EQ(defaultGroup[3], 'A' << 8 | 'R');               // "ZELVAR  " characters 4, 5

  // A PS longer than eight characters is cut to its first eight.
  st.ps = "LONGERTHANEIGHT";
  EXPECT_EQ(PsOf(RdsGroupCycle(st), 0), "LONGERTH");
}

TEST(RdsGroupCycle, AfListWithCountCodeAndFillers) {
  struct Case {
    std::vector<std::uint8_t> codes;
    std::vector<std::uint16_t> blockC;  // the 0A blocks C of one cycle
  } cases[] = {
      {{}, {224 << 8 | 205, 205 << 8 | 205, 205 << 8 | 205, 205 << 8 | 205}},
      {{1, 50, 204}, {227 << 8 | 1, 50 << 8 | 204, 205 << 8 | 205, 205 << 8 | 205}},
      {{1, 2, 3, 4, 5, 6, 7}, {231 << 8 | 1, 2 << 8 | 3, 4 << 8 | 5, 6 << 8 | 7}},
      {{1, 2, 3, 4, 5, 6, 7, 8},
       {232 << 8 | 1, 2 << 8 | 3, 4 << 8 | 5, 6 << 8 | 7, 8 << 8 | 205, 205 << 8 | 205,
        205 << 8 | 205, 205 << 8 | 205}},
  };
  // The first AF byte is 224 plus the code count, and 205 fills the unused bytes; each 0A block C
  // carries two bytes. Seven codes make eight bytes, which fill four groups exactly. Eight codes
  // make nine bytes, which need a fifth group, so the cycle becomes two full PS rounds of eight
  // groups, padded with 205.
  for (const Case& c : cases) {
    RdsStation st;
    st.afCodes = c.codes;
    st.ps = "ABCDEFGH";
    const std::vector<RdsGroup> groups = RdsGroupCycle(st);
    ASSERT_EQ(groups.size(), c.blockC.size()) << c.codes.size() << " codes";
    for (std::size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g][1] >> 11, 0u);           // all 0A
      EXPECT_EQ(groups[g][1] & 3u, g % 4);         // PS segments repeat per round
      EXPECT_EQ(groups[g][2], c.blockC[g]) << "group " << g;
    }
    // The last four groups are a complete PS round.
    EXPECT_EQ(PsOf(groups, groups.size() - 4), "ABCDEFGH");
  }

  RdsStation full;
  // 25 codes with the count byte make 26 bytes, so 13 blocks are needed; the cycle grows to four
  // PS rounds, 16 groups. The count byte is 224 + 25 = 249. Group 12 holds bytes 24 and 25, codes
  // 124 and 125, and groups 13 to 15 hold only filler.
  for (int i = 1; i <= 25; ++i) full.afCodes.push_back(static_cast<std::uint8_t>(100 + i));
  const std::vector<RdsGroup> groups = RdsGroupCycle(full);
  ASSERT_EQ(groups.size(), 16u);
  EXPECT_EQ(groups[0][2] >> 8, 249);
  EXPECT_EQ(groups[12][2], 124 << 8 | 125);
  EXPECT_EQ(groups[15][2], 205 << 8 | 205);
}

// Rejected are AF code 0, code 205 (the filler value), 26 codes when 25 are accepted, and a PTY of
// 32, which no longer fits in five bits.
TEST(RdsGroupCycle, RejectsInvalidStations) {
  RdsStation st;
  st.afCodes = {0};
  EXPECT_THROW(RdsGroupCycle(st), std::invalid_argument);
  st.afCodes = {205};
  EXPECT_THROW(RdsGroupCycle(st), std::invalid_argument);
  st.afCodes.assign(26, 10);
  EXPECT_THROW(RdsGroupCycle(st), std::invalid_argument);
  st.afCodes.clear();
  st.pty = 32;
  EXPECT_THROW(RdsGroupCycle(st), std::invalid_argument);
}

TEST(RdsGroupCycle, RadioTextSegmentsEndAtTheCarriageReturn) {
  const std::string text64 = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    std::string rt;
    std::size_t segments;
    std::string onAir;  // the characters of all segments
  } cases[] = {
      {"", 0, ""},
      {"HELLO", 2, "HELLO\r  "},
      {"ABCD", 2, "ABCD\r   "},
      {"ABC", 1, "ABC\r"},
      {text64.substr(0, 60), 16, text64.substr(0, 60) + "\r   "},
      {text64.substr(0, 63), 16, text64.substr(0, 63) + "\r"},
      {text64, 16, text64},
      {text64 + "XYZ", 16, text64},
  };
  // Text shorter than 64 characters gets '\r' and is then padded with spaces to a multiple of
  // four, one segment per four characters. "ABC\r" is exactly one segment, and 63 characters plus
  // '\r' fill all 16. Sixty-four characters get no '\r', longer text is cut to 64, and empty text
  // sends no type-2 groups.
  for (const Case& c : cases) {
    RdsStation st;
    st.rt = c.rt;
    // An odd segment count sets the A/B flag, so both flag values are covered.
    st.rtAb = c.segments % 2 == 1;
    // The extra group must come after the radiotext, giving 4 PS groups + segments + 1.
    st.extraGroups = {{0xD3C0, 0x8000, 0x0001, 0x0002}};
    const std::vector<RdsGroup> groups = RdsGroupCycle(st);
    ASSERT_EQ(groups.size(), 4 + c.segments + 1) << '"' << c.rt << '"';
    std::string onAir;
    for (std::size_t a = 0; a < c.segments; ++a) {
      const RdsGroup& g = groups[4 + a];
      EXPECT_EQ(g[0], st.pi);
      // type 2, version A, PTY, A/B flag, segment address a
      EXPECT_EQ(g[1], (2u << 12) | (10u << 5) | (st.rtAb ? 1u << 4 : 0u) | a);
      // Each segment carries four characters, two per block, high byte first.
      for (std::uint16_t w : {g[2], g[3]}) {
        onAir.push_back(static_cast<char>(w >> 8));
        onAir.push_back(static_cast<char>(w & 0xFF));
      }
    }
    EXPECT_EQ(onAir, c.onAir);
    EXPECT_EQ(groups.back(), st.extraGroups[0]);
  }
}

}  // namespace
}  // namespace zv::signals
