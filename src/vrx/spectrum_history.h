#pragma once

#include <cstddef>
#include <mutex>

#include "dsp/sample_types.h"
#include "platform/locked_memory.h"

namespace zv {

// The newest samples of a stream, kept for the spectrum threads to take snapshots of.
// The processing thread appends each block; the spectrum thread copies the newest n
// samples, oldest first, on its own timer. Circular, so an append moves only the new
// block (not the whole history) — the real-time thread never copies a megabyte a block.
// The memory is committed up front and locked in RAM when the memlock limit allows.
// Guarded by its own lock (the VRX's spectrum-buffer lock), held only for the copies.
class SpectrumHistory {
 public:
  // Holds `capacity` complex samples (131072 for the spectrum windows: up to the
  // largest FFT).
  explicit SpectrumHistory(std::size_t capacity);

  // Appends n <= capacity samples.
  void Append(const cf32* block, std::size_t n) noexcept;
  // Copies the newest n <= capacity samples, oldest first; samples never written read 0.
  void Snapshot(cf32* dst, std::size_t n) const noexcept;
  // Zeroes the history (a new FFT size or window length starts from silence).
  void Clear() noexcept;
  std::size_t Capacity() const noexcept { return capacity_; }

 private:
  cf32* Data() const noexcept { return reinterpret_cast<cf32*>(memory_.data()); }

  mutable std::mutex mutex_;
  std::size_t capacity_;
  LockedMemory memory_;
  std::size_t head_ = 0;  // index where the next sample goes
};

}  // namespace zv
