#include "vrx/sound_output.h"

#include <algorithm>

namespace zv {
namespace {

// The device's own text is cut to this many bytes (on a UTF-8 character boundary) so a
// verbose driver cannot flood the message box.
constexpr std::size_t kMaxDeviceText = 120;

std::string DeviceErrorMessage(const std::string& deviceText) {
  std::size_t cut = std::min(deviceText.size(), kMaxDeviceText);
  if (cut < deviceText.size()) {
    while (cut > 0 && (static_cast<unsigned char>(deviceText[cut]) & 0xC0) == 0x80) --cut;
  }
  return "Audio output error: " + deviceText.substr(0, cut);
}

}  // namespace

SoundOutput::SoundOutput(AudioDevice& device, Notifier& notifier,
                         std::atomic<int>& queuedBuffers, std::atomic<int>& queuedSamples)
    : device_(device),
      notifier_(notifier),
      queuedBuffers_(queuedBuffers),
      queuedSamples_(queuedSamples),
      memory_(kBuffers * kBufferSamples) {}

SoundOutput::~SoundOutput() { Close(); }

bool SoundOutput::Open(int rateSps) {
  Close();
  closing_.store(false, std::memory_order_release);
  playing_.store(false, std::memory_order_release);
  queuedBuffers_.store(0, std::memory_order_release);
  queuedSamples_.store(0, std::memory_order_release);
  memory_.Zero();
  for (auto& inUse : inUse_) inUse.store(false, std::memory_order_release);
  writeFailureShown_ = false;
  startFailureShown_ = false;

  const AudioDeviceStatus status = device_.Open(rateSps, *this);
  if (status.Failed()) {
    notifier_.ShowError(DeviceErrorMessage(status.text));
    return false;
  }
  rateSps_ = rateSps;
  open_.store(true, std::memory_order_release);
  return true;
}

void SoundOutput::Close() {
  if (!open_.load(std::memory_order_acquire)) return;
  // From here on the device may hand buffers back (its reset does): they are ours again
  // anyway, and the counters are cleared below once the device has gone quiet.
  closing_.store(true, std::memory_order_release);
  open_.store(false, std::memory_order_release);
  device_.Pause();
  device_.Reset();
  device_.Close();
  playing_.store(false, std::memory_order_release);
  for (auto& inUse : inUse_) inUse.store(false, std::memory_order_release);
  queuedBuffers_.store(0, std::memory_order_release);
  queuedSamples_.store(0, std::memory_order_release);
}

bool SoundOutput::Queue(const std::int16_t* interleaved) {
  if (!open_.load(std::memory_order_acquire)) return false;
  // Only this thread claims buffers and only the device's frees them, so a plain load
  // then store is enough; acquire pairs with the device's release of a played buffer.
  int index = -1;
  for (int i = 0; i < kBuffers; ++i) {
    if (!inUse_[i].load(std::memory_order_acquire)) {
      index = i;
      break;
    }
  }
  if (index < 0) return false;
  inUse_[index].store(true, std::memory_order_relaxed);
  std::int16_t* buffer = memory_.data() + static_cast<std::size_t>(index) * kBufferSamples;
  std::copy_n(interleaved, kBufferSamples, buffer);

  // Counted before the write: a device without a clock reports the buffer played from
  // inside Write.
  queuedBuffers_.fetch_add(1, std::memory_order_acq_rel);
  if (!device_.Write(index, buffer)) {
    // The device will never give this buffer back: undo, or the pool leaks away.
    queuedBuffers_.fetch_sub(1, std::memory_order_acq_rel);
    inUse_[index].store(false, std::memory_order_release);
    ShowOnce(writeFailureShown_, "Errors when requeing output buffers...");
    return false;
  }

  const int queued = queuedBuffers_.load(std::memory_order_acquire);
  const bool playing = playing_.load(std::memory_order_relaxed);
  if (!playing && queued >= kStartLevel) {
    if (device_.Start()) {
      playing_.store(true, std::memory_order_release);
    } else {
      ShowOnce(startFailureShown_, "Errors when starting the output stream ...");
    }
  } else if (playing && queued <= kLowLevel) {
    // Underrun ahead: stop and refill to the start level, one clean gap.
    device_.Pause();
    playing_.store(false, std::memory_order_release);
  }
  return true;
}

SoundOutput::DrainEnd SoundOutput::Drain(AutoResetEvent& stop, std::chrono::milliseconds timeout) {
  using namespace std::chrono_literals;
  if (!open_.load(std::memory_order_acquire)) return DrainEnd::kReset;
  // A paused stream never plays its queue down: waiting for it would never end.
  DrainEnd end = DrainEnd::kReset;
  if (playing_.load(std::memory_order_acquire)) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (queuedBuffers_.load(std::memory_order_acquire) <= 1) {
        end = DrainEnd::kDrained;
        break;
      }
      // Compared in milliseconds so that even kWaitForever cannot overflow.
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (elapsed >= timeout) {
        end = DrainEnd::kTimedOut;
        break;
      }
      if (stop.Wait(std::min<std::chrono::milliseconds>(2ms, timeout - elapsed))) {
        stop.Set();  // the caller's loop must still see it
        end = DrainEnd::kStopped;
        break;
      }
    }
  }
  device_.Pause();
  playing_.store(false, std::memory_order_release);
  if (end != DrainEnd::kDrained) device_.Reset();
  return end;
}

void SoundOutput::Drain(AutoResetEvent& stop) { Drain(stop, DrainTimeout()); }

std::chrono::milliseconds SoundOutput::DrainTimeout() const noexcept {
  const int rateSps = std::max(rateSps_, 1);
  return std::chrono::milliseconds(1000 + 1000LL * kBuffers * kFrames / rateSps);
}

void SoundOutput::OnBufferPlayed(int index) noexcept {
  if (index < 0 || index >= kBuffers) return;
  if (closing_.load(std::memory_order_acquire)) return;
  // A buffer reported twice (or never written) must not pull the counters below the
  // real queue.
  if (!inUse_[index].exchange(false, std::memory_order_acq_rel)) return;
  queuedBuffers_.fetch_sub(1, std::memory_order_acq_rel);
  queuedSamples_.fetch_sub(kFrames, std::memory_order_acq_rel);
}

void SoundOutput::ShowOnce(bool& shown, const char* text) {
  if (shown) return;
  shown = true;
  notifier_.ShowError(text);
}

}  // namespace zv
