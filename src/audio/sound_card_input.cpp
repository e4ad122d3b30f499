#include "audio/sound_card_input.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zv {

CaptureRing::CaptureRing() : area_(kAreaBytes, kAreaBytes) { Reset(); }

void CaptureRing::Reset() noexcept {
  for (auto& s : state_) s.store(kFree, std::memory_order_relaxed);
  fillIndex_ = 0;
  fillFrames_ = 0;
  dropping_ = false;
  currentIndex_ = 0;
  lastIndex_ = 0;
  takenIndex_ = -1;
  filled_.store(0, std::memory_order_relaxed);
  dropped_.store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

std::int16_t* CaptureRing::Buffer(int index) const noexcept {
  return reinterpret_cast<std::int16_t*>(area_.data() + kBufferBytes * static_cast<std::size_t>(index));
}

void CaptureRing::Write(const std::int16_t* frames, std::size_t frameCount, CaptureNotice* notice) noexcept {
  while (frameCount > 0) {
    // Whether a slot is kept is decided at its first frame, so drops are whole buffers
    // and the buffers that do arrive keep their 512-frame alignment in the stream.
    if (fillFrames_ == 0) dropping_ = state_[fillIndex_].load(std::memory_order_acquire) != kFree;
    const std::size_t n = std::min(frameCount, kFrames - fillFrames_);
    if (!dropping_) {
      std::int16_t* dst = Buffer(fillIndex_) + kChannels * fillFrames_;
      if (frames != nullptr) {
        std::memcpy(dst, frames, n * kChannels * sizeof(std::int16_t));
      } else {
        std::memset(dst, 0, n * kChannels * sizeof(std::int16_t));
      }
    }
    if (frames != nullptr) frames += n * kChannels;
    frameCount -= n;
    fillFrames_ += n;
    if (fillFrames_ < kFrames) break;
    fillFrames_ = 0;
    if (dropping_) {
      // Wait at the same buffer: it is the oldest one, the next the reader hands back.
      dropped_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    state_[fillIndex_].store(kFull, std::memory_order_release);
    fillIndex_ = (fillIndex_ + 1) % kBuffers;
    filled_.fetch_add(1, std::memory_order_relaxed);
    if (notice != nullptr) notice->BufferFilled();
  }
}

const std::int16_t* CaptureRing::Take() noexcept {
  do {
    const int index = currentIndex_;
    currentIndex_ = (currentIndex_ + 1) % kBuffers;
    if (state_[index].load(std::memory_order_acquire) == kFull) {
      state_[index].store(kReading, std::memory_order_relaxed);
      takenIndex_ = index;
      lastIndex_ = currentIndex_;
      return Buffer(index);
    }
  } while (currentIndex_ != lastIndex_);
  return nullptr;
}

void CaptureRing::Return() noexcept {
  if (takenIndex_ < 0) return;
  state_[takenIndex_].store(kFree, std::memory_order_release);
  takenIndex_ = -1;
}

SoundCardInput::SoundCardInput(Notifier& notifier) : notifier_(notifier) {}

SoundCardInput::~SoundCardInput() { Stop(); }

bool SoundCardInput::Fail(const std::string& text) {
  notifier_.ShowError(text);
  system_.reset();
  return false;
}

bool SoundCardInput::Start(double rateSps, double, IqSource& stream) {
  Stop();
  closing_.store(false, std::memory_order_release);
  if (!ring_) {
    try {
      ring_ = std::make_unique<CaptureRing>();
    } catch (const std::bad_alloc&) {
      return Fail("No memory for sound buffers!");
    }
  }
  ring_->Reset();

  system_ = std::make_unique<PortAudioSystem>();
  if (!system_->Ok()) return Fail(SoundCardInputErrorText(system_->InitError()));
  if (Pa_HostApiTypeIdToHostApiIndex(paALSA) < 0) return Fail(SoundCardInputErrorText(paHostApiNotFound));
  // No recording device at all is a general failure, not a wrong choice.
  if (system_->InputDeviceIndex(kDefaultAudioDevice) == paNoDevice && system_->InputDeviceIndex(0) == paNoDevice) {
    return Fail("Audio input error: " + PortAudioErrorText(paDeviceUnavailable));
  }
  const int device = system_->InputDeviceIndex(deviceId_);
  if (device == paNoDevice) return Fail(SoundCardInputErrorText(paInvalidDevice));
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  // Checked here rather than left to PortAudio, which would print its own complaint.
  if (info == nullptr || info->maxInputChannels < CaptureRing::kChannels) {
    return Fail(SoundCardInputErrorText(paInvalidChannelCount));
  }

  PaStreamParameters params{};
  params.device = device;
  params.channelCount = CaptureRing::kChannels;
  params.sampleFormat = paInt16;
  // The ring holds 0.68 s: the device itself only needs to ride out callback jitter.
  params.suggestedLatency = info->defaultHighInputLatency;
  PaStream* paStream = nullptr;
  // PortAudio negotiates the device's own format (and a plug layer converts) where the
  // plain 16-bit stereo request is not native.
  PaError err = Pa_OpenStream(&paStream, &params, nullptr, static_cast<int>(rateSps), CaptureRing::kFrames,
                              paNoFlag, &SoundCardInput::OnAudio, this);
  if (err != paNoError) return Fail(SoundCardInputErrorText(err));
  stream_ = paStream;
  open_.store(true, std::memory_order_release);
  err = Pa_StartStream(paStream);
  if (err != paNoError) {
    const std::string text = SoundCardInputErrorText(err);
    Stop();
    notifier_.ShowError(text);
    return false;
  }
  stream = {IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, static_cast<unsigned>(CaptureRing::kFrames),
            static_cast<double>(static_cast<int>(rateSps))};
  return true;
}

void SoundCardInput::Stop() {
  if (stream_ == nullptr) {
    system_.reset();
    return;
  }
  // Set before the stream stops: whatever the callback completes from now on is not
  // reported, so the stop itself causes no FIFO writes.
  closing_.store(true, std::memory_order_release);
  auto* paStream = static_cast<PaStream*>(stream_);
  Pa_AbortStream(paStream);
  Pa_CloseStream(paStream);
  stream_ = nullptr;
  open_.store(false, std::memory_order_release);
  system_.reset();
}

int SoundCardInput::OnAudio(const void* input, void*, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                            PaStreamCallbackFlags, void* self) {
  auto* me = static_cast<SoundCardInput*>(self);
  if (me->closing_.load(std::memory_order_acquire)) return paContinue;
  me->ring_->Write(static_cast<const std::int16_t*>(input), frameCount, me->notice_.load(std::memory_order_acquire));
  return paContinue;
}

const std::int16_t* SoundCardInput::TakeFullBuffer() {
  if (!open_.load(std::memory_order_acquire) || !ring_) return nullptr;
  return ring_->Take();
}

void SoundCardInput::ReturnBuffer() {
  if (ring_) ring_->Return();
}

}  // namespace zv
