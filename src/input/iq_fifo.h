#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/locked_memory.h"

namespace zv {

// Read positions a FIFO keeps: one per VRX slot (slot index = VRX index).
inline constexpr int kFifoReaders = 16;

// Block FIFO that carries the IQ stream from one writer (the input thread or a driver
// callback) to up to 16 receivers. Each receiver has its own read position and takes
// blocks by address, so a block written once is read up to 16 times in place.
//
// Positions are kept as 64-bit block sequence numbers (block i sits at slot i mod
// count), which makes "how far behind is this reader" exact even after the writer
// has lapped it. Two protections that a plain pointer FIFO lacks:
//  - A reader that has fallen kBlockCount - 2 or more blocks behind is resynchronised
//    to the newest block (its backlog would be overwritten while it reads it) and an
//    overrun is counted for it.
//  - The block a reader holds (between GetBlock and Release) is never overwritten: a
//    write that would land on it is dropped and counted. That only happens to a reader
//    that stalled inside one block for nearly a whole FIFO.
//
// Not synchronised: every call is made under the sample FIFO lock (SampleHub).
class IqBlockFifo {
 public:
  // blockCount >= 3 blocks of blockSize >= 1 I/Q pairs of pairBytes bytes each. The
  // memory is committed now and locked in RAM when the memlock limit allows.
  IqBlockFifo(unsigned blockCount, unsigned blockSize, unsigned pairBytes);

  // Copies one block (BlockBytes() bytes) from `src` and advances the write position.
  // False when the write was dropped to protect a block a reader still holds.
  bool Write(const void* src) noexcept;
  // Address of the reader's next block, which it now holds; nullptr when none is pending.
  const unsigned char* GetBlock(int reader) noexcept;
  // The reader is done with the block it took last; it may be overwritten again.
  void Release(int reader) noexcept;
  // Blocks written and not yet taken by `reader`; 0 after an overrun resync.
  unsigned Pending(int reader) noexcept;
  // Drops everything pending for `reader`: its next block is the next one written.
  void Resync(int reader) noexcept;

  unsigned BlockCount() const noexcept { return blockCount_; }
  unsigned BlockSize() const noexcept { return blockSize_; }
  std::size_t BlockBytes() const noexcept { return blockBytes_; }
  bool MemoryLocked() const noexcept { return memory_.Locked(); }
  std::uint64_t Overruns(int reader) const noexcept { return readers_[reader].overruns; }
  std::uint64_t DroppedWrites() const noexcept { return droppedWrites_; }
  const unsigned char* Base() const noexcept { return memory_.data(); }

 private:
  struct Reader {
    std::uint64_t next = 0;               // sequence number of the next block to take
    std::uint64_t held = kNone;           // sequence number of the block in hand
    std::uint64_t overruns = 0;
  };
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  unsigned char* Slot(std::uint64_t seq) const noexcept {
    return memory_.data() + (seq % blockCount_) * blockBytes_;
  }
  // Resyncs a reader that lags too far; returns its pending count afterwards.
  unsigned CheckLag(Reader& r) noexcept;

  unsigned blockCount_;
  unsigned blockSize_;
  std::size_t blockBytes_;
  LockedMemory memory_;
  std::uint64_t written_ = 0;  // sequence number of the next block to write
  std::uint64_t droppedWrites_ = 0;
  Reader readers_[kFifoReaders];
};

// 16-bit I/Q pairs (4 bytes a pair): ExtIO drivers of types 1 and 3.
class TIQFifo : public IqBlockFifo {
 public:
  TIQFifo(unsigned blockCount, unsigned blockSize) : IqBlockFifo(blockCount, blockSize, 4) {}
};

// Packed signed 24-bit little-endian I/Q pairs, 6 bytes a pair with no padding:
// ExtIO drivers of type 5. Odd block sizes are copied in full (block bytes need not be
// a multiple of 4).
class TIQFifo24 : public IqBlockFifo {
 public:
  TIQFifo24(unsigned blockCount, unsigned blockSize) : IqBlockFifo(blockCount, blockSize, 6) {}
};

// Two 32-bit words a pair (8 bytes): the sound-card input (24-bit values in int32) and
// ExtIO types 6 (int32) and 7 (IEEE float). The FIFO copies bits and does not care.
class TIQFifo32 : public IqBlockFifo {
 public:
  TIQFifo32(unsigned blockCount, unsigned blockSize) : IqBlockFifo(blockCount, blockSize, 8) {}
};

}  // namespace zv
