// The command-line spectrogram end to end: a generated band in, a PNG out, read back.

#include "cli/spectrogram_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/png_image.h"
#include "cli/synth_command.h"
#include "recording/wav_files.h"
#include "recording/wav_io.h"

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

  // Brightness (R + G + B) of each column of the waterfall, the median over its rows (or
  // over waterfall lines first … last - 1): the time marks' lines and labels cross only a
  // few rows.
  static std::vector<double> ColumnBrightness(const ArgbImage& image, int first = 0, int last = -1) {
    if (last < 0) last = image.height - kTitle - kScale;
    std::vector<double> median(static_cast<std::size_t>(image.width), 0.0);
    std::vector<int> column;
    for (int x = 0; x < image.width; ++x) {
      column.clear();
      for (int y = kTitle + first; y < kTitle + last; ++y) {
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

// What a user reads about a file that is not what it claims, or a range beyond its band:
// each message names the file and, where there is one, the fix. Besides the band, the files
// are made here: 16-bit at 48000 samples/s without a centre frequency.
TEST_F(SpectrogramFiles, MessagesNameTheFileAndTheFix) {
  using test::Chunk;
  using test::Fmt;
  constexpr std::uint32_t kRate = 48000;
  // Half a second under a header that promises 5 s (a copy cut off, a crash before the end).
  const std::string cut = Path("cut.wav");
  test::WriteFile(cut, test::Riff({Chunk("fmt ", Fmt(1, 2, kRate, 16)),
                                   Chunk("data", test::Bytes().Zeros(kRate / 2 * 4), kRate * 5 * 4, false)}));
  const std::string mono = Path("mono.wav");  // 1 s
  test::WriteFile(mono,
                  test::Riff({Chunk("fmt ", Fmt(1, 1, kRate, 16)), Chunk("data", test::Bytes().Zeros(kRate * 2))}));
  const std::string plain = Path("plain.wav");  // 1 s
  test::WriteFile(plain,
                  test::Riff({Chunk("fmt ", Fmt(1, 2, kRate, 16)), Chunk("data", test::Bytes().Zeros(kRate * 4))}));
  const std::string band = Path("band.wav");  // 96 kHz around 7.1 MHz
  const struct {
    std::string file;
    double fromHz, toHz, loHz;  // -1: not given
    int status;
    std::string err;  // exact
  } cases[] = {
      {cut, -1, -1, -1, 0,
       "zelvar-rx: warning: " + cut +
           " is cut short: its header promises 5.00 s, it holds 0.50 s; showing what is there\n"},
      {mono, -1, -1, -1, 1, "zelvar-rx: " + mono + ": 1 channel; an IQ recording has 2 (I and Q)\n"},
      {band, 7000000, 7060000, -1, 2,
       "zelvar-rx: " + band +
           ": --from/--to 7000000 ... 7060000 Hz go outside the file's band (7052000 ... 7148000 Hz)\n"},
      {band, 7140000, 7150000, -1, 2,
       "zelvar-rx: " + band +
           ": --from/--to 7140000 ... 7150000 Hz go outside the file's band (7052000 ... 7148000 Hz)\n"},
      {band, 7052000, 7148000, -1, 0, ""},
      {plain, 7000000, 7010000, -1, 2,
       "zelvar-rx: " + plain + ": --from/--to 7000000 ... 7010000 Hz go outside the file's band (-24000 ... 24000 Hz); "
       "the file carries no centre frequency: give it with --lo HZ\n"},
      {plain, 7000000, 7010000, 7000000, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.fromHz) + " ... " + std::to_string(c.toHz));
    SpectrogramOptions o;
    o.out = Path("out.png");
    o.fromHz = c.fromHz;
    o.toHz = c.toHz;
    o.loHz = c.loHz;
    o.width = 256;
    std::ostringstream err;
    EXPECT_EQ(RunSpectrogram(c.file, o, err), c.status);
    EXPECT_EQ(err.str(), c.err);
  }
}

// A recording that rolled over: 1 s with a tone 12 kHz above the centre in the first file,
// 0.5 s with one 12 kHz below in the next. The picture is the whole 1.5 s, a line per 0.1 s:
// the first tone on the first ten lines, the second on the last five.
TEST_F(SpectrogramFiles, ChainOfFilesIsOnePicture) {
  constexpr double kRate = 48000.0;
  WavWriterSetup setup;
  setup.rateSps = static_cast<std::uint32_t>(kRate);
  setup.centreFreqHz = 7100000.0;
  setup.maxDataBytes = 48000 * 4 - 1;  // a second of 16-bit frames passes it: the next file starts
  setup.utcNow = [] { return SystemTime{2024, 5, 5, 17, 12, 0, 0, 0}; };
  WavIO writer;
  ASSERT_TRUE(writer.Create(Path("rec.wav"), setup));
  const auto tone = [&](double offsetHz, int frames) {
    std::vector<std::int32_t> i(static_cast<std::size_t>(frames)), q(i.size());
    for (std::size_t n = 0; n < i.size(); ++n) {
      const double phase = 2.0 * M_PI * offsetHz * static_cast<double>(n) / kRate;
      i[n] = static_cast<std::int32_t>(std::lround(4000000.0 * std::cos(phase)));
      q[n] = static_cast<std::int32_t>(std::lround(4000000.0 * std::sin(phase)));
    }
    return writer.WriteFrames(i.data(), q.data(), i.size());
  };
  ASSERT_TRUE(tone(12000.0, 48000));
  ASSERT_TRUE(tone(-12000.0, 24000));
  ASSERT_TRUE(writer.Finish(""));
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3);  // band.wav and the two

  SpectrogramOptions o;
  o.out = Path("rec.png");
  o.width = 960;
  o.averaging = 1.0f;  // each line its own window of the file
  std::ostringstream err;
  ASSERT_EQ(RunSpectrogram(Path("rec.wav"), o, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  ArgbImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(o.out, image, error)) << error;
  ASSERT_EQ(image.height, kTitle + 15 + kScale);
  // 960 columns over the 48 kHz band from 24 kHz below the centre: 50 Hz each.
  const int above = (24000 + 12000) / 50;
  const int below = (24000 - 12000) / 50;
  // A strong tone fills the top of the palette over a few columns: take the middle of those.
  const auto toneColumn = [](const std::vector<double>& b) {
    const double top = 0.9 * *std::max_element(b.begin(), b.end());
    const auto first = std::find_if(b.begin(), b.end(), [top](double v) { return v >= top; });
    const auto last = std::find_if(b.rbegin(), b.rend(), [top](double v) { return v >= top; });
    return static_cast<int>((first - b.begin()) + (b.rend() - last - 1)) / 2;
  };
  EXPECT_NEAR(toneColumn(ColumnBrightness(image, 0, 10)), above, 2);
  EXPECT_NEAR(toneColumn(ColumnBrightness(image, 10, 15)), below, 2);
}

}  // namespace
}  // namespace zv
