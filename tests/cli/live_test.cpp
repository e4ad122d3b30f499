// zelvar-rx live end to end on ALSA test devices: IQ recorded from a file-fed capture device,
// a receiver's audio played into a file-backed playback device.

#include "cli/live_command.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "support/alsa_test_devices.h"

ZV_ALSA_TSAN_SUPPRESSIONS()

namespace zv {
namespace {

// The test devices: zviq records $ZV_TEST_IQ_FILE; zvnull plays into nothing.
constexpr int kIqDevice = 1;
constexpr int kNullDevice = 0;

// The S-meter (dBm) of VRX 0 in the last --meter-json line of a live run on the test devices
// with `iqFile` as the recording.
double LiveSMeterDbm(const std::string& iqFile) {
  test::UseAlsaTestDevices();
  ::setenv("ZV_TEST_IQ_FILE", iqFile.c_str(), 1);
  const CliParseResult parsed = ParseCliOptions(
      {"live", "--input-device", std::to_string(kIqDevice), "--audio-device", std::to_string(kNullDevice), "--lo",
       "7000000", "--vrx", "freq=7000000,mode=USB", "--seconds", "1", "--meter-json"});
  EXPECT_EQ(parsed.error, "");
  std::ostringstream out, err;
  EXPECT_EQ(RunLive(parsed.options, out, err), 0) << err.str();
  const std::string lines = out.str();
  const std::size_t at = lines.rfind("\"dbm\":");
  if (at == std::string::npos) return 0.0;
  return std::stod(lines.substr(at + 6));
}

// A carrier recorded from the sound card reaches the receiver through PortAudio, the input
// thread and the FIFO: the S-meter reads it, and reads silence as silence.
TEST(Live, SoundCardIqReachesTheReceiver) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_live_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  // 20 s of a carrier 1000 Hz above 7 MHz at 48000 samples/s, I left and Q right: longer
  // than the run reads (the device replays stale data past the end of its file).
  {
    std::ofstream iq(dir / "iq.raw", std::ios::binary);
    std::vector<std::int16_t> frames(2 * 48000);
    for (int n = 0; n < 48000; ++n) {
      const double p = 2.0 * std::numbers::pi * 1000.0 * n / 48000.0;  // whole cycles per second
      frames[2 * n] = static_cast<std::int16_t>(8000.0 * std::cos(p));
      frames[2 * n + 1] = static_cast<std::int16_t>(8000.0 * std::sin(p));
    }
    for (int second = 0; second < 20; ++second) {
      iq.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    }
  }
  const double carrier = LiveSMeterDbm((dir / "iq.raw").string());
  const double silence = LiveSMeterDbm("/dev/zero");
  EXPECT_GT(carrier, -30.0);  // a carrier at -12 dBFS
  EXPECT_GT(carrier - silence, 60.0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
