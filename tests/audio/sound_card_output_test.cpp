#include "audio/sound_card_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/portaudio_system.h"
#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "vrx/sound_output.h"
#include "input/sample_hub.h"
#include "support/iq_feed.h"
#include "support/jack_test_server.h"
#include "support/signals.h"
#include "support/waiting.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::Eventually;

constexpr int kFrames = AudioOutput::kFrames;
constexpr int kPool = SoundOutput::kBuffers;
constexpr std::size_t kBufferSamples = 2 * kFrames;
constexpr int kRateSps = 48000;

// Frame f of buffer `seq`: never silent, and different from its neighbours, so the
// recording shows every frame once, in order, with the silence of pauses and underruns
// left out.
std::int16_t TagLeft(int seq, int frame) { return static_cast<std::int16_t>(1 + (seq * kFrames + frame) % 32000); }

void FillTagged(int seq, std::int16_t* buffer) {
  for (int f = 0; f < kFrames; ++f) {
    buffer[2 * f] = TagLeft(seq, f);
    buffer[2 * f + 1] = static_cast<std::int16_t>(-TagLeft(seq, f));
  }
}

// The tagged frames of buffers 0 … count−1, one after the other.
std::vector<std::int16_t> TaggedStream(int count) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count) * kBufferSamples);
  for (int seq = 0; seq < count; ++seq) FillTagged(seq, out.data() + static_cast<std::size_t>(seq) * kBufferSamples);
  return out;
}

// The frames a recording device received, silent frames dropped.
std::vector<std::int16_t> AudibleFrames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::int16_t frame[2];
    std::memcpy(frame, bytes.data() + at, 4);
    if (frame[0] == 0 && frame[1] == 0) continue;
    out.push_back(frame[0]);
    out.push_back(frame[1]);
  }
  return out;
}

// The recording holds exactly `expected`; on a difference, says where it starts.
void ExpectRecorded(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected) {
  const auto diff = std::mismatch(recorded.begin(), recorded.end(), expected.begin(), expected.end());
  if (diff.first == recorded.end() && diff.second == expected.end()) return;
  const std::size_t frame = static_cast<std::size_t>(diff.first - recorded.begin()) / 2;
  ADD_FAILURE() << "recorded " << recorded.size() / 2 << " frames, expected " << expected.size() / 2
                << "; first difference at frame " << frame << " (buffer " << frame / kFrames << ", frame "
                << frame % kFrames << ")";
}

const std::filesystem::path kTestDir = std::filesystem::path(ZV_TESTS_DIR) / "audio";

// A paced playback device through a JACK server: converts to the float the JACK plugin
// takes and plays into the server's two playback ports.
constexpr const char* kJackDevices = R"(pcm.zvjackout {
  type plug
  slave.pcm {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
  }
}
)";

// The ALSA test devices (zvnull, zvrec, zvmono, and zvjackout when asked for), with zvrec
// recording into a file of the test's own. PortAudio reads the device list when the
// first user starts it, so every test sets this up before it touches a device. The JACK
// device is only listed while a server runs: probing it without one leaves the plugin's
// failed client behind.
class AlsaTestDevices {
 public:
  explicit AlsaTestDevices(bool withJack = false)
      : dir_(MakeDir()),
        configPath_("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + (kTestDir / "asoundrc").string() +
                                            (withJack ? ":" + WriteJackConfig(dir_) : std::string())),
        outFile_("ZV_TEST_OUT_FILE", RecordingPath()) {}
  ~AlsaTestDevices() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string RecordingPath() const { return dir_ + "/played.raw"; }

  // The device ID of an ALSA playback device by name; -2 when it is not listed.
  static int OutputId(const std::string& name) {
    for (const AudioDeviceInfo& d : OutputDevices()) {
      if (d.name == name) return d.index;
    }
    return -2;
  }

 private:
  static std::string MakeDir() {
    std::string pattern = ::testing::TempDir() + "zv_sound_out_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return ::testing::TempDir();
    return pattern;
  }
  static std::string WriteJackConfig(const std::string& dir) {
    const std::string path = dir + "/jack.asoundrc";
    std::ofstream(path) << kJackDevices;
    return path;
  }

  std::string dir_;
  test::ScopedEnv configPath_;
  test::ScopedEnv outFile_;
};

// Tells which buffers the device reported, in order, from the audio thread: no locks,
// no allocation.
class RecordingListener final : public AudioBufferListener {
 public:
  static constexpr int kCapacity = 1 << 16;
  RecordingListener() : indices_(kCapacity) {}
  void OnBufferPlayed(int index) noexcept override {
    const int n = count_.load(std::memory_order_relaxed);
    if (n < kCapacity) indices_[n] = index;
    count_.store(n + 1, std::memory_order_release);
  }
  int Count() const { return count_.load(std::memory_order_acquire); }
  std::vector<int> Indices() const {
    const int n = std::min(Count(), kCapacity);
    return {indices_.begin(), indices_.begin() + n};
  }

 private:
  std::vector<int> indices_;
  std::atomic<int> count_{0};
};

// 64 buffers that a test writes to a device directly, recycling each once it is reported.
class BufferPool {
 public:
  BufferPool() : memory_(kPool * kBufferSamples) {}
  // Tags the slot of buffer `seq` and writes it to the device.
  bool Write(AudioDevice& device, int seq) {
    std::int16_t* buffer = Slot(seq);
    FillTagged(seq, buffer);
    return device.Write(seq % kPool, buffer);
  }

 private:
  std::int16_t* Slot(int seq) { return memory_.data() + static_cast<std::size_t>(seq % kPool) * kBufferSamples; }
  std::vector<std::int16_t> memory_;
};

// The card takes a reported buffer's audio a little after the report; waiting for its
// next request makes sure the recording holds it before Close cuts the stream.
bool CardMovedOn(const SoundCardOutput& device) {
  const std::uint64_t now = device.FramesRequested();
  return Eventually([&] { return device.FramesRequested() > now; });
}

std::vector<int> Slots(int first, int count) {
  std::vector<int> out;
  for (int seq = first; seq < first + count; ++seq) out.push_back(seq % kPool);
  return out;
}

// The listener heard buffers first … first + count − 1 (pool slots), once each, in order.
void ExpectReported(const std::vector<int>& reported, int first, int count) {
  const std::vector<int> expected = Slots(first, count);
  const auto diff = std::mismatch(reported.begin(), reported.end(), expected.begin(), expected.end());
  if (diff.first == reported.end() && diff.second == expected.end()) return;
  const std::size_t at = static_cast<std::size_t>(diff.first - reported.begin());
  ADD_FAILURE() << reported.size() << " reports, expected " << expected.size() << "; report " << at << " is "
                << (diff.first != reported.end() ? std::to_string(*diff.first) : "missing") << ", expected "
                << (diff.second != expected.end() ? std::to_string(*diff.second) : "none");
}

// ---------------------------------------------------------------------------------------
// Unpaced devices: the null device takes audio as fast as the stream can give it.

class SoundCardOutputOnAlsa : public ::testing::Test {
 protected:
  AlsaTestDevices devices;
};

TEST_F(SoundCardOutputOnAlsa, DeviceReportsEveryBufferOnceInOrderAndPlaysItIntact) {
  const int recId = AlsaTestDevices::OutputId("zvrec");
  ASSERT_GE(recId, 0) << "ALSA test device zvrec is not listed";
  SoundCardOutput device(recId);
  RecordingListener listener;
  BufferPool pool;
  ASSERT_FALSE(device.Open(kRateSps, listener).Failed());

  // Written as the pool allows, with pauses and underruns along the way (the device is
  // much faster than this loop): none of them may lose, repeat or reorder a frame.
  constexpr int kTotal = 600;
  int written = 0;
  while (written < kTotal) {
    if (written - listener.Count() < kPool) {
      ASSERT_TRUE(pool.Write(device, written));
      ++written;
      if (written == 20) {
        ASSERT_TRUE(device.Start());
      }
      if (written % 97 == 0) {
        device.Pause();
        const int reported = listener.Count();
        std::this_thread::sleep_for(2ms);
        EXPECT_EQ(listener.Count(), reported) << "a paused device reported a buffer";
        ASSERT_TRUE(device.Start());
      }
    } else {
      std::this_thread::yield();
    }
  }
  ASSERT_TRUE(Eventually([&] { return listener.Count() == kTotal; }));
  ASSERT_TRUE(CardMovedOn(device));
  device.Close();

  ExpectReported(listener.Indices(), 0, kTotal);
  ExpectRecorded(AudibleFrames(devices.RecordingPath()), TaggedStream(kTotal));
  EXPECT_GT(device.StarvedFrames(), 0u);  // the fast device ran dry between writes
}

TEST_F(SoundCardOutputOnAlsa, SoundOutputPlaysEveryQueuedBufferOnceInOrder) {
  const int recId = AlsaTestDevices::OutputId("zvrec");
  ASSERT_GE(recId, 0);
  SoundCardOutput device(recId);
  test::CollectingNotifier notifier;
  std::atomic<int> queuedBuffers{0};
  std::atomic<int> queuedSamples{0};
  SoundOutput output(device, notifier, queuedBuffers, queuedSamples);
  ASSERT_TRUE(output.Open(kRateSps));

  // Each buffer pauses, starts or just joins the queue by the levels; the device drains
  // it in an instant once started.
  constexpr int kTotal = 500;
  std::vector<std::int16_t> buffer(kBufferSamples);
  for (int seq = 0; seq < kTotal; ++seq) {
    FillTagged(seq, buffer.data());
    ASSERT_TRUE(Eventually([&] { return output.Queue(buffer.data()); })) << "buffer " << seq;
  }
  // The tail either plays out or, paused below the start level, waits for more.
  ASSERT_TRUE(Eventually([&] { return !output.Playing() || queuedBuffers.load() == 0; }));
  const int waiting = queuedBuffers.load();
  const int played = kTotal - waiting;
  EXPECT_LT(waiting, AudioOutput::kStartLevel);
  EXPECT_EQ(queuedSamples.load(), -kFrames * played);  // each played buffer taken off once

  ASSERT_TRUE(CardMovedOn(device));
  output.Close();
  EXPECT_EQ(queuedBuffers.load(), 0);
  EXPECT_EQ(queuedSamples.load(), 0);
  // A pause may have caught the first waiting buffer part-played: its first frames are
  // heard, the rest waits with it.
  const std::vector<std::int16_t> recorded = AudibleFrames(devices.RecordingPath());
  std::vector<std::int16_t> expected = TaggedStream(waiting > 0 ? played + 1 : played);
  expected.resize(std::clamp(recorded.size(), static_cast<std::size_t>(played) * kBufferSamples, expected.size()));
  ExpectRecorded(recorded, expected);
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST_F(SoundCardOutputOnAlsa, ResetGivesBackTheUnplayedBuffersInOrder) {
  const int recId = AlsaTestDevices::OutputId("zvrec");
  ASSERT_GE(recId, 0);
  SoundCardOutput device(recId);
  RecordingListener listener;
  BufferPool pool;
  ASSERT_FALSE(device.Open(kRateSps, listener).Failed());

  // Never started: all of them come back, in the order written.
  for (int seq = 0; seq < 10; ++seq) ASSERT_TRUE(pool.Write(device, seq));
  EXPECT_EQ(listener.Count(), 0);
  device.Reset();
  ExpectReported(listener.Indices(), 0, 10);

  // Started, then paused with buffers waiting: the pause holds them, the reset returns them.
  ASSERT_TRUE(device.Start());
  device.Pause();
  for (int seq = 10; seq < 15; ++seq) ASSERT_TRUE(pool.Write(device, seq));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(listener.Count(), 10);
  device.Reset();
  ExpectReported(listener.Indices(), 0, 15);

  // After a reset the stream starts again from an empty queue and plays what follows.
  for (int seq = 15; seq < 18; ++seq) ASSERT_TRUE(pool.Write(device, seq));
  ASSERT_TRUE(device.Start());
  ASSERT_TRUE(Eventually([&] { return listener.Count() == 18; }));
  ASSERT_TRUE(CardMovedOn(device));
  device.Close();

  ExpectReported(listener.Indices(), 0, 18);
  // Only the buffers written after the reset were played.
  const std::vector<std::int16_t> all = TaggedStream(18);
  ExpectRecorded(AudibleFrames(devices.RecordingPath()),
                 std::vector<std::int16_t>(all.begin() + 15 * kBufferSamples, all.end()));
}

TEST_F(SoundCardOutputOnAlsa, CloseWhilePlayingReportsNothingAfterwards) {
  const int nullId = AlsaTestDevices::OutputId("zvnull");
  ASSERT_GE(nullId, 0) << "ALSA test device zvnull is not listed";
  SoundCardOutput device(nullId);
  RecordingListener listener;
  BufferPool pool;
  ASSERT_FALSE(device.Open(kRateSps, listener).Failed());
  ASSERT_TRUE(device.Start());
  int written = 0;
  while (listener.Count() < 300) {
    if (written - listener.Count() < kPool) {
      ASSERT_TRUE(pool.Write(device, written));
      ++written;
    }
  }
  // Fill the queue so Close finds buffers waiting and one being played.
  for (int room = kPool - (written - listener.Count()); room > 0; --room) {
    ASSERT_TRUE(pool.Write(device, written++));
  }
  device.Close();
  const int atClose = listener.Count();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener.Count(), atClose);
  EXPECT_LE(atClose, written);
  ExpectReported(listener.Indices(), 0, atClose);
  EXPECT_FALSE(device.Write(0, nullptr));

  // Through SoundOutput the counters end at 0 and stay there.
  test::CollectingNotifier notifier;
  std::atomic<int> queuedBuffers{0};
  std::atomic<int> queuedSamples{0};
  SoundOutput output(device, notifier, queuedBuffers, queuedSamples);
  ASSERT_TRUE(output.Open(kRateSps));
  std::vector<std::int16_t> buffer(kBufferSamples, 1);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(output.Queue(buffer.data()));
  output.Close();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(queuedBuffers.load(), 0);
  EXPECT_EQ(queuedSamples.load(), 0);
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST_F(SoundCardOutputOnAlsa, UnusableDeviceShowsTheErrorAndLeavesNothingOpen) {
  const int monoId = AlsaTestDevices::OutputId("zvmono");
  ASSERT_GE(monoId, 0) << "ALSA test device zvmono is not listed";
  const int nullId = AlsaTestDevices::OutputId("zvnull");
  ASSERT_GE(nullId, 0);
  const struct {
    int deviceId;
    const char* message;
  } cases[] = {
      {999, "Audio output error: Invalid device"},  // a stale ID from the settings
      {monoId, "Audio output error: Invalid number of channels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceId);
    SoundCardOutput device(c.deviceId);
    test::CollectingNotifier notifier;
    std::atomic<int> queuedBuffers{0};
    std::atomic<int> queuedSamples{0};
    SoundOutput output(device, notifier, queuedBuffers, queuedSamples);
    EXPECT_FALSE(output.Open(kRateSps));
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(output.IsOpen());
    EXPECT_FALSE(device.IsOpen());
    std::vector<std::int16_t> buffer(kBufferSamples, 1);
    EXPECT_FALSE(output.Queue(buffer.data()));
    EXPECT_FALSE(device.Write(0, buffer.data()));
    EXPECT_FALSE(device.Start());
    EXPECT_EQ(queuedBuffers.load(), 0);

    // Nothing was left half-open: the same output opens a good device at once.
    device.SetDeviceId(nullId);
    EXPECT_TRUE(output.Open(kRateSps));
    EXPECT_TRUE(device.IsOpen());
    output.Close();
    EXPECT_EQ(notifier.Texts().size(), 1u);
  }
}

// ---------------------------------------------------------------------------------------
// A paced device: a dummy JACK server plays 48000 frames a second by its own timer.

// A private dummy JACK server for one test; clients of this process (and the ALSA jack
// plugin) find it as the default server.
class JackServer {
 public:
  JackServer()
      : server_(kRateSps, 512),
        default_("JACK_DEFAULT_SERVER", server_.Name()),
        noStart_("JACK_NO_START_SERVER", "1") {}
  bool Ready() const { return server_.Ready(); }

 private:
  test::DummyJackServer server_;
  test::ScopedEnv default_;
  test::ScopedEnv noStart_;
};

class SoundCardOutputPaced : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/setup installs jackd: without it the set-up is broken, not the test passed.
    ASSERT_TRUE(test::ProgramInPath("jackd") && test::ProgramInPath("jack_lsp"))
        << "jackd is not installed (package jackd2)";
    jack_ = std::make_unique<JackServer>();
    ASSERT_TRUE(jack_->Ready()) << "the dummy JACK server did not come up";
    jackId_ = AlsaTestDevices::OutputId("zvjackout");
    ASSERT_GE(jackId_, 0) << "ALSA device zvjackout (JACK plugin) is not listed";
  }

  AlsaTestDevices devices_{true};  // before the server, so it is torn down after it
  std::unique_ptr<JackServer> jack_;
  int jackId_ = -1;
};

TEST_F(SoundCardOutputPaced, StartsAtTwentyPausesAtTenAndRestartsAtTwenty) {
  SoundCardOutput device(jackId_);
  test::CollectingNotifier notifier;
  std::atomic<int> queuedBuffers{0};
  std::atomic<int> queuedSamples{0};
  SoundOutput output(device, notifier, queuedBuffers, queuedSamples);
  ASSERT_TRUE(output.Open(kRateSps));
  std::vector<std::int16_t> buffer(kBufferSamples, 100);

  // Nineteen buffers wait; the twentieth starts the stream.
  for (int i = 0; i < AudioOutput::kStartLevel - 1; ++i) {
    ASSERT_TRUE(output.Queue(buffer.data()));
    EXPECT_FALSE(output.Playing());
  }
  std::this_thread::sleep_for(100ms);  // some nine buffers' time: none may be played
  EXPECT_EQ(queuedBuffers.load(), AudioOutput::kStartLevel - 1);
  ASSERT_TRUE(output.Queue(buffer.data()));
  EXPECT_TRUE(output.Playing());
  ASSERT_TRUE(Eventually([&] { return queuedBuffers.load() < AudioOutput::kStartLevel; }));

  // Feeding stops; the stream plays on. The first buffer queued at or below the low level
  // pauses it, and the paused queue holds.
  ASSERT_TRUE(Eventually([&] { return queuedBuffers.load() < AudioOutput::kLowLevel; }));
  EXPECT_TRUE(output.Playing());
  ASSERT_TRUE(output.Queue(buffer.data()));
  EXPECT_FALSE(output.Playing());
  const int held = queuedBuffers.load();
  EXPECT_LE(held, AudioOutput::kLowLevel);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(queuedBuffers.load(), held);

  // Refilled, it starts again exactly at the start level.
  for (int queued = held + 1; queued <= AudioOutput::kStartLevel; ++queued) {
    ASSERT_TRUE(output.Queue(buffer.data()));
    EXPECT_EQ(output.Playing(), queued == AudioOutput::kStartLevel) << queued << " queued";
  }
  ASSERT_TRUE(Eventually([&] { return queuedBuffers.load() == 0; }));
  output.Close();
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST_F(SoundCardOutputPaced, CloseWhilePlayingDropsTheWaitingBuffersUnreported) {
  SoundCardOutput device(jackId_);
  RecordingListener listener;
  BufferPool pool;
  ASSERT_FALSE(device.Open(kRateSps, listener).Failed());
  constexpr int kWritten = 30;  // over 0.3 s of audio
  for (int seq = 0; seq < kWritten; ++seq) ASSERT_TRUE(pool.Write(device, seq));
  ASSERT_TRUE(device.Start());
  ASSERT_TRUE(Eventually([&] { return listener.Count() >= 1; }));
  device.Close();
  const int atClose = listener.Count();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener.Count(), atClose);
  EXPECT_LT(atClose, kWritten);  // the rest were dropped, not reported
  ExpectReported(listener.Indices(), 0, atClose);
}

// A receiver fed in real time by this machine's clock, playing through the resampler's
// rate control into the server's clock: how closely the queue is kept at 20 buffers.
// Prints its figures; run it on purpose:
//   zv_audio_thread_tests --gtest_also_run_disabled_tests --gtest_filter='*QueueLevel*'
// ZV_MEASURE_SECONDS sets the measured time (default 60 s).
TEST_F(SoundCardOutputPaced, DISABLED_QueueLevelOfARealTimeReceiver) {
  const char* secondsText = std::getenv("ZV_MEASURE_SECONDS");
  const int seconds = secondsText != nullptr ? std::max(1, std::atoi(secondsText)) : 60;

  SampleHub hub;
  ReceiverSettings settings;
  test::CollectingNotifier notifier;
  RXbase vrx(hub, settings, notifier);
  SoundCardOutput device(jackId_);
  SoundOutput output(device, notifier, vrx.QueueLevel().buffers, vrx.QueueLevel().samples);
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, static_cast<double>(kRateSps)}, 64);
  vrx.SetInputRate(kRateSps, false);
  vrx.ChangeMode(kModeUsb, kNfm, kSamBoth);
  vrx.SetTuning(10000, 10000);
  vrx.SetLockOutResampler(false);
  ASSERT_TRUE(output.Open(kRateSps));
  vrx.SetOutput(&output);
  ASSERT_TRUE(vrx.Start());

  // About a second of a carrier 1 kHz above the tuning, repeated in whole blocks.
  const std::vector<std::int32_t> iq = test::Interleave24(test::ComplexTone(11000, kRateSps, 0.05, 94 * 512));
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    const auto period = std::chrono::nanoseconds(512LL * 1'000'000'000 / kRateSps);
    auto due = std::chrono::steady_clock::now();
    std::size_t at = 0;
    while (feeding.load()) {
      hub.Write(iq.data() + at);
      at = (at + 2 * 512) % iq.size();
      due += period;
      std::this_thread::sleep_until(due);
    }
  });

  ASSERT_TRUE(Eventually([&] { return output.Playing(); }));
  const std::uint64_t droppedBefore = vrx.BlocksDropped();
  const std::uint64_t starvedBefore = device.StarvedFrames();
  const std::uint64_t requestedBefore = device.FramesRequested();
  double sum = 0.0;
  double sumLate = 0.0;
  double maxDev = 0.0;
  double maxDevLate = 0.0;
  long samples = 0;
  long samplesLate = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  const auto late = start + std::chrono::seconds(seconds) / 2;
  for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
    const double dev = vrx.QueuedBuffers() - static_cast<double>(AudioOutput::kStartLevel);
    sum += dev;
    maxDev = std::max(maxDev, std::abs(dev));
    ++samples;
    if (now >= late) {
      sumLate += dev;
      maxDevLate = std::max(maxDevLate, std::abs(dev));
      ++samplesLate;
    }
    std::this_thread::sleep_for(5ms);
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cardRate = static_cast<double>(device.FramesRequested() - requestedBefore) / elapsed;
  feeding = false;
  feeder.join();
  vrx.Stop();
  output.Close();

  std::printf("queue deviation from %d buffers over %.1f s: mean %+.2f, max |%.1f|; second half: mean %+.2f, "
              "max |%.1f|\n",
              AudioOutput::kStartLevel, elapsed, sum / samples, maxDev, sumLate / std::max(1L, samplesLate),
              maxDevLate);
  std::printf("card clock: %.1f frames/s by this machine's clock\n", cardRate);
  std::printf("input blocks dropped at the high level: %llu; frames of underrun silence: %llu\n",
              static_cast<unsigned long long>(vrx.BlocksDropped() - droppedBefore),
              static_cast<unsigned long long>(device.StarvedFrames() - starvedBefore));
  EXPECT_GT(samples, 0);
  EXPECT_TRUE(notifier.Texts().empty());
}

}  // namespace
}  // namespace zv
