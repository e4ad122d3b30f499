// zelvar-rx synth: the band asked for, or a reason; never a file of noise alone, never an
// old file taken for the new one.

#include "cli/synth_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "recording/wav_io.h"

namespace zv {
namespace {

TEST(Synth, WritesTheBandAskedForOrSaysWhyNot) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_synth_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  const std::string band = (dir / "band.wav").string();
  struct Case {
    std::vector<std::string> args;  // after "synth FILE"
    std::string file;
    int status;
    std::string message;            // part of stderr ("" : nothing)
    double rateSps;                 // of the file written (0: none)
    double centreHz;
  } cases[] = {
      {{"--seconds", "0.2"}, band, 0, "", 96000, 7100000},
      {{"--band", "fm", "--seconds", "0.2"}, (dir / "fm.wav").string(), 0, "", 250000, 98500000},
      {{"--band", "fm", "--rate", "1000000", "--seconds", "0.2"}, (dir / "fm1m.wav").string(), 0, "", 1000000,
       98500000},
      // The name is taken: a new one, and the user told which.
      {{"--seconds", "0.2"}, band, 0, "band.wav exists; the band went to " + (dir / "band_1.wav").string(), 96000,
       7100000},
      // Too narrow for a broadcast station, or no station near the centre: noise alone.
      {{"--band", "fm", "--rate", "192000", "--lo", "98300000"}, (dir / "x.wav").string(), 1,
       "no station of the FM band fits in 192000 samples/s around 98.300 MHz", 0, 0},
      {{"--band", "fm", "--rate", "150000"}, (dir / "x.wav").string(), 1, "192000 samples/s or more", 0, 0},
      {{"--lo", "10000000"}, (dir / "x.wav").string(), 1,
       "no station of the short-wave band fits in 96000 samples/s around 10.000 MHz", 0, 0},
      {{}, (dir / "nowhere" / "x.wav").string(), 1, (dir / "nowhere" / "x.wav").string() + ": No such file", 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args = {"synth", c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliParseResult parsed = ParseCliOptions(args);
    ASSERT_EQ(parsed.error, "");
    std::ostringstream err;
    SCOPED_TRACE(c.file + (c.args.empty() ? "" : " " + c.args[0]));
    EXPECT_EQ(RunSynth(parsed.options, err), c.status) << err.str();
    if (c.message.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    if (c.rateSps > 0) {
      WavIO reader;
      const std::string written = c.message.empty() ? c.file : (dir / "band_1.wav").string();
      ASSERT_EQ(reader.Open(written), 0) << written;
      EXPECT_EQ(reader.SampleRate(), c.rateSps);
      EXPECT_EQ(reader.CentreFrequencyHz(), c.centreHz);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));  // nothing left by a refusal
  std::filesystem::remove_all(dir);
}

// --cn sets the noise against the FM stations' carriers (amplitude 0.25) in 200 kHz: at 0 dB
// a 250000 samples/s band holds 250/200 of the carrier's power as noise beside it.
TEST(Synth, NoiseForTheCarrierToNoiseRatioAsked) {
  const auto dir = std::filesystem::temp_directory_path() / ("zv_synth_cn_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "fm.wav").string();
  const CliParseResult parsed = ParseCliOptions({"synth", file, "--band", "fm", "--cn", "0", "--seconds", "0.5"});
  ASSERT_EQ(parsed.error, "");
  std::ostringstream err;
  ASSERT_EQ(RunSynth(parsed.options, err), 0) << err.str();
  WavIO reader;
  ASSERT_EQ(reader.Open(file), 0);
  std::vector<std::int32_t> i(125000), q(125000);
  ASSERT_EQ(reader.ReadFrames(i.data(), q.data(), i.size()), i.size());
  double power = 0.0;
  for (std::size_t k = 0; k < i.size(); ++k) {
    const double re = i[k] / 8388607.0, im = q[k] / 8388607.0;
    power += (re * re + im * im) / static_cast<double>(i.size());
  }
  const double carrier = 0.25 * 0.25;
  EXPECT_NEAR(power / (carrier * (1.0 + 250.0 / 200.0)), 1.0, 0.02);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(ParseCliOptions({"synth", file, "--cn", "20"}).error, "--cn is for --band fm");
}

}  // namespace
}  // namespace zv
