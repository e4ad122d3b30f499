#include "engine/input_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vrx/process_ff.h"
#include "recording/wav_io.h"
#include "support/waiting.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

using test::Eventually;

using RecordingNotifier = test::CollectingNotifier;

// A temporary folder with an IQ file of `blocks` × 512 frames at `rate`; frame k carries
// I = k (so a read position shows in the samples), Q = -k.
class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("zv_engine_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string MakeFile(const std::string& name, std::uint32_t rate, int blocks) {
    const std::string path = (dir_ / name).string();
    WavIO w;
    WavWriterSetup setup;
    setup.rateSps = rate;
    setup.bitsPerSample = 24;
    setup.centreFreqHz = 7000000;
    EXPECT_TRUE(w.Create(path, setup));
    std::vector<std::int32_t> i(512), q(512);
    for (int b = 0; b < blocks; ++b) {
      for (int k = 0; k < 512; ++k) {
        i[k] = b * 512 + k;
        q[k] = -i[k];
      }
      EXPECT_TRUE(w.WriteFrames(i.data(), q.data(), 512));
    }
    EXPECT_TRUE(w.Finish(""));
    return path;
  }

  std::filesystem::path dir_;
};

using InputEngineFile = FileFixture;

TEST_F(InputEngineFile, NonStandardRateFileSetsTheRate) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  ASSERT_EQ(engine.Player().SelectFile(MakeFile("wide.wav", 250000, 4)), 0);
  EXPECT_DOUBLE_EQ(engine.InputRate(), 250000.0);
  EXPECT_TRUE(engine.NonStandardRate());
  EXPECT_EQ(engine.RateLabel(), "In SR: 250000");
  EXPECT_DOUBLE_EQ(engine.Lo(), 7000000.0);  // from the file
  EXPECT_EQ(engine.Vrx(0).VrxRateSps(), 12000);
  // A name with another extension opens the .wav of the same name.
  EXPECT_EQ(engine.Player().SelectFile((dir_ / "wide.raw").string()), 0);
  EXPECT_EQ(engine.Player().Path(), (dir_ / "wide.wav").string());
  EXPECT_NE(engine.Player().SelectFile((dir_ / "missing.wav").string()), 0);
  EXPECT_EQ(notifier.Texts().size(), 1u);
}

TEST_F(InputEngineFile, MultiVrxWaveModeDecidesWhoPlays) {
  for (bool multi : {false, true}) {
    RecordingNotifier notifier;
    InputEngine engine(notifier);
    ASSERT_EQ(engine.Player().SelectFile(MakeFile(multi ? "m1.wav" : "m0.wav", 48000, 40)), 0);
    engine.AddVrx();
    engine.AddVrx();
    engine.Vrx(2).SetEnabled(false);
    engine.MultiVrxWaveMode = multi;
    engine.Player().Play();
    ASSERT_TRUE(engine.Running());
    ASSERT_TRUE(Eventually([&] { return engine.IdleTick(); }));  // the end pauses
    EXPECT_TRUE(engine.Player().Paused());
    EXPECT_EQ(engine.Vrx(0).BlocksProcessed(), 40u);
    EXPECT_EQ(engine.Vrx(1).BlocksProcessed(), multi ? 40u : 0u) << "multi " << multi;
    EXPECT_EQ(engine.Vrx(2).BlocksProcessed(), 0u);  // disabled
    EXPECT_FALSE(engine.AddVrx());  // not while running
    engine.Player().Stop();
    EXPECT_FALSE(engine.Running());
    EXPECT_TRUE(notifier.Texts().empty());
  }
}

// The enable toggle of a VRX row while the file plays: only that VRX stops, and it joins
// the others again when enabled.
TEST_F(InputEngineFile, DisablingAVrxWhileRunningStopsOnlyIt) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  ASSERT_EQ(engine.Player().SelectFile(MakeFile("e.wav", 48000, 20)), 0);
  engine.AddVrx();
  engine.AddVrx();
  engine.MultiVrxWaveMode = true;
  engine.Player().SetLoop(true);
  EXPECT_FALSE(engine.SetVrxEnabled(0, false));  // VRX 0 always plays
  EXPECT_FALSE(engine.SetVrxEnabled(3, false));
  engine.Player().Play();
  ASSERT_TRUE(Eventually([&] { return engine.Vrx(2).BlocksProcessed() > 30; }));

  ASSERT_TRUE(engine.SetVrxEnabled(2, false));
  EXPECT_FALSE(engine.Vrx(2).Running());
  const auto stoppedAt = engine.Vrx(2).BlocksProcessed();
  const auto vrx1 = engine.Vrx(1).BlocksProcessed();
  ASSERT_TRUE(Eventually([&] { return engine.Vrx(1).BlocksProcessed() > vrx1 + 60; }));
  EXPECT_EQ(engine.Vrx(2).BlocksProcessed(), stoppedAt);
  EXPECT_TRUE(engine.Vrx(0).Running() && engine.Vrx(1).Running());

  ASSERT_TRUE(engine.SetVrxEnabled(2, true));
  EXPECT_TRUE(engine.Vrx(2).Running());
  ASSERT_TRUE(Eventually([&] { return engine.Vrx(2).BlocksProcessed() > stoppedAt + 60; }));
  // Without LOOP every reader, the rejoined one included, reaches the end and playback pauses.
  engine.Player().SetLoop(false);
  ASSERT_TRUE(Eventually([&] { return engine.IdleTick(); }));
  engine.Player().Stop();
  EXPECT_TRUE(notifier.Texts().empty());
}

TEST_F(InputEngineFile, PlayPauseLoopAndTheEnd) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  ASSERT_EQ(engine.Player().SelectFile(MakeFile("p.wav", 48000, 20)), 0);
  engine.Player().SetLoop(true);
  engine.Player().Play();
  // With LOOP the end continues at frame 0: well past 20 blocks and still playing.
  ASSERT_TRUE(Eventually([&] { return engine.Vrx(0).BlocksProcessed() > 50; }));
  EXPECT_FALSE(engine.Player().Paused());
  EXPECT_FALSE(engine.IdleTick());
  const auto before = engine.Vrx(0).BlocksProcessed();
  engine.Player().Play();  // PLAY while playing does nothing
  EXPECT_TRUE(engine.Running());
  engine.Player().SetLoop(false);
  ASSERT_TRUE(Eventually([&] { return engine.IdleTick(); }));
  EXPECT_TRUE(engine.Player().Paused());
  // Playing went on to the end of the pass it was in (none left when the reader was just
  // at the end as LOOP went off, which a busy machine makes likely enough to see).
  const auto atEnd = engine.Vrx(0).BlocksProcessed();
  EXPECT_GE(atEnd, before);
  EXPECT_EQ(atEnd % 20, 0u);
  // The next PLAY starts from the beginning: exactly one more pass of 20 blocks.
  engine.Player().Play();
  ASSERT_TRUE(Eventually([&] { return engine.IdleTick(); }));
  EXPECT_EQ(engine.Vrx(0).BlocksProcessed(), atEnd + 20);
  engine.Player().Stop();
}

class CountingPass final : public SpectrumPass {
 public:
  void Run() override { ++runs; }
  void Finish() override {}
  std::atomic<int> runs{0};
};

// The spectra stand still while the file is paused, and move again when it plays.
TEST_F(InputEngineFile, SpectrumPassesWaitWhileTheFileIsPaused) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  ASSERT_EQ(engine.Player().SelectFile(MakeFile("s.wav", 48000, 20)), 0);
  engine.Player().SetLoop(true);
  CountingPass mainPass, auxPass;
  engine.Vrx(0).SetMainSpectrumPass(&mainPass);
  engine.Vrx(0).SetAuxSpectrumPass(&auxPass);
  engine.Vrx(0).SetMainSpectrumRefresh(200, false);  // a pass every 4 ms
  engine.Vrx(0).SetAuxSpectrumRefresh(200, false);
  engine.Player().Play();
  ASSERT_TRUE(Eventually([&] { return mainPass.runs >= 3 && auxPass.runs >= 3; }));
  engine.Player().Pause();
  ASSERT_TRUE(engine.Player().Paused());
  // A pass already under way when the pause came may still finish.
  std::this_thread::sleep_for(20ms);
  const int mainRuns = mainPass.runs, auxRuns = auxPass.runs;
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(mainPass.runs.load(), mainRuns);
  EXPECT_EQ(auxPass.runs.load(), auxRuns);
  engine.Player().Play();  // PLAY resumes
  ASSERT_TRUE(Eventually([&] { return mainPass.runs > mainRuns + 2; }));
  engine.Player().Stop();
}

TEST_F(InputEngineFile, SeekBeforeStartLandsOnAWholeFrame) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  ASSERT_EQ(engine.Player().SelectFile(MakeFile("s.wav", 48000, 21)), 0);
  engine.Player().Seek(0.5);
  engine.Player().Play();
  ASSERT_TRUE(Eventually([&] { return engine.IdleTick(); }));
  // 21 blocks from frame 5376 (half of 10752): 10 whole blocks to the end.
  EXPECT_EQ(engine.Vrx(0).BlocksProcessed(), 10u);
  engine.Player().Stop();
}

// Live sources come as devices; this one fails or succeeds as the test says.
class ScriptedDevice final : public IqInputDevice {
 public:
  bool Start(double rate, double, IqSource& stream) override {
    ++starts;
    stream = {IqSourceKind::kExtIo, 6, IqSampleFormat::kInt32, 2048, rate};
    return succeed;
  }
  void Attach(SampleHub& hub) override { attached = &hub; }
  void Stop() override { ++stops; }
  bool succeed = true;
  int starts = 0, stops = 0;
  SampleHub* attached = nullptr;
};

class NullDevice final : public AudioDevice {
 public:
  AudioDeviceStatus Open(int, AudioBufferListener&) override { return {}; }
  bool Write(int, const std::int16_t*) override { return true; }
  bool Start() override { return true; }
  void Pause() override {}
  void Reset() override {}
  void Close() override {}
};

TEST(InputEngine, StartFailuresUnwindEverything) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  engine.AddVrx();
  ScriptedDevice device;
  engine.SelectDevice(InputSource::kExtIo, &device, nullptr);
  // The device refuses to start: every VRX thread is stopped again, nothing is left open.
  device.succeed = false;
  EXPECT_FALSE(engine.BSTARTSTOPClick());
  EXPECT_FALSE(engine.Running());
  EXPECT_FALSE(engine.Vrx(0).Running());
  EXPECT_FALSE(engine.Vrx(1).Running());
  EXPECT_EQ(engine.Hub().Source().kind, IqSourceKind::kNone);
  // An audio output that cannot be opened (VRX 1): the same.
  device.succeed = true;
  engine.SetOutputFactory([](RXbase& v) -> std::unique_ptr<AudioDevice> {
    if (v.Index() == 1) return nullptr;
    return std::make_unique<NullDevice>();
  });
  EXPECT_FALSE(engine.BSTARTSTOPClick());
  EXPECT_FALSE(engine.Vrx(0).Running());
  EXPECT_EQ(engine.Vrx(0).Output(), nullptr);
  // Everything available: the device starts after the VRXs, its FIFO is the driver's.
  engine.SetOutputFactory([](RXbase&) { return std::make_unique<NullDevice>(); });
  EXPECT_TRUE(engine.BSTARTSTOPClick());
  EXPECT_EQ(engine.StartStopCaption(), "STOP");
  EXPECT_TRUE(engine.Vrx(1).Running());
  EXPECT_EQ(device.attached, &engine.Hub());
  EXPECT_EQ(engine.Hub().Source().blockSize, 2048u);
  EXPECT_NE(engine.Vrx(0).Output(), nullptr);
  EXPECT_TRUE(engine.BSTARTSTOPClick());  // STOP
  EXPECT_EQ(engine.StartStopCaption(), "START");
  EXPECT_FALSE(engine.Vrx(1).Running());
  EXPECT_EQ(device.stops, 1);
  EXPECT_EQ(engine.Hub().Source().kind, IqSourceKind::kNone);
}

TEST(InputEngine, NotchLockKeepsNotchesOnTheirSignals) {
  RecordingNotifier notifier;
  InputEngine engine(notifier);
  RXbase& v = engine.Vrx(0);
  engine.SetLo(7000000);
  ASSERT_TRUE(engine.TuneVrxTo(0, 7000000));
  v.SetNotch(0, true);
  v.SetNotchFrequency(0, 1000.0f);
  v.SetNotchLock(true);
  ASSERT_TRUE(engine.TuneVrxTo(0, 7000500));
  EXPECT_FLOAT_EQ(v.Notch(0).frequencyHz, 500.0f);
  // A retune that would push the notch out of the channel (±6000) releases the lock.
  ASSERT_TRUE(engine.TuneVrxTo(0, 6993000));
  EXPECT_FALSE(v.NotchLock());
  EXPECT_FLOAT_EQ(v.Notch(0).frequencyHz, 500.0f);
}

}  // namespace
}  // namespace zv
