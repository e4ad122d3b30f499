/*
 * Implements the single-writer, single-reader ring: each side loads its own index relaxed and the
 * other's with acquire, copies bytes in at most two pieces around the wrap, then publishes its new
 * index with release.
 */
#include "dsp/ring.h"

#include <cstring>
#include <stdexcept>

namespace zv {

// Invalid arguments throw before data_ is sized, so no buffer is allocated for them.
RingBase::RingBase(int capacity, std::size_t elementBytes)
    : capacity_(capacity),
      elementBytes_(elementBytes),
      data_((capacity < 2 || elementBytes == 0)
                ? throw std::invalid_argument("ring needs capacity >= 2 and elements of >= 1 byte")
                : static_cast<std::size_t>(capacity) * elementBytes) {}

int RingBase::Count() const noexcept {
  // With capacity 8, write 2 and read 6 give −4, corrected to 4 queued.
  const int n = write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  return n < 0 ? n + capacity_ : n;
}

bool RingBase::WriteBytes(const void* src, int n) noexcept {
  // A zero-length request succeeds and a negative one fails, both without touching the ring.
  if (n <= 0) return n == 0;
  const int w = write_.load(std::memory_order_relaxed);
  const int r = read_.load(std::memory_order_acquire);
  const int queued = w >= r ? w - r : w - r + capacity_;
  if (n > capacity_ - 1 - queued) {
    refusedWrites_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const auto* s = static_cast<const unsigned char*>(src);
  // With capacity 8, w = 6 and n = 5: 2 elements go to the end, 3 to the start, and the index
  // becomes 11 − 8 = 3.
  const int first = n < capacity_ - w ? n : capacity_ - w;
  std::memcpy(data_.data() + w * elementBytes_, s, first * elementBytes_);
  std::memcpy(data_.data(), s + first * elementBytes_, (n - first) * elementBytes_);
  const int next = w + n;
  write_.store(next >= capacity_ ? next - capacity_ : next, std::memory_order_release);
  return true;
}

bool RingBase::ReadBytes(void* dst, int n, bool advance) noexcept {
  if (n <= 0) return n == 0;
  const int r = read_.load(std::memory_order_relaxed);
  const int w = write_.load(std::memory_order_acquire);
  const int queued = w >= r ? w - r : w - r + capacity_;
  if (n > queued) return false;
  auto* d = static_cast<unsigned char*>(dst);
  const int first = n < capacity_ - r ? n : capacity_ - r;
  std::memcpy(d, data_.data() + r * elementBytes_, first * elementBytes_);
  std::memcpy(d + first * elementBytes_, data_.data(), (n - first) * elementBytes_);
  // Without advance the read index is left alone, so Peek can return the same elements again.
  if (advance) {
    const int next = r + n;
    read_.store(next >= capacity_ ? next - capacity_ : next, std::memory_order_release);
  }
  return true;
}

bool RingBase::SkipElements(int n) noexcept {
  if (n <= 0) return n == 0;
  const int r = read_.load(std::memory_order_relaxed);
  const int w = write_.load(std::memory_order_acquire);
  const int queued = w >= r ? w - r : w - r + capacity_;
  if (n > queued) return false;
  const int next = r + n;
  read_.store(next >= capacity_ ? next - capacity_ : next, std::memory_order_release);
  return true;
}

}  // namespace zv
