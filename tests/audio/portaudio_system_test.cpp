/*
 * Tests the PortAudio layer against the ALSA test devices. It checks the device lists and how the
 * program's device IDs map to PortAudio indices, that PortAudio initialisation is shared, and how
 * open errors map to message texts. It also checks how the input mixer is launched, using shell
 * scripts on a temporary $PATH. A global environment sets the ALSA devices once before any test.
 * FakePrograms replaces $PATH for each test and restores it afterwards.
 */
#include "audio/portaudio_system.h"

#include <gtest/gtest.h>
#include <portaudio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "support/alsa_test_devices.h"
#include "support/waiting.h"

ZV_ALSA_TSAN_SUPPRESSIONS()

namespace zv {
namespace {

// Every audio test in this program sees the ALSA devices of tests/audio/asoundrc. Set
// before any test runs, while no thread exists.
class AlsaTestDevices final : public ::testing::Environment {
 public:
  void SetUp() override { test::UseAlsaTestDevices(); }
};
// gtest takes ownership of the environment; the constant exists only so that registration happens
// during static initialisation, before main runs the tests.
[[maybe_unused]] ::testing::Environment* const kAlsaTestDevices =
    ::testing::AddGlobalTestEnvironment(new AlsaTestDevices);

// Returns a pointer into `list`, which is valid only while that vector lives; the first entry with
// an equal name wins, and nullptr means no match.
const AudioDeviceInfo* Find(const std::vector<AudioDeviceInfo>& list, const std::string& name) {
  for (const AudioDeviceInfo& d : list) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

TEST(PortAudioSystem, DeviceListsShowTheAlsaTestDevicesByDirection) {
  const auto inputs = InputDevices();
  const auto outputs = OutputDevices();
  struct Case {
    const char* name;
    int inputChannels;  // 0: not an input
    bool output;
  };
  // Every test device must appear as an input with at least the given channels and also as an
  // output; zvmono must report exactly one channel.
  for (const Case& c : {Case{"zviq", 2, true}, Case{"zvnull", 2, true}, Case{"zvmono", 1, true},
                        Case{"zvrec", 2, true}}) {
    const AudioDeviceInfo* in = Find(inputs, c.name);
    ASSERT_NE(in, nullptr) << c.name;
    EXPECT_EQ(in->hostApi, "ALSA");
    EXPECT_GE(in->maxChannels, c.inputChannels) << c.name;
    if (c.inputChannels == 1) {
      EXPECT_EQ(in->maxChannels, 1);
    }
    EXPECT_GT(in->defaultRateSps, 0.0);
    EXPECT_EQ(Find(outputs, c.name) != nullptr, c.output) << c.name;
  }
  // IDs rise in list order and each resolves to its own PortAudio device.
  PortAudioSystem system;
  ASSERT_TRUE(system.Ok());
  std::set<int> indices;
  // The set catches two IDs resolving to the same PortAudio device, which the name check alone
  // would miss if names repeated.
  for (std::size_t n = 0; n < inputs.size(); ++n) {
    if (n > 0) {
      EXPECT_GT(inputs[n].index, inputs[n - 1].index);
    }
    const int index = system.InputDeviceIndex(inputs[n].index);
    ASSERT_GE(index, 0) << inputs[n].name;
    EXPECT_EQ(std::string(Pa_GetDeviceInfo(index)->name), inputs[n].name);
    indices.insert(index);
  }
  EXPECT_EQ(indices.size(), inputs.size());
  for (const AudioDeviceInfo& d : outputs) {
    const int index = system.OutputDeviceIndex(d.index);
    ASSERT_GE(index, 0) << d.name;
    EXPECT_EQ(std::string(Pa_GetDeviceInfo(index)->name), d.name);
  }
  // The default is some listed device; an ID past the end or below −1 is none.
  EXPECT_GE(system.InputDeviceIndex(kDefaultAudioDevice), 0);
  EXPECT_GE(system.OutputDeviceIndex(kDefaultAudioDevice), 0);
  // Because IDs were just shown to rise in list order, back().index is the largest, so one past it
  // is unlisted; the lists are non-empty since every case above was found.
  EXPECT_EQ(system.InputDeviceIndex(inputs.back().index + 1), paNoDevice);
  EXPECT_EQ(system.OutputDeviceIndex(outputs.back().index + 1), paNoDevice);
  EXPECT_EQ(system.InputDeviceIndex(-2), paNoDevice);
}

// Users share one initialisation: PortAudio stays usable until the last one goes, and
// comes back for the next.
TEST(PortAudioSystem, InitialisationIsSharedAndReleasedByTheLastUser) {
  // The second round proves PortAudio can be initialised again after the last user terminated it.
  for (int round = 0; round < 2; ++round) {
    // std::optional lets the outer user be destroyed at a chosen point with reset() while staying
    // in scope.
    std::optional<PortAudioSystem> first(std::in_place);
    ASSERT_TRUE(first->Ok());
    {
      PortAudioSystem second;
      EXPECT_TRUE(second.Ok());
    }
    // The inner user's end did not terminate the library under the outer one.
    EXPECT_GT(Pa_GetDeviceCount(), 0);
    EXPECT_GE(first->InputDeviceIndex(0), 0);
    first.reset();
    // Once PortAudio is terminated, Pa_GetDeviceCount reports paNotInitialized instead of a count.
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized) << "round " << round;
  }
}

TEST(PortAudioSystem, OpenErrorsBecomeTheSoundCardMessages) {
  struct Case {
    int error;
    const char* text;
  };
  for (const Case& c : {
           // Several codes share one message, e.g. all three format errors; a code with no mapping
           // gets the generic text with its number, as paTimedOut shows.
           Case{paInvalidDevice, "Bad SoundCard Device"},
           Case{paDeviceUnavailable, "Your SoundCard is already in use by another program"},
           Case{paHostApiNotFound, "No SoundCard driver!"},
           Case{paNotInitialized, "No SoundCard driver!"},
           Case{paInsufficientMemory, "Not Enough Memory for SoundCard"},
           Case{paInvalidSampleRate, "Your SoundCard does not support this Wave Format"},
           Case{paInvalidChannelCount, "Your SoundCard does not support this Wave Format"},
           Case{paSampleFormatNotSupported, "Your SoundCard does not support this Wave Format"},
           Case{paTimedOut, "Unspecified error in SoundStartIn, error code -9987"},
       }) {
    EXPECT_EQ(SoundCardInputErrorText(c.error), c.text) << c.error;
  }
  // The general text is PortAudio's own wording for the code.
  EXPECT_EQ(PortAudioErrorText(paInvalidDevice), Pa_GetErrorText(paInvalidDevice));
}

// A folder that replaces $PATH for one test, with shell scripts standing in for programs.
class FakePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("PATH")) savedPath_ = old;
    std::string pattern = ::testing::TempDir() + "zv_mixer_XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so after success `pattern` is the new folder's path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // A program that writes its arguments, one a line, into <name>.args.
  void AddProgram(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    // The script writes to .args.tmp and then renames it, so .args appears only when complete and
    // Ran never sees a half-written file.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << path << ".args.tmp\n/bin/mv "
                        << path << ".args.tmp " << path << ".args\n";
    ::chmod(path.c_str(), 0755);
  }
  std::string ArgsOf(const std::string& name) {
    std::ifstream in(dir_ + "/" + name + ".args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Ran(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name + ".args"); }

  std::optional<std::string> savedPath_;
  std::string dir_;
};

TEST_F(FakePrograms, InputMixerPrefersPavucontrol) {
  AddProgram("pavucontrol");
  AddProgram("alsamixer");
  AddProgram("x-terminal-emulator");
  test::CollectingNotifier notifier;
  EXPECT_TRUE(OpenInputMixer(notifier));
  // The mixer is launched without waiting for it, so the test polls until the script has finished.
  ASSERT_TRUE(test::Eventually([&] { return Ran("pavucontrol"); }));
  EXPECT_EQ(ArgsOf("pavucontrol"), "--tab=4\n");
  EXPECT_FALSE(Ran("x-terminal-emulator"));
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST_F(FakePrograms, InputMixerFallsBackToAlsamixerInATerminal) {
  AddProgram("alsamixer");
  test::CollectingNotifier notifier;
  // alsamixer alone cannot be shown: there is no terminal to run it in.
  EXPECT_FALSE(OpenInputMixer(notifier));
  AddProgram("x-terminal-emulator");
  EXPECT_TRUE(OpenInputMixer(notifier));
  ASSERT_TRUE(test::Eventually([&] { return Ran("x-terminal-emulator"); }));
  // The terminal receives alsamixer's full path as found on $PATH, e.g. dir_/alsamixer, followed
  // by the capture view option.
  EXPECT_EQ(ArgsOf("x-terminal-emulator"), "-e\n" + dir_ + "/alsamixer\n--view=capture\n");
  EXPECT_EQ(notifier.Texts().size(), 1u);
}

// With $PATH holding only the empty folder, no mixer is found and the single notice names both
// packages to install.
TEST_F(FakePrograms, NoMixerProgramNamesThePackages) {
  test::CollectingNotifier notifier;
  EXPECT_FALSE(OpenInputMixer(notifier));
  ASSERT_EQ(notifier.Texts().size(), 1u);
  const std::string text = notifier.Texts()[0];
  EXPECT_NE(text.find("pavucontrol"), std::string::npos) << text;
  EXPECT_NE(text.find("alsa-utils"), std::string::npos) << text;
}

}  // namespace
}  // namespace zv
