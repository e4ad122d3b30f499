#pragma once

// One RDS group as the block synchroniser assembles it from the bit stream.

#include <array>
#include <cstdint>

namespace zv {

// The 16-bit information words of the four blocks of a group, plus the PI that was on air
// when block sync was acquired (kept apart from word A so that it can be shown before the
// first complete group arrives).
struct RDSGroup {
  static constexpr int kBlockA = 0;
  static constexpr int kBlockB = 1;
  static constexpr int kBlockC = 2;  // C or C′, depending on the version bit of word B
  static constexpr int kBlockD = 3;

  std::array<std::uint16_t, 4> words{};  // indexed kBlockA … kBlockD
  std::uint16_t acquisitionPi = 0;       // word A of the block A that led to sync, or 0

  // Programme identification: word A.
  std::uint16_t Pi() const noexcept { return words[kBlockA]; }
  // Group type code 0…15: bits 15…12 of word B.
  int TypeCode() const noexcept { return words[kBlockB] >> 12; }
  // 0 = version A, 1 = version B (C′ in block 3): bit 11 of word B.
  int Version() const noexcept { return (words[kBlockB] >> 11) & 1; }
  // Programme type 0…31: bits 9…5 of word B.
  int Pty() const noexcept { return (words[kBlockB] >> 5) & 0x1F; }

  // All four words and the acquisition PI to 0.
  void Clear() noexcept {
    words = {};
    acquisitionPi = 0;
  }
};

}  // namespace zv
