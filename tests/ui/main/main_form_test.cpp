// The main window driven as a user does: START/STOP, ADD VRX / DEL VRX, the enable toggles,
// the clock and the CPU meters, and what it keeps between runs.

#include "ui/main/main_form.h"

#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/audio_output_choice.h"
#include "app/instances.h"
#include "app/rx_control_model.h"
#include "controls/ribbon_slider.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "engine/input_engine.h"
#include "audio/sound_card_input.h"
#include "platform/registry.h"
#include "support/alsa_test_devices.h"
#include "support/settings_store.h"
#include "support/waiting.h"
#include "ui/main/qt_notifier.h"
#include "ui/main/status_form.h"
#include "ui/main/vrx_rows.h"
#include "ui/rxctrl/rx_ctr_form.h"
#include "ui/spectrum/sp1_form.h"
#include "ui/rxex/rx_ctr_ex_form.h"

ZV_ALSA_TSAN_SUPPRESSIONS()

namespace zv {
namespace {

// A main window over a real engine (the sound card source without a device: processing
// runs with nothing feeding it) and a settings store in a temporary folder.
class MainWindow : public ::testing::Test {
 protected:
  MainWindow() { form_ = MakeForm(); }

  std::unique_ptr<TMainForm> MakeForm() {
    MainWindowContext c;
    c.engine = engine_.get();
    c.registry = registry_;
    c.notifier = &notifier_;
    c.audioOutput = &audioOutput_;
    c.programFolder = dir_.path();
    auto form = std::make_unique<TMainForm>(c);
    form->show();
    form->Startup(false);
    return form;
  }

  void Click(TVersButton* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); }

  test::TempSettingsStore dir_{"zv_main_form_"};
  test::CollectingNotifier notifier_;
  AudioOutputSelector audioOutput_;  // outlives the engine
  std::unique_ptr<InputEngine> engine_ = std::make_unique<InputEngine>(notifier_);
  Registry* registry_ = &dir_.Open(&notifier_);
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainWindow, StartRunsTheEngineAndTheButtonSaysStop) {
  EXPECT_EQ(form_->StartStopButton()->Caption(), "START");
  Click(form_->StartStopButton());
  EXPECT_TRUE(engine_->Running());
  EXPECT_EQ(form_->StartStopButton()->Caption(), "STOP");
  Click(form_->StartStopButton());
  EXPECT_FALSE(engine_->Running());
  EXPECT_EQ(form_->StartStopButton()->Caption(), "START");
  EXPECT_TRUE(notifier_.Texts().empty());
}

// A user at the mouse: presses a button and lets go of it once, and answers every message
// box with OK, keeping its text. A box that opens while the button is held takes the
// release, as it does for a real user: the window under the box never sees it.
class MouseUser final : public QObject {
 public:
  MouseUser() { qApp->installEventFilter(this); }
  ~MouseUser() override { qApp->removeEventFilter(this); }

  void Click(QWidget* button) {
    window_ = button->window()->windowHandle();
    at_ = button->mapTo(button->window(), button->rect().center());
    held_ = true;
    QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at_);
    LetGo();
  }

  std::vector<std::string> boxes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show) {
      // Answered from inside the box's own event loop.
      QTimer::singleShot(0, box, [this, box] {
        LetGo();
        boxes.push_back(box->text().toStdString());
        box->accept();
      });
    }
    return false;
  }

 private:
  void LetGo() {
    if (!held_) return;
    held_ = false;
    QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, at_);
  }

  QWindow* window_ = nullptr;
  QPoint at_;
  bool held_ = false;
};

// START on a sound card input that cannot record: the start fails with a message box, and
// the window is exactly as before the press (the button up, not left pushed under the box
// that took the release), so the next press tries again.
TEST_F(MainWindow, FailedStartLeavesStartAsBeforeThePress) {
  test::UseAlsaTestDevices();
  form_.reset();
  QtNotifier boxes;
  SoundCardInput input(boxes);
  MainWindowContext c;
  c.engine = engine_.get();
  c.registry = registry_;
  c.notifier = &boxes;
  c.soundCard = &input;
  c.audioOutput = &audioOutput_;
  c.programFolder = dir_.path();
  TMainForm form(c);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Startup(false);
  form.Settings().currentIdIn = 999;  // a device ID nobody has
  form.Model().SelectSoundCard();
  TVersButton* start = form.StartStopButton();
  const QImage before = start->grab().toImage();

  MouseUser user;
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    user.Click(start);
    EXPECT_FALSE(engine_->Running());
    EXPECT_EQ(user.boxes, std::vector<std::string>(press, "Bad SoundCard Device"));
    EXPECT_FALSE(start->FPushed());
    EXPECT_EQ(start->Caption(), "START");
    EXPECT_TRUE(start->grab().toImage() == before) << "START does not look as it did before the press";
    EXPECT_TRUE(form.AddVrxButton()->EnableInput());
    EXPECT_TRUE(form.DelVrxButton()->EnableInput());
  }
  form.Shutdown();
}

// The options menu's "Audio output": its items, the current choice checked, and a choice
// made there reaching the model.
TEST_F(MainWindow, AudioOutputMenuShowsAndMakesTheChoice) {
  QMenu* menu = form_->AudioOutputMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "Audio output");
  EXPECT_TRUE(form_->OptionsMenu()->actions().contains(menu->menuAction()));
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Sound card");
  EXPECT_EQ(items[1]->text(), "No audio output");
  emit menu->aboutToShow();
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_FALSE(items[1]->isChecked());
  items[1]->trigger();
  EXPECT_EQ(form_->Model().AudioOutput(), AudioOutputChoice::kNone);
  emit menu->aboutToShow();
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isChecked());
}

TEST_F(MainWindow, AddAndDeleteKeepOneToSixteenAndWaitForStop) {
  for (int k = 0; k < 20; ++k) Click(form_->AddVrxButton());
  EXPECT_EQ(engine_->VrxCount(), 16);
  EXPECT_EQ(form_->Rows()->Count(), 16);
  ASSERT_NE(form_->RxControl(15), nullptr);
  EXPECT_EQ(form_->RxControl(15)->Model().Index(), 15);
  for (int k = 0; k < 20; ++k) Click(form_->DelVrxButton());
  EXPECT_EQ(engine_->VrxCount(), 1);
  EXPECT_EQ(form_->Rows()->Count(), 1);
  EXPECT_EQ(form_->RxControl(1), nullptr);

  Click(form_->AddVrxButton());
  Click(form_->StartStopButton());
  ASSERT_TRUE(engine_->Running());
  Click(form_->AddVrxButton());
  EXPECT_FALSE(form_->AddVrx());
  EXPECT_EQ(engine_->VrxCount(), 2);
  Click(form_->DelVrxButton());
  EXPECT_FALSE(form_->DeleteVrx());
  EXPECT_EQ(engine_->VrxCount(), 2);
  EXPECT_FALSE(form_->AddVrxButton()->EnableInput());
  EXPECT_EQ(form_->Rows()->Count(), 2);
  Click(form_->StartStopButton());
}

TEST_F(MainWindow, DisablingVrx2WhileRunningStopsOnlyIt) {
  Click(form_->AddVrxButton());
  Click(form_->AddVrxButton());
  Click(form_->StartStopButton());
  ASSERT_TRUE(engine_->Running());
  TVersButton* toggle = form_->Rows()->Row(2)->EnableButton();
  ASSERT_TRUE(toggle->FPushed());
  Click(toggle);
  EXPECT_FALSE(toggle->FPushed());
  EXPECT_FALSE(engine_->Vrx(2).Running());
  EXPECT_TRUE(engine_->Vrx(0).Running());
  EXPECT_TRUE(engine_->Vrx(1).Running());
  Click(toggle);
  EXPECT_TRUE(engine_->Vrx(2).Running());
  // VRX 0's toggle cannot be changed.
  Click(form_->Rows()->Row(0)->EnableButton());
  EXPECT_TRUE(form_->Rows()->Row(0)->EnableButton()->FPushed());
  EXPECT_TRUE(engine_->Vrx(0).Running());
  Click(form_->StartStopButton());
}

TEST_F(MainWindow, ClockShowsUtcWhenAsked) {
  form_->Settings().showUtcTime = true;
  form_->OneSecondTick();
  EXPECT_TRUE(form_->ClockLabel()->Caption().endsWith(" UTC")) << form_->ClockLabel()->Caption().toStdString();
  form_->Settings().showUtcTime = false;
  form_->OneSecondTick();
  EXPECT_FALSE(form_->ClockLabel()->Caption().endsWith(" UTC"));
  EXPECT_FALSE(form_->ClockLabel()->Caption().isEmpty());
}

// The status window lists what each receiver lost, one line per receiver, and grows and
// shrinks with them; the main window's loss lamp is dark while nothing is lost.
TEST_F(MainWindow, StatusWindowListsTheLossesOfEveryReceiver) {
  TFStatus* status = form_->StatusWindow();
  status->Show(form_->Model().StatusFigures());
  EXPECT_EQ(status->LossCaption(0), "Input blocks dropped");
  EXPECT_EQ(status->LossText(0), "0");
  EXPECT_EQ(status->LossCaption(1), "VRX 0 behind / dropped / silent s");
  EXPECT_EQ(status->LossText(1), "0 / 0 / 0.0");
  EXPECT_TRUE(status->LossCaption(2).isEmpty());
  const int oneReceiver = status->height();
  Click(form_->AddVrxButton());
  Click(form_->AddVrxButton());
  status->Show(form_->Model().StatusFigures());
  EXPECT_EQ(status->LossCaption(3), "VRX 2 behind / dropped / silent s");
  EXPECT_GT(status->height(), oneReceiver);
  Click(form_->DelVrxButton());
  Click(form_->DelVrxButton());
  status->Show(form_->Model().StatusFigures());
  EXPECT_TRUE(status->LossCaption(2).isEmpty());
  EXPECT_EQ(status->height(), oneReceiver);
  form_->OneSecondTick();
  EXPECT_FALSE(form_->LossLamp()->isVisible());
}

TEST_F(MainWindow, FirstTimerTickLeavesTheCpuBarsAlone) {
  // The first tick only stores the counters: nothing to compare with yet.
  form_->OneSecondTick();
  EXPECT_EQ(form_->SystemCpuBar()->Position(), 0);
  EXPECT_EQ(form_->ProgramCpuBar()->Position(), 0);
}

TEST_F(MainWindow, TheReceiversAndTheirPanelsComeBackAfterARestart) {
  Click(form_->AddVrxButton());
  Click(form_->AddVrxButton());
  form_->RxControl(2)->Model().SelectTuningStep(9);  // 8.33 KHz
  // VRX 1's main spectrum open, waterfall only, 800 × 400 at 50, 60.
  TSP1Form* sp = form_->MainSpectrum(1);
  sp->findChild<TVersButton*>("BWF2")->SetFPushed(true);
  sp->setGeometry(50, 60, 800, 400);
  sp->show();
  form_->Settings().showUtcTime = true;
  form_->Shutdown();
  form_.reset();
  engine_ = std::make_unique<InputEngine>(notifier_);
  form_ = MakeForm();
  EXPECT_EQ(engine_->VrxCount(), 3);
  EXPECT_EQ(form_->Rows()->Count(), 3);
  EXPECT_EQ(form_->RxControl(2)->Model().TuningStepItem(), 9);
  EXPECT_TRUE(form_->Settings().showUtcTime);
  sp = form_->MainSpectrum(1);
  EXPECT_TRUE(sp->isVisible());
  EXPECT_EQ(sp->Model().DisplayMode(), MainDisplayMode::kWaterfall);
  EXPECT_EQ(sp->size(), QSize(800, 400));
  EXPECT_FALSE(form_->MainSpectrum(0)->isVisible());
}

// RX opens the receiver's panel, SP1 its main spectrum; EXW on the panel opens the extended
// panel; buttons of windows that do not exist yet are dimmed and deaf.
TEST_F(MainWindow, RowButtonsOpenTheReceiversWindows) {
  Click(form_->AddVrxButton());
  TRXCtrForm* rx = form_->RxControl(1);
  ASSERT_NE(rx, nullptr);
  EXPECT_FALSE(rx->isVisible());
  Click(form_->Rows()->Row(1)->ControlButton());
  EXPECT_TRUE(rx->isVisible());
  EXPECT_FALSE(form_->RxControlEx(1)->isVisible());
  Click(rx->findChild<TVersButton*>("BEXW"));
  EXPECT_TRUE(form_->RxControlEx(1)->isVisible());
  for (const char* name : {"BSETT", "BRDS"}) EXPECT_FALSE(rx->findChild<TVersButton*>(name)->EnableInput()) << name;
  EXPECT_FALSE(form_->Rows()->Row(1)->AuxSpectrumButton()->EnableInput());
  ASSERT_NE(form_->MainSpectrum(1), nullptr);
  EXPECT_FALSE(form_->MainSpectrum(1)->isVisible());
  Click(form_->Rows()->Row(1)->SpectrumButton());
  EXPECT_TRUE(form_->MainSpectrum(1)->isVisible());
  EXPECT_FALSE(form_->MainSpectrum(0)->isVisible());
}

// A copy other than 0 lives only as long as copy 0: its one-second tick closes it.
TEST_F(MainWindow, SecondCopyClosesWhenCopyZeroIsGone) {
  form_.reset();  // this engine belongs to the second copy's window alone
  AppInstance copy0(*registry_, dir_.path());
  ASSERT_EQ(copy0.RegisterInstance(true), InstanceResult::kOk);
  ASSERT_TRUE(copy0.MasterEvent(true));
  AppInstance copy1(*registry_, dir_.path());
  ASSERT_EQ(copy1.RegisterInstance(true), InstanceResult::kOk);
  ASSERT_EQ(copy1.InstanceNumber(), 1);

  MainWindowContext c;
  c.engine = engine_.get();
  c.registry = registry_;
  c.notifier = &notifier_;
  c.instance = 1;
  c.appInstance = &copy1;
  c.programFolder = dir_.path();
  TMainForm second(c);
  second.show();
  second.Startup(false);
  EXPECT_EQ(second.windowTitle(), "Zelvar Main 1");
  second.OneSecondTick();
  EXPECT_TRUE(second.isVisible());
  copy0.MasterEvent(false);
  second.OneSecondTick();
  EXPECT_FALSE(second.isVisible());
  second.Shutdown();
}

// Shift is tracked wherever it is pressed: the receivers' windows pass presses and releases
// on to the main window (a release lost on the way would leave Shift held for good).
TEST_F(MainWindow, ShiftHeldKeepsTheLoWhereverItIsPressed) {
  QWidget* windows[] = {form_.get(), form_->RxControl(0), form_->RxControlEx(0)};
  for (QWidget* w : windows) {
    QTest::keyPress(w, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(form_->Shared().ShiftHeld.load()) << w->windowTitle().toStdString();
    QTest::keyRelease(w, Qt::Key_Shift);
    EXPECT_FALSE(form_->Shared().ShiftHeld.load()) << w->windowTitle().toStdString();
  }
}

// A stop signal while a message box waits for an answer (a save that failed during the
// start, with nobody at the screen): the box is dismissed and what it said is told
// elsewhere; left open it held the program, and the test that stopped it, for good.
TEST(StopWithABoxOpen, TheBoxIsDismissedAndItsTextTold) {
  QtNotifier boxes;
  test::CollectingNotifier lines;
  bool dismissed = false;
  QTimer::singleShot(0, [&] {
    DismissWaitingBoxes(lines);
    dismissed = true;
  });
  // Returns only once the box is gone.
  boxes.ShowError("Settings could not be saved to /x/registry.sqlite3: disk I/O error.");
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(lines.Texts(), std::vector<std::string>{"Settings could not be saved to /x/registry.sqlite3: disk I/O error."});
  // Nothing waiting: nothing told.
  DismissWaitingBoxes(lines);
  EXPECT_EQ(lines.Texts().size(), 1u);
}

}  // namespace
}  // namespace zv
