/*
 * Tests the receiver control window of VRX 0 as a user drives it: clicks on named child controls,
 * keys, wheel turns and drags. Each check reads the result back from the receiver the window
 * drives and from the controls' captions, pressed states and pixels. Every test starts from the
 * fixture's state: an engine rig, the form on it, a default settings record loaded and the window
 * exposed. Find looks controls up by object name, so a renamed control shows up as a failure
 * naming it.
 */
#include "ui/rxctrl/rx_ctr_form.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/rx_ctrl_record.h"
#include "controls/an_smeter.h"
#include "controls/freq_dial.h"
#include "controls/ribbon_slider.h"
#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "vrx/rx_base.h"
#include "vrx/rx_requests.h"
#include "support/rx_base_peer.h"
#include "support/qt_test.h"
#include "support/vrx_engine.h"

namespace zv {
namespace {

using test::SendMouseMove;
using test::SendWheel;


// Instance number handed to the form; with VRX 0 it gives the title "RX Ctrl 2-0".
constexpr int kInstance = 2;
// The order of this list sets the order DownModeButtons reports in, so SAM with both sidebands
// reads {"BMSAM", "BMISB"}, SAM first.
const char* const kModeButtons[] = {"BMAM", "BMSAM", "BMFM", "BMCW", "BMISB", "BMLSB", "BMUSB", "BMUSER"};

// Keeps the keys the window passes on.
class KeySink : public QWidget {
 public:
  // Key code and modifiers of each press that reaches the sink, in arrival order.
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

 protected:
  // Records the press; the tests count only the keys that get here.
  void keyPressEvent(QKeyEvent* e) override { keys.emplace_back(e->key(), e->modifiers()); }
};

// The window of VRX 0 on an engine with the LO free, shown on the offscreen platform, with
// the settings of a missing key loaded as the program does: AM, VFO A (3 500 000 Hz).
class RxCtrForm : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT for the exposure wait, since fatal gtest assertions can only be used
  // in functions returning void.
  RxCtrForm() {
    form_.LoadSettings(RxCtrlRecord{});
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  // Defaults to TVersButton because most lookups are buttons; a missing name is recorded as a
  // failure carrying that name.
  template <typename T = TVersButton>
  T* Find(const char* name) {
    T* w = form_.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Left click with no modifiers at (5, 5) in the control's own coordinates unless another point
  // is given.
  void Click(const char* name, QPoint at = QPoint(5, 5)) { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton, {}, at); }
  // The mode buttons that are down.
  std::vector<std::string> DownModeButtons() {
    std::vector<std::string> down;
    for (const char* name : kModeButtons) {
      if (Find(name)->FPushed()) down.emplace_back(name);
    }
    return down;
  }
  // The receiver the window drives, reached through the form's model; checks read its state here
  // rather than from the controls.
  RXbase& V() { return form_.Model().Vrx(); }
  TFreqDial* Dial() { return Find<TFreqDial>("FreqDial1"); }
  // The alpha byte is forced full so comparisons with opaque colours such as 0xFFFFFFFF depend
  // only on the colour channels.
  QRgb FormPixel(int x, int y) { return form_.grab().toImage().pixel(x, y) | 0xFF000000u; }

  // Declared before form_ so the engine, notifier and shared state are built first and outlive the
  // form, which takes references to them.
  test::VrxEngine rig_;
  TRXCtrForm form_{rig_.engine, 0, rig_.shared, kInstance};
};

TEST_F(RxCtrForm, AFreshWindowShowsTheDefaultsAndItsTitle) {
  EXPECT_EQ(form_.windowTitle(), "RX Ctrl 2-0");
  EXPECT_TRUE(form_.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Find<TSpPlate>("PLATE")->Caption(), "RX CONTROL");
  EXPECT_EQ(V().Mode(), kModeAm);
  EXPECT_EQ(DownModeButtons(), std::vector<std::string>{"BMAM"});
  const char* amCaptions[] = {"5200", "6000", "8000", "11K"};
  const char* presets[] = {"BFILBW1", "BFILBW2", "BFILBW3", "BFILBW4"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Find(presets[i])->Caption(), amCaptions[i]);
  EXPECT_TRUE(Find("BAGCSLOW")->FPushed());
  EXPECT_TRUE(Find("BNBOFF")->FPushed());
  EXPECT_TRUE(Find("BVFOA")->FPushed());
  EXPECT_EQ(Find("BSMETER")->Caption(), "RMS");
  EXPECT_EQ(Find<TVersLabel>("LTMSTEP")->Caption(), "500 Hz");
  EXPECT_EQ(Find<TRibbonSlider>("SLAFLEV")->Position(), 50);
  EXPECT_EQ(Find<TRibbonSlider>("SLSQL")->Position(), 100);
  EXPECT_EQ(Dial()->DialFreq(), 3500000u);
  EXPECT_TRUE(Find("BNBV")->isHidden());
  // Status labels for features the AM default does not use stay hidden.
  for (const char* hidden : {"LSTEREO", "LRDS", "LRFMUTE", "LSTEPLOCK", "LSAMOFFS", "LFMBPF", "LFMAFC", "LAMSOFT"}) {
    EXPECT_TRUE(Find<QWidget>(hidden)->isHidden()) << hidden;
  }
  // Links the receiver does not have are shown but cannot be used.
  for (const char* unlinked : {"BTMATE", "BORIG", "BZAP", "BCWAFC"}) {
    EXPECT_FALSE(Find(unlinked)->EnableInput()) << unlinked;
    Click(unlinked);
    EXPECT_FALSE(Find(unlinked)->FPushed()) << unlinked;
  }
  EXPECT_EQ(Find("BTMATE")->toolTip(), "Assign Tmate control to this VRX");
  // Everything shown has been painted, and the dial's digits are lit.
  for (TZvControl* c : form_.findChildren<TZvControl*>()) {
    if (!c->isHidden()) {
      EXPECT_FALSE(c->Image().isNull()) << c->objectName().toStdString();
    }
  }
  // Counts bright pixels (grey above 160) inside the dial's rectangle of the grabbed window; more
  // than 100 means digits were painted lit.
  const QImage window = form_.grab().toImage();
  int lit = 0;
  const QRect dial = Dial()->geometry();
  for (int y = dial.top(); y <= dial.bottom(); ++y) {
    for (int x = dial.left(); x <= dial.right(); ++x) lit += qGray(window.pixel(x, y)) > 160 ? 1 : 0;
  }
  EXPECT_GT(lit, 100);
}

TEST_F(RxCtrForm, EachModeButtonSetsItsModeAndIsTheOnlyOneDown) {
  // BMISB selects kModeDsb. BMSAM is left out because a second press on it toggles back; that is
  // tested separately. The list ends on AM, the fixture's start mode, so the first press changes
  // the mode.
  const std::pair<const char*, int> presses[] = {
      {"BMFM", kModeFm},   {"BMCW", kModeCw},   {"BMISB", kModeDsb},  {"BMLSB", kModeLsb},
      {"BMUSB", kModeUsb}, {"BMUSER", kModeUser}, {"BMAM", kModeAm},
  };
  for (const auto& [name, mode] : presses) {
    SCOPED_TRACE(name);
    // After each press exactly one mode button is down, the one just clicked.
    Click(name);
    EXPECT_EQ(V().Mode(), mode);
    EXPECT_EQ(DownModeButtons(), std::vector<std::string>{name});
  }
}

// USB first, so SAM has a sideband mode to return to.
TEST_F(RxCtrForm, SamPressedTwiceReturnsToTheSidebandModeUsedBefore) {
  Click("BMUSB");
  Click("BMSAM");
  EXPECT_EQ(V().Mode(), kModeSam);
  EXPECT_EQ(V().SamSideband(), kSamBoth);
  EXPECT_EQ(DownModeButtons(), (std::vector<std::string>{"BMSAM", "BMISB"}));
  // In SAM the sideband buttons choose SAM's sidebands; SAM stays down.
  Click("BMLSB");
  EXPECT_EQ(V().Mode(), kModeSam);
  EXPECT_EQ(V().SamSideband(), kSamLower);
  EXPECT_EQ(DownModeButtons(), (std::vector<std::string>{"BMSAM", "BMLSB"}));
  // The presets follow the sideband chosen inside SAM: LSB's first preset reads 2600, while plain
  // USB's first reads 2000.
  EXPECT_EQ(Find("BFILBW1")->Caption(), "2600");
  Click("BMSAM");
  EXPECT_EQ(V().Mode(), kModeUsb);
  EXPECT_EQ(DownModeButtons(), std::vector<std::string>{"BMUSB"});
  EXPECT_EQ(Find("BFILBW1")->Caption(), "2000");
}

// In USB, preset 2 gives edges 200–2200 Hz, and only that preset stays down.
TEST_F(RxCtrForm, PresetButtonsApplyTheModesPresets) {
  Click("BMUSB");
  Click("BFILBW2");
  EXPECT_EQ(V().FilterEdgesHz().lowHz, 200.0f);
  EXPECT_EQ(V().FilterEdgesHz().highHz, 2200.0f);
  EXPECT_FALSE(Find("BFILBW1")->FPushed());
  EXPECT_TRUE(Find("BFILBW2")->FPushed());
  Click("BMCW");
  const char* cwCaptions[] = {"150", "250", "500", "750"};
  const char* presets[] = {"BFILBW1", "BFILBW2", "BFILBW3", "BFILBW4"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Find(presets[i])->Caption(), cwCaptions[i]);
  Click("BFILBW4");
  // Only the width is checked for CW: preset 4, captioned 750, spans 750 Hz.
  EXPECT_EQ(V().FilterEdgesHz().highHz - V().FilterEdgesHz().lowHz, 750.0f);
}

TEST_F(RxCtrForm, AfAndSquelchSlidersSetTheLevels) {
  auto* af = Find<TRibbonSlider>("SLAFLEV");
  // Limit 218, so a click at x = 109 is the half-way position.
  ASSERT_EQ(af->Limit(), 218);
  QTest::mouseClick(af, Qt::LeftButton, {}, QPoint(109, 6));
  EXPECT_EQ(V().AfLevelPosition(), 109);
  // Half way on the AF slider gives a quarter of full volume; the end of the track gives 1.0.
  EXPECT_FLOAT_EQ(V().Volume(), 0.25f);
  // Dragged past the end: the top of the range.
  QTest::mousePress(af, Qt::LeftButton, {}, QPoint(20, 6));
  SendMouseMove(af, QPoint(300, 6), Qt::LeftButton);
  QTest::mouseRelease(af, Qt::LeftButton, {}, QPoint(300, 6));
  EXPECT_EQ(V().AfLevelPosition(), 218);
  EXPECT_FLOAT_EQ(V().Volume(), 1.0f);

  auto* squelch = Find<TRibbonSlider>("SLSQL");
  ASSERT_EQ(squelch->Limit(), 218);
  QTest::mouseClick(squelch, Qt::LeftButton, {}, QPoint(109, 6));
  // Half way on the squelch slider reads −80 dB, and the label shows the same figure.
  EXPECT_FLOAT_EQ(V().SquelchLevelDb(), -80.0f);
  EXPECT_EQ(Find<TVersLabel>("LSQDB")->Caption(), "-80 dB");

  // The track's colours tell whether the squelch holds the audio closed.
  Click("BSQL");
  EXPECT_TRUE(V().SquelchOn());
  // A published gain is applied in two steps: the model's Tick takes it up, then SyncFromModel
  // redraws the slider. Gain 0.1 gives the closed colours, 1.0 the open ones, read at pixel (1,
  // 6).
  RXbaseTestPeer::PublishSquelchGain(V(), 0.1f);
  form_.Model().Tick();
  form_.SyncFromModel();
  EXPECT_EQ(squelch->Image().pixel(1, 6), kSquelchClosedLowColour);
  RXbaseTestPeer::PublishSquelchGain(V(), 1.0f);
  form_.Model().Tick();
  form_.SyncFromModel();
  EXPECT_EQ(squelch->Image().pixel(1, 6), kSquelchOpenLowColour);
}

TEST_F(RxCtrForm, VfoButtonsTuneAndCopy) {
  // VFO B is set directly on the receiver, so BVFOB only has to select it.
  V().SetVfoHz(1, 7010000.0);
  Click("BVFOB");
  EXPECT_EQ(V().ActiveVfo(), 1);
  EXPECT_EQ(V().FrequencyHz(), 7010000);
  EXPECT_TRUE(Find("BVFOB")->FPushed());
  EXPECT_FALSE(Find("BVFOA")->FPushed());
  EXPECT_EQ(Dial()->DialFreq(), 7010000u);
  Click("BVFOA");
  EXPECT_EQ(V().FrequencyHz(), 3500000);
  // A > B copies without retuning.
  Click("BATOB");
  EXPECT_DOUBLE_EQ(V().VfoHz(1), 3500000.0);
  EXPECT_EQ(V().FrequencyHz(), 3500000);
}

// BBAND40 tunes straight to 7 MHz outside entry; a click on the dial starts direct entry.
TEST_F(RxCtrForm, BandKeysTuneOrTypeTheirDigitDuringEntry) {
  Click("BBAND40");
  EXPECT_EQ(V().FrequencyHz(), 7000000);
  QTest::mouseClick(Dial(), Qt::LeftButton, {}, QPoint(100, 10));
  ASSERT_TRUE(form_.Model().DirectEntryActive());
  Click("BBAND80");
  // During entry a band key types its digit instead. "8" shows 8000 Hz on the dial, while the
  // receiver stays on 7 MHz until ENTER.
  EXPECT_EQ(form_.Model().DirectEntryText(), "8");
  EXPECT_EQ(Dial()->DialFreq(), 8000u);
  EXPECT_EQ(V().FrequencyHz(), 7000000);
  Click("BBAND2");
  Click("BENTER");
  EXPECT_FALSE(form_.Model().DirectEntryActive());
  EXPECT_EQ(V().FrequencyHz(), 80000);
}

TEST_F(RxCtrForm, DirectEntryFromTheKeyboard) {
  // The frame round the dial is white at rest and 0xFFFFE040 while entry is active.
  const QPoint frameEdge(10, 45);  // the left edge of the frame round the dial
  EXPECT_EQ(FormPixel(frameEdge.x(), frameEdge.y()), 0xFFFFFFFFu);
  QTest::keyClick(&form_, Qt::Key_Space);
  ASSERT_TRUE(form_.Model().DirectEntryActive());
  EXPECT_EQ(Dial()->DialFreq(), 0u);
  EXPECT_EQ(FormPixel(frameEdge.x(), frameEdge.y()), 0xFFFFE040u);
  // Entry is read in kHz with a decimal point: "7050.5" becomes 7 050 500 Hz.
  QTest::keyClicks(&form_, "7050.5");
  EXPECT_EQ(Dial()->DialFreq(), 7050500u);
  QTest::keyClick(&form_, Qt::Key_Return);
  EXPECT_FALSE(form_.Model().DirectEntryActive());
  EXPECT_EQ(V().FrequencyHz(), 7050500);
  EXPECT_EQ(FormPixel(frameEdge.x(), frameEdge.y()), 0xFFFFFFFFu);

  // Escape shows the receiver's frequency again without retuning.
  QTest::mouseClick(Dial(), Qt::LeftButton, {}, QPoint(100, 10));
  QTest::keyClicks(&form_, "1234");
  QTest::keyClick(&form_, Qt::Key_Backspace);
  // Backspace removes the last digit: "1234" becomes "123", shown as 123 000 Hz.
  EXPECT_EQ(Dial()->DialFreq(), 123000u);
  QTest::keyClick(&form_, Qt::Key_Escape);
  EXPECT_FALSE(form_.Model().DirectEntryActive());
  EXPECT_EQ(Dial()->DialFreq(), 7050500u);
  EXPECT_EQ(V().FrequencyHz(), 7050500);
}

TEST_F(RxCtrForm, WheelTunesByTheStepChosenFromTheMenu) {
  QTest::mouseClick(Dial(), Qt::RightButton, {}, QPoint(100, 10));
  auto* menu = Find<QMenu>("MeMouseStep");
  ASSERT_TRUE(menu->isVisible());
  // The step menu opens at the dial's x plus 40, on the form's top edge.
  EXPECT_EQ(menu->pos(), form_.mapToGlobal(QPoint(Dial()->x() + 40, 0)));
  QStringList items;
  QAction* choice = nullptr;
  for (QAction* a : menu->actions()) {
    items << a->text();
    if (a->text() == "8.33 KHz") choice = a;
  }
  EXPECT_EQ(items.size(), 14);
  EXPECT_EQ(items.front(), "1 Hz");
  EXPECT_EQ(items.back(), "100 KHz");
  ASSERT_NE(choice, nullptr);
  choice->trigger();
  menu->hide();
  EXPECT_EQ(Find<TVersLabel>("LTMSTEP")->Caption(), "8.33 KHz");

  // Over a button or the bare panel: one notch towards the user tunes up by the step.
  const std::int64_t startHz = V().FrequencyHz();
  // A notch towards the user (−120) tunes up by one step. +240 is two notches away, so 8.33 kHz
  // above the start becomes 8.33 kHz below it.
  SendWheel(Find("BMAM"), QPoint(5, 5), -120);
  EXPECT_EQ(V().FrequencyHz(), startHz + 8330);
  SendWheel(&form_, QPoint(400, 300), 240);
  EXPECT_EQ(V().FrequencyHz(), startHz - 8330);
  EXPECT_EQ(Dial()->DialFreq(), static_cast<quint64>(startHz - 8330));
}

TEST_F(RxCtrForm, WheelOverADialDigitTunesByItsPlace) {
  // A step is chosen so the test shows the marked digit overriding it.
  form_.Model().SelectTuningStep(10);
  const std::int64_t startHz = V().FrequencyHz();
  const QPoint kiloHertz = Dial()->PlaceRect(6).center();
  SendMouseMove(Dial(), kiloHertz);
  // Hovering over place 6 marks the kHz digit. +120 then lowers by 1000 Hz, and −240 raises by
  // 2000 Hz, ending 1000 Hz above the start.
  ASSERT_EQ(Dial()->MarkedPlace(), 6);
  SendWheel(Dial(), kiloHertz, 120);
  EXPECT_EQ(V().FrequencyHz(), startHz - 1000);
  SendWheel(Dial(), kiloHertz, -240);
  EXPECT_EQ(V().FrequencyHz(), startHz + 1000);
  EXPECT_EQ(Dial()->DialFreq(), static_cast<quint64>(startHz + 1000));
}

TEST_F(RxCtrForm, KeysTheWindowDoesNotUseGoToTheMainWindowExceptWithCtrl) {
  KeySink sink;
  form_.SetKeyForwardTarget(&sink);
  QSignalSpy store(&form_, &TRXCtrForm::StoreToMemoryRequested);
  // Ctrl+S asks the owner to store to memory, with the VRX index 0 as the argument.
  QTest::keyClick(&form_, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(store.count(), 1);
  EXPECT_EQ(store.front().front().toInt(), 0);
  // Ctrl+Q is neither used nor forwarded: the sink ends with only the two plain keys.
  QTest::keyClick(&form_, Qt::Key_Q, Qt::ControlModifier);
  // Letters are mode keys; digits outside entry and other keys go on.
  QTest::keyClick(&form_, Qt::Key_C);
  // The letter C selects CW as BMCW does, and is not forwarded.
  EXPECT_EQ(V().Mode(), kModeCw);
  EXPECT_EQ(DownModeButtons(), std::vector<std::string>{"BMCW"});
  QTest::keyClick(&form_, Qt::Key_7);
  QTest::keyClick(&form_, Qt::Key_F5);
  ASSERT_EQ(sink.keys.size(), 2u);
  EXPECT_EQ(sink.keys[0].first, Qt::Key_7);
  EXPECT_EQ(sink.keys[1].first, Qt::Key_F5);
}

TEST_F(RxCtrForm, TheTimerAppliesRequestsAndRedrawsTheControls) {
  // Requests are posted from outside the window; its timer applies them, so the checks wait with
  // qWaitFor (a 20 s bound) rather than reading at once.
  V().Requests().Post({kRequestTransmit, 1, 0});
  V().Requests().Post({kRequestAfLevel, 218, 0});
  auto* rfMute = Find<TVersLabel>("LRFMUTE");
  // Transmit on shows RF MUTE and pushes BMUTE; transmit off hides the label and releases the
  // button.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rfMute->isHidden(); }, 20000));
  EXPECT_EQ(rfMute->Caption(), "RF MUTE");
  EXPECT_TRUE(Find("BMUTE")->FPushed());
  EXPECT_EQ(Find<TRibbonSlider>("SLAFLEV")->Position(), 218);
  V().Requests().Post({kRequestTransmit, 0, 0});
  EXPECT_TRUE(QTest::qWaitFor([&] { return rfMute->isHidden(); }, 20000));
  EXPECT_FALSE(Find("BMUTE")->FPushed());
}

TEST_F(RxCtrForm, SettingsArePressedIntoTheWindowAndGatheredBack) {
  RxCtrlRecord r;
  r.mode = kModeUsb;
  r.tuningStepIndex = 10;
  r.afLevelPos = 109;
  r.activeVfo = 1;
  r.vfoBHz = 7010000.0;
  r.agcMode = 2;
  r.nrOn = true;
  // Each record field shows up in a control: agcMode 2 pushes BAGCMED, activeVfo 1 pushes BVFOB
  // and puts VFO B's frequency on the dial.
  form_.LoadSettings(r);
  EXPECT_EQ(DownModeButtons(), std::vector<std::string>{"BMUSB"});
  EXPECT_TRUE(Find("BVFOB")->FPushed());
  EXPECT_TRUE(Find("BAGCMED")->FPushed());
  EXPECT_TRUE(Find("BNR1")->FPushed());
  EXPECT_EQ(Find<TVersLabel>("LTMSTEP")->Caption(), "8.33 KHz");
  EXPECT_EQ(Find<TRibbonSlider>("SLAFLEV")->Position(), 109);
  EXPECT_EQ(Dial()->DialFreq(), 7010000u);
  RxCtrlRecord back;
  form_.SaveSettings(back);
  // Gathering back must give a record equal to the one loaded.
  EXPECT_TRUE(back == r);
}

TEST_F(RxCtrForm, TitleBarMeterAndLinkButtons) {
  QSignalSpy settings(&form_, &TRXCtrForm::ShowSettingsRequested);
  QSignalSpy ex(&form_, &TRXCtrForm::ShowExRequested);
  QSignalSpy rds(&form_, &TRXCtrForm::ShowRdsRequested);
  QSignalSpy state(&form_, &TRXCtrForm::WindowStateChangedByUser);
  QSignalSpy activated(&form_, &TRXCtrForm::ActivatedWindow);
  Click("BSETT");
  Click("BEXW");
  Click("BRDS");
  ASSERT_EQ(settings.count() + ex.count() + rds.count(), 3);
  // Each request signal carries the VRX index, 0 here.
  EXPECT_EQ(settings.front().front().toInt(), 0);
  EXPECT_EQ(ex.front().front().toInt(), 0);
  EXPECT_EQ(rds.front().front().toInt(), 0);

  // The meter's face toggles with a click; BSMETER switches RMS and PEAK.
  auto* meter = Find<TAnSmeter>("SM");
  // A click on the meter toggles its face. BSMETER switches the receiver from RMS to peak and
  // recaptions itself.
  Click("SM");
  EXPECT_TRUE(meter->SMmode());
  Click("BSMETER");
  EXPECT_FALSE(V().SMeterRms());
  EXPECT_EQ(Find("BSMETER")->Caption(), "PEAK");

  // The plate is lit while the window is active.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // The plate's state follows window activation.
  EXPECT_FALSE(Find<TSpPlate>("PLATE")->FState());
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  EXPECT_TRUE(Find<TSpPlate>("PLATE")->FState());
  ASSERT_GE(activated.count(), 1);
  EXPECT_EQ(activated.back().front().toInt(), 0);

  // Dragged by the background, not by a control that ignores input.
  const QPoint start = form_.pos();
  // A press on the dimmed BTMATE does not start a drag; a press on the background moves the window
  // by exactly the mouse offset, (20, 10).
  QTest::mousePress(Find<QWidget>("BTMATE"), Qt::LeftButton, {}, QPoint(5, 5));
  SendMouseMove(&form_, QPoint(300, 300), Qt::LeftButton);
  QTest::mouseRelease(&form_, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(form_.pos(), start);
  QTest::mousePress(&form_, Qt::LeftButton, {}, QPoint(400, 300));
  SendMouseMove(&form_, QPoint(420, 310), Qt::LeftButton);
  QTest::mouseRelease(&form_, Qt::LeftButton, {}, QPoint(420, 310));
  EXPECT_EQ(form_.pos(), start + QPoint(20, 10));

  Click("BMINI");
  ASSERT_EQ(state.count(), 1);
  // BMINI reports the new state with the minimised flag rather than leaving it unreported; BCLOSE
  // hides the window.
  EXPECT_TRUE(state.front().front().value<Qt::WindowStates>() & Qt::WindowMinimized);
  form_.showNormal();
  Click("BCLOSE");
  EXPECT_TRUE(form_.isHidden());
}

}  // namespace
}  // namespace zv
