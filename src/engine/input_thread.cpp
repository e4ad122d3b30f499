/*
 * Runs a worker thread at above-normal priority that wakes on DataEvent, and for each buffer
 * BufferFilled counted it widens the capture's 16-bit samples into block_ and writes them to the
 * hub. StopEvent ends the loop, and Stop joins the thread.
 */
#include "engine/input_thread.h"

#include "platform/thread_priority.h"

namespace zv {

TInputThr::TInputThr(SampleHub& hub, SoundCardCapture& capture) : hub_(hub), capture_(capture) {
  thread_ = std::thread([this] { Execute(); });
}

TInputThr::~TInputThr() { Stop(); }

void TInputThr::Stop() {
  if (!thread_.joinable()) return;
  StopEvent.Set();
  thread_.join();
}

void TInputThr::BufferFilled() noexcept {
  PendingBlocks.fetch_add(1);
  DataEvent.Set();
}

void TInputThr::Execute() {
  SetCurrentThreadPriority(ThreadPriority::kAboveNormal);
  while (WaitEither(StopEvent, DataEvent, kWaitForever) != WaitResult::kFirst) {
    // One wake-up may stand for several filled buffers.
    while (PendingBlocks.load() > 0) {
      PendingBlocks.fetch_sub(1);
      const std::int16_t* frames = capture_.TakeFullBuffer();
      if (frames == nullptr) break;
      // Each of the kFrames frames is an I/Q pair, so 1024 values are copied; ×256 moves 16-bit
      // values to the 24-bit scale, e.g. 32767 becomes 8388352.
      for (int n = 0; n < 2 * kFrames; ++n) block_[n] = std::int32_t{frames[n]} * 256;
      capture_.ReturnBuffer();
      hub_.Write(block_.data());
    }
  }
}

}  // namespace zv
