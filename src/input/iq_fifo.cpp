/*
 * Implements the sequence-numbered block ring: Write copies a block into slot written_ mod count,
 * GetBlock and Release bracket a reader's in-place use of a slot, and CheckLag decides how far
 * each of the 16 readers trails the writer.
 */
#include "input/iq_fifo.h"

#include <cstring>
#include <stdexcept>

namespace zv {

IqBlockFifo::IqBlockFifo(unsigned blockCount, unsigned blockSize, unsigned pairBytes)
    : blockCount_(blockCount),
      blockSize_(blockSize),
      blockBytes_(std::size_t{blockSize} * pairBytes),
      memory_((blockCount < 3 || blockSize == 0)
                  ? throw std::invalid_argument("IQ FIFO needs at least 3 blocks of 1 pair")
                  : LockedMemory(std::size_t{blockCount} * blockBytes_,
                                 std::size_t{blockCount} * blockBytes_)) {}

bool IqBlockFifo::Write(const void* src) noexcept {
  // Writing sequence n overwrites sequence n - count: refuse if a reader still holds it.
  if (written_ >= blockCount_) {
    // Example: with 8 blocks and written_ 10, the victim is sequence 2, which shares slot 2 with
    // sequence 10.
    const std::uint64_t victim = written_ - blockCount_;
    for (const Reader& r : readers_) {
      if (r.held == victim) {
        ++droppedWrites_;
        return false;
      }
    }
  }
  std::memcpy(Slot(written_), src, blockBytes_);
  ++written_;
  return true;
}

unsigned IqBlockFifo::CheckLag(Reader& r) noexcept {
  // Example: with 8 blocks, written_ 20 and next 14, lag is 6; 6 + 2 >= 8, so the reader jumps to
  // 20 and 0 is returned.
  const std::uint64_t lag = written_ - r.next;
  // Within two blocks of being lapped: the writer may overwrite what it reads next.
  if (lag + 2 >= blockCount_) {
    r.next = written_;
    ++r.overruns;
    return 0;
  }
  return static_cast<unsigned>(lag);
}

const unsigned char* IqBlockFifo::GetBlock(int reader) noexcept {
  Reader& r = readers_[reader];
  if (CheckLag(r) == 0) return nullptr;
  // Marks the block as held before advancing, so Write refuses to overwrite it until Release.
  r.held = r.next++;
  return Slot(r.held);
}

void IqBlockFifo::Release(int reader) noexcept { readers_[reader].held = kNone; }

unsigned IqBlockFifo::Pending(int reader) noexcept { return CheckLag(readers_[reader]); }

void IqBlockFifo::Resync(int reader) noexcept { readers_[reader].next = written_; }

}  // namespace zv
