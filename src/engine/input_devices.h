#pragma once

#include <atomic>
#include <cstdint>

#include "input/sample_hub.h"

namespace zv {

// A live IQ source the engine starts and stops: a hardware driver plugin, or (through
// the input thread) a sound card. Implementations show their own failure messages.
class IqInputDevice {
 public:
  virtual ~IqInputDevice() = default;
  // Opens the device tuned to loHz at rateSps. On success the device describes its
  // stream (kind, driver type, sample format, block size, rate) for the FIFO.
  virtual bool Start(double rateSps, double loHz, IqSource& stream) = 0;
  // Once the FIFO exists the device may write into it (a driver callback does so itself;
  // a sound card hands its buffers to the input thread).
  virtual void Attach(SampleHub& hub) = 0;
  virtual void Stop() = 0;
};

// A hardware driver that only tunes while the sound card carries its samples: started at the
// LO with the engine and stopped with it.
class CompanionTuner {
 public:
  virtual ~CompanionTuner() = default;
  virtual void StartTuner(double loHz) = 0;
  virtual void StopTuner() = 0;
};

// Where a sound card reports each buffer it has filled (the input thread: one more pending
// block, and its data event). Called on the driver's thread; cheap and lock-free.
class CaptureNotice {
 public:
  virtual ~CaptureNotice() = default;
  virtual void BufferFilled() noexcept = 0;
};

// The capture side of a sound card, as the input thread sees it: buffers of 512
// interleaved 16-bit stereo frames that the driver has filled.
class SoundCardCapture {
 public:
  virtual ~SoundCardCapture() = default;
  // Who hears of filled buffers; null: nobody (buffers filled meanwhile are not counted).
  // Set before the device starts and cleared after it stopped.
  virtual void SetNotice(CaptureNotice* notice) = 0;
  // The next filled buffer, or nullptr when none is ready.
  virtual const std::int16_t* TakeFullBuffer() = 0;
  // Hands the buffer taken last back to the driver for refilling.
  virtual void ReturnBuffer() = 0;
};

}  // namespace zv
