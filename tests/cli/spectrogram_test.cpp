// The command-line spectrogram end to end: a generated band in, a PNG out, read back.

#include "cli/spectrogram_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/png_image.h"
#include "cli/synth_command.h"

namespace zv {
namespace {

constexpr int kTitle = 14;  // rows above the waterfall
constexpr int kScale = 30;  // rows below it

class SpectrogramFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("zv_spectrogram_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    SynthBand band;
    band.seconds = 4.0;
    std::string error;
    ASSERT_TRUE(WriteSynthBand(Path("band.wav"), band, error)) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Brightness (R + G + B) of each column of the waterfall, the median over its rows: the
  // time marks' lines and labels cross only a few rows.
  static std::vector<double> ColumnBrightness(const ArgbImage& image) {
    std::vector<double> median(static_cast<std::size_t>(image.width), 0.0);
    std::vector<int> column;
    for (int x = 0; x < image.width; ++x) {
      column.clear();
      for (int y = kTitle; y < image.height - kScale; ++y) {
        const std::uint32_t p = image.At(x, y);
        column.push_back(static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
      }
      std::nth_element(column.begin(), column.begin() + column.size() / 2, column.end());
      median[x] = column[column.size() / 2];
    }
    return median;
  }

  std::filesystem::path dir_;
};

// 960 px over the 96 kHz band around 7.1 MHz: 100 Hz per column from 7052 kHz. The AM
// carrier (7080 kHz) and the USB tone (7106.5 kHz) are single lines: their columns are the
// brightest of the picture; the picture has a line per 0.1 s.
TEST_F(SpectrogramFiles, CarriersAreWhereTheyAre) {
  SpectrogramOptions o;
  o.out = Path("band.png");
  o.width = 960;
  std::ostringstream err;
  ASSERT_EQ(RunSpectrogram(Path("band.wav"), o, err), 0) << err.str();
  ArgbImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(o.out, image, error)) << error;
  EXPECT_EQ(image.width, 960);
  EXPECT_EQ(image.height, kTitle + 40 + kScale);
  const std::vector<double> b = ColumnBrightness(image);
  const double brightest = *std::max_element(b.begin(), b.end());
  auto bright = [&](int column) {
    return std::max({b[column - 1], b[column], b[column + 1]}) >= 0.9 * brightest;
  };
  EXPECT_TRUE(bright(280)) << "AM carrier";
  EXPECT_TRUE(bright(545)) << "USB tone";
  // Between the stations the band is dark.
  for (int quiet : {150, 400, 500}) EXPECT_LT(b[quiet], brightest / 4) << quiet;
}

// A part of the band: 7078 … 7082 kHz on 512 px centres the AM carrier; its sidebands 1 kHz
// either side show too.
TEST_F(SpectrogramFiles, RangeZoomsOntoTheStation) {
  SpectrogramOptions o;
  o.out = Path("am.png");
  o.width = 512;
  o.fromHz = 7078000.0;
  o.toHz = 7082000.0;
  o.window = 3;
  std::ostringstream err;
  ASSERT_EQ(RunSpectrogram(Path("band.wav"), o, err), 0) << err.str();
  ArgbImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(o.out, image, error)) << error;
  const std::vector<double> b = ColumnBrightness(image);
  const double brightest = *std::max_element(b.begin(), b.end());
  auto bright = [&](int column) {
    return std::max({b[column - 1], b[column], b[column + 1]}) >= 0.9 * brightest;
  };
  // 8192 bins over 96000 Hz: 11.72 Hz per column, the sidebands 85 columns either side.
  const int side = static_cast<int>(1000.0 / (96000.0 / 8192));
  EXPECT_TRUE(bright(256));
  EXPECT_TRUE(bright(256 - side));
  EXPECT_TRUE(bright(256 + side));
  EXPECT_LT(b[256 - side / 2], brightest / 4);
  EXPECT_LT(b[256 + side / 2], brightest / 4);
}

TEST_F(SpectrogramFiles, BadInputsAreRefusedWithAMessage) {
  SpectrogramOptions o;
  o.out = Path("x.png");
  std::ostringstream err;
  EXPECT_EQ(RunSpectrogram(Path("missing.wav"), o, err), 1);
  EXPECT_NE(err.str().find("missing.wav"), std::string::npos);
  o.fftSize = 512;  // narrower than the 1024 px
  std::ostringstream err2;
  EXPECT_EQ(RunSpectrogram(Path("band.wav"), o, err2), 2);
  EXPECT_NE(err2.str().find("--fft 512"), std::string::npos);
  o.fftSize = 0;
  o.out = Path("no/such/folder/x.png");
  std::ostringstream err3;
  EXPECT_EQ(RunSpectrogram(Path("band.wav"), o, err3), 1);
  EXPECT_NE(err3.str().find("cannot create"), std::string::npos) << err3.str();
}

}  // namespace
}  // namespace zv
