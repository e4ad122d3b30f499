#pragma once

#include <cstdint>

#include "platform/event.h"

namespace zv {

// Where a VRX's audio goes (a sound card, a file, a network stream): the processing
// thread hands it whole buffers of 512 stereo frames at the output device rate,
// interleaved left/right 16-bit. Implementations keep their own queue and report its
// depth through the VRX's queue counters (RXbase::QueueLevel()).
class AudioOutput {
 public:
  static constexpr int kFrames = 512;
  // Queue levels, in buffers: the stream starts when kStartLevel are queued and pauses
  // when, playing, only kLowLevel are left; the processing thread stops feeding at
  // kHighLevel until the queue is back at kStartLevel.
  static constexpr int kStartLevel = 20;
  static constexpr int kLowLevel = 10;
  static constexpr int kHighLevel = 30;

  virtual ~AudioOutput() = default;
  // Takes one buffer (copied). False when no buffer is free: the audio is lost and the
  // processing thread skips input until the queue has drained.
  virtual bool Queue(const std::int16_t* interleaved) = 0;
  // The device is consuming buffers (the resampler steers its rate only then).
  virtual bool Playing() const = 0;
  // End of a played file: lets the device play out what is queued (returning early when
  // `stop` is set, or after a bounded time), then pauses it.
  virtual void Drain(AutoResetEvent& stop) = 0;
};

}  // namespace zv
