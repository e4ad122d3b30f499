#pragma once

#include <atomic>
#include <thread>

#include "dsp/aligned_vector.h"
#include "engine/input_devices.h"
#include "input/sample_hub.h"
#include "platform/event.h"

namespace zv {

// Moves every buffer a sound card has filled into the IQ FIFO, widened from 16 to 24
// bits, and wakes the VRXs (the hub sets their data events). The driver's callback only
// counts the buffer (PendingBlocks) and sets DataEvent: nothing heavier runs on it.
class TInputThr final : public CaptureNotice {
 public:
  static constexpr int kFrames = 512;

  TInputThr(SampleHub& hub, SoundCardCapture& capture);
  ~TInputThr();  // stops and joins
  TInputThr(const TInputThr&) = delete;
  TInputThr& operator=(const TInputThr&) = delete;

  void Stop();

  // The sound card's data notice: one more filled buffer to move into the FIFO.
  void BufferFilled() noexcept override;

  std::atomic<int> PendingBlocks{0};
  AutoResetEvent DataEvent;
  AutoResetEvent StopEvent;

 private:
  void Execute();

  SampleHub& hub_;
  SoundCardCapture& capture_;
  AlignedVector<std::int32_t> block_{2 * kFrames};
  std::thread thread_;
};

}  // namespace zv
