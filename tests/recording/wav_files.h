#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "recording/wav_clock.h"

namespace zv {

// Readable failure messages for calendar fields (month 0-based as stored).
inline void PrintTo(const CalendarTime& t, std::ostream* os) {
  *os << t.year << "-" << t.month + 1 << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
      << t.second;
}

}  // namespace zv

namespace zv::test {

// A folder of its own under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("zv_wav_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Little-endian byte strings for building WAV files by hand, including broken ones.
struct Bytes : std::vector<std::uint8_t> {
  Bytes() = default;
  Bytes(std::initializer_list<std::uint8_t> init) : std::vector<std::uint8_t>(init) {}

  Bytes& U8(std::uint32_t v) {
    push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& Tag(const char* id) {
    for (int k = 0; k < 4; ++k) U8(static_cast<std::uint8_t>(id[k]));
    return *this;
  }
  Bytes& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U24(std::uint32_t v) { return U16(v).U8(v >> 16); }
  Bytes& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes& F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  Bytes& Append(const std::vector<std::uint8_t>& b) {
    insert(end(), b.begin(), b.end());
    return *this;
  }
  Bytes& Zeros(std::size_t n) {
    insert(end(), n, 0);
    return *this;
  }
  Bytes& Text(const std::string& s, std::size_t field) {
    Bytes& self = *this;
    for (std::size_t k = 0; k < field; ++k)
      self.U8(k < s.size() ? static_cast<std::uint8_t>(s[k]) : 0);
    return self;
  }
};

inline std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) |
         (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
inline std::uint32_t Le16At(const std::vector<std::uint8_t>& b, std::size_t off) {
  return b[off] | (b[off + 1] << 8);
}

// A chunk: id, size field (the payload's size unless `size` says otherwise), payload,
// and the pad byte after an odd payload unless told otherwise (a "data" chunk at the
// end of a file: its pad byte would be played as a sample).
inline Bytes Chunk(const char* id, const Bytes& payload, std::int64_t size = -1, bool pad = true) {
  Bytes b;
  b.Tag(id).U32(size < 0 ? static_cast<std::uint32_t>(payload.size())
                         : static_cast<std::uint32_t>(size));
  b.Append(payload);
  if (pad && payload.size() % 2) b.U8(0);
  return b;
}

// A "fmt " payload of 16 + extra bytes; blockAlign < 0 means channels x bits / 8.
inline Bytes Fmt(int tag, int channels, std::uint32_t rateSps, int bits, int blockAlign = -1,
                 std::size_t extra = 0) {
  const std::uint32_t align = blockAlign < 0 ? static_cast<std::uint32_t>(channels * bits / 8)
                                             : static_cast<std::uint32_t>(blockAlign);
  Bytes b;
  b.U16(static_cast<std::uint32_t>(tag)).U16(static_cast<std::uint32_t>(channels)).U32(rateSps);
  b.U32(rateSps * align).U16(align).U16(static_cast<std::uint32_t>(bits));
  if (extra >= 2)
    b.U16(static_cast<std::uint32_t>(extra - 2)).Zeros(extra - 2);
  else
    b.Zeros(extra);
  return b;
}

inline Bytes SystemTimeBytes(const SystemTime& t) {
  Bytes b;
  for (int v : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
    b.U16(static_cast<std::uint32_t>(v));
  }
  return b;
}

// An "auxi" payload: 164 bytes with the next file name, or the 68-byte form without.
inline Bytes Auxi(const SystemTime& start, std::uint32_t centreHz, const std::string& next,
                  bool withNextName = true) {
  Bytes b;
  b.Append(SystemTimeBytes(start)).Zeros(16).U32(centreHz).Zeros(32);
  if (withNextName) b.Text(next, 96);
  return b;
}

// A "rcvr" payload: centre frequency, rate code, start in seconds since 1970 (UTC).
inline Bytes Rcvr(std::uint32_t centreHz, std::uint32_t rateCode, std::uint32_t unixSeconds) {
  Bytes b;
  b.U32(centreHz).U32(rateCode).U32(unixSeconds);
  return b;
}

// "RIFF" <size> "WAVE" followed by the chunks.
inline Bytes Riff(std::initializer_list<Bytes> chunks) {
  Bytes body;
  for (const Bytes& c : chunks) body.Append(c);
  Bytes b;
  b.Tag("RIFF").U32(static_cast<std::uint32_t>(body.size() + 4)).Tag("WAVE").Append(body);
  return b;
}

// 16-bit stereo frames whose I is base + k and Q is -(base + k), for telling files
// and positions apart after a read.
inline Bytes Ramp16(int frames, int base) {
  Bytes b;
  for (int k = 0; k < frames; ++k) {
    b.U16(static_cast<std::uint32_t>(base + k));
    b.U16(static_cast<std::uint32_t>(-(base + k)));
  }
  return b;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace zv::test
