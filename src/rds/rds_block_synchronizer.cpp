#include "rds/rds_block_synchronizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

namespace zv {

namespace {

constexpr std::uint32_t kBlockMask = (1u << RDSBlockSynchronizer::kBlockBits) - 1;
constexpr int kInfoBits = 16;
constexpr int kCheckBits = 10;
constexpr std::uint32_t kSyndromes = 1u << kCheckBits;
// A channel bit is turned over only when the slicer's confidence in it was below this share of
// the block's mean confidence.
constexpr float kDoubtfulShare = 0.5f;

// The syndrome of a 26-bit word, bit-serially: 0x31B · w(x) mod g(x).
constexpr std::uint32_t SyndromeOf(std::uint32_t candidate) {
  std::uint32_t s = 0;
  for (int n = RDSBlockSynchronizer::kBlockBits - 1; n >= 0; --n) {
    const bool top = (s & 0x200) != 0;
    s <<= 1;
    if (top) s ^= RDSBlockSynchronizer::kGenerator;
    if ((candidate >> n) & 1) s ^= RDSBlockSynchronizer::kSyndromeFeed;
  }
  return s;
}

// The decoded-bit errors that one wrong channel bit causes, by syndrome (0 for every other
// syndrome). Differential decoding turns a wrong channel bit into two adjacent wrong data
// bits, or into one at either end of the block when the other falls into the block before or
// after it: 25 + 2 patterns, each with a syndrome of its own (the code tells all bursts of up
// to five bits apart; checked at compile time below).
//
// Three of them share their syndrome with one offset word against another (A for B, A for D,
// B for C′), so in sync a block sent with one of those wrong offsets would be corrected into
// the expected one. No station sends blocks out of their order, and a slipped bit clock
// shifts the framing by a bit, not by a block; leaving the three out would instead lose the
// group at every wrong channel bit in the 2nd, 6th or 7th place of a block (measured: a
// tenth of the groups at 15 dB C/N).
constexpr std::array<std::uint32_t, kSyndromes> MakeChannelBitErrors() {
  std::array<std::uint32_t, kSyndromes> table{};
  auto add = [&table](std::uint32_t pattern) {
    const std::uint32_t s = SyndromeOf(pattern);
    if (s == 0 || table[s] != 0) return false;
    table[s] = pattern;
    return true;
  };
  bool unique = add(1u) && add(1u << (RDSBlockSynchronizer::kBlockBits - 1));
  for (int low = 0; low + 1 < RDSBlockSynchronizer::kBlockBits; ++low) unique = unique && add(3u << low);
  return unique ? table : std::array<std::uint32_t, kSyndromes>{};
}

constexpr std::array<std::uint32_t, kSyndromes> kChannelBitErrors = MakeChannelBitErrors();
static_assert(kChannelBitErrors[SyndromeOf(1)] == 1 && kChannelBitErrors[SyndromeOf(3u << 24)] == 3u << 24,
              "every single channel-bit error has a syndrome of its own");

}  // namespace

void RDSBlockSynchronizer::ClearPosition() noexcept {
  blockPosition_ = 0;
  inSync_ = false;
  bitCounter_ = 0;
  groupBlocks_ = 0;
  groupCorrected_ = 0;
}

void RDSBlockSynchronizer::Reset() noexcept {
  previousSymbol_ = 0;
  shiftRegister_ = 0;
  inSync_ = false;
  blockPosition_ = 0;
  bitErrorRatio_ = 0.0;
  bitCounter_ = 0;
  bitsChecked_ = 0;
  bitErrors_ = 0;
  lostSyncCount_ = 0;
  acquisitionFailures_ = 0;
  correctedBlocks_ = 0;
  pi_ = 0;
  groupBlocks_ = 0;
  groupCorrected_ = 0;
  failureHistory_ = 0;
  failedInARow_ = 0;
  confidence_.fill(0.0f);
  confidenceHead_ = 0;
}

// Burst trapping as an RDS decoder does it: shift the syndrome on until a burst of up to
// five bits sits in its top bits with the low five clear; the set bits then mark the wrong
// information bits. It only counts them for the estimate: what is corrected is decided by
// the narrower table of channel-bit errors above.
void RDSBlockSynchronizer::TrapErrors(std::uint32_t syndrome) noexcept {
  std::uint32_t a = syndrome;
  for (int n = kInfoBits - 1; n >= 0; --n) {
    const bool top = (a & 0x200) != 0;
    const bool lowClear = (a & 0x1F) == 0;
    a <<= 1;
    if (top) {
      if (lowClear) {
        ++bitErrors_;
      } else {
        a ^= kGenerator;
      }
    }
  }
}

std::uint32_t RDSBlockSynchronizer::BlockSyndrome(const RDSGroup& group) const noexcept {
  const std::uint32_t block = shiftRegister_ & kBlockMask;
  switch (blockPosition_) {
    case 0: return SyndromeOf(block ^ kOffsetA);
    case 1: return SyndromeOf(block ^ kOffsetB);
    case 2: {
      if (groupBlocks_ & (1u << RDSGroup::kBlockB)) {
        const bool versionB = (group.words[RDSGroup::kBlockB] >> 11) & 1;
        return SyndromeOf(block ^ (versionB ? kOffsetCPrime : kOffsetC));
      }
      // Block B was lost: its version bit is unknown, so either offset may be right.
      const std::uint32_t c = SyndromeOf(block ^ kOffsetC);
      const std::uint32_t cPrime = SyndromeOf(block ^ kOffsetCPrime);
      if (c == 0 || cPrime == 0) return 0;
      const bool cCorrectable = kChannelBitErrors[c] != 0;
      if (cCorrectable != (kChannelBitErrors[cPrime] != 0)) return cCorrectable ? c : cPrime;
      return c;  // neither or both: not a block to trust
    }
    default: return SyndromeOf(block ^ kOffsetD);
  }
}

std::uint32_t RDSBlockSynchronizer::DataErrorsOf(std::uint32_t channelBits) noexcept {
  // Data bit r is channel bit r XOR channel bit r + 1 (the one before it).
  return (channelBits ^ (channelBits >> 1)) & kBlockMask;
}

RDSBlockSynchronizer::Correction RDSBlockSynchronizer::FindCorrection(std::uint32_t syndrome,
                                                                      std::uint32_t p) const noexcept {
  Correction found;
  auto confidenceAt = [this](int r) { return confidence_[(confidenceHead_ - static_cast<std::uint32_t>(r)) & 31u]; };
  float mean = 0.0f;
  for (int r = 0; r <= kBlockBits; ++r) mean += confidenceAt(r);
  mean /= static_cast<float>(kBlockBits + 1);
  if (const std::uint32_t single = kChannelBitErrors[syndrome]; single != 0) {
    found.dataBits = single;
    found.channelBits = single == 1u                     ? 1u
                        : single == 1u << (kBlockBits - 1) ? 1u << kBlockBits
                                                           : single & ~(single >> 1);
  } else {
    // The three least certain channel bits of the block and the one before it (places 0 … 26).
    std::array<int, kBlockBits + 1> places{};
    std::iota(places.begin(), places.end(), 0);
    std::partial_sort(places.begin(), places.begin() + 3, places.end(),
                      [&](int a, int b) { return confidenceAt(a) < confidenceAt(b); });
    const int* weakest = places.data();
    // Fewest flips first: the three alone, the three pairs, then all three.
    constexpr std::uint32_t kSubsets[] = {1, 2, 4, 3, 5, 6, 7};
    for (const std::uint32_t subset : kSubsets) {
      std::uint32_t channel = 0;
      for (int k = 0; k < 3; ++k) {
        if (subset & (1u << k)) channel |= 1u << weakest[k];
      }
      const std::uint32_t data = DataErrorsOf(channel);
      if (data != 0 && SyndromeOf(data) == syndrome) {
        found = {data, channel};
        break;
      }
    }
  }
  if (found.dataBits == 0) return {};
  // Only bits the slicer doubted are turned over.
  for (int r = 0; r <= kBlockBits; ++r) {
    if ((found.channelBits >> r) & 1u && !(confidenceAt(r) < kDoubtfulShare * mean)) return {};
  }
  // A corrected word never changes the programme identification (block A, and block C′ of
  // version B groups): a wrong PI would make the receiver take it for another station.
  const std::uint32_t block = shiftRegister_ & kBlockMask;
  const bool carriesPi = p == 0 || (p == 2 && syndrome == SyndromeOf(block ^ kOffsetCPrime));
  const auto word = static_cast<std::uint16_t>(((block ^ found.dataBits) >> kCheckBits) & 0xFFFF);
  if (carriesPi && word != pi_) return {};
  return found;
}

bool RDSBlockSynchronizer::CountFailure() noexcept {
  failureHistory_ = static_cast<std::uint16_t>((failureHistory_ << 1) | 1u);
  ++failedInARow_;
  return failedInARow_ < kMaxFailedInARow && std::popcount(failureHistory_) < kMaxFailedOfLast;
}

RdsSyncResult RDSBlockSynchronizer::CheckBlock(RDSGroup& group) noexcept {
  const std::uint32_t syndrome = BlockSyndrome(group);
  bool good = syndrome == 0;

  if (inSync_) {
    bitsChecked_ += kInfoBits;
    if (correctionEnabled_) {
      TrapErrors(syndrome);
    } else if (!good) {
      bitErrors_ += kInfoBits;
    }
    bitErrorRatio_ = static_cast<double>(bitErrors_) / static_cast<double>(bitsChecked_);
    if (bitsChecked_ >= kBerWindowBits) {
      bitsChecked_ = 0;
      bitErrors_ = 0;
    }
  }

  // Only in sync: while hunting, correcting would let noise pass for blocks.
  const std::uint32_t p = blockPosition_;
  bool corrected = false;
  if (!good && inSync_) {
    const Correction c = FindCorrection(syndrome, p);
    if (c.dataBits != 0) {
      shiftRegister_ ^= c.dataBits;
      // The newest channel bit was wrong: the next data bit is decoded against it.
      if (c.channelBits & 1u) previousSymbol_ ^= 1;
      ++correctedBlocks_;
      corrected = good = true;
    }
  }

  if (good) {
    group.words[p] = static_cast<std::uint16_t>((shiftRegister_ >> kCheckBits) & 0xFFFF);
    if (p == 0) pi_ = group.words[RDSGroup::kBlockA];
    if (inSync_ || p >= 1) {
      if (!inSync_) {
        group.acquisitionPi = group.words[RDSGroup::kBlockA];
        groupBlocks_ = 1u << RDSGroup::kBlockA;
        groupCorrected_ = 0;
        failureHistory_ = 0;
        failedInARow_ = 0;
      }
      inSync_ = true;
      groupBlocks_ |= static_cast<std::uint8_t>(1u << p);
      if (corrected) groupCorrected_ |= static_cast<std::uint8_t>(1u << p);
      failureHistory_ = static_cast<std::uint16_t>(failureHistory_ << 1);
      failedInARow_ = 0;
      blockPosition_ = (p + 1) & 3;
      if (p != 3) return RdsSyncResult::kBitAbsorbed;
      // A group that needed more than one correction is not trusted: where wrong bits come
      // that thick (a burst of FM clicks near the threshold), a block that checks after
      // correction is too often a wrong one.
      const bool complete = groupBlocks_ == 0xF && std::popcount(groupCorrected_) <= kMaxCorrectedPerGroup;
      groupBlocks_ = 0;
      groupCorrected_ = 0;
      return complete ? RdsSyncResult::kGroupComplete : RdsSyncResult::kBitAbsorbed;
    }
    blockPosition_ = 1;
    return RdsSyncResult::kBitAbsorbed;
  }

  if (inSync_) {
    ++lostSyncCount_;
    if (!CountFailure()) return RdsSyncResult::kSyncLost;
    blockPosition_ = (p + 1) & 3;
    if (p == 3) groupBlocks_ = groupCorrected_ = 0;
    return RdsSyncResult::kBlockLost;
  }
  if (blockPosition_ == 0) return RdsSyncResult::kHunting;
  ++acquisitionFailures_;
  return RdsSyncResult::kAcquisitionFailed;
}

RdsSyncResult RDSBlockSynchronizer::PushBit(int bit, RDSGroup& group, float confidence) noexcept {
  const std::uint8_t symbol = bit != 0 ? 1 : 0;
  confidenceHead_ = (confidenceHead_ + 1) & 31u;
  confidence_[confidenceHead_] = confidence;
  shiftRegister_ = (shiftRegister_ << 1) | static_cast<std::uint32_t>(symbol ^ previousSymbol_);
  previousSymbol_ = symbol;

  if (inSync_ || blockPosition_ != 0) {
    if (bitCounter_ < kBlockBits - 1) {
      ++bitCounter_;
      return RdsSyncResult::kBitAbsorbed;
    }
    bitCounter_ = 0;
  }
  return CheckBlock(group);
}

}  // namespace zv
