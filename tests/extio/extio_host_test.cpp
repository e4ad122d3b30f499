/*
 * Tests hosting of ExtIO driver libraries: finding them in folders, loading and selecting them,
 * mapping the receiver LO to the hardware LO and back, running the engine on the driver's sample
 * blocks, acting on driver notices, recording the stream and closing on shutdown. DriverFixture
 * installs a copy of a built fault driver and reaches that copy's shared FaultPluginState, so a
 * test can script the driver's answers, count its calls and call the host's callback as if it were
 * the driver. A test calls Use before anything that loads, then drives the host through Load,
 * Select and the engine's start/stop button. Notices from the driver mostly take effect only on
 * the host's IdleTick, so tests call it between a notice and the check.
 */
#include "extio/extio_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_plugin_state.h"
#include "recording/recorder.h"
#include "support/temp_folder.h"
#include "support/waiting.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::CollectingNotifier;
using test::Eventually;
using test::TempFolder;

// Copies a built test driver into `folder` under `name`; the host loads that copy, and the
// test reaches the same loaded copy's state through its own handle.
std::string Install(const TempFolder& folder, const char* built, const std::string& name) {
  const std::string path = folder / name;
  // overwrite_existing lets a test call Use again with the same name, as the block-size loop does;
  // without it copy_file would throw on the existing copy.
  fs::copy_file(built, path, fs::copy_options::overwrite_existing);
  // No write bit for group or others: discovery refuses files others may write, so any wider mode
  // would hide the installed driver.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return path;
}

class DriverFixture : public ::testing::Test {
 protected:
  // Loads the complete test driver as `name` with type `type`.
  void Use(const std::string& name, int type = 6, const char* built = FAULT_DRIVER) {
    path_ = Install(folder_, built, name);
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    // FaultPluginState is the driver's exported accessor to the state it shares with whatever
    // loaded it; a build without it fails the next assertion.
    auto get = reinterpret_cast<FaultPluginStateFn>(::dlsym(handle_, "FaultPluginState"));
    ASSERT_NE(get, nullptr);
    driver_ = get();
    // Set before any Load, so the driver reports this type from its first call.
    driver_->type = type;
  }
  void TearDown() override {
    // The host lets go of the library before the test drops its own handle; reversing the two
    // could leave the host holding a library whose last reference is gone.
    host_.Shutdown();
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  // Loaded, selected and running on the driver.
  void StartOnDriver() {
    ASSERT_TRUE(host_.Load(path_));
    ASSERT_TRUE(host_.Select());
    ASSERT_TRUE(engine_.BSTARTSTOPClick());
    ASSERT_TRUE(engine_.Running());
  }
  int Send(int count, int status, const void* data = nullptr, float offset = 0.0f) {
    // The callback the host registered at Load (an atomic pointer, since driver threads may read
    // it concurrently). A count of -1 with a status code is a notice; a positive count with data
    // is a block of interleaved I/Q words.
    return driver_->callback.load()(count, status, offset, const_cast<void*>(data));
  }

  TempFolder folder_{"zv_extio_"};
  CollectingNotifier notifier_;
  InputEngine engine_{notifier_};
  // Members are built in declaration order, so the notifier and engine exist before the host that
  // takes references to them, and the host is destroyed first.
  ExtIoHost host_{engine_, notifier_};
  std::string path_;
  void* handle_ = nullptr;
  FaultPluginState* driver_ = nullptr;
};

// --- Finding and choosing drivers ---

TEST(ExtIoDiscovery, FindsDriversByNameAndChoosesOnlyWhatTheUserCanMeanToRun) {
  TempFolder a("zv_extio_a_"), b("zv_extio_b_");
  Install(a, FAULT_DRIVER, "ExtIO_sim.so");
  Install(a, FAULT_DRIVER, "ExtIO_radio.so");
  Install(a, FAULT_DRIVER, "libother.so");
  Install(b, FAULT_DRIVER, "ExtIO_sim.so");  // hidden by the first folder's
  Install(b, FAULT_DRIVER, "ExtIO_b.so");

  // Results are ordered by file name across folders, a name found in two folders keeps the first
  // folder's copy as a canonical path, and libother.so is left out because only ExtIO_ names
  // count.
  const std::vector<std::string> found = FindExtIoLibraries({a.path(), b.path()});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(fs::path(found[0]).filename(), "ExtIO_b.so");
  EXPECT_EQ(fs::path(found[1]).filename(), "ExtIO_radio.so");
  EXPECT_EQ(found[2], fs::canonical(a / "ExtIO_sim.so").string());

  // With several drivers and an empty choice nothing is picked; a named choice matches on the part
  // after the ExtIO_ prefix.
  EXPECT_EQ(ChooseExtIoLibrary(found, ""), "") << "several drivers and none chosen: load neither";
  EXPECT_EQ(ExtIoBaseName(ChooseExtIoLibrary(found, "radio")), "ExtIO_radio");
  EXPECT_EQ(ChooseExtIoLibrary(found, "missing"), "");
  // A single driver is taken even when no name is given.
  EXPECT_EQ(ChooseExtIoLibrary({found[1]}, ""), found[1]) << "the only driver is taken";
  EXPECT_EQ(ChooseExtIoLibrary({}, ""), "");
}

TEST(ExtIoDiscovery, RefusesFoldersAndFilesOthersMayWrite) {
  TempFolder open("zv_extio_open_"), shared("zv_extio_file_");
  Install(open, FAULT_DRIVER, "ExtIO_x.so");
  ::chmod(open.path().c_str(), 0777);
  const std::string file = Install(shared, FAULT_DRIVER, "ExtIO_y.so");
  ::chmod(file.c_str(), 0666);
  std::vector<std::string> refused;
  EXPECT_TRUE(FindExtIoLibraries({open.path(), shared.path()}, &refused).empty());
  // Both refusals are reported: the open folder and the shared file.
  EXPECT_EQ(refused.size(), 2u);
}

TEST(ExtIoDiscovery, NeverSearchesTheCurrentDirectory) {
  TempFolder here("zv_extio_cwd_");
  Install(here, FAULT_DRIVER, "ExtIO_planted.so");
  const fs::path before = fs::current_path();
  // The planted driver sits in the current directory, and the search folders are computed while
  // that directory is current.
  fs::current_path(here.path());
  ::setenv("ZELVAR_PLUGIN_DIR", ".", 1);  // a relative folder is the current one again
  const std::vector<std::string> folders = ExtIoSearchFolders();
  ::unsetenv("ZELVAR_PLUGIN_DIR");
  fs::current_path(before);
  for (const std::string& f : FindExtIoLibraries(folders)) {
    EXPECT_EQ(f.find("ExtIO_planted"), std::string::npos) << f;
  }
  ::setenv("ZELVAR_PLUGIN_DIR", here.path().c_str(), 1);
  const std::vector<std::string> withDir = ExtIoSearchFolders();
  ::unsetenv("ZELVAR_PLUGIN_DIR");
  // An absolute folder from the environment is searched last.
  EXPECT_EQ(withDir.back(), here.path());
}

// --- Loading ---

TEST_F(DriverFixture, ADriverLackingARequiredNameIsHiddenSilently) {
  // This build lacks a required export: Load fails without a message and without calling any
  // driver entry point.
  Use("ExtIO_nostop.so", 6, FAULT_DRIVER_NOSTOP);
  EXPECT_FALSE(host_.Load(path_));
  EXPECT_FALSE(host_.Loaded());
  EXPECT_TRUE(notifier_.Texts().empty());
  EXPECT_EQ(driver_->initCalls, 0) << "nothing of a refused driver runs";
}

TEST_F(DriverFixture, LoadInitialisesAndCaptionsWithTheHardwareName) {
  Use("ExtIO_fault.so");
  ASSERT_TRUE(host_.Load(path_));
  EXPECT_TRUE(host_.Initialised());
  EXPECT_FALSE(host_.Opened());
  EXPECT_EQ(host_.HardwareName(), "Fault driver 1");
  EXPECT_EQ(host_.Type(), 6);
  EXPECT_EQ(host_.Caption(), "Fault driver 1");
  EXPECT_EQ(host_.SettingsLabel(), "Loaded ExtIO: ExtIO_fault");
  EXPECT_NE(driver_->callback.load(), nullptr);
}

TEST_F(DriverFixture, ADriverWithoutItsRateIsRefusedWithAMessage) {
  Use("ExtIO_nosr.so", 6, FAULT_DRIVER_NOSR);
  ASSERT_TRUE(host_.Load(path_));
  EXPECT_FALSE(host_.Select());
  EXPECT_FALSE(host_.Active());
  ASSERT_EQ(notifier_.Texts().size(), 1u);
  EXPECT_NE(notifier_.Texts()[0].find("does not report its sample rate"), std::string::npos);
}

TEST_F(DriverFixture, SelectionTakesTheDriversRateAndTunesIt) {
  Use("ExtIO_fault.so");
  // At 192000 sps the IF range reported is LO ± half the rate: 7000000 - 96000 = 6904000 for the
  // low edge.
  driver_->rate = 192000;
  engine_.SetLo(7000000.0);
  ASSERT_TRUE(host_.Load(path_));
  ASSERT_TRUE(host_.Select());
  EXPECT_EQ(driver_->openCalls, 1);
  EXPECT_EQ(engine_.Source(), InputSource::kExtIo);
  EXPECT_EQ(engine_.InputRate(), 192000.0);
  EXPECT_EQ(driver_->hwLo, 7000000);
  EXPECT_EQ(driver_->tune, 7000000) << "VRX 0 sits on the LO";
  EXPECT_EQ(driver_->ifLow, 7000000 - 96000);
  // The main spectrum panned: the driver that follows the display hears the visible range.
  host_.SendVisibleRange(7010000.7, 7034000.2);
  // The visible range is truncated to whole hertz: 7010000.7 becomes 7010000.
  EXPECT_EQ(driver_->ifLow, 7010000);
  EXPECT_EQ(driver_->ifHigh, 7034000);
}

TEST_F(DriverFixture, DriversThatOnlyTuneLeaveTheSamplesToTheSoundCard) {
  // Type 4 drivers only tune: Select reports false yet the host stays active, samples keep coming
  // from the sound card, and the engine's start and stop still reach the driver with the current
  // LO.
  Use("ExtIO_fault.so", 4);
  ASSERT_TRUE(host_.Load(path_));
  EXPECT_FALSE(host_.Select());
  EXPECT_TRUE(host_.Active()) << "it still tunes";
  EXPECT_FALSE(host_.SamplesFromDriver());
  EXPECT_EQ(engine_.Source(), InputSource::kSoundCard);
  // It runs with the sound card.
  engine_.SetLo(3500000.0);
  ASSERT_TRUE(engine_.BSTARTSTOPClick());
  EXPECT_EQ(driver_->startCalls, 1);
  EXPECT_EQ(driver_->startFreq, 3500000);
  engine_.BSTARTSTOPClick();
  EXPECT_EQ(driver_->stopCalls, 1);
  host_.Deselect();
  ASSERT_TRUE(engine_.BSTARTSTOPClick());
  // Once deselected the driver is no longer started with the engine.
  EXPECT_EQ(driver_->startCalls, 1) << "not once another source is chosen";
}

// --- LO transfer ---

TEST(ExtIoLoTransfer, CalibrationAndConvertersBothWays) {
  struct Case {
    const char* name;
    LoTransferSettings s;
    double lo;
    long sent;
  };
  // +1 ppm on 7 MHz adds 7 Hz; -2.5 ppm on 14 MHz removes 35 Hz; a converter 100 MHz below sends
  // 144.3 MHz - 100 MHz, and with INV it sends 100 MHz - 44.3 MHz = 55.7 MHz.
  const Case cases[] = {
      {"plain", {}, 7000000.0, 7000000},
      {"+1 ppm", {1.0, false, 0.0, false}, 7000000.0, 7000007},
      {"-2.5 ppm", {-2.5, false, 0.0, false}, 14000000.0, 13999965},
      {"converter below", {0.0, true, 100000000.0, false}, 144300000.0, 44300000},
      {"converter above (INV)", {0.0, true, 100000000.0, true}, 44300000.0, 55700000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<long> sent = HardwareLoToSend(c.lo, c.s);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, c.sent);
    // And back: what the hardware reports maps to the same receiver LO (to a hertz).
    EXPECT_NEAR(LoFromHardware(c.sent, c.s), c.lo, 1.0);
  }
  // 7 MHz minus a 100 MHz converter would be negative, so nothing is sent.
  EXPECT_FALSE(HardwareLoToSend(7000000.0, {0.0, true, 100000000.0, false}).has_value())
      << "a converter LO above the receiver's gives nothing to send";
  // With default settings a reported 3 GHz comes back as 2 GHz.
  EXPECT_EQ(LoFromHardware(3000000000L, {}), 2000000000.0);
}

TEST_F(DriverFixture, TheLoFollowsTuningAndTheHardwareReports) {
  Use("ExtIO_fault.so");
  ASSERT_TRUE(host_.Load(path_));
  host_.LoTransfer = {1.0, false, 0.0, false};
  ASSERT_TRUE(host_.Select());
  engine_.SetLo(7000000.0);
  // The new LO reaches the driver on the host's idle pass.
  host_.IdleTick();
  EXPECT_EQ(driver_->hwLo, 7000007);

  host_.LoTransfer = {0.0, true, 100000000.0, false};
  engine_.SetLo(144300000.0);
  host_.IdleTick();
  EXPECT_EQ(driver_->hwLo, 44300000);

  // The driver moved its LO itself: the receiver follows without sending it back.
  const int sends = driver_->setHwLoCalls;
  driver_->reportedLo = 45000000;
  Send(-1, extio::kStatusLoChanged);
  host_.IdleTick();
  // 45 MHz from the hardware plus the 100 MHz converter gives 145 MHz, and the IF low edge follows
  // at the default 96000 sps: 145000000 - 48000.
  EXPECT_EQ(engine_.Lo(), 145000000.0);
  EXPECT_EQ(driver_->setHwLoCalls, sends);
  EXPECT_EQ(driver_->ifLow, 145000000 - 48000);
}

// --- Running ---

TEST_F(DriverFixture, AFailedHardwareStartLeavesTheEngineStoppedWithoutAFifo) {
  Use("ExtIO_fault.so");
  // The start result is the driver's block size; 0 means the hardware did not start.
  driver_->startResult = 0;
  ASSERT_TRUE(host_.Load(path_));
  ASSERT_TRUE(host_.Select());
  EXPECT_FALSE(engine_.BSTARTSTOPClick());
  EXPECT_FALSE(engine_.Running());
  EXPECT_EQ(engine_.Hub().Source().kind, IqSourceKind::kNone);
  EXPECT_EQ(notifier_.Texts().size(), 1u);
  // A block arriving now finds nothing to write into.
  std::vector<std::int32_t> block(2 * 1024);
  Send(1024, 0, block.data());
  // With no FIFO open the block is counted as ignored rather than written.
  EXPECT_EQ(host_.IgnoredBlocks(), 1u);
  // And the next start works.
  driver_->startResult = 1024;
  EXPECT_TRUE(engine_.BSTARTSTOPClick());
}

TEST_F(DriverFixture, BlockSizesOutsideTheSupportedRangeAreRefused) {
  // 256 and 300000 frames lie outside the accepted block sizes; each round reinstalls and reloads,
  // so the host and the test handle are released at the end of it.
  for (int size : {256, 300000}) {
    SCOPED_TRACE(size);
    Use("ExtIO_fault.so");
    driver_->startResult = size;
    ASSERT_TRUE(host_.Load(path_));
    ASSERT_TRUE(host_.Select());
    EXPECT_FALSE(engine_.BSTARTSTOPClick());
    EXPECT_EQ(driver_->stopCalls, 1) << "the hardware it started is stopped again";
    host_.Shutdown();
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

// Reads every pair a spare FIFO reader gets; the driver sends a ramp, so any lost,
// repeated or torn block shows as a break in it.
class RampReader {
 public:
  // Slot 15 is a reader no VRX uses here, attached with its own event so blocks queue for it too.
  explicit RampReader(SampleHub& hub) : hub_(hub) { hub_.AttachReader(kReader, &event_); }
  ~RampReader() { hub_.DetachReader(kReader); }
  std::vector<std::int32_t> Take() {
    std::vector<std::int32_t> values;
    IqBlockRef block;
    // Drains every pending block, releasing each so its FIFO slot can be reused.
    while (hub_.TakeBlock(kReader, block)) {
      const auto* p = reinterpret_cast<const std::int32_t*>(block.data);
      values.insert(values.end(), p, p + 2 * block.blockSize);
      hub_.Release(kReader);
    }
    return values;
  }

 private:
  static constexpr int kReader = 15;
  SampleHub& hub_;
  AutoResetEvent event_;
};

TEST_F(DriverFixture, DriverBlocksAreRecutIntoWholeSubBlocksWithoutLoss) {
  Use("ExtIO_fault.so");
  // 40 driver blocks of 1000 frames give 40000 frames; recut into 512-frame blocks that is 78
  // whole blocks, 39936 frames, and the last 64 frames wait for more input.
  driver_->startResult = 1000;  // not a multiple of 512
  StartOnDriver();
  RampReader reader(engine_.Hub());
  std::vector<std::int32_t> block(2 * 1000);
  std::int32_t next = 0;
  for (int b = 0; b < 40; ++b) {
    for (int k = 0; k < 1000; ++k) {
      block[2 * k] = next;
      block[2 * k + 1] = -next;
      ++next;
    }
    // The last call claims more than the block size: only the announced 1000 are read.
    Send(b == 39 ? 5000 : 1000, 0, block.data());
  }
  const std::vector<std::int32_t> got = reader.Take();
  ASSERT_EQ(got.size(), 2u * (40000 / 512) * 512);
  for (std::size_t k = 0; k < got.size() / 2; ++k) {
    ASSERT_EQ(got[2 * k], static_cast<std::int32_t>(k)) << "pair " << k;
    ASSERT_EQ(got[2 * k + 1], -static_cast<std::int32_t>(k));
  }
  EXPECT_TRUE(Eventually([&] { return driver_->rawDataCalls.load() > 0; }))
      << "VRX 0 passes its input to the driver's hook";
}

TEST_F(DriverFixture, HostileCallbacksNeitherCrashNorCorruptTheFifo) {
  Use("ExtIO_fault.so");
  StartOnDriver();
  RampReader reader(engine_.Hub());
  // A block without data is counted as ignored and never reaches the FIFO.
  Send(1024, 0, nullptr);                 // no data
  EXPECT_EQ(host_.IgnoredBlocks(), 1u);
  // Four driver threads at once, each sending blocks filled with its own tag: every FIFO
  // block must hold one thread's block, whole. (400 blocks: the spare reader keeps up.)
  std::vector<std::thread> threads;
  for (int t = 1; t <= 4; ++t) {
    threads.emplace_back([this, t] {
      std::vector<std::int32_t> block(2 * 1024, t);
      for (int n = 0; n < 100; ++n) Send(1024, 0, block.data());
    });
  }
  for (std::thread& t : threads) t.join();
  const std::vector<std::int32_t> got = reader.Take();
  ASSERT_FALSE(got.empty());
  // FIFO blocks here are 1024 frames, 2048 words; every word equal to the block's first proves no
  // block mixes two threads' data. A trailing partial block is not checked.
  for (std::size_t b = 0; b + 2048 <= got.size(); b += 2048) {
    for (std::size_t k = 1; k < 2048; ++k) ASSERT_EQ(got[b + k], got[b]) << "block at " << b;
  }
  // After the stop, blocks are ignored.
  engine_.BSTARTSTOPClick();
  const std::uint64_t before = host_.IgnoredBlocks();
  std::vector<std::int32_t> block(2 * 1024, 9);
  Send(1024, 0, block.data());
  EXPECT_EQ(host_.IgnoredBlocks(), before + 1);
}

// --- Recording the driver's stream ---

TEST_F(DriverFixture, TheRecorderGetsEveryBlockVrxZeroTakesAndStopsWithTheEngine) {
  Use("ExtIO_fault.so");
  // The recorder shares the engine's driver-LO lock flag, set while recording so the band cannot
  // move.
  Recorder recorder(&notifier_, &engine_.DriverLoLock);
  recorder.SetFolder(folder_.path());
  engine_.SetRecorder(&recorder);
  engine_.SetLo(7050000.0);
  StartOnDriver();
  ASSERT_TRUE(engine_.StartRecording());
  EXPECT_TRUE(engine_.DriverLoLock.load()) << "the recorded band stays where it is";
  // Type 6 words are 26-bit: the receivers (and the file) get them >> 6.
  std::vector<std::int32_t> block(2 * 1024);
  std::int32_t next = 0;
  for (int b = 0; b < 20; ++b) {
    for (int k = 0; k < 1024; ++k, ++next) {
      // Shifting 26-bit type 6 words right by 6 gives back next, so the file should hold the plain
      // ramp.
      block[2 * k] = next * 64;
      block[2 * k + 1] = -next * 64;
    }
    Send(1024, 0, block.data());
  }
  ASSERT_TRUE(Eventually([&] { return recorder.RecordedBytes() == 20u * 1024 * 6; }));
  // Stopping the engine also ends the recording and clears the LO lock.
  ASSERT_TRUE(engine_.BSTARTSTOPClick());  // stops
  EXPECT_EQ(recorder.State(), RecordState::kIdle);
  EXPECT_FALSE(engine_.DriverLoLock.load());

  WavIO file;
  ASSERT_EQ(file.Open(recorder.FilePath()), WavIO::kOk);
  EXPECT_EQ(file.BitsPerSample(), 24);
  EXPECT_EQ(file.CentreFrequencyHz(), 7050000u);
  std::vector<std::int32_t> i(20 * 1024), q(20 * 1024);
  ASSERT_EQ(file.ReadFrames(i.data(), q.data(), i.size()), i.size());
  for (std::size_t k = 0; k < i.size(); ++k) {
    ASSERT_EQ(i[k], static_cast<std::int32_t>(k)) << k;
    ASSERT_EQ(q[k], -static_cast<std::int32_t>(k)) << k;
  }
  EXPECT_FALSE(engine_.StartRecording()) << "nothing to record while stopped";
}

// --- Notices ---

TEST_F(DriverFixture, NoticesActOnTheNextIdlePass) {
  Use("ExtIO_fault.so");
  StartOnDriver();

  driver_->rate = 192000;
  Send(-1, extio::kStatusSampleRateChanged);
  // The 96000 here is the rate from before the notice; the notice only takes effect on the idle
  // pass.
  EXPECT_EQ(engine_.InputRate(), 96000.0) << "nothing happens on the driver's thread";
  host_.IdleTick();
  EXPECT_EQ(engine_.InputRate(), 192000.0);
  EXPECT_TRUE(engine_.Running()) << "restarted at the new rate";
  EXPECT_EQ(driver_->startCalls, 2);

  // Lock and unlock take effect at once, without an idle pass.
  Send(-1, extio::kStatusLockLo);
  EXPECT_TRUE(engine_.DriverLoLock.load());
  Send(-1, extio::kStatusUnlockLo);
  EXPECT_FALSE(engine_.DriverLoLock.load());

  driver_->reportedTune = static_cast<long>(engine_.Lo()) + 12000;
  Send(-1, extio::kStatusTuneChanged);
  host_.IdleTick();
  EXPECT_EQ(engine_.Vrx(0).TuneOffsetHz(), 12000.0);

  driver_->filterLow = 300;
  // A band narrower than the 10 Hz minimum is widened around its centre 301: 296 to 306.
  driver_->filterHigh = 302;  // narrower than the 10 Hz the filter keeps
  Send(-1, extio::kStatusFiltersChanged);
  host_.IdleTick();
  EXPECT_EQ(engine_.Vrx(0).FilterEdgesHz().lowHz, 296.0f);
  EXPECT_EQ(engine_.Vrx(0).FilterEdgesHz().highHz, 306.0f);

  Send(-1, extio::kStatusModeChanged);
  host_.IdleTick();
  EXPECT_EQ(driver_->getModeCalls, 1);

  // Stop and start notices are also deferred to the idle pass.
  Send(-1, extio::kStatusStop);
  EXPECT_TRUE(engine_.Running());
  host_.IdleTick();
  EXPECT_FALSE(engine_.Running());
  Send(-1, extio::kStatusStart);
  host_.IdleTick();
  EXPECT_TRUE(engine_.Running());
}

TEST_F(DriverFixture, ATypeOneRadioGoingOffShowsItOnceAndStops) {
  Use("ExtIO_fault.so", 1);
  ASSERT_TRUE(host_.Load(path_));
  ASSERT_TRUE(host_.Select());
  // For type 1 the status code reports the radio's state: 1 shows a Ready caption, 2 lets it run,
  // 0 marks it gone.
  Send(-1, 1);
  EXPECT_EQ(host_.Caption(), "Fault  Ready");
  Send(-1, 2);
  ASSERT_TRUE(engine_.BSTARTSTOPClick());
  host_.IdleTick();
  EXPECT_TRUE(engine_.Running()) << "a running radio is not stopped";
  const int changes = host_.CaptionChanges();
  Send(-1, 0);
  // The second 0 changes nothing, so the caption changes once.
  Send(-1, 0);
  EXPECT_EQ(host_.Caption(), ExtIoHost::kNotConnectedCaption);
  EXPECT_EQ(host_.CaptionChanges(), changes + 1);
  host_.IdleTick();
  EXPECT_FALSE(engine_.Running());
}

// The simulated receiver's scheduled notices, answered by the host's idle pass: a real
// driver thread calling back while the engine restarts under it.
TEST_F(DriverFixture, TheSimulatedReceiversNoticesDriveTheEngine) {
  ::setenv("ZELVAR_SIM_RATE", "250000", 1);
  ::setenv("ZELVAR_SIM_EVENTS", "0.3:lock,0.6:rate=500000,1.2:stop", 1);
  // The simulated driver reads its rate and schedule at Load and start; the schedule asks in turn
  // for an LO lock, a rate change to 500000 and a stop.
  ASSERT_TRUE(host_.Load(SIM_DRIVER));
  ::unsetenv("ZELVAR_SIM_RATE");
  EXPECT_EQ(host_.Type(), extio::kTypeInt32);
  engine_.SetLo(7100000.0);
  ASSERT_TRUE(host_.Select());
  EXPECT_EQ(engine_.InputRate(), 250000.0);
  ASSERT_TRUE(engine_.BSTARTSTOPClick());
  ::unsetenv("ZELVAR_SIM_EVENTS");
  // The idle pass runs inside the wait, since the scheduled notices act only there.
  EXPECT_TRUE(Eventually([&] {
    host_.IdleTick();
    return engine_.InputRate() == 500000.0;
  }));
  EXPECT_TRUE(engine_.DriverLoLock.load());
  EXPECT_TRUE(Eventually([&] {
    host_.IdleTick();
    return !engine_.Running();
  }));
  EXPECT_GT(engine_.Vrx(0).BlocksProcessed(), 0u) << "the receiver got the driver's samples";
  EXPECT_TRUE(notifier_.Texts().empty());
}

// --- Shutdown ---

TEST_F(DriverFixture, CloseOnlyWhatWasOpenedExceptForTheDriverThatWantsItAlways) {
  struct Case {
    const char* name;
    bool select;
    int closes;
  };
  // A driver only loaded is not closed, a selected one is closed once, and the driver named
  // perseus is closed even when only loaded.
  const Case cases[] = {{"ExtIO_fault.so", false, 0}, {"ExtIO_fault.so", true, 1}, {"ExtIO_perseus.so", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.select ? " selected" : " loaded"));
    TempFolder f("zv_extio_close_");
    const std::string path = Install(f, FAULT_DRIVER, c.name);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    FaultPluginState* state = reinterpret_cast<FaultPluginStateFn>(::dlsym(handle, "FaultPluginState"))();
    {
      // The host's destruction at the end of this block is what may close the driver.
      ExtIoHost host(engine_, notifier_);
      ASSERT_TRUE(host.Load(path));
      if (c.select) {
        ASSERT_TRUE(host.Select());
      }
    }
    EXPECT_EQ(state->closeCalls, c.closes);
    ::dlclose(handle);
  }
}

}  // namespace
}  // namespace zv
