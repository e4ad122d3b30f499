#include "dsp/aligned_vector.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace zv {

void* AlignedAlloc(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // std::aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (bytes + kVectorAlignment - 1) / kVectorAlignment * kVectorAlignment;
  void* p = std::aligned_alloc(kVectorAlignment, rounded);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, rounded);
  return p;
}

void AlignedFree(void* p) noexcept { std::free(p); }

void ZeroBytes(void* p, std::size_t bytes) noexcept {
  if (bytes != 0) std::memset(p, 0, bytes);
}

}  // namespace zv
