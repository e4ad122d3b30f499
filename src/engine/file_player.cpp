#include "engine/file_player.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

namespace zv {

FilePlayer::FilePlayer(FilePlayerHost& host, Notifier& notifier) : host_(host), notifier_(notifier) {}

// --- The recorder panel ---

std::string OpenFailureText(const std::string& path, int code) {
  std::string text = path + ": " + WavIO::OpenErrorText(code);
  // The reader says only that it could not open the file; the file system says why.
  if (code == WavIO::kCannotOpen && ::access(path.c_str(), R_OK) != 0) text += " (" + std::string(std::strerror(errno)) + ")";
  return text;
}

int FilePlayer::SelectFile(const std::string& path) {
  std::filesystem::path p(path);
  p.replace_extension(".wav");
  WavIO probe;
  const int code = probe.Open(p.string());
  if (code != 0) {
    notifier_.ShowError(OpenFailureText(p.string(), code));
    return code;
  }
  path_ = p.string();
  fileHasLo_ = probe.HasCentreFrequency();
  {
    std::lock_guard lock(stateLock_);
    paused_ = true;
    endNotice_ = false;
  }
  host_.UseFileSource(probe.SampleRate(), fileHasLo_, probe.CentreFrequencyHz());
  return 0;
}

void FilePlayer::Play() {
  {
    std::lock_guard lock(stateLock_);
    if (!paused_) return;
    paused_ = false;
    // After the end every reader has rewound: all play again from the start.
    ended_.fill(false);
  }
  if (!host_.StartPlaying()) {
    std::lock_guard lock(stateLock_);
    paused_ = true;
  }
}

void FilePlayer::Pause() {
  std::lock_guard lock(stateLock_);
  paused_ = true;
}

void FilePlayer::Stop() {
  host_.StopProcessing();
  std::lock_guard lock(stateLock_);
  paused_ = true;
  endNotice_ = false;
}

void FilePlayer::Rewind() {
  for (WavIO& r : readers_) {
    if (r.IsOpen()) r.Rewind();
  }
}

void FilePlayer::SetLoop(bool on) { shared_.loop.store(on); }

void FilePlayer::Seek(double fraction) {
  if (!host_.Running()) {
    if (fraction >= 0.0 && fraction < 1.0) pendingSeek_ = fraction;
    return;
  }
  for (WavIO& r : readers_) {
    if (r.IsOpen()) r.SeekFraction(fraction);
  }
}

bool FilePlayer::Paused() {
  std::lock_guard lock(stateLock_);
  return paused_;
}

std::string FilePlayer::ClockLabel() const { return readers_[0].ClockLabel(); }

PlaybackClock FilePlayer::Clock() const { return readers_[0].Clock(); }

double FilePlayer::PlayedFraction() const {
  const WavIO& r = readers_[0];
  if (!r.IsOpen() || r.DataLength() == 0) return 0.0;
  return static_cast<double>(r.Position()) / static_cast<double>(r.DataLength());
}

bool FilePlayer::TakeEndNotice() {
  std::lock_guard lock(stateLock_);
  const bool ended = endNotice_;
  endNotice_ = false;
  if (ended) paused_ = true;
  return ended;
}

// --- The engine ---

bool FilePlayer::OpenReader(int vrx, double seekFraction) {
  WavIO& r = readers_.at(static_cast<std::size_t>(vrx));
  r.SetPlayback(&shared_, vrx == 0);
  const int code = r.Open(path_);
  if (code != 0) {
    notifier_.ShowError(OpenFailureText(path_, code));
    return false;
  }
  if (seekFraction >= 0.0) r.SeekFraction(seekFraction);
  blocksRead_.at(static_cast<std::size_t>(vrx)).store(0, std::memory_order_relaxed);
  return true;
}

bool FilePlayer::OpenReaders(const std::vector<int>& vrxs) {
  // Several receivers share what each would read and convert alike; a new start may play
  // a file that replaced the last one.
  if (vrxs.size() > 1 || shared_.frames.Ready()) shared_.frames.Prepare();
  for (int vrx : vrxs) {
    if (!OpenReader(vrx, pendingSeek_)) return false;
  }
  pendingSeek_ = -1.0;
  // Set before any VRX thread runs: a VRX may start reading on its first wake-up.
  std::lock_guard lock(stateLock_);
  endNotice_ = false;
  reading_.fill(false);
  ended_.fill(false);
  for (int vrx : vrxs) reading_[static_cast<std::size_t>(vrx)] = true;
  return true;
}

bool FilePlayer::JoinReader(int vrx) {
  // The readers already playing move over to the shared cache at their next chunk.
  if (!shared_.frames.Ready()) shared_.frames.Prepare();
  if (!OpenReader(vrx, PlayedFraction())) {
    readers_.at(static_cast<std::size_t>(vrx)).Close();
    return false;
  }
  std::lock_guard lock(stateLock_);
  reading_[static_cast<std::size_t>(vrx)] = true;
  ended_[static_cast<std::size_t>(vrx)] = false;
  return true;
}

void FilePlayer::CloseReader(int vrx) {
  const auto k = static_cast<std::size_t>(vrx);
  WavIO& r = readers_.at(k);
  if (!r.IsOpen()) return;
  r.Close();
  std::lock_guard lock(stateLock_);
  if (!reading_[k]) return;
  reading_[k] = false;
  ended_[k] = false;
  // The others may all have been waiting for this one to reach the end.
  if (AllReadersEnded()) {
    paused_ = true;
    endNotice_ = true;
  }
}

bool FilePlayer::AllReadersEnded() const {
  bool any = false;
  for (std::size_t k = 0; k < reading_.size(); ++k) {
    if (!reading_[k]) continue;
    if (!ended_[k]) return false;
    any = true;
  }
  return any;
}

void FilePlayer::CloseReaders() {
  for (WavIO& r : readers_) r.Close();
}

// --- The VRX threads ---

bool FilePlayer::MayRead(int vrx) {
  std::lock_guard lock(stateLock_);
  return !paused_ && !ended_.at(static_cast<std::size_t>(vrx));
}

bool FilePlayer::ReadBlock(int vrx, std::int32_t* i, std::int32_t* q) {
  constexpr std::size_t kFrames = 512;
  const auto k = static_cast<std::size_t>(vrx);
  // The span read: this VRX ends as at the end of the file.
  const std::int64_t span = spanBlocks_.load(std::memory_order_relaxed);
  if (span > 0 && blocksRead_[k].load(std::memory_order_relaxed) >= span) return false;
  // The reader serialises itself with seeks from the control thread and follows file
  // chains on its own (not while LOOP is on).
  WavIO& r = readers_.at(k);
  std::size_t n = r.ReadFrames(i, q, kFrames);
  if (n < kFrames && shared_.loop.load()) {
    r.Rewind();
    n = r.ReadFrames(i, q, kFrames);
  }
  if (n < kFrames) {
    r.Rewind();
    return false;
  }
  blocksRead_[k].fetch_add(1, std::memory_order_relaxed);
  return true;
}

void FilePlayer::Ended(int vrx) {
  std::lock_guard lock(stateLock_);
  ended_.at(static_cast<std::size_t>(vrx)) = true;
  if (AllReadersEnded()) {
    paused_ = true;
    endNotice_ = true;
  }
}

}  // namespace zv
