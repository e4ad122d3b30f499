#include "app/rx_ctrl_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/rx_control_model.h"
#include "app/rx_ctrl_record.h"
#include "dsp/mode_table.h"
#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "support/vrx_engine.h"

namespace zv {
namespace {

// A filter memory with its own edges in every slot, none of them a preset.
StoredFilterMemory DistinctFilterMemory() {
  StoredFilterMemory m;
  m.cwWidthHz = 300.0f;
  m.am = {-3100.0f, 3100.0f};
  m.samSingle = {-20.0f, 3000.0f};
  m.samBoth = {-3200.0f, 3300.0f};
  m.ssb = {300.0f, 2500.0f};
  m.dsb = {-2600.0f, 2600.0f};
  m.nfm = {-5500.0f, 5500.0f};
  m.mfm = {-16000.0f, 16000.0f};
  m.wfm = {-50000.0f, 50000.0f};
  m.user = {500.0f, 9500.0f};
  return m;
}

// The RX control window's own fields at their defaults, the others (extended window, window
// places, rig coupling, CW AFC) kept.
RxCtrlRecord WithoutControlWindowFields(RxCtrlRecord r) {
  const RxCtrlRecord d;
  r.afLevelPos = d.afLevelPos;
  r.squelchPos = d.squelchPos;
  r.tuningStepIndex = d.tuningStepIndex;
  r.cwPitchHz = d.cwPitchHz;
  r.vfoAHz = d.vfoAHz;
  r.vfoBHz = d.vfoBHz;
  r.sMeterPeak = d.sMeterPeak;
  r.cwPeakOn = d.cwPeakOn;
  r.nrOn = d.nrOn;
  r.notchOn = d.notchOn;
  r.squelchOn = d.squelchOn;
  r.muteOn = d.muteOn;
  r.mode = d.mode;
  r.samSideband = d.samSideband;
  r.activeVfo = d.activeVfo;
  r.fmSubMode = d.fmSubMode;
  r.nbMode = d.nbMode;
  r.agcMode = d.agcMode;
  r.filterMemory = d.filterMemory;
  return r;
}

TEST(RxCtrlSettings, ApplyPressesTheStoredChoicesAndCaptureGivesThemBack) {
  test::VrxEngine rig;
  RxControlModel panel(rig.engine, 0, rig.shared);
  RXbase& v = panel.Vrx();
  // The receiver is in USB already, with other edges than its stored ones.
  panel.PressMode(kModeUsb);
  panel.SelectPreset(2);

  RxCtrlRecord r;
  r.afLevelPos = 218;
  r.squelchPos = 0;
  r.tuningStepIndex = 10;
  r.cwPitchHz = 612.5f;
  r.vfoAHz = 3600000.0;
  r.vfoBHz = 14074000.0;
  r.sMeterPeak = r.cwPeakOn = r.nrOn = r.squelchOn = r.muteOn = true;
  r.notchOn = {true, false, true, false};
  r.mode = kModeUsb;
  r.samSideband = kSamLower;
  r.activeVfo = 1;
  r.fmSubMode = kMfm;
  r.nbMode = kNbNarrow;
  r.agcMode = 1;
  r.filterMemory = DistinctFilterMemory();
  // Fields of the other windows, which neither Apply nor Capture touch.
  r.exAgcPos = 3;
  r.notchFreqHz = {100.0f, 200.0f, 300.0f, 400.0f};
  r.deemphMode = 2;
  r.fmMono = true;
  r.cwAfcOn = true;
  r.workspaces[4].rxControl = {12, 34, true};
  r.origEnableConnection = true;

  ApplyRxCtrlRecord(panel, r);
  EXPECT_EQ(v.Mode(), kModeUsb);
  EXPECT_EQ(v.FilterEdgesHz().lowHz, 300.0f);  // the stored USB edges, not those in force before
  EXPECT_EQ(v.FilterEdgesHz().highHz, 2500.0f);
  EXPECT_EQ(v.FmSubMode(), kMfm);
  EXPECT_EQ(v.SamSideband(), kSamLower);
  EXPECT_EQ(v.ActiveVfo(), 1);
  EXPECT_EQ(v.FrequencyHz(), 14074000);  // VFO B pressed: tuned to it
  EXPECT_DOUBLE_EQ(v.VfoHz(0), 3600000.0);
  EXPECT_FLOAT_EQ(v.Volume(), 1.0f);
  EXPECT_FLOAT_EQ(v.SquelchLevelDb(), -130.0f);
  EXPECT_EQ(v.NbMode(), kNbNarrow);
  EXPECT_EQ(v.AgcMode(), 1);
  EXPECT_EQ(v.CwPitchHz(), 612.5f);
  EXPECT_FALSE(v.SMeterRms());
  EXPECT_TRUE(v.CwPeakOn() && v.NrOn() && v.SquelchOn() && v.Muted());
  EXPECT_TRUE(v.Notch(0).enabled && v.Notch(2).enabled);
  EXPECT_FALSE(v.Notch(1).enabled || v.Notch(3).enabled);
  EXPECT_EQ(panel.TuningStepItem(), 10);
  EXPECT_EQ(v.DeemphMode(), 1);  // the extended window's field is not applied here
  EXPECT_FALSE(v.FmMono());

  RxCtrlRecord back = WithoutControlWindowFields(r);
  CaptureRxCtrlRecord(panel, back);
  EXPECT_TRUE(back == r);
  EXPECT_EQ(back.filterMemory, r.filterMemory);
  EXPECT_EQ(back.notchOn, r.notchOn);
}

TEST(RxCtrlSettings, TheModeTakesItsStoredFilterWhateverWasInForce) {
  struct Case {
    const char* name;
    int mode;
    int samSideband;
    int rateSps;
    int expectedMode;
    float low;
    float high;
  };
  const std::vector<Case> cases = {
      {"USB", kModeUsb, kSamBoth, 48000, kModeUsb, 300.0f, 2500.0f},
      {"LSB: the shared slot mirrored", kModeLsb, kSamBoth, 48000, kModeLsb, -2500.0f, -300.0f},
      {"SAM on the lower sideband", kModeSam, kSamLower, 48000, kModeSam, -3000.0f, 20.0f},
      {"CW: the stored width around the pitch", kModeCw, kSamBoth, 48000, kModeCw, 462.5f, 762.5f},
      {"no such mode: LSB", 9, kSamBoth, 48000, kModeLsb, -2500.0f, -300.0f},
      {"USER below 24000 samples/s: LSB", kModeUser, kSamBoth, 16000, kModeLsb, -2500.0f, -300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::VrxEngine rig;
    rig.engine.SelectRate(c.rateSps);
    RxControlModel panel(rig.engine, 1, rig.shared);
    RXbase& v = panel.Vrx();
    panel.PressMode(c.expectedMode);
    panel.SelectPreset(3);

    RxCtrlRecord r;
    r.mode = c.mode;
    r.samSideband = c.samSideband;
    r.cwPitchHz = 612.5f;
    r.filterMemory = DistinctFilterMemory();
    ApplyRxCtrlRecord(panel, r);
    EXPECT_EQ(v.Mode(), c.expectedMode);
    EXPECT_TRUE(panel.ModeButtonDown(c.expectedMode));
    EXPECT_EQ(v.FilterEdgesHz().lowHz, c.low);
    EXPECT_EQ(v.FilterEdgesHz().highHz, c.high);
  }
}

TEST(RxCtrlSettings, CaptureFilesTheEdgesInForceAndKeepsTheReceiversMemory) {
  test::VrxEngine rig;
  RxControlModel panel(rig.engine, 1, rig.shared);
  RXbase& v = panel.Vrx();
  // A receiver without a mode (as a VRX starts before its engine applies one) leaves the
  // record's mode choices as they are.
  v.ForgetMode();
  RxCtrlRecord r;
  r.mode = kModeUser;
  r.fmSubMode = kSwfm;
  r.samSideband = kSamUpper;
  CaptureRxCtrlRecord(panel, r);
  EXPECT_EQ(r.mode, kModeUser);
  EXPECT_EQ(r.fmSubMode, kSwfm);
  EXPECT_EQ(r.samSideband, kSamUpper);

  ApplyRxCtrlRecord(panel, RxCtrlRecord{});
  panel.PressMode(kModeCw);
  panel.SelectPreset(3);  // 750 Hz, filed by the mode change below
  panel.PressMode(kModeLsb);
  panel.SelectPreset(1);  // -2200 … -200 Hz, in force only
  std::array<float, FilterEdgeMemory::kSlotFloats> before{};
  v.EdgeMemory().Store(before);

  CaptureRxCtrlRecord(panel, r);
  EXPECT_EQ(r.mode, kModeLsb);
  EXPECT_EQ(r.filterMemory.cwWidthHz, 750.0f);
  EXPECT_EQ(r.filterMemory.ssb, (StoredEdges{200.0f, 2200.0f}));  // kept the upper-sideband way
  EXPECT_EQ(r.filterMemory.am, RxCtrlRecord{}.filterMemory.am);
  std::array<float, FilterEdgeMemory::kSlotFloats> after{};
  v.EdgeMemory().Store(after);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace zv
