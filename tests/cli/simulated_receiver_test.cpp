// The built-in simulated receiver (ExtIO_sim.so) driven through zelvar-rx live, as a new user
// meets it: the demo's stations come out as audio and RDS, and a recording of its input plays
// back like the input itself.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/live_command.h"
#include "cli/play_command.h"
#include "recording/wav_io.h"
#include "support/alsa_test_devices.h"
#include "support/signals.h"
#include "support/temp_folder.h"

ZV_ALSA_TSAN_SUPPRESSIONS()

namespace zv {
namespace {

namespace fs = std::filesystem;

// The last second of the left (or right) channel of an audio file, as floats.
std::vector<float> LastSecond(const std::string& path, bool right = false) {
  WavIO reader;
  EXPECT_EQ(reader.Open(path), 0) << path;
  std::vector<std::int32_t> l(48000 * 60), r(48000 * 60);
  const std::size_t n = reader.ReadFrames(l.data(), r.data(), l.size());
  EXPECT_GT(n, 48000u) << path;
  if (n < 48000) return {};
  const std::vector<std::int32_t>& c = right ? r : l;
  return std::vector<float>(c.begin() + static_cast<std::ptrdiff_t>(n - 48000), c.begin() + static_cast<std::ptrdiff_t>(n));
}

// The tone at `hz` stands at least 20 dB above the one at `otherHz`, and is audible.
void ExpectTone(const std::vector<float>& x, double hz, double otherHz) {
  ASSERT_FALSE(x.empty());
  const double wanted = test::ToneAmplitude(x.data(), x.size(), hz, 48000.0);
  const double other = test::ToneAmplitude(x.data(), x.size(), otherHz, 48000.0);
  EXPECT_GT(wanted, 1000.0);
  EXPECT_GT(test::Db(wanted / (other + 1.0)), 20.0) << hz << " Hz against " << otherHz << " Hz";
}

class SimulatedReceiver : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ZELVAR_PLUGIN_DIR", SIM_PLUGIN_DIR, 1); }
  void TearDown() override {
    ::unsetenv("ZELVAR_SIM_EVENTS");
    ::unsetenv("ZELVAR_PLUGIN_DIR");
    ::unsetenv("ZELVAR_SIM_RATE");
  }
  test::TempFolder dir_{"zv_sim_"};
};

// What scripts/run starts without arguments, shortened: an AM, an SSB and the stereo FM
// station of the simulated band at 2048000 samples/s.
TEST_F(SimulatedReceiver, TheDemoPlaysItsStationsAndNamesTheFmStation) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "three receivers on a 2 MS/s real-time input need the optimised build";
#endif
  const CliParseResult parsed = ParseCliOptions({"demo", "--seconds", "6", "--audio-out", dir_.path()});
  ASSERT_EQ(parsed.error, "");
  std::ostringstream out, err;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunLive(parsed.options, out, err), 0) << err.str();
  const double wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(err.str().find("2048000 samples/s"), std::string::npos) << err.str();
  // Gaps in the input break the pilot lock and the stereo image with it: what is left to
  // judge is the machine's speed, which the benchmarks measure. A receiver reports its
  // gaps; the simulated radio gives up time it could not generate (the 6 s of input then
  // take longer than 6 s and a start-up).
  if (err.str().find("fell behind") != std::string::npos || wallS > 6.0 + 3.0) {
    GTEST_SKIP() << wallS << " s for 6 s of input; " << err.str();
  }
  SCOPED_TRACE(err.str());
  EXPECT_NE(out.str().find("\"ps\":\"ZELVAR  \""), std::string::npos) << out.str();
  ExpectTone(LastSecond(dir_ / "vrx0.wav"), 1000.0, 1500.0);  // AM
  ExpectTone(LastSecond(dir_ / "vrx1.wav"), 1500.0, 1000.0);  // USB
  // Stereo: each channel carries its own tone.
  ExpectTone(LastSecond(dir_ / "vrx2.wav"), 1000.0, 1700.0);
  ExpectTone(LastSecond(dir_ / "vrx2.wav", true), 1700.0, 1000.0);
}

// Recording the live input while listening, then playing the recording: the same station.
TEST_F(SimulatedReceiver, ARecordingOfTheInputPlaysBackLikeTheInput) {
  ::setenv("ZELVAR_SIM_RATE", "250000", 1);
  const std::string rec = dir_ / "new/rec";  // made by the run, as --audio-out's is
  const CliParseResult live = ParseCliOptions({"live", "--extio", "sim", "--lo", "7100000", "--vrx",
                                               "freq=7080000,mode=AM", "--audio-out", dir_ / "live",
                                               "--record", rec, "--seconds", "3"});
  ASSERT_EQ(live.error, "");
  std::ostringstream out, err;
  ASSERT_EQ(RunLive(live.options, out, err), 0) << err.str();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(rec)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << err.str();
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(name.starts_with("Zelvar_") && name.ends_with("Z_7100kHz.wav")) << name;
  EXPECT_NE(err.str().find("REC " + files[0].string()), std::string::npos) << err.str();

  WavIO file;
  ASSERT_EQ(file.Open(files[0].string()), 0);
  EXPECT_EQ(file.SampleRate(), 250000u);
  EXPECT_EQ(file.BitsPerSample(), 24);
  EXPECT_EQ(file.CentreFrequencyHz(), 7100000u);
  EXPECT_GT(file.DataLength(), 250000u * 6 * 2) << "most of the 3 s are there";

  const CliParseResult play = ParseCliOptions(
      {"play", files[0].string(), "--vrx", "freq=7080000,mode=AM", "--audio-out", dir_ / "played"});
  ASSERT_EQ(play.error, "");
  std::ostringstream out2, err2;
  ASSERT_EQ(RunPlay(play.options, out2, err2), 0) << err2.str();
  ExpectTone(LastSecond(dir_ / "played/vrx0.wav"), 1000.0, 1500.0);
}

// What real hardware does while it runs — the driver locks and frees the LO, moves it,
// changes the rate, stops and starts the input — is followed and said; the input's clock
// runs on across the restarts (it used to jump back, and the run ended as a stall).
TEST_F(SimulatedReceiver, TheHardwaresNoticesAreFollowedAndSaid) {
  ::setenv("ZELVAR_SIM_RATE", "250000", 1);
  const struct {
    const char* events;
    std::vector<std::string> lines;
  } cases[] = {
      {"1:lock,2:lo=7120000,3:rate=500000,4:unlock",
       {"ExtIO: the driver locks the LO (tuning moves the receivers only)\n",
        "ExtIO: the hardware's LO moved to 7120000 Hz\n",
        "ExtIO: the hardware's sample rate is now 500000 samples/s; the receivers restart at it\n",
        "ExtIO: the driver releases the LO\n"}},
      {"1:stop,3:start",
       {"ExtIO: the hardware stopped the input\n", "ExtIO: the hardware started the input again\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    ::setenv("ZELVAR_SIM_EVENTS", c.events, 1);
    const CliParseResult parsed = ParseCliOptions({"live", "--extio", "sim", "--lo", "7100000", "--vrx",
                                                   "freq=7080000,mode=AM", "--audio-out", dir_ / "out",
                                                   "--seconds", "5", "--meter-json"});
    ASSERT_EQ(parsed.error, "");
    std::ostringstream out, err;
    EXPECT_EQ(RunLive(parsed.options, out, err), 0) << err.str();
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = err.str().find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in order, in:\n" << err.str();
      if (found != std::string::npos) at = found;
    }
    // The meter's clock never goes back and reaches the asked span.
    double last = -1.0;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      const std::size_t t = line.find("\"t\":");
      if (t == std::string::npos) continue;
      const double now = std::stod(line.substr(t + 4));
      EXPECT_GE(now, last) << line;
      last = now;
    }
    EXPECT_GE(last, 4.8);
  }
  ::unsetenv("ZELVAR_SIM_EVENTS");
}

// A folder that cannot be made stops the run before anything starts, naming the folder, the
// option and the reason.
TEST_F(SimulatedReceiver, AnOutputFolderThatCannotBeMadeIsNamedAndNothingStarts) {
  ::setenv("ZELVAR_SIM_RATE", "250000", 1);
  std::ofstream(dir_ / "file") << "x";
  struct Case {
    const char* option;
    std::string badFolder;
  };
  const Case cases[] = {{"--record", dir_ / "file/rec"}, {"--audio-out", dir_ / "file/out"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> args = {"live", "--extio", "sim", "--lo", "7100000", "--vrx", "freq=7080000,mode=AM",
                                     "--seconds", "1", "--audio-out", dir_ / "out", "--record", dir_ / "rec"};
    for (std::size_t k = 0; k + 1 < args.size(); ++k) {
      if (args[k] == c.option) args[k + 1] = c.badFolder;
    }
    const CliParseResult parsed = ParseCliOptions(std::vector<std::string_view>(args.begin(), args.end()));
    ASSERT_EQ(parsed.error, "");
    std::ostringstream out, err;
    EXPECT_EQ(RunLive(parsed.options, out, err), 1);
    EXPECT_EQ(err.str(), "zelvar-rx: cannot make the folder " + c.badFolder + " for " + c.option +
                             ": Not a directory\n");
    EXPECT_FALSE(fs::exists(dir_ / "out/vrx0.wav")) << "nothing started";
  }
}

// A machine whose sound system has no output to open (a server, a container, a card taken
// away) still receives and records: the README's `live --extio sim --record` without
// --audio-out runs on the null output and says once why there is no sound. A device asked
// for by number is another matter: that one failing stops the run.
TEST_F(SimulatedReceiver, WithoutASoundCardTheReceiversRunAndSaySo) {
  ::setenv("ZELVAR_SIM_RATE", "250000", 1);
  // The default playback device points at a card that is not there.
  std::ofstream(dir_ / "asoundrc") << "pcm.!default { type hw card 31 }\nctl.!default { type hw card 31 }\n";
  ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + (dir_ / "asoundrc")).c_str(), 1);
  test::KeepAlsaPluginsLoaded();
  struct Case {
    std::vector<std::string> extra;
    int status;
    std::string said;
  } cases[] = {
      {{}, 0, "zelvar-rx: no sound card output could be opened ("},
      {{"--audio-device", "999"}, 1, "zelvar-rx: Audio output error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "no --audio-device" : c.extra[1]);
    fs::remove_all(dir_ / "rec");
    std::vector<std::string> args = {"live", "--extio", "sim", "--lo", "7100000", "--vrx", "freq=7080000,mode=AM",
                                     "--vrx", "freq=7105000,mode=USB", "--record", dir_ / "rec", "--seconds", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliParseResult parsed = ParseCliOptions(std::vector<std::string_view>(args.begin(), args.end()));
    ASSERT_EQ(parsed.error, "");
    std::ostringstream out, err;
    EXPECT_EQ(RunLive(parsed.options, out, err), c.status) << err.str();
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    // Said once, for both receivers.
    const std::string text = err.str();
    EXPECT_EQ(text.find("no sound card output"), text.rfind("no sound card output")) << text;
    if (c.status != 0) continue;
    // The input was recorded all the same: a second of it at 250000 samples/s.
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "rec")) bytes += fs::file_size(e.path());
    EXPECT_GT(bytes, 250000u * 4 * 8 / 10);
  }
  ::unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
}  // namespace zv
