// The main window's rules without a window: what a shutdown stores and the next start-up
// brings back, ADD VRX / DEL VRX, the sample-rate menu per source, and the option actions.
// Real parts throughout: the input engine, a settings store in a temporary folder, the
// simulated receiver driver, a WAV file and a dummy JACK server.

#include "app/main_window_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/audio_output_choice.h"
#include "audio/jack_io.h"
#include "engine/input_engine.h"
#include "extio/extio_host.h"
#include "platform/registry.h"
#include "recording/wav_io.h"
#include "support/alsa_test_devices.h"
#include "support/jack_test_server.h"
#include "support/temp_folder.h"
#include "support/waiting.h"

ZV_ALSA_TSAN_SUPPRESSIONS()

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A program's main window model over a real engine and a settings store of its own. The
// view only logs what the model asks of it; saving a VRX's windows puts a tuning step of
// that VRX's own (3 + index) into its record, and creating them notes the step stored.
class Rig final : public MainWindowView {
 public:
  explicit Rig(const std::string& prefix) : folder_(prefix) {}
  ~Rig() override { model_.reset(); }

  // A model as the program entry makes one; `extio` must have been made on Engine().
  MainWindowModel& NewModel(ExtIoHost* extio = nullptr, LowLatencyDevice* lowLatency = nullptr) {
    model_.reset();
    MainWindowContext c;
    c.engine = engine_.get();
    c.registry = &registry_;
    c.notifier = &notifier_;
    c.extio = extio;
    c.lowLatency = lowLatency;
    c.audioOutput = audioOutput_.get();
    c.programFolder = folder_.path();
    model_ = std::make_unique<MainWindowModel>(c, *this);
    return *model_;
  }
  // The next run of the program: a fresh engine over the same store (then NewModel).
  void Restart() {
    model_.reset();
    engine_ = std::make_unique<InputEngine>(notifier_);
    audioOutput_ = std::make_unique<AudioOutputSelector>();
    events.clear();
    shownSteps.clear();
  }
  // The engine on `jack`, connecting to the server called `server`.
  void UseLowLatency(JackIo& jack, const std::string& server) {
    engine_->SetLowLatencyDevice(&jack);
    engine_->LowLatencyServerName = server;
  }

  // Every receiver plays on sound card `deviceId`, as the audio output choice allows.
  void PlayOnSoundCard(int deviceId) {
    engine_->SetOutputFactory([this, deviceId](RXbase&) { return audioOutput_->MakeDevice(deviceId); });
  }

  InputEngine& Engine() { return *engine_; }
  Registry& Store() { return registry_; }
  Notifier& Notices() { return notifier_; }
  const std::string& Folder() const { return folder_.path(); }
  std::vector<std::string> Messages() const { return notifier_.Texts(); }

  void CreateVrxWindows(int vrx, const VrxStoredWindows& stored) override {
    events.push_back("create " + std::to_string(vrx));
    shownSteps.push_back(stored.control.tuningStepIndex);
  }
  void SaveVrxWindows(int vrx, VrxStoredWindows& stored) override {
    events.push_back("save " + std::to_string(vrx));
    stored.control.tuningStepIndex = 3 + vrx;
  }
  void DestroyVrxWindows(int vrx) override { events.push_back("destroy " + std::to_string(vrx)); }

  std::vector<std::string> events;
  std::vector<int> shownSteps;

 private:
  test::TempFolder folder_;
  test::CollectingNotifier notifier_;
  Registry registry_{folder_ / "registry.sqlite3", &notifier_};
  std::unique_ptr<AudioOutputSelector> audioOutput_ = std::make_unique<AudioOutputSelector>();  // outlives the engine
  std::unique_ptr<InputEngine> engine_ = std::make_unique<InputEngine>(notifier_);
  std::unique_ptr<MainWindowModel> model_;
};

TEST(MainWindowModel, ShutdownStoresWhatTheNextStartupRestores) {
  Rig rig("zv_main_restore_");
  MainWindowModel& first = rig.NewModel();
  ASSERT_TRUE(first.Startup(false));
  EXPECT_FALSE(first.Startup(false));
  EXPECT_THAT(rig.events, ElementsAre("create 0"));
  ASSERT_TRUE(first.AddVrx());
  ASSERT_TRUE(first.AddVrx());
  // A stored field the windows do not own survives their save.
  RxCtrlRecord stored;
  stored.Load(rig.Store(), 0, 1);
  stored.afLevelPos = 77;
  ASSERT_TRUE(stored.Save(rig.Store(), 0, 1));
  first.SetChannelMode(IqChannelMode::kRightOnly);
  first.SetSwapIq(true);
  first.SelectRate(96000);
  first.Settings().showUtcTime = true;
  rig.events.clear();
  ASSERT_TRUE(first.Shutdown());
  EXPECT_FALSE(first.Shutdown());
  EXPECT_THAT(rig.events, ElementsAre("save 0", "save 1", "save 2", "destroy 2", "destroy 1", "destroy 0"));

  rig.Restart();
  MainWindowModel& second = rig.NewModel();
  ASSERT_TRUE(second.Startup(false));
  EXPECT_EQ(rig.Engine().VrxCount(), 3);
  EXPECT_THAT(rig.events, ElementsAre("create 0", "create 1", "create 2"));
  EXPECT_THAT(rig.shownSteps, ElementsAre(3, 4, 5));
  EXPECT_EQ(rig.Engine().Settings().ChannelMode.load(), static_cast<int>(IqChannelMode::kRightOnly));
  EXPECT_TRUE(rig.Engine().Settings().SwapIq.load());
  EXPECT_EQ(rig.Engine().InputRate(), 96000.0);
  EXPECT_EQ(second.RateLabel(), "In SR: 96000");
  EXPECT_TRUE(second.Settings().showUtcTime);
  stored.Load(rig.Store(), 0, 1);
  EXPECT_EQ(stored.afLevelPos, 77);
  EXPECT_THAT(rig.Messages(), IsEmpty());
}

// 1 … 16 receivers, changed only while stopped; a receiver's windows are saved before
// they go. The enable toggles: VRX 0 always plays, the others start and stop alone.
TEST(MainWindowModel, ReceiversChangeOnlyWhileStoppedOneToSixteen) {
  Rig rig("zv_main_vrx_");
  MainWindowModel& model = rig.NewModel();
  ASSERT_TRUE(model.Startup(false));
  EXPECT_FALSE(model.DeleteVrx());
  int added = 0;
  while (model.AddVrx()) ++added;
  EXPECT_EQ(added, 15);
  EXPECT_EQ(model.VrxCount(), 16);
  rig.events.clear();
  int deleted = 0;
  while (model.DeleteVrx()) ++deleted;
  EXPECT_EQ(deleted, 15);
  EXPECT_EQ(model.VrxCount(), 1);
  ASSERT_GE(rig.events.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(rig.events.begin(), rig.events.begin() + 2),
              ElementsAre("save 15", "destroy 15"));

  ASSERT_TRUE(model.AddVrx());
  EXPECT_TRUE(model.AddDelAvailable());
  model.StartStop();
  ASSERT_TRUE(rig.Engine().Running());
  EXPECT_EQ(model.StartStopCaption(), "STOP");
  EXPECT_FALSE(model.AddDelAvailable());
  rig.events.clear();
  EXPECT_FALSE(model.AddVrx());
  EXPECT_FALSE(model.DeleteVrx());
  EXPECT_EQ(model.VrxCount(), 2);
  EXPECT_THAT(rig.events, IsEmpty());

  EXPECT_FALSE(model.SetVrxEnabled(0, false));
  EXPECT_TRUE(model.VrxEnabled(0));
  EXPECT_TRUE(model.SetVrxEnabled(1, false));
  EXPECT_FALSE(model.VrxEnabled(1));
  EXPECT_FALSE(rig.Engine().Vrx(1).Running());
  EXPECT_TRUE(rig.Engine().Vrx(0).Running());

  model.StartStop();
  EXPECT_EQ(model.StartStopCaption(), "START");
  EXPECT_TRUE(model.AddDelAvailable());
  EXPECT_THAT(rig.Messages(), IsEmpty());
}

// The rate menu chooses only the sound card's rate: enabled where the engine allows it (every
// rate, or only what the JACK server runs), checked at the input rate; a file or a driver
// brings its own rate and the menu offers nothing. A rate is kept only for the sound card.
TEST(MainWindowModel, RateMenuOffersTheSoundCardsRatesTheEngineAllows) {
  ASSERT_TRUE(test::ProgramInPath("jackd") && test::ProgramInPath("jack_lsp")) << "jackd is not installed";
  test::DummyJackServer server(96000, 512);
  ASSERT_TRUE(server.Ready());
  const std::vector<int> all(std::begin(kMenuRates), std::end(kMenuRates));
  struct Case {
    const char* source;
    int selected;  // chosen in the menu; 0: none
    std::vector<int> enabled;
    std::vector<int> checked;
    int keptRateHz;
  };
  test::CollectingNotifier jackNotices;
  JackIo jack(jackNotices);
  const Case cases[] = {
      {"sound card", 0, all, {48000}, 48000},
      {"sound card", 192000, all, {192000}, 192000},
      {"sound card", 11025, all, {11025}, 11025},
      {"file", 0, {}, {}, 48000},
      {"driver", 0, {}, {}, 48000},
      {"driver", 96000, {}, {}, 48000},
      {"jack", 0, {96000}, {96000}, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.selected));
    Rig rig("zv_main_rates_");
    const std::string source = c.source;
    ExtIoHost extio(rig.Engine(), rig.Notices());
    if (source == "driver") {
      ASSERT_TRUE(extio.Load(SIM_DRIVER));
    }
    if (source == "jack") rig.UseLowLatency(jack, server.Name());
    MainWindowModel& model = rig.NewModel(&extio, source == "jack" ? &jack : nullptr);
    ASSERT_TRUE(model.Startup(true));
    if (source == "file") {
      const std::string path = rig.Folder() + "/band.wav";
      WavIO w;
      WavWriterSetup setup;
      setup.rateSps = 96000;
      setup.bitsPerSample = 16;
      ASSERT_TRUE(w.Create(path, setup));
      std::vector<std::int32_t> i(512, 0), q(512, 0);
      ASSERT_TRUE(w.WriteFrames(i.data(), q.data(), 512));
      ASSERT_TRUE(w.Finish(""));
      ASSERT_EQ(rig.Engine().Player().SelectFile(path), 0);
    }
    if (source == "jack") {
      model.SelectLowLatencyMode();
      ASSERT_TRUE(rig.Engine().InitLowLatencyServer(true));  // as the settings window's server choice does
    }
    EXPECT_EQ(model.Input(), source == "driver" ? InputChoice::kHardware : InputChoice::kSoundCard);
    if (c.selected != 0) model.SelectRate(c.selected);
    std::vector<int> enabled, checked;
    for (int rate : kMenuRates) {
      const RateMenuItem item = model.RateItem(rate);
      if (item.enabled) enabled.push_back(rate);
      if (item.checked) checked.push_back(rate);
    }
    EXPECT_THAT(enabled, ElementsAreArray(c.enabled));
    EXPECT_THAT(checked, ElementsAreArray(c.checked));
    EXPECT_EQ(model.Settings().inputRateHz, c.keptRateHz);
    EXPECT_THAT(rig.Messages(), IsEmpty());
  }
  EXPECT_THAT(jackNotices.Texts(), IsEmpty());
}

// Each option acts on the engine at once and goes into the settings the shutdown stores, so
// the next start-up applies it again. The low-latency mode is refused without a server.
TEST(MainWindowModel, OptionActionsChangeTheEngineAndTheStoredSettings) {
  ASSERT_TRUE(test::ProgramInPath("jackd") && test::ProgramInPath("jack_lsp")) << "jackd is not installed";
  test::DummyJackServer server(48000, 512);
  ASSERT_TRUE(server.Ready());
  test::CollectingNotifier jackNotices;
  JackIo jack(jackNotices);
  struct Case {
    const char* name;
    bool jackServer;
    std::function<void(MainWindowModel&)> act;
    std::function<bool(InputEngine&)> engineShows;
    std::function<bool(const CommonSettings&)> stored;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"left channel only", false, [](MainWindowModel& m) { m.SetChannelMode(IqChannelMode::kLeftOnly); },
       [](InputEngine& e) { return e.Settings().ChannelMode.load() == static_cast<int>(IqChannelMode::kLeftOnly); },
       [](const CommonSettings& s) { return s.channelMode == IqChannelMode::kLeftOnly; }, {}},
      {"swap I and Q", false, [](MainWindowModel& m) { m.SetSwapIq(true); },
       [](InputEngine& e) { return e.Settings().SwapIq.load(); }, [](const CommonSettings& s) { return s.swapIq; },
       {}},
      {"low latency", true, [](MainWindowModel& m) { m.SelectLowLatencyMode(); },
       [](InputEngine& e) { return e.LowLatencyMode(); }, [](const CommonSettings& s) { return s.lowLatencyMode; }, {}},
      {"low latency, then the sound card again", true,
       [](MainWindowModel& m) {
         m.SelectLowLatencyMode();
         m.SelectSoundCardMode();
       },
       [](InputEngine& e) { return !e.LowLatencyMode(); }, [](const CommonSettings& s) { return !s.lowLatencyMode; }, {}},
      {"low latency without a server", false, [](MainWindowModel& m) { m.SelectLowLatencyMode(); },
       [](InputEngine& e) { return !e.LowLatencyMode(); }, [](const CommonSettings& s) { return !s.lowLatencyMode; },
       {"No JACK server is running, so JACK cannot be chosen. Start one first (for example with QjackCtl, or "
        "jackd -d alsa) and choose JACK again."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("zv_main_options_");
    if (c.jackServer) rig.UseLowLatency(jack, server.Name());
    MainWindowModel& model = rig.NewModel(nullptr, c.jackServer ? &jack : nullptr);
    ASSERT_TRUE(model.Startup(false));
    c.act(model);
    EXPECT_TRUE(c.engineShows(rig.Engine()));
    EXPECT_TRUE(c.stored(model.Settings()));
    ASSERT_TRUE(model.Shutdown());
    EXPECT_TRUE(c.stored(LoadCommon(rig.Store(), 0, "LastUsed", rig.Folder())));

    rig.Restart();
    if (c.jackServer) rig.UseLowLatency(jack, server.Name());
    ASSERT_TRUE(rig.NewModel(nullptr, c.jackServer ? &jack : nullptr).Startup(false));
    EXPECT_TRUE(c.engineShows(rig.Engine())) << "after a restart";
    EXPECT_THAT(rig.Messages(), ElementsAreArray(c.messages));
  }
  EXPECT_THAT(jackNotices.Texts(), IsEmpty());
}

// Sound cards that cannot be opened: START still runs every receiver, on the null output,
// and the idle pass after it says once why there is no sound. Choosing "No audio output" while
// running starts again on it without a word, and the next start-up keeps that choice.
TEST(MainWindowModel, WithoutASoundCardTheReceiversRunSilentlyAndTheChoiceIsKept) {
  test::UseAlsaTestDevices();
  Rig rig("zv_main_audio_");
  {
    ExtIoHost extio(rig.Engine(), rig.Notices());
    ASSERT_TRUE(extio.Load(SIM_DRIVER));
    MainWindowModel& model = rig.NewModel(&extio);
    ASSERT_TRUE(model.AudioOutputAvailable());
    ASSERT_TRUE(model.Startup(true));
    EXPECT_EQ(model.AudioOutput(), AudioOutputChoice::kSoundCard);
    ASSERT_TRUE(model.AddVrx());
    rig.PlayOnSoundCard(999);  // a device ID nobody has
    model.StartStop();
    ASSERT_TRUE(rig.Engine().Running());
    EXPECT_TRUE(rig.Engine().Vrx(1).Running());
    EXPECT_TRUE(test::Eventually([&] { return rig.Engine().Vrx(1).QueuedBuffers() > 0; }));
    EXPECT_THAT(rig.Messages(), IsEmpty()) << "told in the middle of the start";
    model.IdlePass();
    model.IdlePass();
    EXPECT_THAT(rig.Messages(),
                ElementsAre("No sound card output could be opened (Invalid device), so the receivers run without "
                            "sound. Choose an output in the options menu (OPT → Audio output)."));

    model.SelectAudioOutput(AudioOutputChoice::kNone);
    EXPECT_TRUE(rig.Engine().Running());
    EXPECT_TRUE(test::Eventually([&] { return rig.Engine().Vrx(1).QueuedBuffers() > 0; }));
    model.IdlePass();
    EXPECT_EQ(rig.Messages().size(), 1u);
    ASSERT_TRUE(model.Shutdown());
  }

  rig.Restart();
  MainWindowModel& second = rig.NewModel();
  ASSERT_TRUE(second.Startup(false));
  EXPECT_EQ(second.AudioOutput(), AudioOutputChoice::kNone);
  EXPECT_EQ(rig.Messages().size(), 1u);
}

// An audio device that takes buffers and never plays them: a sound card that has stalled.
class StalledDevice final : public AudioDevice {
 public:
  AudioDeviceStatus Open(int, AudioBufferListener& listener) override {
    listener_ = &listener;
    return {};
  }
  bool Write(int index, const std::int16_t*) override {
    queued_.push_back(index);
    return true;
  }
  bool Start() override { return true; }
  void Pause() override {}
  void Reset() override {
    for (int index : queued_) listener_->OnBufferPlayed(index);
    queued_.clear();
  }
  void Close() override { queued_.clear(); }

 private:
  AudioBufferListener* listener_ = nullptr;
  std::vector<int> queued_;
};

// A receiver that loses blocks (its audio device stalled, so its queue stays full) shows in
// the status figures and lights the loss lamp for a few ticks, which goes out once nothing
// more is lost.
TEST(MainWindowModel, LossesShowInTheStatusAndLightTheLamp) {
  Rig rig("zv_main_losses_");
  ExtIoHost extio(rig.Engine(), rig.Notices());
  ASSERT_TRUE(extio.Load(SIM_DRIVER));
  MainWindowModel& model = rig.NewModel(&extio);
  ASSERT_TRUE(model.Startup(true));
  rig.Engine().SetOutputFactory([](RXbase&) { return std::make_unique<StalledDevice>(); });
  model.OneSecondTick();
  EXPECT_FALSE(model.LossLampLit());
  model.StartStop();
  ASSERT_TRUE(rig.Engine().Running());
  ASSERT_TRUE(test::Eventually([&] { return rig.Engine().Losses(0).droppedBlocks > 0; }));
  model.OneSecondTick();
  EXPECT_TRUE(model.LossLampLit());
  const MainStatusFigures f = model.StatusFigures();
  ASSERT_EQ(f.losses.size(), 2u);  // the input, VRX 0
  EXPECT_EQ(f.losses[0].first, "Input blocks dropped");
  EXPECT_EQ(f.losses[1].first, "VRX 0 behind / dropped / silent s");
  EXPECT_THAT(f.losses[1].second, ::testing::MatchesRegex("[0-9]+ / [1-9][0-9]* / 0\\.0"));
  model.StartStop();
  // Nothing more is lost: the lamp goes out after its few ticks.
  for (int k = 0; k < 6; ++k) model.OneSecondTick();
  EXPECT_FALSE(model.LossLampLit());
  model.Shutdown();
}

}  // namespace
}  // namespace zv
