/*
 * Maps an anonymous, page-rounded, pre-populated region and tries to mlock a prefix of it.
 * Release() undoes both steps and is shared by the destructor and move assignment. Moves null the
 * source, so only one object ever unmaps a region.
 */
#include "platform/locked_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

namespace zv {

LockedMemory::LockedMemory(std::size_t bytes, std::size_t lockBytes) : bytes_(bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, and zero bytes still maps one page; with 4096-byte pages, 5000 bytes
  // gives (5000 + 4095) / 4096 * 4096 = 8192.
  mappedBytes_ = (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
  // MAP_POPULATE commits the pages now (anonymous pages come zero-filled).
  void* p = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(p);
  lockBytes = std::min(lockBytes, bytes);
  // A refused mlock leaves lockedBytes_ at 0, so Locked() reports false and Release() skips
  // munlock.
  if (lockBytes != 0 && ::mlock(data_, lockBytes) == 0) lockedBytes_ = lockBytes;
}

LockedMemory::~LockedMemory() { Release(); }

LockedMemory::LockedMemory(LockedMemory&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      bytes_(std::exchange(o.bytes_, 0)),
      mappedBytes_(std::exchange(o.mappedBytes_, 0)),
      lockedBytes_(std::exchange(o.lockedBytes_, 0)) {}

LockedMemory& LockedMemory::operator=(LockedMemory&& o) noexcept {
  if (this != &o) {
    // Drops this object's own mapping first so it is not leaked when the other's is taken over.
    Release();
    data_ = std::exchange(o.data_, nullptr);
    bytes_ = std::exchange(o.bytes_, 0);
    mappedBytes_ = std::exchange(o.mappedBytes_, 0);
    lockedBytes_ = std::exchange(o.lockedBytes_, 0);
  }
  return *this;
}

void LockedMemory::Release() noexcept {
  if (data_ == nullptr) return;
  if (lockedBytes_ != 0) ::munlock(data_, lockedBytes_);
  ::munmap(data_, mappedBytes_);
  data_ = nullptr;
  lockedBytes_ = 0;
}

}  // namespace zv
