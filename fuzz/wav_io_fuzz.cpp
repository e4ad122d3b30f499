// libFuzzer target for the IQ WAV reader and writer (built and run by scripts/fuzz-wav).
//
// Reader: the input is stored under the names a chain can reach from it ("rcvr"
// sequence x001 -> x002 -> x003, and "b.wav", the "auxi" next name of the seeds), then
// opened and played to its end, rewound, and played again after each kind of seek.
// Besides the sanitizers' findings, a read that returns more than asked, a position off
// a whole frame or past the data, or a playback that never ends aborts the run.
//
// Writer: the input also serves as samples for a recording with a small file length
// limit, so it rolls over into a chain; the chain must read back exactly the written
// samples, narrowed the way the file's word width narrows them.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/wav_io.h"

namespace {

std::string g_dir;

void Require(bool ok) {
  if (!ok) std::abort();
}

void Store(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    Require(n > 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

// Plays from the current position to the end in reads of varying size; returns the
// frames delivered. Each file of a chain is visited once per Open, so the total is
// bounded by the bytes of the files in the folder.
std::size_t PlayToEnd(zv::WavIO& r, std::size_t maxFrames, std::uint8_t sizeSeed) {
  static std::int32_t i[4096], q[4096];
  std::size_t total = 0;
  for (unsigned call = 0;; ++call) {
    const std::size_t want = 1 + (sizeSeed * 37u + call * 101u) % 4096u;
    const std::size_t n = r.ReadFrames(i, q, want);
    Require(n <= want);
    const std::uint64_t align = static_cast<std::uint64_t>(r.BlockAlign());
    Require(align > 0 && r.Position() % align == 0 && r.Position() <= r.DataLength());
    total += n;
    Require(total <= maxFrames);
    if (n < want) return total;
  }
}

void FuzzReader(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"x001.wav", "x002.wav", "b.wav"}) Store(g_dir + "/" + name, data, size);
  zv::PlaybackShared shared;
  zv::WavIO r;
  r.SetPlayback(&shared, true);
  const int code = r.Open(g_dir + "/x001.wav");
  Require(code >= 0 && code <= 4);
  Require(r.IsOpen() == (code == zv::WavIO::kOk));
  Require(std::strlen(zv::WavIO::OpenErrorText(code)) > 0 || code == 0);
  if (code != zv::WavIO::kOk) return;
  Require(r.SampleRate() > 0 && r.BlockAlign() > 0);
  // Three files of at most `size` bytes each, a frame at least one byte.
  const std::size_t maxFrames = 3 * size;
  const std::uint8_t seed = size > 0 ? data[size - 1] : 0;
  PlayToEnd(r, maxFrames, seed);
  r.Rewind();
  Require(r.Position() == 0);
  PlayToEnd(r, maxFrames, seed + 1);
  r.SeekFraction(static_cast<double>(seed) / 256.0);
  PlayToEnd(r, maxFrames, seed + 2);
  r.SeekBytes(static_cast<std::uint64_t>(seed) * 977u);
  PlayToEnd(r, maxFrames, seed + 3);
  Require(!r.ClockLabel().empty());
}

zv::SystemTime FixedNow() { return zv::SystemTime{2012, 2, 2, 28, 23, 59, 59, 0}; }

std::int32_t Narrowed(std::int32_t v, int bits) {
  if (bits == 24) return std::clamp(v, -8388608, 8388607);
  return std::clamp(v >> 8, -32768, 32767) * 256;
}

void FuzzWriter(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const int bits = (data[0] & 1) ? 24 : 16;
  const std::size_t frames = std::min<std::size_t>((size - 1) / 8, 256);
  std::vector<std::int32_t> i(frames), q(frames);
  for (std::size_t k = 0; k < frames; ++k) {
    std::memcpy(&i[k], data + 1 + 8 * k, 4);
    std::memcpy(&q[k], data + 5 + 8 * k, 4);
  }
  zv::WavWriterSetup setup;
  setup.rateSps = 48000;
  setup.bitsPerSample = bits;
  setup.centreFreqHz = 7050000.0;
  setup.maxDataBytes = 64 + static_cast<std::uint64_t>(data[0] >> 1) * 64;
  setup.utcNow = FixedNow;
  const std::string first = g_dir + "/w.wav";
  {
    zv::WavIO w;
    Require(w.Create(first, setup));
    std::size_t done = 0;
    for (unsigned piece = 1; done < frames; piece = piece * 2 + 1) {
      const std::size_t n = std::min<std::size_t>(piece, frames - done);
      Require(w.WriteFrames(i.data() + done, q.data() + done, n));
      done += n;
    }
    Require(w.Finish(""));
  }
  {
    zv::WavIO r;
    Require(r.Open(first) == zv::WavIO::kOk);
    std::vector<std::int32_t> gi(frames + 1), gq(frames + 1);
    Require(r.ReadFrames(gi.data(), gq.data(), frames + 1) == frames);
    for (std::size_t k = 0; k < frames; ++k) {
      Require(gi[k] == Narrowed(i[k], bits) && gq[k] == Narrowed(q[k], bits));
    }
  }
  // Rollover files are named by the recording rule; clear them for the next run.
  for (const auto& entry : std::filesystem::directory_iterator(g_dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "w.wav" || name.rfind("Zelvar_", 0) == 0) std::filesystem::remove(entry.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when available: every run writes a few small files.
  std::string base = std::filesystem::is_directory("/dev/shm")
                         ? "/dev/shm"
                         : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/zv_wav_fuzz_XXXXXX";
  Require(::mkdtemp(pattern.data()) != nullptr);
  g_dir = pattern;
  std::atexit(RemoveDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzReader(data, size);
  FuzzWriter(data, size);
  return 0;
}
