// End to end: a generated band with three stations, three receivers, three audio files.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

#include "cli/cli_options.h"
#include "cli/play_command.h"
#include "cli/synth_command.h"
#include "recording/wav_io.h"
#include "support/signals.h"

namespace zv {
namespace {

TEST(Play, ThreeReceiversHearTheirStations) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_play_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  SynthBand band;
  band.seconds = 3.0;
  std::string error;
  ASSERT_TRUE(WriteSynthBand((dir / "band.wav").string(), band, error)) << error;

  const CliParseResult parsed = ParseCliOptions(
      {"play", (dir / "band.wav").string(), "--vrx", "freq=7080000,mode=AM", "--vrx",
       "freq=7105000,mode=USB", "--vrx", "freq=7125000,mode=NFM", "--audio-out", (dir / "out").string()});
  ASSERT_EQ(parsed.error, "");
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(parsed.options, out, err), 0) << err.str();

  const double tones[3] = {SynthBand::kAmToneHz, SynthBand::kUsbToneHz, SynthBand::kNfmToneHz};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("vrx" + std::to_string(k));
    WavIO reader;
    ASSERT_EQ(reader.Open((dir / "out" / ("vrx" + std::to_string(k) + ".wav")).string()), 0);
    EXPECT_EQ(reader.SampleRate(), 48000u);
    std::vector<std::int32_t> left(48000 * 3), right(48000 * 3);
    const std::size_t n = reader.ReadFrames(left.data(), right.data(), left.size());
    ASSERT_GT(n, 48000u * 2);  // nearly all of the 3 s came out
    // The last second, as floats: the station's tone, clean.
    std::vector<float> tail(left.begin() + static_cast<std::ptrdiff_t>(n - 48000), left.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_NEAR(test::ToneFrequency(tail.data(), tail.size(), 48000), tones[k], 1.0);
    EXPECT_GT(test::Rms(tail.data(), tail.size()), 1000.0);  // audible, not a whisper
    EXPECT_EQ(std::vector<std::int32_t>(left.begin(), left.begin() + n),
              std::vector<std::int32_t>(right.begin(), right.begin() + n));
  }
  // A receiver outside the band is refused with exit code 2.
  const CliParseResult outside = ParseCliOptions({"play", (dir / "band.wav").string(), "--vrx",
                                                  "freq=7500000,mode=USB", "--audio-out", (dir / "o2").string()});
  std::ostringstream out2, err2;
  EXPECT_EQ(RunPlay(outside.options, out2, err2), 2);
  EXPECT_NE(err2.str().find("outside the file's band"), std::string::npos);
  // Requests the file cannot carry are refused the same way, never played as silence.
  for (const char* vrx : {"freq=7105000,mode=WFM", "freq=7105000,mode=SWFM"}) {
    const CliParseResult r = ParseCliOptions({"play", (dir / "band.wav").string(), "--vrx", vrx, "--audio-out",
                                              (dir / "o3").string()});
    std::ostringstream o3, e3;
    EXPECT_EQ(RunPlay(r.options, o3, e3), 2) << vrx;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
