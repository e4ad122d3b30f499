#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

// Circular buffer for rate and block-size adaptation between exactly one writing and
// one reading thread (or inside one thread). Lock-free: each index is written by one
// side only and published with release/acquire, so the element copies are visible
// before the index that announces them.
//
// A ring holds at most capacity - 1 elements (a full ring would look empty). A write
// that does not fit, or a read of more than Count(), is refused whole and counted —
// queued elements are never overwritten and a read never runs past the writer.
class RingBase {
 public:
  // Elements queued: write index - read index, modulo capacity.
  int Count() const noexcept;
  int Capacity() const noexcept { return capacity_; }
  // Elements a write could take now (only grows while the writer waits: the reader frees).
  int Room() const noexcept { return capacity_ - 1 - Count(); }
  std::uint64_t RefusedWrites() const noexcept { return refusedWrites_.load(std::memory_order_relaxed); }
  // Reader side: consumes n elements without copying them; false when fewer are queued.
  bool Skip(int n) noexcept { return SkipElements(n); }
  // Reader side: consumes everything queued.
  void Discard() noexcept { SkipElements(Count()); }

 protected:
  RingBase(int capacity, std::size_t elementBytes);
  bool WriteBytes(const void* src, int n) noexcept;
  bool ReadBytes(void* dst, int n, bool advance) noexcept;
  bool SkipElements(int n) noexcept;

 private:
  int capacity_;
  std::size_t elementBytes_;
  AlignedVector<unsigned char> data_;
  std::atomic<int> write_{0};
  std::atomic<int> read_{0};
  std::atomic<std::uint64_t> refusedWrites_{0};
};

template <typename T>
class TypedRing : public RingBase {
 public:
  explicit TypedRing(int capacity) : RingBase(capacity, sizeof(T)) {}
  // Copies n elements in (split in two where the ring wraps); false when they do not fit.
  bool Write(const T* src, int n) noexcept { return WriteBytes(src, n); }
  // Copies n elements out and consumes them; false when fewer than n are queued.
  bool Read(T* dst, int n) noexcept { return ReadBytes(dst, n, true); }
};

// Float samples (FM broadcast mono, stereo products, RDS baseband).
using TFRing = TypedRing<float>;
// Complex float samples (decimated channel samples).
using TCRing = TypedRing<cf32>;

// Elements of any fixed width in bytes: ASIO samples of 2, 3, 4 or 8 bytes, and the
// serial CAT byte streams.
class TVRing : public RingBase {
 public:
  TVRing(int capacity, int elementBytes) : RingBase(capacity, static_cast<std::size_t>(elementBytes)) {}
  bool Write(const void* src, int n) noexcept { return WriteBytes(src, n); }
  bool Read(void* dst, int n) noexcept { return ReadBytes(dst, n, true); }
  // Copies n elements out without consuming them.
  bool Peek(void* dst, int n) noexcept { return ReadBytes(dst, n, false); }
  // Consumes n elements without copying; false when fewer than n are queued.
  // Takes one element of a 1-byte ring.
  bool ReadByte(std::uint8_t& out) noexcept { return ReadBytes(&out, 1, true); }
};

}  // namespace zv
