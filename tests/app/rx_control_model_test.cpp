#include "app/rx_control_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vrx/rx_base.h"
#include "vrx/rx_requests.h"
#include "engine/input_engine.h"
#include "recording/wav_io.h"
#include "support/rx_base_peer.h"
#include "support/waiting.h"

namespace zv {
namespace {

constexpr double kLoHz = 7000000.0;

// An engine on the (unopened) sound card at 48000 samples/s, so the band is LO ± 24000 Hz,
// with two receivers and a panel for each. Nothing is started: the rules act on the VRX
// fields and the engine's LO.
struct Rig {
  Rig() {
    engine.AddVrx();
    engine.SetLo(kLoHz);
    panel0 = std::make_unique<RxControlModel>(engine, 0, shared);
    panel1 = std::make_unique<RxControlModel>(engine, 1, shared);
  }
  ~Rig() {
    panel0.reset();
    panel1.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Switches the engine to a short IQ file centred on kLoHz.
  void UseFile() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("zv_rxctl_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "band.wav").string();
    WavIO w;
    WavWriterSetup setup;
    setup.rateSps = 48000;
    setup.bitsPerSample = 16;
    setup.centreFreqHz = kLoHz;
    ASSERT_TRUE(w.Create(path, setup));
    std::vector<std::int32_t> i(512, 0), q(512, 0);
    ASSERT_TRUE(w.WriteFrames(i.data(), q.data(), 512));
    ASSERT_TRUE(w.Finish(""));
    ASSERT_EQ(engine.Player().SelectFile(path), 0);
    ASSERT_EQ(engine.Lo(), kLoHz);
  }

  test::CollectingNotifier notifier;
  InputEngine engine{notifier};
  RxControlShared shared;
  std::unique_ptr<RxControlModel> panel0;
  std::unique_ptr<RxControlModel> panel1;
  std::filesystem::path dir;
};

class RxControl : public ::testing::Test {
 protected:
  void Post(std::uint32_t message, std::int64_t wParam, std::int64_t lParam = 0) {
    V0().Requests().Post({message, wParam, lParam});
  }
  RXbase& V0() { return rig_.engine.Vrx(0); }
  RXbase& V1() { return rig_.engine.Vrx(1); }

  Rig rig_;
  InputEngine& engine_ = rig_.engine;
  RxControlShared& shared_ = rig_.shared;
  std::unique_ptr<RxControlModel>& panel0_ = rig_.panel0;
  std::unique_ptr<RxControlModel>& panel1_ = rig_.panel1;
};

// --- Tuning rules ---

TEST(RxControlTuning, OnlyVrxZeroWithNothingHoldingTheLoMovesIt) {
  struct Case {
    const char* name;
    int vrx;
    std::function<void(Rig&)> hold;
    bool loMoves;
  };
  const std::vector<Case> cases = {
      {"VRX 0, LO free", 0, [](Rig&) {}, true},
      {"VRX 0, LO LOCK", 0, [](Rig& r) { r.engine.LoLock = true; }, false},
      {"VRX 0, Shift held", 0, [](Rig& r) { r.shared.ShiftHeld = true; }, false},
      {"VRX 0, driver LO lock", 0, [](Rig& r) { r.engine.DriverLoLock = true; }, false},
      {"VRX 0, file input", 0, [](Rig& r) { r.UseFile(); }, false},
      {"VRX 1, LO free", 1, [](Rig&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.hold(r);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    RxControlModel& panel = c.vrx == 0 ? *r.panel0 : *r.panel1;
    RXbase& v = r.engine.Vrx(c.vrx);
    EXPECT_EQ(panel.LoMayMove(), c.loMoves);

    // Tune by: the LO moves under a fixed offset, or the VRX moves in the band.
    EXPECT_EQ(panel.TuneBy(1000.0), c.loMoves ? TuneResult::kLoMoved : TuneResult::kVrxMoved);
    EXPECT_DOUBLE_EQ(r.engine.Lo(), c.loMoves ? kLoHz + 1000.0 : kLoHz);
    EXPECT_DOUBLE_EQ(v.TuneOffsetHz(), c.loMoves ? 0.0 : 1000.0);
    EXPECT_EQ(v.FrequencyHz(), 7001000);

    // Tune to: likewise; an LO-only request changes nothing where the LO is held.
    EXPECT_EQ(panel.TuneTo(7010000.0, true), c.loMoves ? TuneResult::kLoMoved : TuneResult::kRefused);
    EXPECT_EQ(v.FrequencyHz(), c.loMoves ? 7010000 : 7001000);
    EXPECT_EQ(panel.TuneTo(7012000.0), c.loMoves ? TuneResult::kLoMoved : TuneResult::kVrxMoved);
    EXPECT_DOUBLE_EQ(r.engine.Lo(), c.loMoves ? 7012000.0 : kLoHz);
    EXPECT_EQ(v.FrequencyHz(), 7012000);
    // Another VRX never moves the LO, so VRX 0 stays where it was.
    if (c.vrx == 1) {
      EXPECT_EQ(r.engine.Vrx(0).FrequencyHz(), static_cast<std::int64_t>(kLoHz));
    }
  }
}

TEST(RxControlTuning, TuningMovesTheVrxOrTheLo) {
  Rig r;
  InputEngine& engine = r.engine;
  engine.SetLo(7000000);
  EXPECT_TRUE(engine.TuneVrxTo(1, 7010000));
  EXPECT_DOUBLE_EQ(engine.Vrx(1).TuneOffsetHz(), 10000.0);
  EXPECT_FALSE(engine.TuneVrxTo(1, 7030000));  // outside ±24000
  // VRX 0 steps move the LO (the VRXs keep their offsets) unless LO lock is on.
  EXPECT_NE(r.panel0->TuneBy(1000), TuneResult::kRefused);
  EXPECT_DOUBLE_EQ(engine.Lo(), 7001000.0);
  EXPECT_EQ(engine.Vrx(1).FrequencyHz(), 7011000);
  engine.LoLock = true;
  EXPECT_NE(r.panel0->TuneBy(500), TuneResult::kRefused);
  EXPECT_DOUBLE_EQ(engine.Lo(), 7001000.0);
  EXPECT_DOUBLE_EQ(engine.Vrx(0).TuneOffsetHz(), 500.0);
  engine.LoLock = false;
  EXPECT_EQ(r.panel0->TuneBy(-8000000), TuneResult::kRefused);  // the LO cannot go below 0
}

TEST_F(RxControl, OffsetsOutsideTheBandAndLoOutsideItsRangeAreRefused) {
  // In the band: ±24000 Hz around the LO, both ends included.
  RXbase& v = V1();
  EXPECT_EQ(panel1_->TuneTo(kLoHz + 24000.0), TuneResult::kVrxMoved);
  EXPECT_EQ(panel1_->TuneBy(1.0), TuneResult::kRefused);
  EXPECT_EQ(v.FrequencyHz(), 7024000);
  EXPECT_EQ(panel1_->TuneTo(kLoHz - 24001.0), TuneResult::kRefused);
  EXPECT_EQ(panel1_->TuneBy(std::nan("")), TuneResult::kRefused);
  EXPECT_DOUBLE_EQ(v.TuneOffsetHz(), 24000.0);

  // The LO: 0 … 2e9, exactly 0 accepted by a step; tune to wants 0 < f <= 2e9.
  engine_.SetLo(500.0);
  EXPECT_EQ(panel0_->TuneBy(-501.0), TuneResult::kRefused);
  EXPECT_EQ(panel0_->TuneBy(-500.0), TuneResult::kLoMoved);
  EXPECT_DOUBLE_EQ(engine_.Lo(), 0.0);
  EXPECT_EQ(panel0_->TuneTo(0.0), TuneResult::kRefused);
  EXPECT_EQ(panel0_->TuneTo(2000000001.0), TuneResult::kRefused);
  EXPECT_EQ(panel0_->TuneTo(2000000000.0), TuneResult::kLoMoved);
  EXPECT_EQ(panel0_->TuneBy(1.0), TuneResult::kRefused);
  EXPECT_DOUBLE_EQ(engine_.Lo(), 2000000000.0);
  // A target the LO cannot reach with the VRX's offset is refused, not clamped.
  V0().SetTuning(20000.0, V0().FrequencyHz());
  EXPECT_EQ(panel0_->TuneTo(10000.0), TuneResult::kRefused);
  EXPECT_DOUBLE_EQ(engine_.Lo(), 2000000000.0);
}

TEST_F(RxControl, WheelStepsDigitsAndTheStepLock) {
  struct Item {
    int item;
    double stepHz;
    const char* caption;
  };
  for (const Item& i : {Item{2, 1.0, "1 Hz"}, Item{6, 500.0, "500 Hz"}, Item{9, 6250.0, "6.25 KHz"},
                        Item{10, 8330.0, "8.33 KHz"}, Item{13, 12500.0, "12.5 KHz"},
                        Item{15, 100000.0, "100 KHz"}}) {
    EXPECT_EQ(TuningStepHz(i.item), i.stepHz) << i.item;
    EXPECT_STREQ(TuningStepCaption(i.item), i.caption);
  }
  RxControlModel& p = *panel1_;
  EXPECT_EQ(p.TuningStepItem(), kDefaultStepItem);
  p.SelectTuningStep(16);
  EXPECT_EQ(p.TuningStepItem(), kDefaultStepItem);
  p.SelectTuningStep(10);
  p.TuneTo(kLoHz);
  // A notch towards the user (negative) tunes up, away from the user down.
  p.Wheel(-1);
  EXPECT_EQ(V1().FrequencyHz(), 7008330);
  p.Wheel(2);
  EXPECT_EQ(V1().FrequencyHz(), 6991670);
  // A hovered spectrum digit sets the step; the step lock stops only the plain wheel.
  p.SetStepLock(true);
  p.Wheel(-1);
  EXPECT_EQ(V1().FrequencyHz(), 6991670);
  p.Wheel(-1, 7);
  EXPECT_EQ(V1().FrequencyHz(), 6991770);
  // The frequency display's digit places: 10^(9 - d) Hz a notch, not during entry.
  p.DialWheel(5, -1);
  EXPECT_EQ(V1().FrequencyHz(), 7001770);
  p.StartDirectEntry();
  p.DialWheel(9, -1);
  EXPECT_EQ(V1().FrequencyHz(), 7001770);
}

// --- Modes ---

TEST_F(RxControl, SamPressedTwiceReturnsToTheSidebandUsedBefore) {
  RxControlModel& p = *panel0_;
  RXbase& v = V0();
  EXPECT_EQ(p.LastSidebandMode(), kModeDsb);
  p.PressMode(kModeUsb);
  p.PressMode(kModeSam);
  EXPECT_EQ(v.Mode(), kModeSam);
  EXPECT_EQ(v.SamSideband(), kSamBoth);
  EXPECT_TRUE(p.ModeButtonDown(kModeSam));
  EXPECT_TRUE(p.ModeButtonDown(kModeDsb));
  EXPECT_FALSE(p.ModeButtonDown(kModeUsb));
  // In SAM the sideband buttons choose SAM's sidebands and SAM stays.
  p.PressMode(kModeLsb);
  EXPECT_EQ(v.Mode(), kModeSam);
  EXPECT_EQ(v.SamSideband(), kSamLower);
  EXPECT_TRUE(p.ModeButtonDown(kModeLsb));
  EXPECT_EQ(p.PresetCaption(0), "2600");
  // SAM again: back to USB, the mode used before SAM, not the SAM sideband chosen in it.
  EXPECT_TRUE(p.KeyTyped('s'));
  EXPECT_EQ(v.Mode(), kModeUsb);
  EXPECT_EQ(v.SamSideband(), kSamLower);
  EXPECT_TRUE(p.ModeButtonDown(kModeUsb));
  EXPECT_FALSE(p.ModeButtonDown(kModeSam));
  // Another mode leaves SAM directly.
  p.PressMode(kModeSam);
  p.PressMode(kModeCw);
  EXPECT_EQ(v.Mode(), kModeCw);
  EXPECT_EQ(p.LastSidebandMode(), kModeUsb);
  // FM and USER do not fade in again; the other modes do.
  RXbaseTestPeer::ClearWork(v, kRestartFade);
  p.PressMode(kModeUser);
  EXPECT_FALSE(RXbaseTestPeer::WorkAsked(v, kRestartFade));
  p.PressMode(kModeAm);
  EXPECT_TRUE(RXbaseTestPeer::WorkAsked(v, kRestartFade));
}

TEST_F(RxControl, WfmAndSwfmSwitchStereoWithoutReinitialisingTheChain) {
  RxControlModel& p = *panel0_;
  RXbase& v = V0();
  // At 48000 samples/s the broadcast submodes are not available; MFM is.
  EXPECT_FALSE(p.FmSubModeEnabled(kWfm));
  EXPECT_TRUE(p.FmSubModeEnabled(kMfm));
  p.PressMode(kModeFm);
  p.PressFmSubMode(kWfm);
  EXPECT_TRUE(p.ModeKey('o'));  // a mode key, but its button is disabled
  EXPECT_EQ(v.FmSubMode(), kNfm);

  engine_.SelectRate(192000);
  p.PressFmSubMode(kWfm);
  EXPECT_EQ(v.FmSubMode(), kWfm);
  EXPECT_TRUE(v.ReinitRequested());  // a real submode change
  RXbaseTestPeer::ClearReinitRequest(v);
  RXbaseTestPeer::ClearWork(v, kRebuildChannelFilter);
  p.PressFmSubMode(kSwfm);
  EXPECT_EQ(v.Mode(), kModeFm);
  EXPECT_EQ(v.FmSubMode(), kSwfm);
  EXPECT_FALSE(v.ReinitRequested());
  EXPECT_FALSE(RXbaseTestPeer::WorkAsked(v, kRebuildChannelFilter));
  EXPECT_TRUE(p.ModeKey('W'));
  EXPECT_EQ(v.FmSubMode(), kWfm);
  EXPECT_FALSE(v.ReinitRequested());
  v.SetDeemphMode(2);
  EXPECT_EQ(p.FmDeemphLabel(), "DEEM 75u");
  p.PressFmSubMode(kNfm);
  EXPECT_TRUE(v.ReinitRequested());
  v.SetDeemph(true);
  EXPECT_EQ(p.FmDeemphLabel(), "DEEMPH");
  // Outside FM a submode button only stores the submode.
  p.PressMode(kModeAm);
  p.PressFmSubMode(kMfm);
  EXPECT_EQ(v.Mode(), kModeAm);
  EXPECT_EQ(v.FmSubMode(), kMfm);

  // Below 24000 samples/s FM and USER cannot run: their buttons and keys do nothing.
  engine_.SelectRate(16000);
  EXPECT_FALSE(p.ModeEnabled(kModeFm));
  EXPECT_TRUE(p.ModeKey('f'));
  p.PressMode(kModeUser);
  EXPECT_EQ(v.Mode(), kModeAm);
}

TEST_F(RxControl, SelectivityPresets) {
  RxControlModel& p = *panel0_;
  RXbase& v = V0();
  p.PressMode(kModeUsb);
  p.SelectPreset(2);
  EXPECT_EQ(v.FilterEdgesHz().lowHz, 100.0f);
  EXPECT_EQ(v.FilterEdgesHz().highHz, 2400.0f);
  EXPECT_EQ(p.SelectedPreset(), 2);
  EXPECT_EQ(p.PresetCaption(2), "2400");
  // CW: a width around the present centre (the pitch).
  p.PressMode(kModeCw);
  RXbaseTestPeer::ClearWork(v, kRebuildChannelFilter);
  p.SelectPreset(0);
  EXPECT_EQ(v.FilterEdgesHz().lowHz, 625.0f);
  EXPECT_EQ(v.FilterEdgesHz().highHz, 775.0f);
  EXPECT_EQ(p.SelectedPreset(), 0);
  EXPECT_TRUE(RXbaseTestPeer::WorkAsked(v, kRebuildChannelFilter));
  p.SelectPreset(4);
  EXPECT_EQ(v.FilterEdgesHz().highHz, 775.0f);
}

// --- Direct frequency entry and band keys ---

TEST_F(RxControl, DirectEntryInKilohertz) {
  struct Case {
    char separator;
    const char* typed;
    const char* kept;
    std::int64_t hz;
  };
  const std::vector<Case> cases = {
      {'.', "7074.5", "7074.5", 7074500},
      {'.', "7074,5", "7074.5", 7074500},
      {',', "7074.5", "7074,5", 7074500},
      {'.', "14074.1", "14074.1", 14074100},   // exact, though 14074.1 × 1000 is not
      {'.', "0x7a0.0.5", "70.05", 70050},      // leading 0, letters, 2nd mark dropped
      {'.', "2000000", "2000000", 2000000000}, // the highest frequency
      {'.', "20000001", "2000000", 2000000000},
      {'.', "2000000.001", "2000000.00", 2000000000},
      {'.', "0.5", "5", 5000},                 // "0" and "." alone give no frequency
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RxControlModel& p = *panel0_;
    p.SetDecimalSeparator(c.separator);
    p.TuneTo(kLoHz);
    EXPECT_TRUE(p.KeyTyped(' '));
    ASSERT_TRUE(p.DirectEntryActive());
    EXPECT_EQ(p.DisplayFrequencyHz(), 0);
    for (const char* k = c.typed; *k != '\0'; ++k) p.KeyTyped(*k);
    EXPECT_EQ(p.DirectEntryText(), c.kept);
    EXPECT_EQ(p.DisplayFrequencyHz(), c.hz);
    p.ConfirmEntry();
    EXPECT_FALSE(p.DirectEntryActive());
    EXPECT_EQ(V0().FrequencyHz(), c.hz);
  }
}

TEST_F(RxControl, EscapeAndBackspaceInDirectEntry) {
  RxControlModel& p = *panel1_;
  p.TuneTo(7003000.0);
  p.StartDirectEntry();
  for (char c : std::string("7074.5")) p.TypeEntryCharacter(c);
  p.EntryBackspace();
  EXPECT_EQ(p.DirectEntryText(), "7074.");
  EXPECT_EQ(p.DisplayFrequencyHz(), 7074000);
  p.AbortEntry();
  EXPECT_FALSE(p.DirectEntryActive());
  EXPECT_EQ(p.DisplayFrequencyHz(), 7003000);
  EXPECT_EQ(V1().FrequencyHz(), 7003000);
  // Enter with nothing typed (or everything erased) gives no frequency: no retune.
  p.StartDirectEntry();
  p.TypeEntryCharacter('9');
  p.EntryBackspace();
  EXPECT_EQ(p.DisplayFrequencyHz(), 0);
  p.ConfirmEntry();
  EXPECT_EQ(V1().FrequencyHz(), 7003000);
  // Typing outside entry goes to the mode keys, not the entry.
  EXPECT_TRUE(p.KeyTyped('c'));
  EXPECT_EQ(V1().Mode(), kModeCw);
  EXPECT_FALSE(p.KeyTyped('7'));
}

TEST_F(RxControl, BandKeysTuneOrTypeTheirDigitDuringEntry) {
  RxControlModel& p = *panel0_;
  const char* digits = "7894561230";
  for (int k = 0; k < kBandKeys; ++k) EXPECT_EQ(BandKeyDigit(static_cast<BandKey>(k)), digits[k]);
  p.PressBand(BandKey::k80m);
  EXPECT_EQ(V0().FrequencyHz(), 3500000);
  p.PressBand(BandKey::k2m);
  EXPECT_EQ(V0().FrequencyHz(), 144000000);
  p.StartDirectEntry();
  p.PressBand(BandKey::k80m);
  p.PressBand(BandKey::k15m);
  p.TypeEntryCharacter('.');
  p.PressBand(BandKey::k160m);
  EXPECT_EQ(p.DirectEntryText(), "81.7");
  p.ConfirmEntry();
  EXPECT_EQ(V0().FrequencyHz(), 81700);
}

// --- Notch lock ---

TEST_F(RxControl, NotchLockMovesEnabledNotchesAndLetsGoAtTheLimit) {
  RxControlModel& p = *panel1_;
  RXbase& v = V1();
  ASSERT_EQ(v.VrxRateSps(), 12000);  // notches stay within ±6000 Hz
  p.TuneTo(kLoHz);
  v.SetNotchFrequency(0, 1000.0f);
  v.SetNotchFrequency(1, 1500.0f);
  p.SetNotch(0, true);
  p.SetNotchLock(true);
  p.TuneBy(100.0);
  EXPECT_EQ(v.Notch(0).frequencyHz, 900.0f);
  EXPECT_EQ(v.Notch(1).frequencyHz, 1500.0f);  // not enabled
  // VRX 0 moving the LO changes its frequency too: its notches follow as well.
  RXbase& v0 = V0();
  panel0_->SetNotch(2, true);
  v0.SetNotchFrequency(2, 300.0f);
  panel0_->SetNotchLock(true);
  EXPECT_EQ(panel0_->TuneBy(-200.0), TuneResult::kLoMoved);
  EXPECT_EQ(v0.Notch(2).frequencyHz, 500.0f);

  // A notch that would leave the channel releases the lock; nothing moves.
  v.SetNotchFrequency(0, 5950.0f);
  v.SetNotchFrequency(2, 100.0f);
  p.SetNotch(2, true);
  p.TuneBy(-100.0);
  EXPECT_FALSE(p.NotchLockOn());
  EXPECT_EQ(v.Notch(0).frequencyHz, 5950.0f);
  EXPECT_EQ(v.Notch(2).frequencyHz, 100.0f);
  p.TuneBy(-100.0);
  EXPECT_EQ(v.Notch(2).frequencyHz, 100.0f);
}

// --- Requests ---

TEST_F(RxControl, RequestsAreAppliedInOrder) {
  RxControlModel& p = *panel0_;
  RXbase& v = V0();
  // Sliders: the later request wins; out-of-range values are ignored.
  Post(kRequestAfLevel, 218);
  Post(kRequestSquelchLevel, 109);
  Post(kRequestAfLevel, 109);
  Post(kRequestAfLevel, 219);
  Post(kRequestSquelchLevel, -1);
  p.ProcessRequests();
  EXPECT_EQ(v.AfLevelPosition(), 109);
  EXPECT_FLOAT_EQ(v.Volume(), 0.25f);
  EXPECT_EQ(v.SquelchPosition(), 109);
  EXPECT_FLOAT_EQ(v.SquelchLevelDb(), -80.0f);
  EXPECT_EQ(p.SquelchLevelText(), "-80 dB");
  EXPECT_EQ(v.Requests().Pending(), 0u);

  // A VFO's frequency is set, then the VRX is tuned to it; a set on the inactive VFO only
  // stores it.
  Post(kRequestSetVfoFrequency, 1, 7100000);
  Post(kRequestSetVfoFrequency, 0, 7050000);
  Post(kRequestTuneToVfo, 0);
  Post(kRequestSetVfoFrequency, 0, 0);           // out of range
  Post(kRequestSetVfoFrequency, 0, 2000000001);  // out of range
  Post(kRequestPressVfo, 2);                     // no such VFO
  p.Tick();
  EXPECT_EQ(v.FrequencyHz(), 7050000);
  EXPECT_DOUBLE_EQ(v.VfoHz(0), 7050000.0);
  EXPECT_DOUBLE_EQ(v.VfoHz(1), 7100000.0);
  Post(kRequestPressVfo, 1);
  Post(kRequestSetVfoFrequency, 1, 7200000);
  p.Tick();
  EXPECT_EQ(v.ActiveVfo(), 1);
  EXPECT_EQ(v.FrequencyHz(), 7200000);

  // Mode requests only while CAT may change the mode.
  v.SetCatRxModeControl(false);
  Post(kRequestModeKey, '3');
  p.ProcessRequests();
  EXPECT_EQ(v.Mode(), kModeAm);
  v.SetCatRxModeControl(true);
  Post(kRequestModeKey, '3');
  Post(kRequestModeKey, 0x1234);
  p.ProcessRequests();
  EXPECT_EQ(v.Mode(), kModeCw);

  // Transmit mutes and shows RF MUTE; receive undoes both.
  Post(kRequestTransmit, 1);
  p.ProcessRequests();
  EXPECT_TRUE(v.TransmitMute());
  EXPECT_TRUE(v.Muted());
  EXPECT_TRUE(p.RfMuteShown());
  Post(kRequestTransmit, 2);
  p.ProcessRequests();
  EXPECT_TRUE(v.Muted());
  Post(kRequestTransmit, 0);
  p.ProcessRequests();
  EXPECT_FALSE(v.TransmitMute());
  EXPECT_FALSE(v.Muted());
  EXPECT_FALSE(p.RfMuteShown());
}

// A VFO set over CAT reads back only what took effect: where the VRX cannot go (outside the
// band of a file, or of the LO VRX 1 cannot move) the active VFO keeps where the VRX stayed.
TEST(RxControlRequests, ActiveVfoShowsOnlyATuneThatTookEffect) {
  struct Case {
    const char* what;
    bool file;
    int vrx;
    int vfo;  // the VFO set; VFO A is active
    double setHz;
    double vfoHz;  // read back from the set VFO
    std::int64_t vrxHz;
  };
  const Case cases[] = {
      {"file, in band", true, 0, 0, 7010000.0, 7010000.0, 7010000},
      {"file, outside the band", true, 0, 0, 7300000.0, 7000000.0, 7000000},
      {"file, inactive VFO is only stored", true, 0, 1, 7300000.0, 7300000.0, 7000000},
      {"live VRX 1, outside the band", false, 1, 0, 7300000.0, 7000000.0, 7000000},
      {"live VRX 0 moves the LO", false, 0, 0, 7300000.0, 7300000.0, 7300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    if (c.file) rig.UseFile();
    RxControlModel& panel = c.vrx == 0 ? *rig.panel0 : *rig.panel1;
    RXbase& v = panel.Vrx();
    ASSERT_EQ(panel.TuneTo(kLoHz), c.vrx == 0 && !c.file ? TuneResult::kLoMoved : TuneResult::kVrxMoved);
    ASSERT_DOUBLE_EQ(v.VfoHz(0), kLoHz);
    v.Requests().Post({kRequestSetVfoFrequency, c.vfo, static_cast<std::int64_t>(c.setHz)});
    panel.ProcessRequests();
    EXPECT_DOUBLE_EQ(v.VfoHz(c.vfo), c.vfoHz);
    EXPECT_EQ(v.FrequencyHz(), c.vrxHz);
  }
}

TEST_F(RxControl, AfcCorrectionMovesTheVrxOnTickAndIsCleared) {
  RXbase& v = V0();
  panel0_->TuneTo(kLoHz);
  RXbaseTestPeer::AddTuneCorrection(v, 250.0);
  panel0_->Tick();
  EXPECT_DOUBLE_EQ(v.TuneOffsetHz(), 250.0);
  EXPECT_DOUBLE_EQ(engine_.Lo(), kLoHz);  // even where VRX 0 could move the LO
  EXPECT_EQ(v.FrequencyHz(), 7000250);
  EXPECT_EQ(RXbaseTestPeer::PendingTuneCorrection(v), 0.0);
  // A correction beyond the band is dropped.
  RXbaseTestPeer::AddTuneCorrection(v, 30000.0);
  panel0_->Tick();
  EXPECT_DOUBLE_EQ(v.TuneOffsetHz(), 250.0);
  EXPECT_EQ(RXbaseTestPeer::PendingTuneCorrection(v), 0.0);
}

TEST_F(RxControl, AtMostOneMemoryControlButtonIsDown) {
  engine_.AddVrx();
  auto panel2 = std::make_unique<RxControlModel>(engine_, 2, shared_);
  EXPECT_EQ(shared_.MemoryControlVrx(), -1);
  panel0_->PressMemoryControl(true);
  panel2->PressMemoryControl(true);
  EXPECT_FALSE(panel0_->MemoryControlDown());
  EXPECT_TRUE(panel2->MemoryControlDown());
  panel0_->PressMemoryControl(false);  // not down: changes nothing
  EXPECT_EQ(shared_.MemoryControlVrx(), 2);
  panel2->PressMemoryControl(false);
  EXPECT_EQ(shared_.MemoryControlVrx(), -1);
  panel1_->PressMemoryControl(true);
  panel1_.reset();  // a removed receiver gives it up
  EXPECT_EQ(shared_.MemoryControlVrx(), -1);
}

// --- Display values ---

TEST(LdbmText, DbmWithOneDecimalAndAFloor) {
  struct Case {
    double level;
    const char* text;
  };
  for (const Case& c : {Case{-3.0, "-72.2 dBm"}, Case{-4.391, "-100.0 dBm"}, Case{0.609, "0.0 dBm"},
                        Case{1.0, "7.8 dBm"}, Case{-6.9, "-150.0 dBm"}, Case{-15.0, "-150.0 dBm"}}) {
    EXPECT_EQ(LdbmText(c.level), c.text) << c.level;
  }
}

TEST_F(RxControl, TimerRefreshesTheSlowLabelsEveryEighthTick) {
  RxControlModel& p = *panel0_;
  RXbase& v = V0();
  p.PressMode(kModeSam);
  RXbaseTestPeer::PublishMeasurements(v, {-3.0, 0.25, -12.34});
  p.Tick();
  EXPECT_EQ(p.Display().ldbmText, "-72.2 dBm");
  EXPECT_TRUE(p.Display().samOffsetShown);
  EXPECT_EQ(p.Display().samOffsetText, "Offs -12.3 Hz");
  EXPECT_DOUBLE_EQ(p.Display().fmTuningValue, 16.0);
  RXbaseTestPeer::PublishMeasurements(v, {-4.0, 0.0, 5.0});
  for (int t = 0; t < 7; ++t) p.Tick();
  EXPECT_EQ(p.Display().ldbmText, "-72.2 dBm");
  EXPECT_DOUBLE_EQ(p.Display().sMeterLevel, -4.0);  // the meter itself follows every tick
  p.Tick();
  EXPECT_EQ(p.Display().ldbmText, "-92.2 dBm");
  EXPECT_EQ(p.Display().samOffsetText, "Offs 5.0 Hz");
  // A stopped receiver shows no stereo or RDS indication, whatever was published last.
  RXbaseTestPeer::PublishFmStatus(v, {0.45f, true, true});
  p.Tick();
  EXPECT_FALSE(p.Display().stereoShown);
  EXPECT_FALSE(p.Display().rdsShown);
}

}  // namespace
}  // namespace zv
