#pragma once

#include <cstddef>

namespace zv {

// Page-aligned, zero-filled memory committed up front and, when the process's
// RLIMIT_MEMLOCK allows it, locked into RAM so the real-time paths never take a page
// fault on it. When locking is refused the memory is still usable: the caller carries
// on unlocked and can show Locked() in its status figures.
class LockedMemory {
 public:
  LockedMemory() = default;
  // Maps `bytes` (> 0) bytes; throws std::bad_alloc when the mapping fails. Locks the
  // first `lockBytes` bytes (at most `bytes`; pass `bytes` for all of it).
  LockedMemory(std::size_t bytes, std::size_t lockBytes);
  ~LockedMemory();
  LockedMemory(const LockedMemory&) = delete;
  LockedMemory& operator=(const LockedMemory&) = delete;
  LockedMemory(LockedMemory&& o) noexcept;
  LockedMemory& operator=(LockedMemory&& o) noexcept;

  unsigned char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return bytes_; }
  bool Locked() const noexcept { return lockedBytes_ != 0; }

 private:
  void Release() noexcept;
  unsigned char* data_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t mappedBytes_ = 0;
  std::size_t lockedBytes_ = 0;
};

}  // namespace zv
