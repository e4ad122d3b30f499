#pragma once

// Block synchronisation of the RDS data stream.
//
// RDS sends groups of four 26-bit blocks; each block is a 16-bit information word followed
// by a 10-bit checkword of the shortened cyclic code with generator
//   g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1   (0x5B9)
// to which an offset word is added that marks the block's place in the group (A, B, C, C′
// or D). Checking a 26-bit window against the expected offset therefore finds both the
// block boundary and the group boundary.
//
// The synchroniser takes the sliced bits one at a time, undoes the differential coding,
// hunts for a block A at every bit, confirms it with a block B 26 bits later, and then
// checks every 26th bit for the next block in the cycle A, B, C/C′, D. While in sync it
// estimates the bit-error ratio by burst-error trapping on the syndrome.
//
// Once in sync, the block framing is known, and a block that fails its check is not a
// reason to throw the framing away:
//  - a block whose syndrome is that of one wrong channel bit (after differential decoding:
//    two adjacent wrong bits, or one at either end of the block) is corrected and accepted.
//    That is by far the commonest error near the noise; longer bursts are left alone,
//    because the more patterns are corrected, the more often noise is "corrected" into a
//    valid-looking block (27 of the 1023 non-zero syndromes: 2.6 %). A correction that
//    would change the PI (block A, block C′) is refused;
//  - a block that a single wrong channel bit cannot explain gets one more chance from the
//    demodulator's confidence in each bit (Chase decoding): the three least certain channel
//    bits of the block are tried turned over, alone and together (7 patterns), and the
//    fewest flips that make the block check are taken. Near the noise nearly every wrong
//    bit is among the least certain ones, while noise passes one of 7 patterns in 150;
//  - a group is delivered only when at most one of its blocks needed a correction;
//  - a block that still fails is lost together with its group (only groups whose four
//    blocks all checked are delivered), and the framing runs on (a flywheel);
//  - sync is lost only after kMaxFailedInARow failed blocks in a row, or kMaxFailedOfLast of
//    the last kFailureWindow blocks: when the signal has gone or the bit clock has slipped.
// Hunting and acquisition accept only blocks that check without correction, so noise
// cannot be corrected into sync.

#include <array>
#include <cstdint>

#include "rds/rds_group.h"

namespace zv {

// What happened at a bit, for the demodulator to act on.
enum class RdsSyncResult : std::uint8_t {
  kHunting = 0,            // no block A found at this bit
  kBitAbsorbed = 1,        // inside a block, or a block accepted without completing a group
  kAcquisitionFailed = 2,  // the block after a tentative block A did not check
  kSyncLost = 3,           // a block failed its check while in sync
  kGroupComplete = 4,      // block D accepted: the group is complete
  kBlockLost = 5,          // a block failed its check while in sync; sync is held
};

class RDSBlockSynchronizer {
 public:
  static constexpr std::uint32_t kGenerator = 0x5B9;
  // Syndrome feed-in term: the syndrome comes out as 0x31B · w(x) mod g(x), with
  // x^16 · 0x31B ≡ 1, which lets the trapping below find an error in information bit n
  // after 15 − n shifts.
  static constexpr std::uint32_t kSyndromeFeed = 0x31B;
  static constexpr std::uint32_t kOffsetA = 0x0FC;
  static constexpr std::uint32_t kOffsetB = 0x198;
  static constexpr std::uint32_t kOffsetC = 0x168;
  static constexpr std::uint32_t kOffsetCPrime = 0x350;
  static constexpr std::uint32_t kOffsetD = 0x1B4;
  static constexpr int kBlockBits = 26;
  // The bit-error ratio is taken over windows of at least this many checked bits.
  static constexpr std::uint32_t kBerWindowBits = 4000;
  // Sync is lost after this many failed blocks in a row (a whole group and a block: the
  // framing has slipped or the signal is gone) …
  static constexpr int kMaxFailedInARow = 5;
  // … or after kMaxFailedOfLast failures among the last kFailureWindow blocks.
  static constexpr int kFailureWindow = 16;
  static constexpr int kMaxFailedOfLast = 10;
  // A group with more corrected blocks than this is dropped.
  static constexpr int kMaxCorrectedPerGroup = 1;

  RDSBlockSynchronizer() = default;

  // Takes one sliced bit (0 or 1; any non-zero value counts as 1) and the group being
  // assembled; stores the information word of each accepted block in `group` and, when
  // sync is declared, word A as the group's acquisition PI. kGroupComplete comes only for
  // a group whose four blocks were all accepted in this pass, at most one of them corrected.
  //   confidence : how sure the slicer is of the bit, ≥ 0 in any unit (the matched filter's
  //                |output|); only its order within a block counts. Equal values (the
  //                default) leave the soft-decision step nothing to prefer.
  RdsSyncResult PushBit(int bit, RDSGroup& group, float confidence = 1.0f) noexcept;

  bool InSync() const noexcept { return inSync_; }
  // Second blocks that failed during acquisition (reported as sync errors).
  std::uint32_t AcquisitionFailures() const noexcept { return acquisitionFailures_; }
  // Blocks that failed while in sync, corrected ones not included (reported as CRC errors).
  std::uint32_t LostSyncCount() const noexcept { return lostSyncCount_; }
  // Blocks accepted after correcting wrong bits.
  std::uint32_t CorrectedBlocks() const noexcept { return correctedBlocks_; }
  // Bit errors / bits checked over the current window; keeps the last value when the window
  // restarts. 0…1.
  double BitErrorRatio() const noexcept { return bitErrorRatio_; }
  std::uint32_t BitsChecked() const noexcept { return bitsChecked_; }
  std::uint32_t BitErrors() const noexcept { return bitErrors_; }
  // Expected block: 0 = A, 1 = B, 2 = C or C′, 3 = D.
  std::uint32_t BlockPosition() const noexcept { return blockPosition_; }
  bool CorrectionEnabled() const noexcept { return correctionEnabled_; }

  // Back to hunting: expected block A, not in sync, and the bit count of the block being
  // framed restarted, so the next block A found gets its block B checked 26 bits later.
  void ClearPosition() noexcept;
  void ZeroAcquisitionFailures() noexcept { acquisitionFailures_ = 0; }
  void ZeroLostSyncCount() noexcept { lostSyncCount_ = 0; }
  // Everything to 0 except the correction setting.
  void Reset() noexcept;
  // With correction, a bad block in sync adds the bit errors trapped in its syndrome; without,
  // it counts as 16 errors.
  void SetCorrectionEnabled(bool enabled) noexcept { correctionEnabled_ = enabled; }

 private:
  void TrapErrors(std::uint32_t syndrome) noexcept;
  RdsSyncResult CheckBlock(RDSGroup& group) noexcept;
  // The syndrome of the block at the current position against its offset (0: it checks);
  // at position C without a block B in this group, whichever of C and C′ checks or can be
  // corrected.
  std::uint32_t BlockSyndrome(const RDSGroup& group) const noexcept;
  // Takes a failed block in sync; returns whether sync is still held.
  bool CountFailure() noexcept;
  // The data-bit errors that turning over the channel bits in `channelBits` (bit r: the
  // channel bit at shift-register place r, 0 … 26) would cause in the block.
  static std::uint32_t DataErrorsOf(std::uint32_t channelBits) noexcept;
  // In sync, a failed block at place p with the given syndrome: the correction to apply to
  // the block's data bits and the channel bits it turns over, or {0, 0} when none is safe.
  struct Correction {
    std::uint32_t dataBits = 0;
    std::uint32_t channelBits = 0;
  };
  Correction FindCorrection(std::uint32_t syndrome, std::uint32_t p) const noexcept;

  bool inSync_ = false;
  std::uint8_t previousSymbol_ = 0;
  // The confidence of the last 32 channel bits, newest at confidenceHead_.
  std::array<float, 32> confidence_{};
  std::uint32_t confidenceHead_ = 0;
  bool correctionEnabled_ = true;
  double bitErrorRatio_ = 0.0;
  std::uint32_t bitCounter_ = 0;     // bits of the block being framed, 0…25
  std::uint32_t shiftRegister_ = 0;  // decoded bits, newest in bit 0
  std::uint32_t lostSyncCount_ = 0;
  std::uint32_t acquisitionFailures_ = 0;
  std::uint32_t bitsChecked_ = 0;
  std::uint32_t bitErrors_ = 0;
  std::uint32_t blockPosition_ = 0;
  std::uint32_t correctedBlocks_ = 0;
  std::uint16_t pi_ = 0;              // the PI of the last block A that checked
  std::uint8_t groupBlocks_ = 0;
  std::uint8_t groupCorrected_ = 0;   // bit p: block p of this group was corrected      // bit p: block p of this group accepted
  std::uint16_t failureHistory_ = 0;  // bit 0: the last block in sync failed, bit 1 the one before …
  int failedInARow_ = 0;
};

}  // namespace zv
