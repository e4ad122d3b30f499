// The transforms' measured plans kept between runs: a cache that never stands in the way.

#include "app/fft_wisdom_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "dsp/fft.h"
#include "support/temp_folder.h"

namespace zv {
namespace {

using test::TempFolder;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FftWisdomFile, WhatOneRunMeasuredTheNextRunReads) {
  TempFolder folder("zv_wisdom_");
  // A folder that does not exist yet: made owner-only, as the settings folder is.
  const std::string path = folder / "settings/fftw.wisdom";
  {
    FftWisdomFile wisdom(path);
    EXPECT_FALSE(wisdom.Loaded());
    ComplexFft fft(10);  // measured
    EXPECT_TRUE(wisdom.Save());
  }
  const std::string saved = Contents(path);
  EXPECT_EQ(saved.rfind("(fftw-3", 0), 0u) << saved.substr(0, 40);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const FftWisdomFile again(path);
  EXPECT_TRUE(again.Loaded());
}

// Damaged, foreign or oversized files are planned around and replaced with good wisdom.
TEST(FftWisdomFile, AFileThatIsNotWisdomIsIgnoredAndReplaced) {
  TempFolder folder("zv_wisdom_");
  const std::string path = folder / "fftw.wisdom";
  for (const std::string& junk : {std::string("(fftw-3.3 garbage"), std::string("\x00\xff\x01", 3),
                                  std::string(2 << 20, '(')}) {
    Write(path, junk);
    {
      FftWisdomFile wisdom(path);
      EXPECT_FALSE(wisdom.Loaded());
      RealFft fft(11);
    }
    EXPECT_EQ(Contents(path).rfind("(fftw-3", 0), 0u);
    EXPECT_TRUE(FftWisdomFile(path).Loaded());
  }
}

TEST(FftWisdomFile, AnUnwritablePlaceOnlyFailsTheSave) {
  TempFolder folder("zv_wisdom_");
  Write(folder / "a-file", "x");
  FftWisdomFile wisdom(folder / "a-file/fftw.wisdom");
  ComplexFft fft(9);
  EXPECT_FALSE(wisdom.Save());
}

}  // namespace
}  // namespace zv
