#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/portaudio_system.h"
#include "vrx/sound_output.h"

namespace zv {

// One VRX's sound card: a PortAudio playback stream of 2 channels of signed 16-bit
// samples at the VRX's output rate, fed from the buffers SoundOutput queues.
//
// Write only appends the buffer's index and address to a lock-free ring; the stream's
// callback copies from the head buffer into whatever block size the host asks for
// (512-frame buffers are cut and joined across callbacks as needed) and tells the
// listener, from the audio thread, as soon as the last frame of a buffer has been handed
// to the card. A starved stream plays silence and carries on with the next buffer the
// moment it arrives; nothing is lost or repeated.
//
// Pause is a flag the callback honours: the card keeps running and plays silence while
// the queue, including a half-played buffer, waits where it was. That keeps Pause cheap
// on the processing thread (no device call, at most the few microseconds of a callback
// under way) and Start after Pause instant. The stream itself is started by the first
// Start and stopped by Reset and Close.
//
// Threads: as AudioDevice. Open, Start, Pause, Reset and Close from one thread at a
// time; Write from the processing thread; never two of Write and Reset at once. The
// callback neither allocates nor locks; the listener it calls must not either.
class SoundCardOutput final : public AudioDevice {
 public:
  // deviceId : output device ID of the settings (OutputDevices()), or
  //            kDefaultAudioDevice for the system's default device
  explicit SoundCardOutput(int deviceId = kDefaultAudioDevice);
  ~SoundCardOutput() override;
  SoundCardOutput(const SoundCardOutput&) = delete;
  SoundCardOutput& operator=(const SoundCardOutput&) = delete;

  // The device the next Open uses (a change of the output device takes effect when the
  // VRX starts again).
  void SetDeviceId(int deviceId) noexcept { deviceId_ = deviceId; }
  int DeviceId() const noexcept { return deviceId_; }

  // Opens the stream (not yet running; see the class comment). Failures carry the
  // PortAudio error code (code 1 when there is no output device at all) and PortAudio's
  // text for it; nothing stays open after a failure.
  //   rateSps : frames per second, > 0; the device must take it as it is (no
  //             resampling behind the receiver's back: its rate control steers the
  //             queue against this clock)
  AudioDeviceStatus Open(int rateSps, AudioBufferListener& listener) override;
  // False when not open or when SoundOutput::kBuffers buffers are already queued.
  bool Write(int index, const std::int16_t* interleaved) override;
  // False when not open or when the stream cannot be started (it then stays paused).
  bool Start() override;
  // Once this returns no buffer is reported until Start (a callback under way is waited
  // for).
  void Pause() override;
  // Stops the stream and reports every queued buffer, a half-played one first, on the
  // calling thread. Start plays on from an empty queue.
  void Reset() override;
  void Close() override;

  bool IsOpen() const noexcept { return stream_ != nullptr; }
  // Frames the card has asked for since Open, counted as each request begins (paused
  // and starved ones too): how far the card's clock has run. Once it has moved on from
  // a value read after a buffer was reported, that buffer's audio is with the card.
  // Any thread.
  std::uint64_t FramesRequested() const noexcept { return framesRequested_.load(std::memory_order_acquire); }
  // Frames of silence the running, unpaused stream has played for want of a buffer
  // since Open: the card's underruns as the listener would hear them. Any thread.
  std::uint64_t StarvedFrames() const noexcept override { return starvedFrames_.load(std::memory_order_relaxed); }

 private:
  struct Entry {
    int index = 0;
    const std::int16_t* samples = nullptr;
  };
  // A power of two holding the whole pool: Write never refuses a pool buffer.
  static constexpr std::uint32_t kRingSize = 64;
  static_assert(kRingSize >= static_cast<std::uint32_t>(SoundOutput::kBuffers) &&
                (kRingSize & (kRingSize - 1)) == 0);

  friend struct SoundCardOutputCallback;  // the stream callback, which calls Play

  // Fills `frames` stereo frames at `out` (audio thread).
  void Play(std::int16_t* out, unsigned long frames) noexcept;
  // Stops the running stream; afterwards no callback runs.
  void StopStream() noexcept;

  int deviceId_;
  std::unique_ptr<PortAudioSystem> system_;  // held while open
  void* stream_ = nullptr;                   // PaStream
  bool streamRunning_ = false;               // started and not stopped since
  AudioBufferListener* listener_ = nullptr;
  std::atomic<bool> paused_{true};
  std::atomic<bool> inCallback_{false};  // the callback is between its check of paused_ and its end

  // Single-producer (Write) single-consumer (callback, or Reset while it cannot run)
  // ring; the counters run free and wrap.
  std::array<Entry, kRingSize> ring_{};
  std::atomic<std::uint32_t> head_{0};  // next buffer to play
  std::atomic<std::uint32_t> tail_{0};  // next free slot
  int headOffset_ = 0;                  // frames of the head buffer already played
  std::atomic<std::uint64_t> framesRequested_{0};
  std::atomic<std::uint64_t> starvedFrames_{0};
};

}  // namespace zv
