#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "vrx/sound_output.h"

namespace zv {

// The clock of a sound card without the card: a thread that takes the queued buffers
// one at a time, holds each for kFrames / rate seconds of real time and then hands it
// to `play` and reports it to the listener. A starved queue behaves as a card does:
// the next buffer written plays from the moment it arrives. The sinks below use it to
// give a headless receiver live timing.
class RealTimePacer {
 public:
  // play : called on the pacer's thread with each buffer's kFrames × 2 interleaved
  //        samples when its time is up, before the listener hears of it; may be empty
  explicit RealTimePacer(std::function<void(const std::int16_t*)> play);
  ~RealTimePacer();
  RealTimePacer(const RealTimePacer&) = delete;
  RealTimePacer& operator=(const RealTimePacer&) = delete;

  // Starts the thread, paused with an empty queue.
  //   rateSps : frames per second, > 0
  void Open(int rateSps, AudioBufferListener& listener);
  // Queues a buffer (see AudioDevice::Write). False when SoundOutput::kBuffers are
  // already waiting or the pacer is not open.
  bool Push(int index, const std::int16_t* interleaved);
  void Start();
  // Holds the queue; once this returns no buffer is reported until Start.
  void Pause();
  // Pauses, waits for a buffer being handed over, then reports every waiting buffer to
  // the listener in order, unplayed.
  void Reset();
  // Ends the thread; waiting buffers are dropped unreported. Open may follow.
  void Close();

 private:
  struct Entry {
    int index = 0;
    const std::int16_t* samples = nullptr;
  };
  static constexpr int kCapacity = SoundOutput::kBuffers;

  void Run();

  std::function<void(const std::int16_t*)> play_;
  AudioBufferListener* listener_ = nullptr;
  std::chrono::nanoseconds period_{0};
  std::thread thread_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::array<Entry, kCapacity> queue_{};  // ring of waiting buffers
  int head_ = 0;
  int count_ = 0;
  bool started_ = false;
  bool inFlight_ = false;  // the thread is handing a buffer over outside the lock
  bool quit_ = false;
  std::array<int, kCapacity> taken_{};  // Reset's copy of the waiting indices
};

// A sound card that plays into nothing at real speed, so a receiver runs at live pace
// with no audio hardware (headless service, tests): each buffer is returned kFrames /
// rate seconds after the one before while the stream plays.
class NullAudioSink final : public AudioDevice {
 public:
  NullAudioSink();
  ~NullAudioSink() override;

  // Fails with code 1 for a rate <= 0.
  AudioDeviceStatus Open(int rateSps, AudioBufferListener& listener) override;
  bool Write(int index, const std::int16_t* interleaved) override;
  bool Start() override;
  void Pause() override;
  void Reset() override;
  void Close() override;

 private:
  RealTimePacer pacer_;
};

// A sound card with the null sink as its stand-in, so that a card which cannot be opened
// costs the sound and nothing else: Open tries the card first; when that fails,
// `onStandIn` hears the card's status (on the opening thread, before Open returns) and
// the null sink plays instead, at real speed, until Close. Without a card the stand-in
// plays from the start and nothing is reported. Every other call goes to whichever of the
// two was opened. Threads: as AudioDevice.
class FallbackAudioDevice final : public AudioDevice {
 public:
  //   card      : the preferred device, or null for the stand-in alone
  //   onStandIn : told why the card could not be opened; may be empty
  FallbackAudioDevice(std::unique_ptr<AudioDevice> card,
                      std::function<void(const AudioDeviceStatus&)> onStandIn);
  ~FallbackAudioDevice() override;

  // Fails only when the stand-in fails too (a rate <= 0).
  AudioDeviceStatus Open(int rateSps, AudioBufferListener& listener) override;
  bool Write(int index, const std::int16_t* interleaved) override;
  bool Start() override;
  void Pause() override;
  void Reset() override;
  void Close() override;
  std::uint64_t StarvedFrames() const noexcept override;

  // The device the last Open gave the audio to was the stand-in.
  bool OnStandIn() const noexcept { return usedStandIn_; }

 private:
  std::unique_ptr<AudioDevice> card_;
  std::function<void(const AudioDeviceStatus&)> onStandIn_;
  NullAudioSink standIn_;
  AudioDevice* open_ = nullptr;  // the device playing between Open and Close
  bool usedStandIn_ = false;
};

}  // namespace zv
