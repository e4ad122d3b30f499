// Where a receiver's audio goes: the sound card it names, or the null output when no audio
// output is chosen or the card cannot be opened, and the one message that says so. Real
// devices: the ALSA test devices of tests/audio/asoundrc, no device at all, and the null
// output's real-time clock.

#include "app/audio_output_choice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/portaudio_system.h"
#include "platform/registry.h"
#include "support/alsa_test_devices.h"
#include "support/jack_test_server.h"
#include "support/settings_store.h"
#include "support/waiting.h"

ZV_ALSA_TSAN_SUPPRESSIONS()

namespace zv {
namespace {

constexpr int kRateSps = 48000;

// Every test here sees the ALSA test devices, set before any thread exists.
class AlsaTestDevices final : public ::testing::Environment {
 public:
  void SetUp() override { test::UseAlsaTestDevices(); }
};
[[maybe_unused]] ::testing::Environment* const kAlsaTestDevices =
    ::testing::AddGlobalTestEnvironment(new AlsaTestDevices);

// The device ID of a test device by its ALSA name; -2 when it is not listed.
int OutputId(const std::string& name) {
  for (const AudioDeviceInfo& d : OutputDevices()) {
    if (d.name == name) return d.index;
  }
  return -2;
}

// Counts the buffers a device reports played.
class CountingListener final : public AudioBufferListener {
 public:
  void OnBufferPlayed(int) noexcept override { played_.fetch_add(1, std::memory_order_release); }
  int Played() const { return played_.load(std::memory_order_acquire); }

 private:
  std::atomic<int> played_{0};
};

std::string Fallback(const char* reason) {
  return std::string("No sound card output could be opened (") + reason +
         "), so the receivers run without sound. Choose an output in the options menu (OPT → Audio output).";
}

TEST(AudioOutputSelector, PlaysOnTheCardWhenItOpensElseOnTheNullOutputAndSaysWhy) {
  const std::string plainAlsa = "/usr/share/alsa/alsa.conf";
  const struct {
    const char* name;
    bool testDevices;  // false: the system's own configuration, which here has no sound card
    AudioOutputChoice choice;
    const char* device;  // ALSA name of the receiver's device; null: a device ID nobody has
    bool standIn;
    std::string message;
  } rows[] = {
      {"no device", false, AudioOutputChoice::kSoundCard, "default", true, Fallback("Device unavailable")},
      {"stale device ID", true, AudioOutputChoice::kSoundCard, nullptr, true, Fallback("Invalid device")},
      {"device refuses stereo", true, AudioOutputChoice::kSoundCard, "zvmono", true,
       Fallback("Invalid number of channels")},
      {"device opens", true, AudioOutputChoice::kSoundCard, "zvnull", false, ""},
      {"null chosen", true, AudioOutputChoice::kNone, "zvnull", true, ""},
  };
  bool noDeviceRowRun = false;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<test::ScopedEnv> alsa;
    if (!row.testDevices) {
      alsa.emplace("ALSA_CONFIG_PATH", plainAlsa);
      // A machine with a sound card of its own cannot show this case.
      if (!OutputDevices().empty()) continue;
      noDeviceRowRun = true;
    }
    int deviceId = 999;
    if (row.device != nullptr) {
      deviceId = std::string(row.device) == "default" ? kDefaultAudioDevice : OutputId(row.device);
      ASSERT_NE(deviceId, -2) << row.device << " is not listed";
    }

    AudioOutputSelector selector;
    selector.SetChoice(row.choice);
    std::unique_ptr<FallbackAudioDevice> device = selector.MakeDevice(deviceId);
    CountingListener listener;
    ASSERT_FALSE(device->Open(kRateSps, listener).Failed());
    EXPECT_EQ(device->OnStandIn(), row.standIn);
    EXPECT_EQ(selector.TakeMessage(), row.message);
    EXPECT_EQ(selector.TakeMessage(), "");
    // Whichever device took the audio plays it: the receiver runs on.
    std::vector<std::int16_t> buffer(2 * AudioOutput::kFrames, 100);
    ASSERT_TRUE(device->Write(0, buffer.data()));
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(test::Eventually([&] { return listener.Played() == 1; }));
    device->Close();
    EXPECT_FALSE(device->Write(0, buffer.data()));
  }
  if (!noDeviceRowRun) GTEST_SKIP() << "this machine has a sound card: the no-device row could not run";
}

// Every receiver's card fails at each start: the user hears of it once, until a choice is
// made again in the menu.
TEST(AudioOutputSelector, TellsOnceUntilTheChoiceIsMadeAgain) {
  AudioOutputSelector selector;
  CountingListener listener;
  const auto startReceivers = [&] {
    for (int vrx = 0; vrx < 3; ++vrx) {
      std::unique_ptr<FallbackAudioDevice> device = selector.MakeDevice(999);
      ASSERT_FALSE(device->Open(kRateSps, listener).Failed());
      EXPECT_TRUE(device->OnStandIn());
    }
  };
  startReceivers();
  EXPECT_EQ(selector.TakeMessage(), Fallback("Invalid device"));
  startReceivers();
  EXPECT_EQ(selector.TakeMessage(), "");
  selector.SetChoice(AudioOutputChoice::kSoundCard);
  startReceivers();
  EXPECT_EQ(selector.TakeMessage(), Fallback("Invalid device"));
  // A message not yet shown when the choice changes is about the old choice: dropped.
  selector.SetChoice(AudioOutputChoice::kSoundCard);
  startReceivers();
  selector.SetChoice(AudioOutputChoice::kNone);
  EXPECT_EQ(selector.TakeMessage(), "");
}

TEST(AudioOutputChoice, KeptUnderItsOwnKeyPerCopy) {
  test::TempSettingsStore dir("zv_audio_output_");
  Registry& store = dir.Open();
  EXPECT_EQ(AudioOutputKeyPath(3), "Software\\Norvane\\Zelvar\\1.0\\AppInst_3\\AudioOutput");
  EXPECT_EQ(LoadAudioOutputChoice(store, 0), AudioOutputChoice::kSoundCard);
  ASSERT_TRUE(SaveAudioOutputChoice(store, 0, AudioOutputChoice::kNone));
  EXPECT_EQ(LoadAudioOutputChoice(store, 0), AudioOutputChoice::kNone);
  EXPECT_EQ(LoadAudioOutputChoice(store, 1), AudioOutputChoice::kSoundCard);
  std::string stored;
  ASSERT_EQ(store.OpenKey(AudioOutputKeyPath(0), false)->ReadString("Output", stored), RegistryStatus::kOk);
  EXPECT_EQ(stored, "None");
  // A value another release wrote, or a hand edit, is the sound card.
  for (const char* text : {"Speaker", ""}) {
    ASSERT_TRUE(store.OpenKey(AudioOutputKeyPath(0), false)->WriteString("Output", text));
    EXPECT_EQ(LoadAudioOutputChoice(store, 0), AudioOutputChoice::kSoundCard) << text;
  }
  ASSERT_TRUE(store.OpenKey(AudioOutputKeyPath(0), false)->WriteInteger("Output", 1));
  EXPECT_EQ(LoadAudioOutputChoice(store, 0), AudioOutputChoice::kSoundCard);
}

}  // namespace
}  // namespace zv
