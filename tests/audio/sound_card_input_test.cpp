#include "audio/sound_card_input.h"

#include <gtest/gtest.h>
#include <portaudio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "dsp/modes.h"
#include "vrx/sound_output.h"
#include "engine/input_engine.h"
#include "support/signals.h"
#include "support/waiting.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::CollectingNotifier;
using test::Eventually;

constexpr int kFrames = CaptureRing::kFrames;

// Frame k of a stream whose samples name their position: left = k mod 32768, right = −left.
std::vector<std::int16_t> CountingFrames(std::size_t first, std::size_t count) {
  std::vector<std::int16_t> x(2 * count);
  for (std::size_t k = 0; k < count; ++k) {
    x[2 * k] = static_cast<std::int16_t>((first + k) % 32768);
    x[2 * k + 1] = static_cast<std::int16_t>(-x[2 * k]);
  }
  return x;
}

class CountingNotice final : public CaptureNotice {
 public:
  void BufferFilled() noexcept override { count.fetch_add(1); }
  std::atomic<int> count{0};
};

// However the callback cuts the stream, the buffers hold it in 512-frame pieces, in order,
// each reported once.
TEST(CaptureRing, BuffersDoNotDependOnCallbackSizes) {
  constexpr std::size_t kTotal = 200 * kFrames;  // wraps the 64 buffers three times
  const auto stream = CountingFrames(0, kTotal);
  for (unsigned seed : {1u, 2u, 3u}) {
    CaptureRing ring;
    CountingNotice notice;
    std::size_t done = 0, read = 0;
    for (std::size_t chunk : test::RandomChunkSizes(kTotal, 1500, 1, seed)) {
      ring.Write(stream.data() + 2 * done, chunk, &notice);
      done += chunk;
      // The reader keeps up: everything reported is there to take, nothing more.
      while (read < static_cast<std::size_t>(notice.count.load())) {
        const std::int16_t* b = ring.Take();
        ASSERT_NE(b, nullptr) << "seed " << seed << " buffer " << read;
        ASSERT_EQ(std::memcmp(b, stream.data() + 2 * kFrames * read, CaptureRing::kBufferBytes), 0)
            << "seed " << seed << " buffer " << read;
        ring.Return();
        ++read;
      }
      ASSERT_EQ(ring.Take(), nullptr);
    }
    EXPECT_EQ(read, kTotal / kFrames);
    EXPECT_EQ(ring.FilledBuffers(), kTotal / kFrames);
    EXPECT_EQ(ring.DroppedBuffers(), 0u);
  }
}

// A reader that falls behind loses the newest audio in whole buffers; what it holds is
// never overwritten, and what arrives later keeps the stream's 512-frame grid.
TEST(CaptureRing, FullRingDropsTheNewestWholeBuffers) {
  CaptureRing ring;
  CountingNotice notice;
  std::size_t pos = 0;
  auto feed = [&](std::size_t frames, std::size_t chunk) {
    const auto x = CountingFrames(pos, frames);
    for (std::size_t done = 0; done < frames; done += chunk) {
      ring.Write(x.data() + 2 * done, std::min(chunk, frames - done), &notice);
    }
    pos += frames;
  };
  feed(64 * kFrames, 384);  // fills the ring
  EXPECT_EQ(notice.count.load(), 64);
  const std::int16_t* held = ring.Take();  // slot 0, being read
  ASSERT_NE(held, nullptr);
  feed(3 * kFrames + 100, 700);  // slots 64, 65, 66 dropped; 100 frames into slot 67
  EXPECT_EQ(notice.count.load(), 64);
  EXPECT_EQ(ring.DroppedBuffers(), 3u);
  EXPECT_EQ(std::memcmp(held, CountingFrames(0, kFrames).data(), CaptureRing::kBufferBytes), 0);
  ring.Return();
  // Slot 67 was already being dropped when the buffer came free: the next whole slot (68)
  // is the first kept.
  feed(2 * kFrames - 100, 333);
  EXPECT_EQ(ring.DroppedBuffers(), 4u);
  EXPECT_EQ(notice.count.load(), 65);
  for (int n = 1; n < 64; ++n) {
    const std::int16_t* b = ring.Take();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(std::memcmp(b, CountingFrames(std::size_t(n) * kFrames, kFrames).data(), CaptureRing::kBufferBytes),
              0)
        << n;
    ring.Return();
  }
  const std::int16_t* late = ring.Take();
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(std::memcmp(late, CountingFrames(68 * kFrames, kFrames).data(), CaptureRing::kBufferBytes), 0);
  ring.Return();
  EXPECT_EQ(ring.Take(), nullptr);
  // Reset empties the ring and the counters.
  ring.Reset();
  EXPECT_EQ(ring.Take(), nullptr);
  EXPECT_EQ(ring.FilledBuffers(), 0u);
  EXPECT_EQ(ring.DroppedBuffers(), 0u);
}

// A temporary folder whose raw stereo file feeds the "zviq" test device, and the device
// IDs of the test devices.
class AlsaFileDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "zv_scin_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::unsetenv("ZV_TEST_IQ_FILE");
    std::filesystem::remove_all(dir_);
  }
  // Writes interleaved 16-bit frames (host order is little-endian here) and points the
  // device at them.
  void FeedFile(const std::vector<std::int16_t>& interleaved) {
    const std::string path = dir_ + "/iq.raw";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(interleaved.data()),
               static_cast<std::streamsize>(interleaved.size() * sizeof(std::int16_t)));
    ::setenv("ZV_TEST_IQ_FILE", path.c_str(), 1);
  }
  static int IdOf(const std::string& name) {
    for (const AudioDeviceInfo& d : InputDevices()) {
      if (d.name == name) return d.index;
    }
    ADD_FAILURE() << "no input device " << name;
    return -100;
  }

  std::string dir_;
};

using SoundCardInputDevice = AlsaFileDevice;

// The file's samples arrive bit for bit, in order; after a stop nothing more is reported
// or found, and the next start reads the device from its beginning again.
TEST_F(SoundCardInputDevice, DeliversTheRecordingAndStopsCleanly) {
  FeedFile(CountingFrames(0, 128 * kFrames));
  CollectingNotifier notifier;
  SoundCardInput input(notifier);
  input.SetDevice(IdOf("zviq"));
  for (int run = 0; run < 2; ++run) {
    CountingNotice notice;
    input.SetNotice(&notice);
    IqSource stream;
    ASSERT_TRUE(input.Start(48000, 7000000, stream)) << run;
    EXPECT_TRUE(input.IsOpen());
    EXPECT_EQ(stream.kind, IqSourceKind::kSoundCard);
    EXPECT_EQ(stream.format, IqSampleFormat::kInt24In32);
    EXPECT_EQ(stream.blockSize, 512u);
    EXPECT_EQ(stream.rateSps, 48000.0);
    // The device is not paced: the ring is full at once and then drops, but the first
    // 64 buffers are the first 64 × 512 frames of the file.
    ASSERT_TRUE(Eventually([&] { return notice.count.load() >= 64; }));
    for (int n = 0; n < 64; ++n) {
      const std::int16_t* b = input.TakeFullBuffer();
      ASSERT_NE(b, nullptr) << "run " << run << " buffer " << n;
      ASSERT_EQ(std::memcmp(b, CountingFrames(std::size_t(n) * kFrames, kFrames).data(), CaptureRing::kBufferBytes),
                0)
          << "run " << run << " buffer " << n;
      input.ReturnBuffer();
    }
    // The returned buffers fill again with later audio.
    ASSERT_TRUE(Eventually([&] { return notice.count.load() > 64; }));
    input.Stop();
    EXPECT_FALSE(input.IsOpen());
    const int reported = notice.count.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(notice.count.load(), reported);
    // Full buffers left at the stop are not handed to the input thread any more.
    EXPECT_EQ(input.TakeFullBuffer(), nullptr);
    input.SetNotice(nullptr);
  }
  EXPECT_TRUE(notifier.Texts().empty());
}

// A device that cannot be had leaves nothing open, says why, and a later start on a
// good device works.
TEST_F(SoundCardInputDevice, RefusedDevicesShowTheirMessageAndLeaveNothingOpen) {
  FeedFile(CountingFrames(0, 64 * kFrames));
  const auto devices = InputDevices();
  ASSERT_FALSE(devices.empty());
  struct Case {
    int id;
    const char* text;
  };
  for (const Case& c : {Case{devices.back().index + 1, "Bad SoundCard Device"},
                        Case{IdOf("zvmono"), "Your SoundCard does not support this Wave Format"}}) {
    CollectingNotifier notifier;
    SoundCardInput input(notifier);
    input.SetDevice(c.id);
    IqSource stream;
    EXPECT_FALSE(input.Start(48000, 0, stream)) << c.text;
    EXPECT_FALSE(input.IsOpen());
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{c.text});
    // PortAudio was released with the failed attempt.
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized) << c.text;
    input.SetDevice(IdOf("zviq"));
    EXPECT_TRUE(input.Start(48000, 0, stream)) << c.text;
    EXPECT_TRUE(input.IsOpen());
    input.Stop();
    EXPECT_EQ(notifier.Texts().size(), 1u);
  }
}

// The end of the chain for the engine test: keeps each VRX's audio and hands every
// buffer straight back, like a card without a clock.
class CapturingDevice final : public AudioDevice {
 public:
  AudioDeviceStatus Open(int, AudioBufferListener& listener) override {
    listener_ = &listener;
    return {};
  }
  bool Write(int index, const std::int16_t* interleaved) override {
    {
      std::lock_guard lock(mutex_);
      for (int k = 0; k < kFrames; ++k) left_.push_back(interleaved[2 * k] / 32768.0f);
    }
    listener_->OnBufferPlayed(index);
    return true;
  }
  bool Start() override { return true; }
  void Pause() override {}
  void Reset() override {}
  void Close() override { listener_ = nullptr; }

  std::size_t Frames() {
    std::lock_guard lock(mutex_);
    return left_.size();
  }
  std::vector<float> Left() {
    std::lock_guard lock(mutex_);
    return left_;
  }

 private:
  AudioBufferListener* listener_ = nullptr;
  std::mutex mutex_;
  std::vector<float> left_;
};

using SoundCardInputEngine = AlsaFileDevice;

// IQ from the sound card reaches every playing VRX through the input thread and the
// FIFO: two complex tones, +1500 Hz and −4500 Hz from the centre, are heard where each
// VRX is tuned. Both tones repeat every 512 frames, so the whole buffers an unpaced
// device loses to a full ring or FIFO leave the signal continuous.
TEST_F(SoundCardInputEngine, TonesFromTheFileReachEachPlayingVrx) {
  constexpr double kRate = 48000.0;
  std::vector<std::int16_t> file(2 * 256 * kFrames);
  for (std::size_t n = 0; n < file.size() / 2; ++n) {
    const double a = 2.0 * std::numbers::pi * 16.0 * static_cast<double>(n % kFrames) / kFrames;  // +1500 Hz
    const double b = -2.0 * std::numbers::pi * 48.0 * static_cast<double>(n % kFrames) / kFrames;  // −4500 Hz
    file[2 * n] = static_cast<std::int16_t>(std::lround(8000.0 * std::cos(a) + 4000.0 * std::cos(b)));
    file[2 * n + 1] = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(a) + 4000.0 * std::sin(b)));
  }
  FeedFile(file);

  CollectingNotifier notifier;
  InputEngine engine(notifier);
  SoundCardInput input(notifier);
  input.SetDevice(IdOf("zviq"));
  for (int n = 0; n < 3; ++n) engine.AddVrx();
  engine.Vrx(3).SetEnabled(false);  // exists, but is not woken
  std::vector<CapturingDevice*> sinks(4, nullptr);
  engine.SetOutputFactory([&](RXbase& v) {
    auto device = std::make_unique<CapturingDevice>();
    sinks[static_cast<std::size_t>(v.Index())] = device.get();
    return device;
  });
  engine.SelectDevice(InputSource::kSoundCard, &input, &input);
  engine.SelectRate(48000);
  engine.SetLo(7000000);
  // VRX 0: USB at the centre hears +1500 Hz as 1500 Hz; VRX 1: USB 5500 Hz below hears
  // −4500 Hz as 1000 Hz; VRX 2: LSB 2500 Hz below hears −4500 Hz as 2000 Hz.
  struct Listen {
    int mode;
    double offsetHz;
    double audioHz;
  };
  const Listen listen[3] = {{kModeUsb, 0.0, 1500.0}, {kModeUsb, -5500.0, 1000.0}, {kModeLsb, -2500.0, 2000.0}};
  for (int v = 0; v < 3; ++v) {
    engine.Vrx(v).ChangeMode(listen[v].mode, kNfm, kSamBoth);
    ASSERT_TRUE(engine.TuneVrxTo(v, 7000000 + listen[v].offsetHz));
    engine.Vrx(v).SetLockOutResampler(true);  // nothing to steer: the sink has no clock
  }

  ASSERT_TRUE(engine.BSTARTSTOPClick());
  ASSERT_TRUE(engine.Running()) << (notifier.Texts().empty() ? "" : notifier.Texts()[0]);
  ASSERT_TRUE(Eventually([&] {
    for (int v = 0; v < 3; ++v) {
      if (sinks[v] == nullptr || sinks[v]->Frames() < 2 * kRate) return false;
    }
    return true;
  }));
  // The engine closes and frees the sinks at the stop.
  std::vector<std::vector<float>> audio;
  for (int v = 0; v < 3; ++v) audio.push_back(sinks[v]->Left());
  EXPECT_TRUE(engine.BSTARTSTOPClick());  // STOP
  EXPECT_FALSE(engine.Running());
  EXPECT_FALSE(input.IsOpen());

  EXPECT_EQ(sinks[3], nullptr);
  EXPECT_EQ(engine.Vrx(3).BlocksProcessed(), 0u);
  for (int v = 0; v < 3; ++v) {
    EXPECT_GT(engine.Vrx(v).BlocksProcessed(), 100u) << "VRX " << v;
    const std::vector<float>& left = audio[static_cast<std::size_t>(v)];
    const std::size_t tail = static_cast<std::size_t>(kRate);  // the last second, AGC settled
    const float* x = left.data() + left.size() - tail;
    EXPECT_NEAR(test::ToneFrequency(x, tail, kRate), listen[v].audioHz, listen[v].audioHz * 0.002) << "VRX " << v;
    // The other tone is outside this VRX's passband.
    const double wanted = test::ToneAmplitude(x, tail, listen[v].audioHz, kRate);
    EXPECT_GT(wanted, 0.01) << "VRX " << v;
    for (double other : {1000.0, 1500.0, 2000.0, 3000.0}) {
      if (other == listen[v].audioHz) continue;
      EXPECT_LT(test::Db(test::ToneAmplitude(x, tail, other, kRate) / wanted), -40.0)
          << "VRX " << v << " at " << other << " Hz";
    }
  }
  EXPECT_TRUE(notifier.Texts().empty()) << notifier.Texts()[0];
}

// A refused sound card leaves the engine stopped with everything undone; once the
// device is fixed, START works.
TEST_F(SoundCardInputEngine, RefusedDeviceLeavesTheEngineStopped) {
  FeedFile(std::vector<std::int16_t>(2 * 64 * kFrames, 0));
  CollectingNotifier notifier;
  InputEngine engine(notifier);
  SoundCardInput input(notifier);
  engine.AddVrx();
  engine.SetOutputFactory([](RXbase&) { return std::make_unique<CapturingDevice>(); });
  engine.SelectDevice(InputSource::kSoundCard, &input, &input);
  input.SetDevice(IdOf("zvmono"));
  EXPECT_FALSE(engine.BSTARTSTOPClick());
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(engine.StartStopCaption(), "START");
  EXPECT_FALSE(input.IsOpen());
  EXPECT_FALSE(engine.Vrx(0).Running());
  EXPECT_FALSE(engine.Vrx(1).Running());
  EXPECT_EQ(engine.Vrx(0).Output(), nullptr);
  EXPECT_EQ(engine.Hub().Source().kind, IqSourceKind::kNone);
  EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"Your SoundCard does not support this Wave Format"});

  input.SetDevice(IdOf("zviq"));
  EXPECT_TRUE(engine.BSTARTSTOPClick());
  EXPECT_TRUE(engine.Running());
  EXPECT_TRUE(input.IsOpen());
  ASSERT_TRUE(Eventually([&] { return engine.Vrx(1).BlocksProcessed() > 10; }));
  EXPECT_TRUE(engine.BSTARTSTOPClick());
  EXPECT_FALSE(input.IsOpen());
  EXPECT_EQ(notifier.Texts().size(), 1u);
}

}  // namespace
}  // namespace zv
