/*
 * Tests for RxExControlModel, the extended control panel, driven on a one-receiver engine that is
 * never started, so each setter's effect can be read straight from the VRX's fields. Each test
 * calls the panel's setters and then checks three things: the value the VRX holds, the work flags
 * raised for the processing chain, and how positions or frequencies out of range are clamped or
 * ignored. RXbaseTestPeer reaches the VRX's pending work and its main AGC. ClearFlags empties the
 * pending work before a call, so Asked sees only what that one call raised. The last two tests
 * carry RxCtrlRecord through Apply and Capture.
 */
#include "app/rx_ex_control_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/rx_ctrl_record.h"
#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "engine/input_engine.h"
#include "support/rx_base_peer.h"
#include "support/vrx_engine.h"

namespace zv {
namespace {

// An engine with its one receiver, not started: the panel acts on the VRX's fields.
class RxExControl : public ::testing::Test {
 protected:
  // The engine's first receiver, the one model_ was built on.
  RXbase& V() { return engine_.Vrx(0); }

  // Clears the work asked of the chain, as the processing thread does once it has taken it.
  void ClearFlags() { RXbaseTestPeer::ClearWork(V(), ~0u); }
  bool Asked(unsigned work) { return RXbaseTestPeer::WorkAsked(V(), work); }
  CxAGC& MainAgc() { return RXbaseTestPeer::MainAgc(V()); }

  test::VrxEngine rig_{1};
  // Members initialise in declaration order: rig_ first, then engine_ as a reference into it, then
  // model_ on engine_. Reordering them would bind to an unbuilt engine.
  InputEngine& engine_ = rig_.engine;
  RxExControlModel model_{engine_, 0};
};

// The main AGC's gain exponents, measured on the AGC itself: its gain while off (10^x), and
// the gain it starts from when switched on (the ceiling, log10 units).
double FixedGainExponent(CxAGC& agc) {
  // With the AGC off its gain is fixed, so output over input for one tiny sample gives 10^x. At
  // AGC position 2 (x = 1.05), 1e-7 comes out near 1.12e-6. The helper leaves the AGC off.
  agc.SetOn(false);
  cf32 sample{1e-7f, 0.0f};
  agc.Process(&sample, 1);
  return std::log10(sample.real() / 1e-7);
}
double Ceiling(CxAGC& agc) {
  // Switching off then on restarts the AGC from its ceiling, and LogGain already reports log10
  // units. The helper leaves the AGC on.
  agc.SetOn(false);
  agc.SetOn(true);
  cf32 sample{1e-12f, 0.0f};  // far below the target: the gain stays pinned at the ceiling
  agc.Process(&sample, 1);
  return agc.LogGain();
}

// Positions run 0..200 and map through u = position / 200. For example, AGC at 2 gives u = 0.01,
// so x = 1.05 and the label is 21. NB at 100 gives (65 − 130) / 20 = −3.25. All cases share one
// panel, so each slider keeps its last position between cases.
TEST_F(RxExControl, SliderPositionsSetTheirVrxValuesAndLabels) {
  struct Case {
    ExSlider slider;
    int position;
    double expected;  // the VRX value
    const char* label;
  };
  const std::vector<Case> cases = {
      // AGC: x = 1 + 5u; the label is x × 20.
      {ExSlider::kAgc, 0, 1.0, "20"},
      {ExSlider::kAgc, 2, 1.05, "21"},
      {ExSlider::kAgc, 160, 5.0, "100"},
      {ExSlider::kAgc, 200, 6.0, "120"},
      // NB: 10^((130u − 130) / 20).
      {ExSlider::kNb, 0, std::pow(10.0, -6.5), "0"},
      {ExSlider::kNb, 100, std::pow(10.0, -3.25), "100"},
      {ExSlider::kNb, 200, 1.0, "200"},
      // NR: 1001 − 333 log10(5p + 1).
      {ExSlider::kNr, 0, 1001.0, "0"},
      {ExSlider::kNr, 100, 1001.0 - 333.0 * std::log10(501.0), "100"},
      {ExSlider::kNr, 200, 1001.0 - 333.0 * std::log10(1001.0), "200"},
      // CWPK: 0.95 + 0.049u.
      {ExSlider::kCwPeak, 0, 0.95, "0"},
      {ExSlider::kCwPeak, 100, 0.9745, "100"},
      {ExSlider::kCwPeak, 200, 0.999, "200"},
      // FM SNR: position / 65.
      {ExSlider::kFmSnr, 0, 0.0, "0"},
      {ExSlider::kFmSnr, 65, 1.0, "65"},
      {ExSlider::kFmSnr, 200, 200.0 / 65.0, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slider " + std::to_string(static_cast<int>(c.slider)) + " at " + std::to_string(c.position));
    double actual = 0.0;
    switch (c.slider) {
      case ExSlider::kAgc:
        model_.SetAgcSlider(c.position);
        // One AGC position sets both the fixed gain and the ceiling to the same exponent, so both
        // are checked.
        EXPECT_NEAR(FixedGainExponent(MainAgc()), c.expected, 1e-5);
        actual = Ceiling(MainAgc());
        break;
      case ExSlider::kNb:
        model_.SetNbSlider(c.position);
        actual = V().NbThreshold();
        break;
      case ExSlider::kNr:
        model_.SetNrSlider(c.position);
        actual = V().NrLevel();
        break;
      case ExSlider::kCwPeak:
        model_.SetCwPeakSlider(c.position);
        actual = V().CwPeakRadius();
        break;
      case ExSlider::kFmSnr:
        model_.SetFmSnrSlider(c.position);
        actual = V().FmSnrLevel();
        break;
    }
    // The tolerance is relative to the expected value, with a floor of 1. Small values such as
    // 10^−6.5 are therefore held to an absolute 1e-6.
    EXPECT_NEAR(actual, c.expected, 1e-6 * std::max(1.0, std::abs(c.expected)));
    EXPECT_EQ(model_.SliderPosition(c.slider), c.position);
    EXPECT_EQ(model_.SliderLabel(c.slider), c.label);
  }
}

TEST_F(RxExControl, SlidersRaiseTheChainsFlagsAndIgnorePositionsOutOfRange) {
  struct Case {
    const char* name;
    std::function<void(RxExControlModel&, int)> set;
    ExSlider slider;
    unsigned work;  // 0: the chain reads the value every block
  };
  const std::vector<Case> cases = {
      {"AGC", &RxExControlModel::SetAgcSlider, ExSlider::kAgc, 0},
      {"NB", &RxExControlModel::SetNbSlider, ExSlider::kNb, 0},
      {"NR", &RxExControlModel::SetNrSlider, ExSlider::kNr, kNrLevelChanged},
      {"CWPK", &RxExControlModel::SetCwPeakSlider, ExSlider::kCwPeak, kRebuildChannelFilter},
      {"SNR", &RxExControlModel::SetFmSnrSlider, ExSlider::kFmSnr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from the valid position 120, then clear the flags, so any flag seen next comes from
    // the rejected positions alone.
    c.set(model_, 120);
    ClearFlags();
    // Snapshot every slider's VRX value, so a rejected position is shown to move none of them, not
    // just its own.
    const float nb = V().NbThreshold();
    const float nr = V().NrLevel();
    const float radius = V().CwPeakRadius();
    const float snr = V().FmSnrLevel();
    const double agc = FixedGainExponent(MainAgc());
    // −1 and 201 sit just outside 0..200. They are dropped rather than clamped, so the position
    // stays at 120.
    for (const int outside : {-1, 201}) {
      c.set(model_, outside);
      EXPECT_EQ(model_.SliderPosition(c.slider), 120);
    }
    EXPECT_EQ(V().NbThreshold(), nb);
    EXPECT_EQ(V().NrLevel(), nr);
    EXPECT_EQ(V().CwPeakRadius(), radius);
    EXPECT_EQ(V().FmSnrLevel(), snr);
    EXPECT_EQ(FixedGainExponent(MainAgc()), agc);
    EXPECT_FALSE(Asked(kNrLevelChanged) || Asked(kRebuildChannelFilter));

    // 7 differs from 120, so the value changes. Only sliders with a work bit are checked for it;
    // the others are read each block.
    c.set(model_, 7);
    if (c.work != 0) {
      EXPECT_TRUE(Asked(c.work));
    }
    // No slider restarts the audio fade; only some toggles do.
    EXPECT_FALSE(Asked(kRestartFade));
  }
}

TEST_F(RxExControl, TogglesSetTheirVrxFlagsAndSomeFadeTheAudioIn) {
  struct Case {
    const char* name;
    std::function<void(RxExControlModel&, bool)> set;
    // A pointer to RXbase's const getter for the toggle, called on V() below.
    bool (RXbase::*field)() const;
    bool fades;
  };
  const std::vector<Case> cases = {
      {"AFC", &RxExControlModel::SetFmAfc, &RXbase::FmAfcOn, false},
      {"MONO", &RxExControlModel::SetFmMono, &RXbase::FmMono, false},
      {"SNR", &RxExControlModel::SetFmSnr, &RXbase::FmSnrOn, false},
      {"PDBPF", &RxExControlModel::SetPdbpf, &RXbase::PdbpfOn, true},
      {"DEEM", &RxExControlModel::SetDeemph, &RXbase::DeemphOn, true},
      {"SOFT", &RxExControlModel::SetAmSoft, &RXbase::AmSoftOn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both directions are tried, with the flags cleared before each, so a toggle must fade (or
    // not) both when switched on and when switched off.
    for (const bool on : {true, false}) {
      ClearFlags();
      c.set(model_, on);
      EXPECT_EQ((V().*c.field)(), on);
      EXPECT_EQ(Asked(kRestartFade), c.fades);
    }
  }
  // The loop left every toggle off. Turning all of them on checks that the panel's own getters
  // follow the VRX.
  model_.SetFmAfc(true);
  model_.SetFmMono(true);
  model_.SetFmSnr(true);
  model_.SetPdbpf(true);
  model_.SetDeemph(true);
  model_.SetAmSoft(true);
  EXPECT_TRUE(model_.FmAfcOn() && model_.FmMonoOn() && model_.FmSnrOn() && model_.PdbpfOn() &&
              model_.DeemphOn() && model_.AmSoftOn());
}

TEST_F(RxExControl, DeemphasisModeRebuildsTheIirFiltersOnlyInBroadcastFm) {
  struct Case {
    int mode;
    int fmSubMode;
    bool rebuilds;
  };
  // The AM/WFM case shows that the sub-mode alone is not enough: a rebuild needs FM mode together
  // with WFM or SWFM.
  for (const Case& c : {Case{kModeFm, kNfm, false}, Case{kModeFm, kMfm, false}, Case{kModeAm, kWfm, false},
                        Case{kModeFm, kWfm, true}, Case{kModeFm, kSwfm, true}}) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.fmSubMode));
    V().ChangeMode(c.mode, c.fmSubMode, kSamBoth);
    V().SetFmSubMode(c.fmSubMode);  // whatever the input rate allows
    // Each value differs from the one before it in the list, and the last one is 1, which the
    // out-of-range check below relies on.
    for (const int deemph : {0, 2, 1}) {
      ClearFlags();
      model_.SetDeemphMode(deemph);
      EXPECT_EQ(V().DeemphMode(), deemph);
      EXPECT_EQ(model_.DeemphMode(), deemph);
      EXPECT_EQ(Asked(kRebuildIirFilters), c.rebuilds);
    }
    ClearFlags();
    // 3 and −1 are outside 0..2. Both are ignored, the mode stays at 1, and no rebuild is asked.
    model_.SetDeemphMode(3);
    model_.SetDeemphMode(-1);
    EXPECT_EQ(V().DeemphMode(), 1);
    EXPECT_FALSE(Asked(kRebuildIirFilters));
  }
}

TEST_F(RxExControl, PdbpfLowEdgeStaysBelowTheHighEdge) {
  // The high edge is set first so that the low edge of 300 fits under it.
  model_.SetPdbpfHigh(3000.0f);
  model_.SetPdbpfLow(300.0f);
  struct Step {
    const char* name;
    bool high;    // which edge is set
    float hz;
    float low;    // edges afterwards
    float high_;
  };
  // The low edge's limit is min(2950, high − 50). High 3000 clamps low 2990 to 2950. High 1000
  // pulls low down to 950. High 20 clamps to its minimum of 100, which pulls low to 50. Low 0
  // clamps to 10. High 9000 clamps to 5950. NaN and infinity leave both edges unchanged.
  const std::vector<Step> steps = {
      {"low up to the high edge's limit", false, 2990.0f, 2950.0f, 3000.0f},
      {"high down pulls the low edge", true, 1000.0f, 950.0f, 1000.0f},
      {"low above high - 50", false, 980.0f, 950.0f, 1000.0f},
      {"high to its minimum", true, 20.0f, 50.0f, 100.0f},
      {"low below its minimum", false, 0.0f, 10.0f, 100.0f},
      {"high above its maximum", true, 9000.0f, 10.0f, 5950.0f},
      {"low to the fixed maximum", false, 5000.0f, 2950.0f, 5950.0f},
      {"not a number", false, std::numeric_limits<float>::quiet_NaN(), 2950.0f, 5950.0f},
      {"infinite high", true, std::numeric_limits<float>::infinity(), 2950.0f, 5950.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ClearFlags();
    if (s.high) {
      model_.SetPdbpfHigh(s.hz);
    } else {
      model_.SetPdbpfLow(s.hz);
    }
    EXPECT_EQ(V().PdbpfEdgesHz().lowHz, s.low);
    EXPECT_EQ(V().PdbpfEdgesHz().highHz, s.high_);
    EXPECT_EQ(model_.PdbpfLowMaxHz(), std::min(2950.0f, s.high_ - 50.0f));
    // Every finite input asks for a rebuild, even when the edge ends where it was (980 clamps to
    // 950 again). Non-finite inputs are dropped, not clamped.
    EXPECT_EQ(Asked(kRebuildPdbpf), std::isfinite(s.hz));
  }
}

TEST_F(RxExControl, AmSoftCutoffAndNotchesAreClampedToTheirRanges) {
  struct Case {
    float hz;
    float expected;
  };
  // The cutoff clamps to 1000..5000, and each finite call asks for a rebuild.
  for (const Case& c : {Case{2500.0f, 2500.0f}, Case{500.0f, 1000.0f}, Case{7000.0f, 5000.0f}}) {
    ClearFlags();
    model_.SetAmSoftCutoff(c.hz);
    EXPECT_EQ(V().AmSoftCutoffHz(), c.expected);
    EXPECT_TRUE(Asked(kRebuildAmSoft));
  }
  ClearFlags();
  // NaN is dropped, so the cutoff keeps the 5000 from the last case and no rebuild is asked.
  model_.SetAmSoftCutoff(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(model_.AmSoftCutoffHz(), 5000.0f);
  EXPECT_FALSE(Asked(kRebuildAmSoft));

  // Notch frequencies within ±Fv/2: ±6000 at 12000, ±12000 once NFM runs the VRX at 24000.
  ASSERT_EQ(V().VrxRateSps(), 12000);
  EXPECT_EQ(model_.NotchFrequencyLimitHz(), 6000.0f);
  // There is one entry per notch index, so each case list holds four entries. Both signs clamp at
  // ±6000, and a fractional 0.5 is kept.
  const std::vector<Case> at12k = {{-1500.0f, -1500.0f}, {7000.0f, 6000.0f}, {-9000.0f, -6000.0f}, {0.5f, 0.5f}};
  for (int n = 0; n < kExNotches; ++n) {
    model_.SetNotchFrequency(n, at12k[static_cast<std::size_t>(n)].hz);
    EXPECT_EQ(V().Notch(n).frequencyHz, at12k[static_cast<std::size_t>(n)].expected);
  }
  // The limit follows the rate in force, so changing mode moves it without touching the panel.
  engine_.Vrx(0).ChangeMode(kModeFm, kNfm, kSamBoth);
  ASSERT_EQ(V().VrxRateSps(), 24000);
  EXPECT_EQ(model_.NotchFrequencyLimitHz(), 12000.0f);
  model_.SetNotchFrequency(1, 11000.0f);
  EXPECT_EQ(model_.NotchFrequencyHz(1), 11000.0f);
  model_.SetNotchFrequency(1, 13000.0f);
  EXPECT_EQ(model_.NotchFrequencyHz(1), 12000.0f);

  // Widths clamp to 1..3000: 0 becomes 1, 3500 becomes 3000, and 2999.5 is kept.
  const std::vector<Case> widths = {{100.0f, 100.0f}, {0.0f, 1.0f}, {3500.0f, 3000.0f}, {2999.5f, 2999.5f}};
  for (int n = 0; n < kExNotches; ++n) {
    model_.SetNotchWidth(n, widths[static_cast<std::size_t>(n)].hz);
    EXPECT_EQ(V().Notch(n).widthHz, widths[static_cast<std::size_t>(n)].expected);
  }
  // No fifth notch; no frequency that is not a number.
  model_.SetNotchFrequency(4, 100.0f);
  model_.SetNotchWidth(-1, 100.0f);
  model_.SetNotchFrequency(0, std::numeric_limits<float>::quiet_NaN());
  model_.SetNotchWidth(0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(model_.NotchFrequencyHz(0), -1500.0f);
  EXPECT_EQ(model_.NotchWidthHz(0), 100.0f);
}

TEST_F(RxExControl, ApplyAndCaptureCarryExactlyTheExtendedFields) {
  RxCtrlRecord stored;
  stored.exAgcPos = 12;
  stored.exNbPos = 34;
  stored.exNrPos = 56;
  stored.exCwPeakPos = 78;
  stored.exFmSnrPos = 199;
  stored.notchWidthHz = {10.0f, 20.0f, 30.5f, 2999.0f};
  stored.notchFreqHz = {-5900.0f, -100.0f, 0.0f, 4321.5f};
  stored.amSoftCutoffHz = 2100.0f;
  stored.pdbpfLowHz = 1210.0f;
  stored.pdbpfHighHz = 1300.0f;
  stored.amSoftOn = true;
  stored.deemphOn = false;
  stored.fmAfcOn = true;
  stored.fmMono = true;
  stored.fmSnrOn = true;
  stored.pdbpfOn = true;
  stored.deemphMode = 2;
  model_.Apply(stored);

  // NB position 34 gives 10^((22.1 − 130) / 20). It is computed in double and compared exactly
  // after the cast to float, as the panel stores it.
  EXPECT_EQ(V().NbThreshold(), static_cast<float>(std::pow(10.0, (130.0 * 34 / 200 - 130.0) / 20.0)));
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 1210.0f);
  EXPECT_EQ(V().Notch(3).frequencyHz, 4321.5f);
  EXPECT_EQ(V().DeemphMode(), 2);
  EXPECT_TRUE(V().AmSoftOn());

  // Capture writes the extended fields and leaves the control window's own alone.
  RxCtrlRecord captured;
  // These fields belong to the control window. Capture must leave them as set, while overwriting
  // every extended field with what Apply stored.
  captured.afLevelPos = 7;
  captured.vfoAHz = 14074000.0;
  captured.notchOn = {true, false, true, false};
  captured.mode = 4;
  RxCtrlRecord expected = stored;
  expected.afLevelPos = 7;
  expected.vfoAHz = 14074000.0;
  expected.notchOn = {true, false, true, false};
  expected.mode = 4;
  model_.Capture(captured);
  EXPECT_EQ(captured, expected);

  // A second panel on the same VRX applying the capture reproduces it.
  RxExControlModel other(engine_, 0);
  other.Apply(captured);
  RxCtrlRecord again = captured;
  other.Capture(again);
  EXPECT_EQ(again, captured);
}

TEST_F(RxExControl, ApplyRespectsTheRangesOfTheControls) {
  RxCtrlRecord stored;
  // 250 is past 200, so the NR slider keeps the 20 set below.
  stored.exNrPos = 250;          // ignored: the slider keeps its place
  stored.pdbpfLowHz = 2000.0f;   // above the high edge
  stored.pdbpfHighHz = 1500.0f;
  stored.notchFreqHz[0] = 9000.0f;  // beyond Fv/2 at 12000
  model_.SetNrSlider(20);
  model_.Apply(stored);
  EXPECT_EQ(model_.SliderPosition(ExSlider::kNr), 20);
  // The high edge takes 1500 and the low edge is clamped to 1500 − 50, whatever order the record
  // lists them in.
  EXPECT_EQ(V().PdbpfEdgesHz().highHz, 1500.0f);
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 1450.0f);
  // At 12000 samples/s the limit is ±6000, so 9000 clamps to 6000.
  EXPECT_EQ(V().Notch(0).frequencyHz, 6000.0f);
}

}  // namespace
}  // namespace zv
