#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/portaudio_system.h"
#include "engine/input_devices.h"
#include "platform/locked_memory.h"
#include "platform/notifier.h"

struct PaStreamCallbackTimeInfo;

namespace zv {

// The recording ring between the sound card's callback and the input thread: 64 buffers
// of 512 interleaved 16-bit stereo frames in one locked memory area (about 0.68 s at
// 48000 Hz, so the input survives long scheduling gaps of the input thread).
//
// The callback side (Write) cuts the stream into buffers regardless of how many frames
// each callback brings, so buffer b always holds stream frames 512·k … 512·k + 511 for
// some k. When the input thread has fallen so far behind that the next buffer is still
// full or being read, the newest audio is dropped in whole buffers and counted: a buffer
// the reader holds is never overwritten, and what does arrive stays in order.
//
// Threads: Write on the driver's callback thread; Take and Return on the input thread;
// Reset while neither runs. Write neither allocates nor locks.
class CaptureRing {
 public:
  static constexpr int kBuffers = 64;
  static constexpr int kFrames = 512;    // stereo frames per buffer
  static constexpr int kChannels = 2;    // left = I, right = Q
  static constexpr std::size_t kBufferBytes = kFrames * kChannels * sizeof(std::int16_t);  // 2048
  static constexpr std::size_t kAreaBytes = kBuffers * kBufferBytes;

  // Maps and locks the sample area; throws std::bad_alloc when it cannot be had.
  CaptureRing();
  CaptureRing(const CaptureRing&) = delete;
  CaptureRing& operator=(const CaptureRing&) = delete;

  // Every buffer free, all positions at buffer 0, counters at 0. No allocation.
  void Reset() noexcept;

  // Appends `frameCount` interleaved stereo frames (null: that many frames of silence).
  // Each buffer completed is marked full and reported to `notice` (may be null).
  void Write(const std::int16_t* frames, std::size_t frameCount, CaptureNotice* notice) noexcept;

  // The buffer scan: the next full buffer from the current position on (the oldest one,
  // since buffers fill in ring order), or nullptr after one round without finding any.
  // The buffer stays the reader's until Return.
  const std::int16_t* Take() noexcept;
  // Hands the buffer taken last back for refilling; nothing when none is taken.
  void Return() noexcept;

  // Buffers completed and reported since Reset.
  std::uint64_t FilledBuffers() const noexcept { return filled_.load(std::memory_order_relaxed); }
  // Whole buffers of audio dropped since Reset because the ring was full.
  std::uint64_t DroppedBuffers() const noexcept { return dropped_.load(std::memory_order_relaxed); }
  bool Locked() const noexcept { return area_.Locked(); }

 private:
  enum State : std::uint8_t { kFree, kFull, kReading };
  std::int16_t* Buffer(int index) const noexcept;

  LockedMemory area_;
  std::array<std::atomic<std::uint8_t>, kBuffers> state_{};
  // Callback side.
  int fillIndex_ = 0;          // buffer being filled
  std::size_t fillFrames_ = 0; // frames of the current 512-frame slot already seen
  bool dropping_ = false;      // the current slot is being discarded (ring full)
  // Input thread side: the scan position (current index, last index) and the taken one.
  int currentIndex_ = 0;
  int lastIndex_ = 0;
  int takenIndex_ = -1;
  std::atomic<std::uint64_t> filled_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

// The sound card as the IQ source: a stereo ALSA capture device through PortAudio,
// 16-bit samples, left = I and right = Q, at the engine's input rate. The callback fills
// the capture ring and reports each full buffer to the input thread, which widens it into
// the IQ FIFO and hands it back. Word width of the stream: 16 bits.
//
// Failures are shown through the notifier and leave nothing open:
//   "No memory for sound buffers!"                       the sample area cannot be had
//   "Audio input error: <PortAudio's text>"              no recording device at all
//   SoundCardInputErrorText(...)                         the device refused to open or start
//
// Threads: SetDevice, Start and Stop on the control thread; SetNotice while stopped;
// TakeFullBuffer and ReturnBuffer on the input thread.
class SoundCardInput final : public IqInputDevice, public SoundCardCapture {
 public:
  explicit SoundCardInput(Notifier& notifier);
  ~SoundCardInput() override;  // stops
  SoundCardInput(const SoundCardInput&) = delete;
  SoundCardInput& operator=(const SoundCardInput&) = delete;

  // Recording device ID of InputDevices(), or kDefaultAudioDevice (−1, the default);
  // used from the next Start.
  void SetDevice(int id) noexcept { deviceId_ = id; }
  int Device() const noexcept { return deviceId_; }

  // Opens the device at trunc(rateSps) frames/s (8000 … 192000; loHz is not used: a
  // sound card has no tuner) and starts recording. The stream is described as the sound
  // card's: 512-pair blocks of 24-bit values in int32. False after showing the message.
  bool Start(double rateSps, double loHz, IqSource& stream) override;
  void Attach(SampleHub&) override {}
  // Stops recording and closes the device. Buffers completed from here on are not
  // reported, and the scan finds none, so the stop itself causes no FIFO writes.
  void Stop() override;
  bool IsOpen() const noexcept { return open_.load(std::memory_order_acquire); }

  void SetNotice(CaptureNotice* notice) override { notice_.store(notice, std::memory_order_release); }
  const std::int16_t* TakeFullBuffer() override;
  void ReturnBuffer() override;

  static constexpr int kWordWidthBits = 16;
  // Counters of the last run (0 before the first start).
  std::uint64_t FilledBuffers() const noexcept { return ring_ ? ring_->FilledBuffers() : 0; }
  std::uint64_t DroppedBuffers() const noexcept { return ring_ ? ring_->DroppedBuffers() : 0; }

 private:
  static int OnAudio(const void* input, void* output, unsigned long frameCount,
                     const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                     void* self);
  bool Fail(const std::string& text);

  Notifier& notifier_;
  int deviceId_ = kDefaultAudioDevice;
  // Reserved at the first start and kept, as the memory stays locked for the program's life.
  std::unique_ptr<CaptureRing> ring_;
  std::unique_ptr<PortAudioSystem> system_;  // held while a stream is open
  void* stream_ = nullptr;                   // PaStream
  std::atomic<bool> open_{false};
  std::atomic<bool> closing_{false};
  std::atomic<CaptureNotice*> notice_{nullptr};
};

}  // namespace zv
