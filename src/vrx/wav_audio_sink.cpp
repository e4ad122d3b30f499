#include "vrx/wav_audio_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zv {
namespace {

constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16;
constexpr int kBlockAlign = kChannels * kBitsPerSample / 8;
constexpr std::size_t kHeaderBytes = 44;
constexpr long kRiffSizeOffset = 4;
constexpr long kDataSizeOffset = 40;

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
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) {
    const int err = errno;
    return {err != 0 ? err : 1, "Cannot create " + path_ + ": " + std::strerror(err)};
  }
  listener_ = &listener;
  dataBytes_ = 0;
  stopped_ = false;
  failureShown_ = false;
  unsigned char header[kHeaderBytes];
  MakeHeader(header, rateSps, 0);
  if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    return {err != 0 ? err : 1, "Cannot write " + path_ + ": " + std::strerror(err)};
  }
  // The header goes back on Close with the real sizes; the rate is needed only now.
  if (pacing_ == Pacing::kRealTime) pacer_.Open(rateSps, listener);
  return {};
}

bool WavAudioSink::Write(int index, const std::int16_t* interleaved) {
  if (file_ == nullptr) return false;
  if (pacing_ == Pacing::kRealTime) return pacer_.Push(index, interleaved);
  Store(interleaved);
  listener_->OnBufferPlayed(index);
  return true;
}

bool WavAudioSink::Start() {
  if (file_ == nullptr) return false;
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
  if (file_ == nullptr) return;
  FinishFile();
  file_ = nullptr;
  listener_ = nullptr;
}

void WavAudioSink::Store(const std::int16_t* interleaved) {
  if (stopped_) return;
  std::size_t bytes = kBufferBytes;
  if (maxDataBytes_ - dataBytes_ < kBufferBytes) {
    // Both are whole frames: keep what still fits, so the file ends exactly at the cap.
    bytes = maxDataBytes_ - dataBytes_;
    stopped_ = true;
    notifier_.ShowError("The audio file " + path_ + " is full; the rest is not recorded");
  }
  for (std::size_t i = 0; i < bytes / 2; ++i) {
    PutLe16(bytes_.data() + 2 * i, static_cast<std::uint16_t>(interleaved[i]));
  }
  if (bytes > 0 && std::fwrite(bytes_.data(), 1, bytes, file_) != bytes) {
    stopped_ = true;
    ShowFailure("Cannot write ", errno);
    return;
  }
  dataBytes_ += static_cast<std::uint32_t>(bytes);
}

void WavAudioSink::FinishFile() {
  unsigned char size[4];
  bool ok = std::fflush(file_) == 0;
  int err = errno;
  if (ok) {
    PutLe32(size, 36u + dataBytes_);
    ok = std::fseek(file_, kRiffSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    if (ok) {
      PutLe32(size, dataBytes_);
      ok = std::fseek(file_, kDataSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    }
    err = errno;
  }
  if (std::fclose(file_) != 0 && ok) {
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
