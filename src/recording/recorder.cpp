/*
 * Implements the REC, PAUSE and STOP state machine over a WavIO writer, which is fed VRX 0's input
 * blocks. Every state change and every block write takes the recorder lock, while the state is
 * also kept in an atomic that status queries read without it. A failed block write only raises
 * writeFailed_; IdleTick or STOP then goes through Stop, which finishes the file and reports the
 * failure once, outside the lock. Float input is rescaled to 24-bit words in fixed-size batches
 * before it reaches the writer.
 */
#include "recording/recorder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/notifier.h"

namespace zv {
namespace {

// A float source delivers full scale as ±1.0; the file holds 24-bit words.
std::int32_t FloatWordTo24Scale(std::int32_t word) noexcept {
  // bit_cast reinterprets the word as the float the source delivered; in the default rounding mode
  // 0.5 gives 4194303.5, rounded to the even 4194304.
  const double v = std::nearbyint(static_cast<double>(std::bit_cast<float>(word)) * 8388607.0);
  // NaN is the only value unequal to itself; it maps to 0.
  if (!(v == v)) return 0;
  // These limits are the int32 ones; WriteFrames saturates again to the file's 16- or 24-bit
  // width.
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::string WithTrailingSlash(std::string folder) {
  // An empty folder stays empty, which RecordingFolder takes to mean the home folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// $HOME, or the password database's entry when the environment has none.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // The reentrant lookup keeps its strings in buffer; when it fails the result is "", so the file
  // name is used relative to the working directory.
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_dir;
  return {};
}

// Where recordings go for the folder setting (with its trailing "/" already).
std::string RecordingFolder(const std::string& setting) {
  return setting.empty() ? WithTrailingSlash(HomeFolder()) : setting;
}

}  // namespace

Recorder::Recorder(Notifier* notifier, std::atomic<bool>* loLock, SystemTime (*utcNow)())
    : notifier_(notifier), loLock_(loLock), utcNow_(utcNow) {}

void Recorder::SetFolder(const std::string& folder) {
  std::lock_guard guard(lock_);
  folder_ = WithTrailingSlash(folder);
}

std::string Recorder::Folder() const {
  std::lock_guard guard(lock_);
  return RecordingFolder(folder_);
}

void Recorder::SetMaxFileLengthMiB(std::int64_t mib) {
  std::lock_guard guard(lock_);
  maxFileLenMiB_ = mib;
}

bool Recorder::BRECChange(const RecordingStream& stream) {
  bool created = false;
  std::string failure;
  {
    std::lock_guard guard(lock_);
    // Paused or already recording: records on into the open file without touching the writer.
    if (state_.load(std::memory_order_relaxed) != RecordState::kIdle) {
      state_.store(RecordState::kRecording, std::memory_order_release);
      return true;
    }
    // Set before creation, so SizeText leaves its initial caption even when the file cannot be
    // made.
    started_.store(true, std::memory_order_relaxed);
    // The count spans every file of a rollover chain, so it restarts only on REC from idle.
    writer_.ResetRecordedBytes();
    WavWriterSetup setup;
    setup.rateSps = stream.rateSps;
    setup.bitsPerSample = stream.bitsPerSample;
    setup.centreFreqHz = stream.loHz;
    // The length setting is read here, which is why a change applies from the next REC on.
    setup.maxDataBytes = IqWavMaxDataBytes(maxFileLenMiB_);
    setup.utcNow = utcNow_;
    setup.notifier = notifier_;
    created = writer_.Create(RecordingFolder(folder_) + RecordingFileName(utcNow_(), stream.loHz), setup);
    if (!created) failure = writer_.CreateError();
    if (created) {
      // The LO lock is raised only once a file exists; Stop lowers it.
      if (loLock_ != nullptr) loLock_->store(true);
      state_.store(RecordState::kRecording, std::memory_order_release);
    }
  }
  // Shown outside the lock: a notifier may take its time, VRX 0 must not wait for it.
  if (!created && notifier_ != nullptr) notifier_->ShowError(failure);
  return created;
}

bool Recorder::BPAUSEChange() {
  std::lock_guard guard(lock_);
  // PAUSE while paused or idle returns false so the button goes to playback.
  if (state_.load(std::memory_order_relaxed) != RecordState::kRecording) return false;
  state_.store(RecordState::kPaused, std::memory_order_release);
  return true;
}

Recorder::StopResult Recorder::Stop() {
  StopResult result;
  {
    std::lock_guard guard(lock_);
    if (state_.load(std::memory_order_relaxed) != RecordState::kIdle) {
      if (loLock_ != nullptr) loLock_->store(false);
      state_.store(RecordState::kIdle, std::memory_order_release);
      // Taken before Finish, which clears the writer's path, so FilePath can still report the
      // stopped file.
      lastPath_ = writer_.Path();
      // An empty next name marks this file as the last of its chain.
      writer_.Finish("");
      result.stopped = true;
    }
    // Read and cleared even when idle, so the failure is reported once by whichever of IdleTick or
    // STOP comes first.
    result.writeFailed = writeFailed_.exchange(false, std::memory_order_relaxed);
  }
  if (result.writeFailed && notifier_ != nullptr) notifier_->ShowError(kWriteErrorText);
  return result;
}

bool Recorder::BSTOPChange() { return Stop().stopped; }

bool Recorder::IdleTick() {
  // Cheap check without the lock; Stop reads the flag again and clears it under the lock.
  if (!writeFailed_.load(std::memory_order_relaxed)) return false;
  return Stop().stopped;
}

void Recorder::InputBlock(const std::int32_t* i, const std::int32_t* q, unsigned n,
                          bool floatBits, double /*inputRateSps: fixed at REC*/) noexcept {
  std::lock_guard guard(lock_);
  // After a failure nothing more goes into the file: it ends with the last good block.
  if (state_.load(std::memory_order_relaxed) != RecordState::kRecording ||
      writeFailed_.load(std::memory_order_relaxed)) {
    return;
  }
  bool ok = true;
  try {
    if (!floatBits) {
      ok = writer_.WriteFrames(i, q, n);
    } else {
      // A block longer than the batch arrays is written in several WriteFrames calls, stopping at
      // the first failure.
      for (std::size_t done = 0; ok && done < n;) {
        const std::size_t m = std::min<std::size_t>(n - done, floatI_.size());
        for (std::size_t k = 0; k < m; ++k) {
          floatI_[k] = FloatWordTo24Scale(i[done + k]);
          floatQ_[k] = FloatWordTo24Scale(q[done + k]);
        }
        ok = writer_.WriteFrames(floatI_.data(), floatQ_.data(), m);
        done += m;
      }
    }
  } catch (...) {  // a rollover out of memory: the recording ends like on a full disk
    ok = false;
  }
  // Only a flag: the file is finished later on a control thread.
  if (!ok) writeFailed_.store(true, std::memory_order_relaxed);
}

const char* Recorder::StatusText() const noexcept {
  switch (State()) {
    case RecordState::kRecording: return kRecordingText;
    case RecordState::kPaused: return kPausedText;
    default: return "";
  }
}

std::string Recorder::SizeText() const {
  if (!started_.load(std::memory_order_relaxed)) return kInitialSizeText;
  char text[48];
  // 1073741824 is 2^30, so 1610612736 bytes shows as "1.500 GB".
  std::snprintf(text, sizeof text, "%5.3f GB", static_cast<double>(RecordedBytes()) / 1073741824.0);
  return text;
}

std::string Recorder::FilePath() const {
  std::lock_guard guard(lock_);
  // While writing, the current file of the chain; otherwise the last stopped one, "" before any.
  return writer_.IsWriting() ? writer_.Path() : lastPath_;
}

}  // namespace zv
