#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "dsp/aligned_vector.h"
#include "vrx/audio_output.h"
#include "platform/event.h"
#include "platform/notifier.h"

namespace zv {

// Told by an audio device when it has finished with a buffer.
class AudioBufferListener {
 public:
  virtual ~AudioBufferListener() = default;
  // The device has played (or, on reset, given back) buffer `index`, 0 … 63; its memory
  // may be reused. Called from the device's own thread, or from inside Write for a
  // device without a clock; must not call back into the device.
  virtual void OnBufferPlayed(int index) noexcept = 0;
};

// Result of opening a device: code 0 on success, else the device's error code and a
// text the user can read.
struct AudioDeviceStatus {
  int code = 0;
  std::string text;
  bool Failed() const noexcept { return code != 0; }
};

// What a sound card (or a stand-in for one) does for SoundOutput. The stream format is
// fixed: 2 channels interleaved left/right, signed 16-bit host-order samples, buffers
// of AudioOutput::kFrames frames. Open/Close/Start/Pause/Reset come from one thread
// at a time (the control thread, or the processing thread while it runs); Write comes
// from the processing thread.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens the stream paused.
  //   rateSps  : frames per second, > 0
  //   listener : told of every written buffer the device is done with, until Close
  virtual AudioDeviceStatus Open(int rateSps, AudioBufferListener& listener) = 0;
  // Appends buffer `index` to the play queue. The kFrames × 2 samples at `interleaved`
  // stay valid and unchanged until the listener hears of `index`; the device copies
  // nothing. False when the buffer could not be queued (it is then not reported).
  virtual bool Write(int index, const std::int16_t* interleaved) = 0;
  // Plays the queue (again after Pause). False when the stream could not start.
  virtual bool Start() = 0;
  // Stops consuming; the queue is kept.
  virtual void Pause() = 0;
  // Stops, and reports every buffer written and not yet played to the listener, in
  // queue order, before returning.
  virtual void Reset() = 0;
  // Ends the stream. No listener call is running or made once this returns; buffers
  // still queued are dropped unreported (Reset first to have them back).
  virtual void Close() = 0;
  // Frames of silence played for want of a buffer since Open (the gaps a listener hears);
  // a device that cannot run dry (a file, a null sink) says 0.
  virtual std::uint64_t StarvedFrames() const noexcept { return 0; }
};

// One VRX's audio output: a pool of 64 buffers of 512 stereo 16-bit frames handed to an
// AudioDevice, and the queue levels that keep the device fed without running far
// ahead of it. The stream starts once 20 buffers are queued; when the queue falls to
// 10 while playing, it pauses and fills to 20 again, so a short stall of the receiver
// costs one gap rather than a stutter. The processing thread stops feeding at 30
// (kHighLevel) until the queue is back at 20, and its output resampler steers the
// fill towards 20.
//
// The queue depth lives in the VRX's own counters (RXbase::QueueLevel(): buffers and
// samples), which the processing thread and the resampler read: this output
// adds 1 to the buffer count per queued buffer and takes 1 and 512 off them per played
// buffer; the resampler adds the samples it produces to the samples count.
//
// Threads: Open/Close on the control thread while the processing thread is not
// running; Queue and Drain on the processing thread; OnBufferPlayed on the device's.
// Queue and OnBufferPlayed neither allocate nor lock here (a failure message aside);
// what a device's Write costs is up to the device.
class SoundOutput final : public AudioOutput, public AudioBufferListener {
 public:
  static constexpr int kBuffers = 64;

  // How Drain ended.
  enum class DrainEnd {
    kDrained,   // played down to one buffer or none
    kReset,     // the stream was not playing: the queue was discarded
    kStopped,   // the stop event came first: the rest was discarded
    kTimedOut,  // the device did not play the queue in time: the rest was discarded
  };

  // device        : the sound card or sink; not owned, outlives the output
  // notifier      : where failures are shown
  // queuedBuffers : the VRX's count of buffers queued and not yet played
  // queuedSamples : the VRX's count of frames queued and not yet played
  // Both counters belong to the VRX (RXbase) and outlive the output.
  SoundOutput(AudioDevice& device, Notifier& notifier, std::atomic<int>& queuedBuffers,
              std::atomic<int>& queuedSamples);
  ~SoundOutput() override;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Opens the device paused with every buffer free and both counters at 0 (closing an
  // open stream first). On failure shows "Audio output error: " and the device's text
  // (at most 120 characters) and returns false; the VRX then runs without sound.
  //   rateSps : output rate (the VRX's OutRate), frames/s, > 0
  bool Open(int rateSps);
  // Pauses and resets the device (buffers it gives back are ignored), closes it, frees
  // every buffer and sets both counters to 0. Nothing happens when not open.
  void Close();
  bool IsOpen() const noexcept { return open_.load(std::memory_order_acquire); }

  // Copies kFrames interleaved stereo frames into the first free buffer and queues it;
  // starts the stream when kStartLevel are queued and pauses it when, playing, only
  // kLowLevel or fewer are. False when not open, when no buffer is free or when the
  // device refuses the buffer ("Errors when requeing output buffers...", shown once).
  // A device that will not start is tried again with every buffer ("Errors when
  // starting the output stream ...", shown once).
  bool Queue(const std::int16_t* interleaved) override;
  bool Playing() const override { return playing_.load(std::memory_order_acquire); }

  // End of a played file: while the stream plays, waits (checking every 2 ms) until at
  // most one buffer is queued; when it is not playing, or the wait ends early, the
  // queue is discarded instead. Then pauses the stream. A stop event that ends the
  // wait is set again for the caller's loop.
  //   stop    : the processing thread's stop event
  //   timeout : longest wait, >= 0 ms
  DrainEnd Drain(AutoResetEvent& stop, std::chrono::milliseconds timeout);
  // The same, bounded by DrainTimeout().
  void Drain(AutoResetEvent& stop) override;
  // Playing time of a full pool at the open rate, plus a second for a slow device start:
  // a device that has not played its queue by then is not playing it at all.
  std::chrono::milliseconds DrainTimeout() const noexcept;

  void OnBufferPlayed(int index) noexcept override;

 private:
  static constexpr std::size_t kBufferSamples = 2 * static_cast<std::size_t>(kFrames);

  void ShowOnce(bool& shown, const char* text);

  AudioDevice& device_;
  Notifier& notifier_;
  std::atomic<int>& queuedBuffers_;
  std::atomic<int>& queuedSamples_;
  AlignedVector<std::int16_t> memory_;           // kBuffers × kBufferSamples
  std::array<std::atomic<bool>, kBuffers> inUse_{};
  int rateSps_ = 0;  // of the open stream
  std::atomic<bool> open_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> closing_{false};
  // Failures on the processing thread would repeat with every buffer: each is shown
  // once per Open (processing thread; reset by Open while it is not running).
  bool writeFailureShown_ = false;
  bool startFailureShown_ = false;
};

}  // namespace zv
