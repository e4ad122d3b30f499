/*
 * Records played audio as a WAV file: Open creates it with a zero-size header and attaches
 * WavDataFile, Write stores each buffer at once (fast) or through the RealTimePacer, which calls
 * Store at the rate's speed, and Close writes the final sizes and closes the descriptor.
 */
#include "vrx/wav_audio_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zv {
namespace {

constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16;
// Two 16-bit channels make 4 bytes per frame, the unit the cap and the data chunk are kept in.
constexpr int kBlockAlign = kChannels * kBitsPerSample / 8;
constexpr std::size_t kHeaderBytes = 44;
constexpr std::uint64_t kDataSizeOffset = 40;

void PutLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Canonical 44-byte PCM header: RIFF/WAVE, a 16-byte fmt chunk, then the data chunk.
void MakeHeader(unsigned char* h, int rateSps, std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36u + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, kChannels);
  PutLe32(h + 24, static_cast<std::uint32_t>(rateSps));
  PutLe32(h + 28, static_cast<std::uint32_t>(rateSps) * kBlockAlign);
  PutLe16(h + 32, kBlockAlign);
  PutLe16(h + 34, kBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
}

}  // namespace

WavAudioSink::WavAudioSink(std::string path, Pacing pacing, Notifier& notifier,
                           std::uint32_t maxDataBytes)
    : path_(std::move(path)),
      pacing_(pacing),
      notifier_(notifier),
      maxDataBytes_(std::min(maxDataBytes, kMaxDataBytes) & ~3u),
      pacer_([this](const std::int16_t* interleaved) { Store(interleaved); }),
      bytes_(kBufferBytes) {}

WavAudioSink::~WavAudioSink() { Close(); }

AudioDeviceStatus WavAudioSink::Open(int rateSps, AudioBufferListener& listener) {
  Close();
  if (rateSps <= 0) return {1, "Invalid output rate"};
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) {
    const int err = errno;
    // A code of 0 would read as success, since Failed() tests code != 0, so a zero errno becomes
    // 1.
    return {err != 0 ? err : 1, "Cannot create " + path_ + ": " + std::strerror(err)};
  }
  listener_ = &listener;
  stopped_ = false;
  failureShown_ = false;
  unsigned char header[kHeaderBytes];
  MakeHeader(header, rateSps, 0);
  data_.Attach(fd_, WavDataFile::Layout{kDataSizeOffset, kHeaderBytes, kBlockAlign});
  // On a short header write the file is detached and closed and fd_ is -1, so Write and Start then
  // refuse.
  if (::pwrite(fd_, header, kHeaderBytes, 0) != static_cast<ssize_t>(kHeaderBytes)) {
    const int err = errno != 0 ? errno : ENOSPC;
    data_.Detach();
    ::close(fd_);
    fd_ = -1;
    return {err, "Cannot write " + path_ + ": " + std::strerror(err)};
  }
  // The sizes follow the data as it grows; the rate is needed only now.
  if (pacing_ == Pacing::kRealTime) pacer_.Open(rateSps, listener);
  return {};
}

bool WavAudioSink::Write(int index, const std::int16_t* interleaved) {
  if (fd_ < 0) return false;
  if (pacing_ == Pacing::kRealTime) return pacer_.Push(index, interleaved);
  Store(interleaved);
  // Fast pacing reports the buffer played from inside Write, which is why SoundOutput counts a
  // buffer before calling Write.
  listener_->OnBufferPlayed(index);
  return true;
}

bool WavAudioSink::Start() {
  if (fd_ < 0) return false;
  if (pacing_ == Pacing::kRealTime) pacer_.Start();
  return true;
}

// A fast sink has played every buffer by the time Write returns: nothing to hold back
// or give back.
void WavAudioSink::Pause() {
  if (pacing_ == Pacing::kRealTime) pacer_.Pause();
}

void WavAudioSink::Reset() {
  if (pacing_ == Pacing::kRealTime) pacer_.Reset();
}

void WavAudioSink::Close() {
  pacer_.Close();
  if (fd_ < 0) return;
  FinishFile();
  fd_ = -1;
  listener_ = nullptr;
}

void WavAudioSink::Store(const std::int16_t* interleaved) {
  if (stopped_) return;
  std::size_t bytes = kBufferBytes;
  const std::uint64_t dataBytes = data_.DataBytes();
  // Example: with 512 frames (2048 bytes) per buffer, a cap of 10000 and 8000 bytes stored, 2000
  // bytes are kept and storing stops.
  if (maxDataBytes_ - dataBytes < kBufferBytes) {
    // Both are whole frames: keep what still fits, so the file ends exactly at the cap.
    bytes = static_cast<std::size_t>(maxDataBytes_ - dataBytes);
    stopped_ = true;
    notifier_.ShowError("The audio file " + path_ + " is full; the rest is not recorded");
  }
  // Only bytes / 2 samples are converted, so a cut buffer converts just the part kept; PutLe16
  // gives little-endian order whatever the host's.
  for (std::size_t i = 0; i < bytes / 2; ++i) {
    PutLe16(bytes_.data() + 2 * i, static_cast<std::uint16_t>(interleaved[i]));
  }
  // A cap reached exactly leaves bytes at 0 and appends nothing; a short append stops storing, and
  // a zero errno is reported as ENOSPC.
  if (bytes > 0 && data_.Append(bytes_.data(), bytes) != bytes) {
    const int err = errno != 0 ? errno : ENOSPC;
    stopped_ = true;
    ShowFailure("Cannot write ", err);
  }
}

void WavAudioSink::FinishFile() {
  // errno is taken right after WriteSizes, before Detach and close can change it; a failing close
  // replaces it only when the sizes were written.
  bool ok = data_.WriteSizes();
  int err = errno;
  data_.Detach();
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) ShowFailure("Cannot finish ", err);
}

void WavAudioSink::ShowFailure(const std::string& what, int err) {
  if (failureShown_) return;
  failureShown_ = true;
  notifier_.ShowError(what + "the audio file " + path_ + ": " + std::strerror(err));
}

}  // namespace zv
