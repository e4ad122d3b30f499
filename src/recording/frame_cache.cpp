/*
 * Sets up and resets the direct-mapped chunk slots, and copies a requested range out of one filled
 * slot, clipped to the frames that slot holds. Prepare allocates the slots once and afterwards
 * only invalidates them.
 */
#include "recording/frame_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zv {

void FrameCache::Prepare() {
  if (!Ready()) {
    assert(slotCount_ >= 1);
    slots_.reserve(slotCount_);
    for (std::size_t k = 0; k < slotCount_; ++k) slots_.push_back(std::make_unique<Slot>());
    ready_.store(true, std::memory_order_release);
    return;
  }
  for (auto& s : slots_) {
    std::lock_guard lock(s->lock);
    s->valid = false;
  }
}

std::size_t FrameCache::CopyOut(const Slot& s, std::size_t first, std::size_t count, std::int32_t* i,
                                std::int32_t* q) noexcept {
  assert(first + count <= kChunkFrames);
  if (first >= s.frames) return 0;
  // Example: a slot holding 1000 frames asked for first 900, count 200, copies 100.
  const std::size_t n = std::min(count, s.frames - first);
  std::memcpy(i, s.i.data() + first, n * sizeof(std::int32_t));
  std::memcpy(q, s.q.data() + first, n * sizeof(std::int32_t));
  return n;
}

}  // namespace zv
