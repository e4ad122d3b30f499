/*
 * Encodes RDS data. RdsCheckword divides a 16-bit word by the generator polynomial, and RdsBlock
 * joins the word with that checkword XORed with an offset word. RdsGroupBits turns a group's four
 * words into 104 bits, most significant first, choosing C′ or C for block 3. RdsGroupCycle checks
 * a station, then builds 0A groups in rounds of four that carry PS characters and the AF byte
 * stream, then 2A radio-text groups, and appends the extra groups unchanged.
 */
#include "signals/rds_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace zv::signals {
namespace {

constexpr std::uint32_t kGenerator = 0x5B9;  // x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1
constexpr std::uint8_t kAfFiller = 205;
constexpr std::uint8_t kAfCountBase = 224;
constexpr std::size_t kAfMaxCodes = 25;
constexpr std::size_t kRtMaxChars = 64;
constexpr char kCarriageReturn = 0x0D;

std::uint16_t Pair(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint16_t Chars(char high, char low) {
  return Pair(static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low));
}

// Block B fields shared by the group types built here.
std::uint16_t BlockB(unsigned groupType, const RdsStation& s, unsigned low5) {
  // Group type in bits 15..12, TP in bit 10, PTY in bits 9..5 and low5 in bits 4..0; bit 11
  // (version) stays 0, so both types built here are version A.
  return static_cast<std::uint16_t>(groupType << 12 | (s.tp ? 1u : 0u) << 10 |
                                    (s.pty & 0x1Fu) << 5 | (low5 & 0x1Fu));
}

}  // namespace

std::uint16_t RdsOffsetWord(RdsOffset offset) {
  switch (offset) {
    case RdsOffset::kA: return kRdsOffsetA;
    case RdsOffset::kB: return kRdsOffsetB;
    case RdsOffset::kC: return kRdsOffsetC;
    case RdsOffset::kCPrime: return kRdsOffsetCPrime;
    case RdsOffset::kD: return kRdsOffsetD;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

std::uint16_t RdsCheckword(std::uint16_t info) {
  // Long division of info · x^10 by g(x), one information bit at a time from the top.
  std::uint32_t rem = static_cast<std::uint32_t>(info) << 10;
  // Each set bit from 25 down to 10 is cleared by XORing the generator aligned under it, leaving
  // the remainder in bits 9..0; for example, info 1 gives rem 0x400, bit 10 is set, and 0x400 ^
  // 0x5B9 = 0x1B9.
  for (int bit = 25; bit >= 10; --bit) {
    if (rem >> bit & 1u) rem ^= kGenerator << (bit - 10);
  }
  return static_cast<std::uint16_t>(rem);
}

std::uint32_t RdsBlock(std::uint16_t info, std::uint16_t offsetWord) {
  return static_cast<std::uint32_t>(info) << 10 | (RdsCheckword(info) ^ offsetWord);
}

std::uint32_t RdsEncodeBlock(std::uint16_t info, RdsOffset offset) { return RdsBlock(info, RdsOffsetWord(offset)); }

void AppendRdsBlockBits(std::vector<std::uint8_t>& bits, std::uint32_t block) {
  // Bit 25 goes first, which is the first information bit.
  for (int i = static_cast<int>(kRdsBlockBits) - 1; i >= 0; --i) {
    bits.push_back(static_cast<std::uint8_t>(block >> i & 1u));
  }
}

std::vector<std::uint8_t> RdsGroupBits(const RdsGroup& group) {
  const bool versionB = (group[1] >> 11 & 1u) != 0;
  const RdsOffset offsets[4] = {RdsOffset::kA, RdsOffset::kB,
                                versionB ? RdsOffset::kCPrime : RdsOffset::kC, RdsOffset::kD};
  std::vector<std::uint8_t> bits;
  bits.reserve(kRdsGroupBits);
  for (int b = 0; b < 4; ++b) AppendRdsBlockBits(bits, RdsEncodeBlock(group[b], offsets[b]));
  return bits;
}

std::vector<RdsGroup> RdsGroupCycle(const RdsStation& station) {
  if (station.pty > 31) throw std::invalid_argument("RDS programme type must be 0…31");
  if (station.afCodes.size() > kAfMaxCodes) {
    throw std::invalid_argument("at most 25 AF codes fit a method-A list");
  }
  for (std::uint8_t code : station.afCodes) {
    if (code < 1 || code > 204) throw std::invalid_argument("AF codes must be 1…204");
  }

  // The AF byte stream of block C: count code, codes, fillers to the end of the last round.
  const std::size_t rounds = (station.afCodes.size() + 1 + 7) / 8;
  // The count code takes one byte, so n codes fill (n + 1 + 7) / 8 rounds of 8 bytes: 0 to 7 codes
  // take 1 round, 8 take 2 and 25 take 4.
  std::vector<std::uint8_t> af(rounds * 8, kAfFiller);
  af[0] = static_cast<std::uint8_t>(kAfCountBase + station.afCodes.size());
  std::copy(station.afCodes.begin(), station.afCodes.end(), af.begin() + 1);

  std::string ps = station.ps.substr(0, 8);
  ps.resize(8, ' ');

  std::vector<RdsGroup> groups;
  // Group g sends AF bytes 2g and 2g + 1, so four groups use up one round; g % 4 picks the PS pair
  // and the DI bit.
  for (std::size_t g = 0; g < rounds * 4; ++g) {
    const unsigned segment = static_cast<unsigned>(g % 4);
    const unsigned diBit = station.di >> segment & 1u;
    const unsigned low5 = (station.ta ? 1u : 0u) << 4 | (station.music ? 1u : 0u) << 3 |
                          diBit << 2 | segment;
    groups.push_back({station.pi, BlockB(0, station, low5), Pair(af[2 * g], af[2 * g + 1]),
                      Chars(ps[2 * segment], ps[2 * segment + 1])});
  }

  if (!station.rt.empty()) {
    std::string rt = station.rt.substr(0, kRtMaxChars);
    // A text of exactly 64 characters gets no CR.
    if (rt.size() < kRtMaxChars) rt.push_back(kCarriageReturn);
    // For example, "HELLO" plus CR is 6 characters, which gives 2 segments padded to 8.
    const std::size_t segments = (rt.size() + 3) / 4;
    rt.resize(segments * 4, ' ');
    for (std::size_t a = 0; a < segments; ++a) {
      const unsigned low5 = (station.rtAb ? 1u : 0u) << 4 | static_cast<unsigned>(a);
      groups.push_back({station.pi, BlockB(2, station, low5), Chars(rt[4 * a], rt[4 * a + 1]),
                        Chars(rt[4 * a + 2], rt[4 * a + 3])});
    }
  }

  groups.insert(groups.end(), station.extraGroups.begin(), station.extraGroups.end());
  return groups;
}

}  // namespace zv::signals
