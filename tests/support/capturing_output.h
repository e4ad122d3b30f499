#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "vrx/audio_output.h"

namespace zv::test {

// An audio output that keeps everything it is given: the end of the chain for tests.
class CapturingOutput final : public AudioOutput {
 public:
  bool Queue(const std::int16_t* interleaved) override {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), interleaved, interleaved + 2 * kFrames);
    return true;
  }
  bool Playing() const override { return true; }
  void Drain(AutoResetEvent&) override {}

  // Interleaved left/right samples received so far.
  std::vector<std::int16_t> Samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::int16_t> samples_;
};

}  // namespace zv::test
