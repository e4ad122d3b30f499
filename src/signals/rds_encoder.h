#pragma once

// RDS (RBDS) data-link encoding for generated stations: the shortened cyclic (26,16) block code
// with its offset words, the bit order of a group, and a small cycle of 0A/2A groups that
// carries a station's PI, PTY, PS, RT, AF list and decoder information.
//
// Bit order everywhere is the transmitted order: most significant bit first, blocks
// A, B, C (or C′), D. Nothing here allocates after the functions return.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::signals {

// One group: the four 16-bit information words of blocks A, B, C (C′) and D.
using RdsGroup = std::array<std::uint16_t, 4>;

inline constexpr double kRdsBitRateBps = 1187.5;  // 57000 / 48
inline constexpr std::size_t kRdsBlockBits = 26;
inline constexpr std::size_t kRdsGroupBits = 104;

// The offset word that marks a block's position in its group. C′ replaces C in block 3 of
// version B groups (B bit 11 set).
enum class RdsOffset { kA, kB, kC, kCPrime, kD };

// Offset words (10 bits).
inline constexpr std::uint16_t kRdsOffsetA = 0x0FC;
inline constexpr std::uint16_t kRdsOffsetB = 0x198;
inline constexpr std::uint16_t kRdsOffsetC = 0x168;
inline constexpr std::uint16_t kRdsOffsetCPrime = 0x350;
inline constexpr std::uint16_t kRdsOffsetD = 0x1B4;
std::uint16_t RdsOffsetWord(RdsOffset offset);

// The checkword info · x^10 mod g(x), g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1 (0x5B9),
// by long division.
std::uint16_t RdsCheckword(std::uint16_t info);

// The 26-bit block info << 10 | (checkword XOR offsetWord); any offset word, so tests can
// build blocks with a wrong one.
std::uint32_t RdsBlock(std::uint16_t info, std::uint16_t offsetWord);
std::uint32_t RdsEncodeBlock(std::uint16_t info, RdsOffset offset);

// Appends the 26 bits of a block, most significant first.
void AppendRdsBlockBits(std::vector<std::uint8_t>& bits, std::uint32_t block);

// The 104 bits (each 0 or 1) of one group in transmitted order, before differential
// coding. Block 3 carries offset C′ when the group is version B (B bit 11 set), else C.
std::vector<std::uint8_t> RdsGroupBits(const RdsGroup& group);

// What a test station broadcasts. Group layout follows the RDS standard: PI in every block
// A; B carries group type (bits 15..12), version (11), TP (10), PTY (9..5).
struct RdsStation {
  std::uint16_t pi = 0xD3C0;             // programme identification
  std::uint8_t pty = 10;                 // programme type 0…31
  bool music = true;                     // M/S bit: true = music
  bool tp = false;                       // traffic programme flag (0A and 2A)
  bool ta = false;                       // traffic announcement flag (0A)
  std::string ps = "ZELVAR  ";           // 8 characters; shorter is padded with spaces,
                                         // longer is cut after 8
  std::string rt;                        // radio text, up to 64 characters (longer is cut);
                                         // a shorter text gets a CR (0x0D) appended and the
                                         // rest of its last segment filled with spaces;
                                         // empty: no 2A groups at all
  bool rtAb = false;                     // text A/B flag (B bit 4 of 2A)
  std::vector<std::uint8_t> afCodes;     // AF codes 1…204 (87.6…107.9 MHz), at most 25
  std::uint8_t di = 0;                   // decoder-information bits, bit k sent in PS
                                         // segment k (bit 3 = the standard's d0 "stereo",
                                         // bit 0 = d3 "dynamic PTY")
  std::vector<RdsGroup> extraGroups;     // appended to every cycle as given (for example
                                         // 8A or version B groups); blocks A are not touched
};

// One full cycle of groups, to be repeated forever:
//  - 0A groups in rounds of four (PS segments 0…3, D = two PS characters, high byte
//    first). Block C carries the AF list by method A: first the count code 224 + n with the
//    first code, then the codes in pairs, filler 205 after the last. One round holds the
//    count code and 7 codes; longer lists take further rounds (n <= 25: at most 4 rounds).
//    224 with filler (205) announces an empty list.
//  - then 2A groups for the RT segments 0…15 (16 for 64 characters, fewer when the CR
//    falls into an earlier segment; none when rt is empty).
//  - then extraGroups.
// Throws std::invalid_argument for pty > 31, an AF code outside 1…204 or more than 25 codes.
std::vector<RdsGroup> RdsGroupCycle(const RdsStation& station);

}  // namespace zv::signals
