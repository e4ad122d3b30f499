#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

// Frames of the recordings being played, already converted to 24-bit values in int32, kept
// in chunks for every reader of the file. Sixteen receivers playing one file read the same
// frames within a fraction of a second of each other; each used to read and convert them on
// its own, which cost more than their first half-band filters. Now the first reader to ask
// for a chunk reads and converts it, and the others copy it.
//
// The table is direct-mapped (chunk number modulo the slot count) and each slot has its
// own lock, held while it is filled, so a reader asking for a chunk being filled waits for
// it instead of reading it again. Readers further apart than the table evict each other's
// chunks and then cost what reading alone would. The slots are allocated by the first
// Prepare(), so a cache nobody uses costs no memory.
class FrameCache {
 public:
  static constexpr std::size_t kChunkFrames = 4096;

  // Names one chunk of one recording: the file (device, inode, modification time), where
  // its data starts and how long it is (an inode reused by another file almost never
  // matches all five), and the chunk's number from the first frame.
  struct ChunkKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t modifiedNs = 0;
    std::uint64_t dataStart = 0;
    std::uint64_t dataLength = 0;
    std::uint64_t chunk = 0;
    bool operator==(const ChunkKey&) const = default;
  };

  // slots >= 1 (kChunkFrames × 8 bytes each, once prepared).
  explicit FrameCache(std::size_t slots) noexcept : slotCount_(slots) {}
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Copies frames first … first + count - 1 of chunk `key` to i[0 …) and q[0 …);
  // first + count <= kChunkFrames. When the chunk is not held, fill(chunkI, chunkQ) is
  // called (under the slot's lock) to convert its frames into the two arrays of
  // kChunkFrames and return how many it wrote: fewer than kChunkFrames at the end of the
  // data or where the file turned out shorter. Returns the frames copied, fewer than
  // `count` when the chunk holds fewer.
  // Only once Ready().
  template <typename Fill>
  std::size_t Read(const ChunkKey& key, std::size_t first, std::size_t count, std::int32_t* i,
                   std::int32_t* q, Fill&& fill) {
    Slot& s = *slots_[key.chunk % slots_.size()];
    std::lock_guard lock(s.lock);
    if (!s.valid || !(s.key == key)) {
      s.valid = false;
      s.frames = fill(s.i.data(), s.q.data());
      s.key = key;
      s.valid = true;
    }
    return CopyOut(s, first, count, i, q);
  }

  // Allocates the slots the first time (no reader may use the cache meanwhile: readers
  // not yet started, or reading through a cache of their own until Ready()); forgets
  // every chunk the next times, which is safe while readers run.
  void Prepare();
  bool Ready() const noexcept { return ready_.load(std::memory_order_acquire); }

 private:
  struct Slot {
    std::mutex lock;
    bool valid = false;
    ChunkKey key;
    std::size_t frames = 0;
    std::vector<std::int32_t> i = std::vector<std::int32_t>(kChunkFrames);
    std::vector<std::int32_t> q = std::vector<std::int32_t>(kChunkFrames);
  };
  static std::size_t CopyOut(const Slot& s, std::size_t first, std::size_t count, std::int32_t* i,
                             std::int32_t* q) noexcept;

  std::size_t slotCount_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<bool> ready_{false};  // slots_ is complete; set once
};

}  // namespace zv
