/*
 * A thread that paces queued buffers at kFrames / rate, a null sink built on it, and a device that
 * prefers a card but falls back to that sink. Push appends to a ring under the mutex. Run waits
 * until the head buffer is due, then pops it and calls play and the listener outside the lock,
 * with inFlight_ set. Pause and Reset wait for inFlight_ to clear, so no report crosses them. Open
 * must come before Push, and Close joins the thread.
 */
#include "vrx/null_audio_sink.h"

#include <utility>

namespace zv {

RealTimePacer::RealTimePacer(std::function<void(const std::int16_t*)> play)
    : play_(std::move(play)) {}

RealTimePacer::~RealTimePacer() { Close(); }

void RealTimePacer::Open(int rateSps, AudioBufferListener& listener) {
  // Ends any earlier thread before its state is reset.
  Close();
  listener_ = &listener;
  // One buffer lasts kFrames / rate seconds; in nanoseconds the truncation (11.6099… ms
  // at 44100) costs less than one part in 10^7 of the rate.
  period_ = std::chrono::nanoseconds(static_cast<std::int64_t>(AudioOutput::kFrames) * 1'000'000'000 /
                                     rateSps);
  {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
    started_ = false;
    inFlight_ = false;
    quit_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

bool RealTimePacer::Push(int index, const std::int16_t* interleaved) {
  std::lock_guard lock(mutex_);
  // joinable is false before Open and after Close, so Push refuses then.
  if (!thread_.joinable() || quit_ || count_ == kCapacity) return false;
  queue_[(head_ + count_) % kCapacity] = {index, interleaved};
  ++count_;
  wake_.notify_all();
  return true;
}

void RealTimePacer::Start() {
  std::lock_guard lock(mutex_);
  started_ = true;
  wake_.notify_all();
}

void RealTimePacer::Pause() {
  std::unique_lock lock(mutex_);
  started_ = false;
  wake_.notify_all();
  // A buffer already being handed over still counts as played before the pause.
  wake_.wait(lock, [this] { return !inFlight_; });
}

void RealTimePacer::Reset() {
  int taken = 0;
  {
    std::unique_lock lock(mutex_);
    started_ = false;
    // Indices are copied under the lock and reported at 302 without it, as Run does. The listener
    // may therefore call Push, which takes this non-recursive mutex.
    for (; count_ > 0; --count_, head_ = (head_ + 1) % kCapacity) taken_[taken++] = queue_[head_].index;
    wake_.notify_all();
    // The buffer being handed over was ahead of these: let it be reported first.
    wake_.wait(lock, [this] { return !inFlight_; });
  }
  for (int i = 0; i < taken; ++i) listener_->OnBufferPlayed(taken_[i]);
}

void RealTimePacer::Close() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    // Clearing the count drops the waiting buffers without reporting them.
    count_ = 0;
    wake_.notify_all();
  }
  thread_.join();
}

void RealTimePacer::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  bool clockRunning = false;  // a buffer is playing; `due` is when it ends
  Clock::time_point due;
  while (!quit_) {
    if (!started_ || count_ == 0) {
      // Paused or starved: the head buffer (re)starts from the beginning when play resumes.
      clockRunning = false;
      wake_.wait(lock, [this] { return quit_ || (started_ && count_ > 0); });
      continue;
    }
    if (!clockRunning) {
      due = Clock::now() + period_;
      clockRunning = true;
    }
    // The predicate returns true on quit, pause or an empty queue before `due`; the loop then
    // restarts. A plain time-out means the head buffer's time is up.
    if (wake_.wait_until(lock, due, [this] { return quit_ || !started_ || count_ == 0; })) continue;

    const Entry entry = queue_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    // Pause and Reset wait on this flag until the hand-over below is reported.
    inFlight_ = true;
    lock.unlock();
    if (play_) play_(entry.samples);
    listener_->OnBufferPlayed(entry.index);
    lock.lock();
    inFlight_ = false;
    // Wakes a Pause or Reset waiting for inFlight_ to clear.
    wake_.notify_all();
    // The next buffer starts where this one ended, so the long-run rate is exact.
    due += period_;
  }
}

// With no play function, buffers are only timed and reported.
NullAudioSink::NullAudioSink() : pacer_(nullptr) {}

NullAudioSink::~NullAudioSink() { pacer_.Close(); }

AudioDeviceStatus NullAudioSink::Open(int rateSps, AudioBufferListener& listener) {
  // Rejected here because Open divides by the rate to get the period.
  if (rateSps <= 0) return {1, "Invalid output rate"};
  pacer_.Open(rateSps, listener);
  return {};
}

bool NullAudioSink::Write(int index, const std::int16_t* interleaved) {
  return pacer_.Push(index, interleaved);
}

bool NullAudioSink::Start() {
  pacer_.Start();
  return true;
}

void NullAudioSink::Pause() { pacer_.Pause(); }

void NullAudioSink::Reset() { pacer_.Reset(); }

void NullAudioSink::Close() { pacer_.Close(); }

FallbackAudioDevice::FallbackAudioDevice(std::unique_ptr<AudioDevice> card,
                                         std::function<void(const AudioDeviceStatus&)> onStandIn)
    : card_(std::move(card)), onStandIn_(std::move(onStandIn)) {}

FallbackAudioDevice::~FallbackAudioDevice() { Close(); }

AudioDeviceStatus FallbackAudioDevice::Open(int rateSps, AudioBufferListener& listener) {
  // Any previously opened device is closed first.
  Close();
  if (card_) {
    const AudioDeviceStatus status = card_->Open(rateSps, listener);
    if (!status.Failed()) {
      open_ = card_.get();
      usedStandIn_ = false;
      return status;
    }
    // Called only when a card exists and its Open failed.
    if (onStandIn_) onStandIn_(status);
  }
  const AudioDeviceStatus status = standIn_.Open(rateSps, listener);
  if (!status.Failed()) open_ = &standIn_;
  usedStandIn_ = true;
  return status;
}

bool FallbackAudioDevice::Write(int index, const std::int16_t* interleaved) {
  return open_ != nullptr && open_->Write(index, interleaved);
}

bool FallbackAudioDevice::Start() { return open_ != nullptr && open_->Start(); }

void FallbackAudioDevice::Pause() {
  if (open_ != nullptr) open_->Pause();
}

void FallbackAudioDevice::Reset() {
  if (open_ != nullptr) open_->Reset();
}

void FallbackAudioDevice::Close() {
  if (open_ == nullptr) return;
  open_->Close();
  // Cleared so that a second Close, such as the destructor's after an explicit Close, does
  // nothing.
  open_ = nullptr;
}

std::uint64_t FallbackAudioDevice::StarvedFrames() const noexcept {
  return open_ != nullptr ? open_->StarvedFrames() : 0;
}

}  // namespace zv
