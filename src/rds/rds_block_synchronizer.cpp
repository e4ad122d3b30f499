#include "rds/rds_block_synchronizer.h"

namespace zv {

namespace {

constexpr std::uint32_t kBlockMask = (1u << RDSBlockSynchronizer::kBlockBits) - 1;
constexpr int kInfoBits = 16;
constexpr int kCheckBits = 10;

}  // namespace

void RDSBlockSynchronizer::ClearPosition() noexcept {
  blockPosition_ = 0;
  inSync_ = false;
  bitCounter_ = 0;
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
}

std::uint32_t RDSBlockSynchronizer::Syndrome(std::uint32_t candidate) const noexcept {
  std::uint32_t s = 0;
  for (int n = kBlockBits - 1; n >= 0; --n) {
    const bool top = (s & 0x200) != 0;
    s <<= 1;
    if (top) s ^= kGenerator;
    if ((candidate >> n) & 1) s ^= kSyndromeFeed;
  }
  return s;
}

// Burst trapping as an RDS decoder does it: shift the syndrome on until a burst of up to
// five bits sits in its top bits with the low five clear; the set bits then mark the wrong
// information bits. The block is rejected anyway; the trapped bits only feed the estimate.
void RDSBlockSynchronizer::TrapErrors(std::uint32_t syndrome) noexcept {
  std::uint32_t a = syndrome;
  for (int n = kInfoBits - 1; n >= 0; --n) {
    const bool top = (a & 0x200) != 0;
    const bool lowClear = (a & 0x1F) == 0;
    a <<= 1;
    if (top) {
      if (lowClear) {
        shiftRegister_ ^= 1u << (n + kCheckBits);
        ++bitErrors_;
      } else {
        a ^= kGenerator;
      }
    }
  }
}

RdsSyncResult RDSBlockSynchronizer::CheckBlock(RDSGroup& group) noexcept {
  std::uint32_t offset = kOffsetA;
  switch (blockPosition_) {
    case 0: offset = kOffsetA; break;
    case 1: offset = kOffsetB; break;
    case 2: offset = ((group.words[RDSGroup::kBlockB] >> 11) & 1) ? kOffsetCPrime : kOffsetC; break;
    default: offset = kOffsetD; break;
  }
  const std::uint32_t syndrome = Syndrome((shiftRegister_ ^ offset) & kBlockMask);
  const bool good = syndrome == 0;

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

  if (good) {
    const std::uint32_t p = blockPosition_;
    group.words[p] = static_cast<std::uint16_t>((shiftRegister_ >> kCheckBits) & 0xFFFF);
    if (inSync_ || p >= 1) {
      if (!inSync_) group.acquisitionPi = group.words[RDSGroup::kBlockA];
      inSync_ = true;
      blockPosition_ = (p + 1) & 3;
      return p == 3 ? RdsSyncResult::kGroupComplete : RdsSyncResult::kBitAbsorbed;
    }
    blockPosition_ = 1;
    return RdsSyncResult::kBitAbsorbed;
  }

  if (inSync_) {
    ++lostSyncCount_;
    return RdsSyncResult::kSyncLost;
  }
  if (blockPosition_ == 0) return RdsSyncResult::kHunting;
  ++acquisitionFailures_;
  return RdsSyncResult::kAcquisitionFailed;
}

RdsSyncResult RDSBlockSynchronizer::PushBit(int bit, RDSGroup& group) noexcept {
  const std::uint8_t symbol = bit != 0 ? 1 : 0;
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
