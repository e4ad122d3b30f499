/*
 * Tests the RX extended-control window by driving its sliders, toggle buttons, deemphasis group,
 * frequency fields and title-bar buttons with simulated mouse, key and wheel events. Each test
 * checks that the receiver (VRX 0 of a one-VRX test engine), the form's model and the widgets
 * agree afterwards. The fixture builds the form from the test engine, loads a default
 * `RxCtrlRecord` and waits until the window is exposed, so every test starts from the stored
 * defaults. Widgets are found by object name, and callers assert the lookup before using the
 * result.
 */
#include "ui/rxex/rx_ctr_ex_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/rx_ctrl_record.h"
#include "controls/led_label.h"
#include "controls/notch_freq_ctrl.h"
#include "controls/ribbon_slider.h"
#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "support/rx_base_peer.h"
#include "support/qt_test.h"
#include "support/vrx_engine.h"

namespace zv {
namespace {

// Stands for the RX control window: keeps what is forwarded to it.
class KeySink : public QWidget {
 public:
  // Qt key codes in arrival order; the key test compares the whole list, so order and count both
  // matter.
  std::vector<int> keys;
  std::vector<int> wheelDeltas;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
  // Keeps only the vertical angle delta, where one wheel notch is 120.
  void wheelEvent(QWheelEvent* e) override { wheelDeltas.push_back(e->angleDelta().y()); }
};

using test::SendWheel;

// A shown window of VRX 0 in program instance 2, with the stored defaults loaded.
class RxExForm : public ::testing::Test {
 protected:
  // Settings are loaded before `show`, and the wait for exposure lets later simulated clicks reach
  // a mapped window; the ASSERT ends the test if the window never appears.
  void SetUp() override {
    form_ = std::make_unique<TRXCtrExForm>(rig_.engine, 0, 2);
    form_->LoadSettings(RxCtrlRecord{});
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Uses EXPECT rather than ASSERT, so a missing name is reported but null is still returned;
  // every caller that dereferences the result asserts it first.
  template <typename T>
  T* Child(const char* name) {
    T* w = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  RXbase& V() { return rig_.engine.Vrx(0); }
  TRibbonSlider* Slider(const char* name) { return Child<TRibbonSlider>(name); }
  TVersButton* Button(const char* name) { return Child<TVersButton>(name); }
  TNotchFreqCtrl* Field(const char* name) { return Child<TNotchFreqCtrl>(name); }
  // The pixel of a horizontal slider that stands for `position`.
  static QPoint At(TRibbonSlider* s, int position) { return {position, s->height() / 2}; }

  // `form_` is built from `rig_.engine`, so this declaration order constructs the engine first and
  // destroys the form before it.
  test::VrxEngine rig_{1};
  std::unique_ptr<TRXCtrExForm> form_;
};

TEST_F(RxExForm, ClickingAndDraggingTheSlidersSetsTheReceiver) {
  struct Case {
    const char* name;
    ExSlider slider;
    std::function<double(RXbase&)> value;
    int position;
    double expected;
    const char* label;
  };
  // The AGC's fixed gain (10^x while off) shows its exponent x = 1 + 5u.
  auto agcExponent = [](RXbase& v) {
    // Measures the fixed gain by passing one sample through the AGC with it switched off:
    // log10(output/input) is the exponent. Position 0 gives 1.0 with caption "20", and position
    // 200 gives 6.0 with caption "120", so the caption is 20 × the exponent.
    CxAGC& agc = RXbaseTestPeer::MainAgc(v);
    agc.SetOn(false);
    cf32 sample{1e-7f, 0.0f};
    agc.Process(&sample, 1);
    return std::log10(sample.real() / 1e-7);
  };
  const std::vector<Case> cases = {
      {"SLAGC", ExSlider::kAgc, agcExponent, 0, 1.0, "20"},
      {"SLAGC", ExSlider::kAgc, agcExponent, 200, 6.0, "120"},
      {"SLNB", ExSlider::kNb, [](RXbase& v) { return v.NbThreshold(); }, 200, 1.0, "200"},
      {"SLNB", ExSlider::kNb, [](RXbase& v) { return v.NbThreshold(); }, 100, std::pow(10.0, -3.25), "100"},
      {"SLNR", ExSlider::kNr, [](RXbase& v) { return v.NrLevel(); }, 0, 1001.0, "0"},
      {"SLCWPK", ExSlider::kCwPeak, [](RXbase& v) { return v.CwPeakRadius(); }, 100, 0.9745, "100"},
      {"SLFMSNR", ExSlider::kFmSnr, [](RXbase& v) { return v.FmSnrLevel(); }, 65, 1.0, "65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
    TRibbonSlider* s = Slider(c.name);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Limit(), 200);
    // `At` uses the position as the x pixel, so this click relies on one slider position per pixel
    // over the 0..200 range asserted above.
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, At(s, c.position));
    EXPECT_EQ(form_->Model().SliderPosition(c.slider), c.position);
    // The tolerance is relative for large values (about 0.01 for NR's 1001) and 1e-5 absolute for
    // values below 1, such as NB's 10^-3.25.
    EXPECT_NEAR(c.value(V()), c.expected, 1e-5 * std::max(1.0, c.expected));
    EXPECT_EQ(Child<TVersLabel>((std::string("L") + c.name).c_str())->Caption().toStdString(), c.label);
  }

  // A drag follows the pointer and stops at the ends.
  TRibbonSlider* nr = Slider("SLNR");
  QTest::mousePress(nr, Qt::LeftButton, Qt::NoModifier, At(nr, 10));
  QTest::mouseMove(nr, At(nr, 150));
  EXPECT_EQ(form_->Model().SliderPosition(ExSlider::kNr), 150);
  // NR level is 1001 − 333·log10(1 + 5·pos); at 150 that is 1001 − 333·log10(751) ≈ 43.4, and at 0
  // it is the 1001 of the case table.
  EXPECT_FLOAT_EQ(V().NrLevel(), static_cast<float>(1001.0 - 333.0 * std::log10(751.0)));
  // Moving 40 pixels beyond the right edge must clamp the position at the 200 limit, not run past
  // it.
  QTest::mouseMove(nr, QPoint(nr->width() + 40, nr->height() / 2));
  QTest::mouseRelease(nr, Qt::LeftButton, Qt::NoModifier, QPoint(nr->width() + 40, nr->height() / 2));
  EXPECT_EQ(form_->Model().SliderPosition(ExSlider::kNr), 200);
  EXPECT_EQ(nr->Position(), 200);
}

TEST_F(RxExForm, TogglesSetTheirReceiverFlags) {
  struct Case {
    const char* name;
    bool (RXbase::*flag)() const;
  };
  const std::vector<Case> cases = {
      {"BFMAFC", &RXbase::FmAfcOn},   {"BFMMONO", &RXbase::FmMono}, {"BFMSNR", &RXbase::FmSnrOn},
      {"BFMPDBP", &RXbase::PdbpfOn},  {"BFMDEEM", &RXbase::DeemphOn}, {"BAMSOFT", &RXbase::AmSoftOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVersButton* b = Button(c.name);
    ASSERT_NE(b, nullptr);
    // Reading the flag first lets each case pass whatever the default is; the second click
    // restores it, so later cases start from the stored state.
    const bool before = (V().*c.flag)();
    EXPECT_EQ(b->FPushed(), before);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ((V().*c.flag)(), !before);
    EXPECT_EQ(b->FPushed(), !before);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ((V().*c.flag)(), before);
  }
  // A change made elsewhere shows at the next refresh.
  form_->Model().SetFmMono(true);
  // `SetFmMono` changes only the model, so the button shows the change after this refresh and not
  // before.
  form_->SyncFromModel();
  EXPECT_TRUE(Button("BFMMONO")->FPushed());
}

TEST_F(RxExForm, DeemphasisModesAreOneOfThree) {
  TVersButton* off = Button("BDEEMOFF");
  TVersButton* us50 = Button("BDEEM50");
  TVersButton* us75 = Button("BDEEM75");
  ASSERT_TRUE(off && us50 && us75);
  // Pressed states in the order off, 50 µs, 75 µs, matching `DeemphMode` 0, 1 and 2.
  auto down = [&] { return std::vector<bool>{off->FPushed(), us50->FPushed(), us75->FPushed()}; };
  // The stored default is 50 µs.
  EXPECT_EQ(V().DeemphMode(), 1);
  EXPECT_EQ(down(), (std::vector<bool>{false, true, false}));

  struct Step {
    TVersButton* button;
    int mode;
    std::vector<bool> down;
  };
  // Clicking 75 µs twice leaves mode 2 pressed: a pressed button in this group does not toggle
  // itself off.
  for (const Step& s : {Step{us75, 2, {false, false, true}}, Step{us75, 2, {false, false, true}},
                        Step{off, 0, {true, false, false}}, Step{us50, 1, {false, true, false}}}) {
    QTest::mouseClick(s.button, Qt::LeftButton);
    EXPECT_EQ(V().DeemphMode(), s.mode);
    EXPECT_EQ(down(), s.down);
  }
  // Loaded settings press the matching button.
  RxCtrlRecord stored;
  stored.deemphMode = 2;
  form_->LoadSettings(stored);
  EXPECT_EQ(down(), (std::vector<bool>{false, false, true}));
}

// The low edge's maximum is kept at the high edge minus 50 Hz, and a step is 50 Hz. Defaults are
// 300/3000, so the low maximum starts at 2950.
TEST_F(RxExForm, PdbpfHighEdgeLimitsTheLowEdge) {
  TNotchFreqCtrl* low = Field("DFMBPLC");
  TNotchFreqCtrl* high = Field("DFMBPHC");
  ASSERT_TRUE(low && high);
  EXPECT_EQ(low->Value(), 300.0f);
  EXPECT_EQ(high->Value(), 3000.0f);
  EXPECT_EQ(low->MaxVal(), 2950.0f);

  // Left button: one step (50 Hz) down.
  QTest::mouseClick(high, Qt::LeftButton);
  EXPECT_EQ(V().PdbpfEdgesHz().highHz, 2950.0f);
  EXPECT_EQ(low->MaxVal(), 2900.0f);

  // High edge down to 340 Hz: the low edge follows to 290 Hz.
  for (int i = 0; i < 52; ++i) QTest::mouseClick(high, Qt::LeftButton);
  // 2950 − 52 × 50 = 350, which is still 50 Hz above the low edge, so the low edge is untouched.
  EXPECT_EQ(V().PdbpfEdgesHz().highHz, 350.0f);
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 300.0f);
  // At 300 the 50 Hz gap would close, so the low edge is pushed down to 250 and its maximum
  // follows.
  QTest::mouseClick(high, Qt::LeftButton);
  EXPECT_EQ(V().PdbpfEdgesHz().highHz, 300.0f);
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 250.0f);
  EXPECT_EQ(low->Value(), 250.0f);
  EXPECT_EQ(low->MaxVal(), 250.0f);
  // The low edge cannot be stepped above its new maximum.
  QTest::mouseClick(low, Qt::RightButton);
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 250.0f);
  QTest::mouseClick(low, Qt::LeftButton);
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 200.0f);
  // Raising the high edge again leaves the low edge where it is.
  QTest::mouseClick(high, Qt::RightButton, Qt::ShiftModifier);
  // Shift gives ten steps: 300 + 10 × 50 = 800, and the low edge's maximum becomes 750 while its
  // value stays 200.
  EXPECT_EQ(V().PdbpfEdgesHz().highHz, 800.0f);
  EXPECT_EQ(V().PdbpfEdgesHz().lowHz, 200.0f);
  EXPECT_EQ(low->MaxVal(), 750.0f);
}

TEST_F(RxExForm, FrequencyFieldsStepTheReceiverValues) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    std::function<float(RXbase&)> value;
    float change;
  };
  // Right click steps up and left click steps down; Shift multiplies the step by 10 and Control by
  // 0.1. The AM soft cutoff steps by 100.
  auto notch1 = [](RXbase& v) { return v.Notch(0).frequencyHz; };
  auto notch4 = [](RXbase& v) { return v.Notch(3).frequencyHz; };
  auto width2 = [](RXbase& v) { return v.Notch(1).widthHz; };
  auto soft = [](RXbase& v) { return v.AmSoftCutoffHz(); };
  const std::vector<Case> cases = {
      {"DFNOTCH1", Qt::RightButton, Qt::NoModifier, notch1, 1.0f},
      {"DFNOTCH1", Qt::RightButton, Qt::ShiftModifier, notch1, 10.0f},
      {"DFNOTCH4", Qt::LeftButton, Qt::NoModifier, notch4, -1.0f},
      {"DFNOTCH4", Qt::RightButton, Qt::ControlModifier, notch4, 0.1f},
      {"DBNOTCH2", Qt::RightButton, Qt::NoModifier, width2, 1.0f},
      {"DBNOTCH2", Qt::LeftButton, Qt::ShiftModifier, width2, -10.0f},
      {"DFAMSOFT", Qt::RightButton, Qt::NoModifier, soft, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNotchFreqCtrl* f = Field(c.name);
    ASSERT_NE(f, nullptr);
    const float before = c.value(V());
    QTest::mouseClick(f, c.button, c.modifiers);
    EXPECT_FLOAT_EQ(c.value(V()), before + c.change);
    // The field must show the receiver's value after the click, not a separately kept copy.
    EXPECT_FLOAT_EQ(f->Value(), c.value(V()));
  }

  // The notch range is ±Fv/2: ±6000 at 12000, ±12000 once NFM runs at 24000.
  TNotchFreqCtrl* n1 = Field("DFNOTCH1");
  EXPECT_EQ(n1->MaxVal(), 6000.0f);
  // Switching to NFM raises the VRX rate to 24000, so the notch limits widen to ±12000.
  rig_.engine.Vrx(0).ChangeMode(kModeFm, kNfm, kSamBoth);
  ASSERT_EQ(V().VrxRateSps(), 24000);
  // The field limits change only when the form refreshes from the model.
  form_->SyncFromModel();
  EXPECT_EQ(n1->MinVal(), -12000.0f);
  EXPECT_EQ(n1->MaxVal(), 12000.0f);

  // The notch lock moves the notch as the receiver is retuned; the field follows.
  V().SetNotch(0, true);
  V().SetNotchLock(true);
  const float before = V().Notch(0).frequencyHz;
  // Retuning moves both offset and frequency by +500; with the lock on, the notch stays on the
  // same signal, so its offset falls by 500.
  V().SetTuning(V().TuneOffsetHz() + 500, V().FrequencyHz() + 500);
  form_->SyncFromModel();
  EXPECT_EQ(n1->Value(), before - 500.0f);
}

TEST_F(RxExForm, LoadAndSaveCarryTheExtendedFields) {
  RxCtrlRecord stored;
  stored.exAgcPos = 12;
  stored.exNbPos = 22;
  stored.exNrPos = 33;
  stored.exCwPeakPos = 44;
  stored.exFmSnrPos = 55;
  stored.notchWidthHz = {10.0f, 20.0f, 30.0f, 40.0f};
  stored.notchFreqHz = {-100.0f, 200.5f, -3000.0f, 5999.0f};
  stored.amSoftCutoffHz = 4200.0f;
  stored.pdbpfLowHz = 510.0f;
  stored.pdbpfHighHz = 2500.0f;
  stored.amSoftOn = true;
  stored.deemphOn = false;
  stored.fmAfcOn = true;
  stored.pdbpfOn = true;
  stored.deemphMode = 0;
  // A non-default value is set in every extended field, so a field that is loaded or saved wrongly
  // shows as a difference below.
  form_->LoadSettings(stored);

  EXPECT_EQ(Slider("SLCWPK")->Position(), 44);
  EXPECT_EQ(Child<TVersLabel>("LSLAGC")->Caption(), QStringLiteral("26"));  // (1 + 5 · 12/200) × 20
  EXPECT_TRUE(Button("BAMSOFT")->FPushed());
  EXPECT_FALSE(Button("BFMDEEM")->FPushed());
  EXPECT_TRUE(Button("BDEEMOFF")->FPushed());
  EXPECT_EQ(Field("DFNOTCH2")->Value(), 200.5f);
  EXPECT_EQ(Field("DBNOTCH4")->Value(), 40.0f);
  EXPECT_EQ(Field("DFMBPLC")->Value(), 510.0f);

  RxCtrlRecord saved;
  saved.vfoBHz = 10000000.0;  // not this window's: stays
  form_->SaveSettings(saved);
  // The save writes only this window's fields: everything loaded comes back unchanged (including
  // 200.5), and the preset `vfoBHz` survives.
  RxCtrlRecord expected = stored;
  expected.vfoBHz = 10000000.0;
  EXPECT_EQ(saved, expected);
}

TEST_F(RxExForm, KeysAndWheelOverTheBackgroundGoToTheRxControlWindow) {
  KeySink sink;
  // Keys and wheel events the form does not use are delivered to `sink` instead of being dropped.
  form_->SetKeyForwardTarget(&sink);
  QTest::keyClick(form_.get(), Qt::Key_U);
  QTest::keyClick(Slider("SLNB"), Qt::Key_Space);  // a control with the focus passes keys on
  EXPECT_EQ(sink.keys, (std::vector<int>{Qt::Key_U, Qt::Key_Space}));

  // The point 4 pixels in from the bottom-left corner lies on the form's background, not on any
  // control.
  SendWheel(form_.get(), QPoint(4, form_->height() - 4), 120);
  EXPECT_EQ(sink.wheelDeltas, (std::vector<int>{120}));
  // Over a slider the wheel moves the slider and goes no further.
  TRibbonSlider* nb = Slider("SLNB");
  const int position = form_->Model().SliderPosition(ExSlider::kNb);
  // One notch down (−120) raises the NB position by exactly 1.
  SendWheel(nb, At(nb, 5), -120);
  EXPECT_EQ(form_->Model().SliderPosition(ExSlider::kNb), position + 1);
  // The count is still 1, so the slider consumed the event and it was not forwarded.
  EXPECT_EQ(sink.wheelDeltas.size(), 1u);
}

TEST_F(RxExForm, TitleBarShowsTheNumberAndHidesOrMinimises) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("RX Ex Control"));
  EXPECT_TRUE(form_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(Child<TLedLabel>("LED")->Number(), 200);  // instance 2, VRX 0
  EXPECT_EQ(Child<TSpPlate>("PLATE")->Caption(), QStringLiteral("EX CONTROL"));

  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  // The plate's state reports that the window is active.
  EXPECT_TRUE(Child<TSpPlate>("PLATE")->FState());

  QSignalSpy stateChanges(form_.get(), &TRXCtrExForm::WindowStateChangedByUser);
  QTest::mouseClick(Button("BMIN"), Qt::LeftButton);
  EXPECT_TRUE(form_->isMinimized());
  // Minimising through the button emits the user state-change signal once, carrying the minimised
  // flag.
  ASSERT_EQ(stateChanges.count(), 1);
  EXPECT_TRUE(stateChanges.at(0).at(0).value<Qt::WindowStates>().testFlag(Qt::WindowMinimized));

  form_->showNormal();
  // `showNormal` also emits the signal, giving the second count.
  EXPECT_EQ(stateChanges.count(), 2);
  QTest::mouseClick(Button("BCLOSE"), Qt::LeftButton);
  // BCLOSE hides the window; `form_` still owns it, and it is destroyed only with the fixture.
  EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace zv
