#include "audio/sound_card_output.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace zv {

// The stream callback: the one place PortAudio calls into the output.
struct SoundCardOutputCallback {
  static int Run(const void* /*input*/, void* output, unsigned long frames,
                 const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*statusFlags*/,
                 void* self) {
    static_cast<SoundCardOutput*>(self)->Play(static_cast<std::int16_t*>(output), frames);
    return paContinue;
  }
};

namespace {

constexpr int kChannels = 2;

AudioDeviceStatus Failure(int code, int paError) { return {code, PortAudioErrorText(paError)}; }

}  // namespace

SoundCardOutput::SoundCardOutput(int deviceId) : deviceId_(deviceId) {}

SoundCardOutput::~SoundCardOutput() { Close(); }

AudioDeviceStatus SoundCardOutput::Open(int rateSps, AudioBufferListener& listener) {
  Close();
  if (rateSps <= 0) return Failure(paInvalidSampleRate, paInvalidSampleRate);

  auto system = std::make_unique<PortAudioSystem>();
  if (!system->Ok()) return Failure(system->InitError(), system->InitError());
  const int paDevice = system->OutputDeviceIndex(deviceId_);
  if (paDevice < 0) {
    // No device at all is the general failure; a stale device ID names no device.
    if (OutputDevices().empty()) return Failure(1, paDeviceUnavailable);
    return Failure(paInvalidDevice, paInvalidDevice);
  }
  const PaDeviceInfo* info = Pa_GetDeviceInfo(paDevice);
  if (info == nullptr) return Failure(paInvalidDevice, paInvalidDevice);

  PaStreamParameters params{};
  params.device = paDevice;
  params.channelCount = kChannels;
  params.sampleFormat = paInt16;
  // The receiver keeps 20 buffers (over 0.2 s) queued ahead of the card anyway: the
  // card's own buffering can be generous, so a late audio thread never clicks.
  params.suggestedLatency = info->defaultHighOutputLatency;
  params.hostApiSpecificStreamInfo = nullptr;

  // Any block size suits the callback; the host's own is the cheapest for it.
  PaStream* stream = nullptr;
  const PaError err = Pa_OpenStream(&stream, nullptr, &params, static_cast<double>(rateSps),
                                    paFramesPerBufferUnspecified, paClipOff | paDitherOff,
                                    &SoundCardOutputCallback::Run, this);
  if (err != paNoError) return Failure(err, err);

  listener_ = &listener;
  head_.store(0, std::memory_order_relaxed);
  tail_.store(0, std::memory_order_relaxed);
  headOffset_ = 0;
  framesRequested_.store(0, std::memory_order_relaxed);
  starvedFrames_.store(0, std::memory_order_relaxed);
  paused_.store(true, std::memory_order_release);
  streamRunning_ = false;
  system_ = std::move(system);
  stream_ = stream;  // published last: the stream's thread starts only in Start
  return {};
}

bool SoundCardOutput::Write(int index, const std::int16_t* interleaved) {
  if (stream_ == nullptr) return false;
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kRingSize) return false;
  ring_[tail % kRingSize] = {index, interleaved};
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

bool SoundCardOutput::Start() {
  if (stream_ == nullptr) return false;
  paused_.store(false, std::memory_order_release);
  if (streamRunning_) return true;
  if (Pa_StartStream(stream_) != paNoError) {
    paused_.store(true, std::memory_order_release);
    return false;
  }
  streamRunning_ = true;
  return true;
}

void SoundCardOutput::Pause() {
  // Sequentially consistent with the callback's flag and check: either the callback sees
  // the pause, or this sees the callback and waits for it to end.
  paused_.store(true, std::memory_order_seq_cst);
  while (inCallback_.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void SoundCardOutput::Reset() {
  if (stream_ == nullptr) return;
  paused_.store(true, std::memory_order_release);
  StopStream();
  // The callback cannot run now: this thread is the ring's only consumer.
  std::uint32_t head = head_.load(std::memory_order_acquire);
  const std::uint32_t tail = tail_.load(std::memory_order_acquire);
  headOffset_ = 0;
  for (; head != tail; ++head) {
    const int index = ring_[head % kRingSize].index;
    head_.store(head + 1, std::memory_order_release);
    listener_->OnBufferPlayed(index);
  }
}

void SoundCardOutput::Close() {
  if (stream_ == nullptr) return;
  paused_.store(true, std::memory_order_release);
  StopStream();
  Pa_CloseStream(stream_);
  stream_ = nullptr;
  head_.store(tail_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  headOffset_ = 0;
  listener_ = nullptr;
  system_.reset();
}

void SoundCardOutput::StopStream() noexcept {
  if (!streamRunning_) return;
  // Abort rather than stop: what the card still holds is silence or audio already
  // reported played, and the queue is handed back, not played out.
  Pa_AbortStream(stream_);
  streamRunning_ = false;
  inCallback_.store(false, std::memory_order_relaxed);
}

void SoundCardOutput::Play(std::int16_t* out, unsigned long frames) noexcept {
  framesRequested_.fetch_add(frames, std::memory_order_release);
  inCallback_.store(true, std::memory_order_seq_cst);
  if (!paused_.load(std::memory_order_seq_cst)) {
    std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = tail_.load(std::memory_order_acquire);
    while (frames > 0 && head != tail) {
      const Entry& entry = ring_[head % kRingSize];
      const unsigned long n =
          std::min<unsigned long>(frames, static_cast<unsigned long>(AudioOutput::kFrames - headOffset_));
      std::memcpy(out, entry.samples + static_cast<std::ptrdiff_t>(kChannels) * headOffset_,
                  n * kChannels * sizeof(std::int16_t));
      out += n * kChannels;
      frames -= n;
      headOffset_ += static_cast<int>(n);
      if (headOffset_ == AudioOutput::kFrames) {
        const int index = entry.index;
        headOffset_ = 0;
        // The slot is free before the listener hears of it, so the buffer can be
        // written again at once.
        head_.store(++head, std::memory_order_release);
        listener_->OnBufferPlayed(index);
      }
    }
    if (frames > 0) starvedFrames_.fetch_add(frames, std::memory_order_relaxed);
  }
  inCallback_.store(false, std::memory_order_release);
  std::memset(out, 0, frames * kChannels * sizeof(std::int16_t));
}

}  // namespace zv
