#pragma once

// A WAV file as a strict reader of another program sees it: the RIFF size, the data
// chunk's size and where the data starts, taken from the file on disk. Our own reader
// lets the data run to the end of the file; most others believe the sizes.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zv::test {

struct WavSizes {
  bool valid = false;           // RIFF/WAVE with a "fmt " chunk before a "data" chunk
  std::uint64_t fileBytes = 0;
  std::uint32_t riffSize = 0;   // field at offset 4
  std::uint32_t dataSize = 0;   // the data chunk's size field
  std::uint64_t dataStart = 0;  // offset of the first sample byte
  int blockAlign = 0;           // bytes per frame from "fmt "
};

inline WavSizes ReadWavSizes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto le32 = [&b](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  WavSizes s;
  s.fileBytes = b.size();
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    return s;
  }
  s.riffSize = le32(4);
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string tag(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    const std::uint32_t size = le32(at + 4);
    if (tag == "fmt " && at + 8 + 16 <= b.size()) s.blockAlign = b[at + 8 + 12] | (b[at + 8 + 13] << 8);
    if (tag == "data") {
      s.dataSize = size;
      s.dataStart = at + 8;
      s.valid = s.blockAlign > 0;
      return s;
    }
    at += 8 + size + (size & 1u);
  }
  return s;
}

// The header describes whole frames the file holds, and the RIFF size counts exactly the
// chunks up to the end of that data. complete: the data also runs to the end of the file
// (a finished file, or one whose sizes were just updated); otherwise bytes appended after
// the last size update may follow.
inline void ExpectHeaderAgreesWithFile(const std::string& path, bool complete = true) {
  const WavSizes s = ReadWavSizes(path);
  ASSERT_TRUE(s.valid) << path << ": not a WAV file with fmt and data chunks";
  EXPECT_EQ(s.dataSize % static_cast<std::uint32_t>(s.blockAlign), 0u) << path << ": data ends inside a frame";
  EXPECT_EQ(s.riffSize, s.dataStart + s.dataSize - 8) << path;
  if (complete) {
    EXPECT_EQ(s.dataSize, s.fileBytes - s.dataStart) << path;
    EXPECT_EQ(s.riffSize, s.fileBytes - 8) << path;
  } else {
    EXPECT_LE(s.dataStart + s.dataSize, s.fileBytes) << path;
  }
}

}  // namespace zv::test
