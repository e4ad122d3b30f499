/*
 * A circular buffer of complex samples under one mutex: Append writes at head_ and wraps to the
 * front, Snapshot reads the newest n samples ending at head_, and Clear zeroes everything.
 */
#include "vrx/spectrum_history.h"

#include <algorithm>
#include <cstring>

namespace zv {

SpectrumHistory::SpectrumHistory(std::size_t capacity)
    : capacity_(capacity), memory_(capacity * sizeof(cf32), capacity * sizeof(cf32)) {}

void SpectrumHistory::Append(const cf32* block, std::size_t n) noexcept {
  std::lock_guard lock(mutex_);
  const std::size_t first = std::min(n, capacity_ - head_);
  std::memcpy(Data() + head_, block, first * sizeof(cf32));
  std::memcpy(Data(), block + first, (n - first) * sizeof(cf32));
  head_ = (head_ + n) % capacity_;
}

void SpectrumHistory::Snapshot(cf32* dst, std::size_t n) const noexcept {
  std::lock_guard lock(mutex_);
  // Example: capacity 8, head_ 2, n 4 gives start 6, so 2 samples come from 6–7 and then 2 from
  // 0–1.
  const std::size_t start = (head_ + capacity_ - n) % capacity_;
  const std::size_t first = std::min(n, capacity_ - start);
  std::memcpy(dst, Data() + start, first * sizeof(cf32));
  std::memcpy(dst + first, Data(), (n - first) * sizeof(cf32));
}

void SpectrumHistory::Clear() noexcept {
  std::lock_guard lock(mutex_);
  std::fill_n(Data(), capacity_, cf32{});
  head_ = 0;
}

}  // namespace zv
