/*
 * Main panel window: it builds the buttons, labels, CPU meters, receiver rows and option menus,
 * and hands each user action to model_. After an action it calls RefreshState, so captions and
 * availability follow the model. CreateVrxWindows, SaveVrxWindows and DestroyVrxWindows make, save
 * and remove each VRX's control, extended and main-spectrum windows, which are kept in vrxWindows_
 * by VRX number. Startup starts two timers and Shutdown stops them: OneSecondTick updates the
 * clock, loss lamp, time marks and CPU, and IdlePass runs the model's housekeeping. While MA is
 * pushed, MinMaxAll and the activation hook make every visible program window minimise, restore or
 * come forward together.
 */
#include "ui/main/main_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/rx_ctrl_record.h"
#include "controls/led_label.h"
#include "controls/pictures.h"
#include "controls/ribbon_slider.h"
#include "controls/sdr_scroll_box.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "engine/input_engine.h"
#include "extio/extio_host.h"
#include "ui/main/status_form.h"
#include "ui/main/vrx_rows.h"
#include "ui/panel/panel_style.h"
#include "ui/rxctrl/rx_ctr_form.h"
#include "ui/rxex/rx_ctr_ex_form.h"
#include "ui/spectrum/sp1_form.h"

namespace zv {

namespace {

// Layout, logical pixels.
constexpr int kWidth = 260;
constexpr int kHeight = 392;
// Title strips drawn by DecorateBackground over the receiver list and over the CPU meters.
constexpr QRect kReceiversTitle{8, 112, 244, 12};
constexpr QRect kCpuTitle{8, 330, 244, 12};
constexpr int kCpuBarWidth = 176;
// IdlePass period while the timers run.
constexpr int kIdleMs = 20;
constexpr int kOneSecondMs = 999;

// Compares first, so the one-second and idle refreshes can call it freely without re-setting an
// unchanged caption.
void SetCaptionIfChanged(TZvControl* c, const QString& text) {
  if (c->Caption() != text) c->SetCaption(text);
}

QString Qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TMainForm::TMainForm(MainWindowContext context, QWidget* parent)
    : PanelWindow(parent, Qt::Window | Qt::FramelessWindowHint),
      model_(std::move(context), *this) {
  setWindowTitle(Qs(model_.Caption()));
  setFixedSize(kWidth, kHeight);
  BuildControls();
  BuildMenus();
  status_ = std::make_unique<TFStatus>();
  // When the status window closes itself, the menu action's text goes back to "Show Status",
  // keeping ShowStatusClick's toggle in step.
  connect(status_.get(), &TFStatus::Closed, this, [this] { showStatusAction_->setText(QStringLiteral("Show Status")); });
  // Both timers are only configured here; Startup starts them once the model has started.
  hourTimer_.setInterval(kOneSecondMs);
  connect(&hourTimer_, &QTimer::timeout, this, &TMainForm::OneSecondTick);
  idleTimer_.setInterval(kIdleMs);
  connect(&idleTimer_, &QTimer::timeout, this, &TMainForm::IdlePass);
  // With MA down the program's windows behave as one: activating any brings all forward.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !bMa_->FPushed()) return;
    for (QWidget* w : ProgramWindows()) w->raise();
  });
}

// closeEvent may already have called Shutdown; the timers and status window are touched only when
// model_.Shutdown() returns true.
TMainForm::~TMainForm() { Shutdown(); }

void TMainForm::BuildControls() {
  const Header header = BuildHeader(QStringLiteral("MAIN"), {.led = {8, 6, 24, 16}, .plate = {38, 5}});
  // The LED shows the model's instance number, telling running copies of the program apart.
  header.led->SetNumber(model_.Instance());
  header.led->setToolTip(QStringLiteral("Program copy"));
  connect(header.minimise, &TVersButton::MouseUp, this, [this] { showMinimized(); });
  connect(header.close, &TVersButton::MouseUp, this, [this] { close(); });

  bStartStop_ = MakePanelButton(this, {8, 32, 118, 30}, QStringLiteral("START"),
                                {.hint = QStringLiteral("Start or stop processing")});
  bStartStop_->SetCapFont(QString::fromLatin1(kPanelFont), 11.0, true);
  // On the release, as a click: a message box opened by a start that fails would take
  // the release of a press, and the button would stay down over a stopped receiver.
  connect(bStartStop_, &TVersButton::MouseUp, this, &TMainForm::StartStop);
  bLoLock_ = MakePanelButton(
      this, {132, 32, 58, 14}, QStringLiteral("LO LOCK"),
      {.type = TVersButton::BT_ToggleButt,
       .hint = QStringLiteral("Keep the input's centre frequency where it is: VRX 0 tunes inside the band")});
  // The toggle writes straight to the model; RefreshState later pushes the model's value back onto
  // the button when the two disagree.
  connect(bLoLock_, &TVersButton::OnChange, this, [this] { model_.SetLoLock(bLoLock_->FPushed()); });
  bMa_ = MakePanelButton(
      this, {196, 32, 56, 14}, QStringLiteral("MA"),
      {.type = TVersButton::BT_ToggleButt, .hint = QStringLiteral("Minimise and restore all windows together")});
  // The button state is stored in the settings; MinMaxAll and the activation hook read the button
  // itself.
  connect(bMa_, &TVersButton::OnChange, this, [this] { model_.Settings().minMaxAll = bMa_->FPushed(); });
  bSampleRate_ =
      MakePanelButton(this, {132, 48, 58, 14}, QStringLiteral("SR"), {.hint = QStringLiteral("Input sample rate")});
  connect(bSampleRate_, &TVersButton::MouseUp, this, &TMainForm::ShowRateMenu);
  bOptions_ = MakePanelButton(this, {196, 48, 56, 14}, QStringLiteral("OPT"), {.hint = QStringLiteral("Options")});
  // pos() is the window's screen position, so the menu opens 20 px right and below its top-left
  // corner.
  connect(bOptions_, &TVersButton::MouseUp, this, [this] { optionsMenu_->popup(pos() + QPoint(20, 20)); });

  // lsr_ gets the rate text from RefreshState; wsName_ gets the workspace label at Startup.
  lsr_ = MakePanelLabel(this, {8, 68, 120, 14}, QString());
  wsName_ = MakePanelLabel(this, {132, 68, 120, 14}, QString(), {.align = HAlign::kFar});
  wsName_->setToolTip(QStringLiteral("Current workspace"));

  bSett_ = MakePanelButton(this, {8, 88, 78, 16}, QStringLiteral("SETT."), {.hint = QStringLiteral("Main settings")});
  bRecPan_ = MakePanelButton(this, {90, 88, 80, 16}, QStringLiteral("REC PANEL"),
                             {.hint = QStringLiteral("Recorder and file player")});
  bMemPan_ =
      MakePanelButton(this, {174, 88, 78, 16}, QStringLiteral("MEM PAN"), {.hint = QStringLiteral("Memory banks")});
  // Their windows come with the settings, recorder and memory panels.
  for (TVersButton* b : {bSett_, bRecPan_, bMemPan_}) SetAvailable(b, false);

  // The receiver rows sit in a scroll box. Their callbacks come back here with a VRX index, to
  // show a window or to enable or disable a receiver.
  scroll_ = new TSDRScrollBox(this);
  scroll_->setGeometry(8, 128, 244, 164);
  VRXctrlGroup::Actions actions;
  actions.showControl = [this](int vrx) { ShowRxControl(vrx); };
  actions.showMainSpectrum = [this](int vrx) { ShowMainSpectrum(vrx); };
  actions.enableChanged = [this](int vrx, bool on) { EnableChanged(vrx, on); };
  rows_ = new VRXctrlGroup(std::move(actions), nullptr);
  scroll_->setWidget(rows_);

  bAddRx_ = MakePanelButton(this, {8, 298, 120, 18}, QStringLiteral("ADD VRX"),
                            {.hint = QStringLiteral("Add a receiver (while stopped)")});
  bDelRx_ = MakePanelButton(this, {132, 298, 120, 18}, QStringLiteral("DEL VRX"),
                            {.hint = QStringLiteral("Delete the last receiver (while stopped)")});
  // Only the change to pushed adds or deletes; the change back to released does nothing.
  connect(bAddRx_, &TVersButton::OnChange, this, [this] {
    if (bAddRx_->FPushed()) AddVrx();
  });
  connect(bDelRx_, &TVersButton::OnChange, this, [this] {
    if (bDelRx_->FPushed()) DeleteVrx();
  });

  clock_ = MakePanelLabel(this, {8, 318, 244, 14}, QString(), {.align = HAlign::kCentre, .pointSize = 8.0});
  // Over the end of the receivers' title line, lit only while something is being lost.
  lossLamp_ = MakePanelLabel(this, {206, 111, 46, 14}, QStringLiteral("LOSS"),
                             {.align = HAlign::kCentre, .colour = kPanelRed, .pointSize = 7.0, .bold = true,
                              .name = QStringLiteral("LLOSS")});
  // Drawn as a framed plain field in the panel's field colour, not on the background bitmap.
  lossLamp_->SetCommBackBmp(false);
  lossLamp_->SetUseBackBmp(false);
  lossLamp_->SetBackColor(kPanelFieldBack);
  lossLamp_->SetDoFrame(true);
  lossLamp_->SetFrameColor(kPanelRed);
  lossLamp_->setToolTip(QStringLiteral("Receivers lost input or audio in the last seconds (options menu: Show Status)"));
  // Stays hidden until OneSecondTick finds the model's loss lamp lit.
  lossLamp_->hide();
  lcpuSystem_ = MakePanelLabel(this, {8, 346, 64, 14}, Qs(model_.SystemCpuText()));
  lcpuProgram_ = MakePanelLabel(this, {8, 366, 64, 14}, Qs(model_.ProgramCpuText()));
  const auto makeBar = [this](int y, const QString& hint) {
    TRibbonSlider* bar =
        MakePanelSlider(this, {76, y, kCpuBarWidth, 10}, {.low = 0xFF2FB45A, .high = 0xFFE9601D, .hint = hint});
    // Meters, not sliders: the mouse does nothing here.
    bar->SetEnableInput(false);
    return bar;
  };
  cpuSystem_ = makeBar(348, QStringLiteral("CPU use of the whole machine"));
  cpuProgram_ = makeBar(368, QStringLiteral("CPU use of Zelvar"));
}

void TMainForm::BuildMenus() {
  optionsMenu_ = new QMenu(this);
  QMenu* input = optionsMenu_->addMenu(QStringLiteral("Select Input"));
  // The action group makes the two inputs exclusive. Each time the submenu opens, the checks are
  // set again from model_.Input(), so they follow changes made elsewhere.
  auto* inputs = new QActionGroup(this);
  soundCardAction_ = input->addAction(QStringLiteral("Sound Card"), this, &TMainForm::SelectSoundCard);
  hardwareAction_ = input->addAction(QStringLiteral("External HW..."), this, &TMainForm::SelectHardware);
  for (QAction* a : {soundCardAction_, hardwareAction_}) {
    a->setCheckable(true);
    inputs->addAction(a);
  }
  // External hardware is offered only when the model reports it available.
  hardwareAction_->setVisible(model_.HardwareAvailable());
  connect(input, &QMenu::aboutToShow, this, [this] {
    soundCardAction_->setChecked(model_.Input() == InputChoice::kSoundCard);
    hardwareAction_->setChecked(model_.Input() == InputChoice::kHardware);
  });

  // Without audio outputs from the model, this submenu is not built and audioOutputMenu_ is not
  // assigned here.
  if (model_.AudioOutputAvailable()) {
    audioOutputMenu_ = optionsMenu_->addMenu(QStringLiteral("Audio output"));
    auto* outputs = new QActionGroup(this);
    for (const AudioOutputItem& item : kAudioOutputItems) {
      QAction* a = audioOutputMenu_->addAction(QString::fromUtf8(item.caption), this, [this, choice = item.choice] {
        model_.SelectAudioOutput(choice);
        RefreshState();
      });
      a->setCheckable(true);
      // The choice is stored as the action's data, so aboutToShow can match it against
      // model_.AudioOutput().
      a->setData(static_cast<int>(item.choice));
      outputs->addAction(a);
    }
    connect(audioOutputMenu_, &QMenu::aboutToShow, this, [this] {
      for (QAction* a : audioOutputMenu_->actions()) {
        a->setChecked(a->data().toInt() == static_cast<int>(model_.AudioOutput()));
      }
    });
  }

  auto* priority = new QActionGroup(this);
  QAction* high = optionsMenu_->addAction(QStringLiteral("High Process Priority"), this,
                                          [this] { model_.SetHighPriority(true); });
  QAction* normal = optionsMenu_->addAction(QStringLiteral("Normal Process Priority"), this,
                                            [this] { model_.SetHighPriority(false); });
  for (QAction* a : {high, normal}) {
    a->setCheckable(true);
    priority->addAction(a);
  }
  // Several aboutToShow handlers attach to optionsMenu_; each refreshes its own checks just before
  // the menu opens.
  connect(optionsMenu_, &QMenu::aboutToShow, this, [this, high, normal] {
    high->setChecked(model_.HighPriority());
    normal->setChecked(!model_.HighPriority());
  });

  if (model_.LowLatencyAvailable()) {
    // The two driver modes exclude each other, and their checks follow model_.LowLatencyMode().
    // They are offered only when the model reports low latency available.
    auto* drivers = new QActionGroup(this);
    QAction* mme = optionsMenu_->addAction(QStringLiteral("Sound card (PortAudio), 16 bit"), this,
                                           [this] { model_.SelectSoundCardMode(); });
    QAction* asio = optionsMenu_->addAction(QStringLiteral("JACK server, 24 bit"), this,
                                            [this] { model_.SelectLowLatencyMode(); });
    for (QAction* a : {mme, asio}) {
      a->setCheckable(true);
      drivers->addAction(a);
    }
    connect(optionsMenu_, &QMenu::aboutToShow, this, [this, mme, asio] {
      mme->setChecked(!model_.LowLatencyMode());
      asio->setChecked(model_.LowLatencyMode());
    });
  }

  QMenu* mode = optionsMenu_->addMenu(QStringLiteral("Mode"));
  auto* modes = new QActionGroup(this);
  for (const ChannelModeItem& m : kChannelModeItems) {
    QAction* a =
        mode->addAction(QString::fromUtf8(m.caption), this, [this, cm = m.mode] { model_.SetChannelMode(cm); });
    a->setCheckable(true);
    // The mode enum is stored as data, so the submenu's aboutToShow checks the action whose mode
    // equals the model's.
    a->setData(static_cast<int>(m.mode));
    modes->addAction(a);
  }
  connect(mode, &QMenu::aboutToShow, this, [this, mode] {
    for (QAction* a : mode->actions()) a->setChecked(a->data().toInt() == static_cast<int>(model_.ChannelMode()));
  });
  QAction* swap = optionsMenu_->addAction(QStringLiteral("Swap I and Q channels"), this,
                                          [this](bool on) { model_.SetSwapIq(on); });
  swap->setCheckable(true);
  connect(optionsMenu_, &QMenu::aboutToShow, this, [this, swap] { swap->setChecked(model_.SwapIq()); });
  optionsMenu_->addSeparator();
  // Kept for a diagnosis session, not offered in the menu.
  showStatusAction_ = optionsMenu_->addAction(QStringLiteral("Show Status"), this, &TMainForm::ShowStatusClick);
  showStatusAction_->setVisible(false);
  optionsMenu_->addAction(QStringLiteral("About"), this, [this] {
    QMessageBox::about(this, QStringLiteral("About Zelvar"),
                       QStringLiteral("<b>Zelvar</b> %1<br>Software-defined radio receiver with up to 16 "
                                      "virtual receivers.")
                           .arg(QStringLiteral(ZV_VERSION)));
  });

  rateMenu_ = new QMenu(this);
  // Each action carries its rate as data; ShowRateMenu sets its enabled and checked state before
  // every popup.
  for (int rate : kMenuRates) {
    QAction* a = rateMenu_->addAction(QString::number(rate), this, [this, rate] {
      model_.SelectRate(rate);
      RefreshState();
    });
    a->setCheckable(true);
    a->setData(rate);
  }
}

void TMainForm::ShowRateMenu() {
  for (QAction* a : rateMenu_->actions()) {
    // The model decides per rate whether it can be chosen and whether it is current.
    const RateMenuItem item = model_.RateItem(a->data().toInt());
    a->setEnabled(item.enabled);
    a->setChecked(item.checked);
  }
  // The menu opens under the SR button; the button's geometry is in this window's coordinates,
  // hence mapToGlobal.
  rateMenu_->popup(mapToGlobal(bSampleRate_->geometry().bottomLeft()));
}

void TMainForm::DecorateBackground(QPainter& p) {
  DrawGroupTitle(p, kReceiversTitle, QStringLiteral("RECEIVERS"));
  DrawGroupTitle(p, kCpuTitle, QStringLiteral("CPU"));
}

void TMainForm::Startup(bool autoHardwareSelect) {
  // When the model fails to start, nothing else happens and the timers stay stopped.
  if (!model_.Startup(autoHardwareSelect)) return;
  // MA and the workspace label are restored from the settings that the model's start has just made
  // available.
  bMa_->SetFPushed(model_.Settings().minMaxAll);
  SetCaptionIfChanged(wsName_, Qs(model_.Settings().workspaces.Label()));
  RefreshState();
  hourTimer_.start();
  idleTimer_.start();
}

void TMainForm::Shutdown() {
  if (!model_.Shutdown()) return;
  hourTimer_.stop();
  idleTimer_.stop();
  // status_ is reset after the timers stop; IdlePass, ProgramWindows and ShowStatusClick all use
  // status_.
  status_.reset();
}

void TMainForm::CreateVrxWindows(int vrx, const VrxStoredWindows& stored) {
  // Builds one VRX's control, extended and main-spectrum windows from the stored settings, places
  // them, stores them at index vrx and adds the VRX's row.
  VrxWindows w;
  w.control = std::make_unique<TRXCtrForm>(model_.Engine(), vrx, model_.Shared(), model_.Instance());
  w.extended = std::make_unique<TRXCtrExForm>(model_.Engine(), vrx, model_.Instance());
  w.control->LoadSettings(stored.control);
  w.extended->LoadSettings(stored.control);
  // Keys pressed in the extended window go to the control window, and those pressed in the control
  // window come here.
  w.control->SetKeyForwardTarget(this);
  w.extended->SetKeyForwardTarget(w.control.get());
  TRXCtrExForm* ex = w.extended.get();
  connect(w.control.get(), &TRXCtrForm::ShowExRequested, this, [ex] {
    ex->showNormal();
    ex->raise();
  });
  // The RX settings and RDS windows come later: their buttons keep their place, dimmed.
  for (const char* name : {"BSETT", "BRDS"}) {
    if (auto* b = w.control->findChild<TVersButton*>(QString::fromLatin1(name))) SetAvailable(b, false);
  }
  // State changes the user makes on any of a VRX's three windows feed MinMaxAll.
  connect(w.control.get(), &TRXCtrForm::WindowStateChangedByUser, this, &TMainForm::MinMaxAll);
  connect(w.control.get(), &TRXCtrForm::ActivatedWindow, this, [this](int index) { model_.VrxWindowActivated(index); });
  connect(w.extended.get(), &TRXCtrExForm::WindowStateChangedByUser, this, &TMainForm::MinMaxAll);
  // A first place beside the main window, each VRX a little lower than the one before.
  w.control->move(frameGeometry().right() + 12, frameGeometry().top() + 26 * vrx);
  w.extended->move(w.control->frameGeometry().right() + 8, w.control->frameGeometry().top());

  w.spectrum = std::make_unique<TSP1Form>(model_.Engine(), *w.control, model_.Instance());
  w.spectrum->Model().SetBackdrop(stored.backdrop);
  if (ExtIoHost* extio = model_.Extio()) {
    // When the model has an external I/O host, the spectrum's visible frequency range is sent to
    // it.
    w.spectrum->Model().SetVisibleRangeSink([extio](double low, double high) { extio->SendVisibleRange(low, high); });
  }
  connect(w.spectrum.get(), &TSP1Form::WindowStateChangedByUser, this, &TMainForm::MinMaxAll);
  // Stored without a place yet: below the control windows.
  WindowPlacement place = stored.control.workspaces.at(static_cast<std::size_t>(stored.workspace)).mainSpectrum;
  // A left and top of 0 both mean "no place stored": the spectrum then opens at the control
  // window's left edge, 12 px below its bottom.
  if (place.left == 0 && place.top == 0) {
    place.left = static_cast<std::int16_t>(w.control->frameGeometry().left());
    place.top = static_cast<std::int16_t>(w.control->frameGeometry().bottom() + 12);
  }
  w.spectrum->LoadSettings(stored.mainSpectrum, place);

  // The vector grows to vrx + 1 entries when needed; slots in between stay empty, holding null
  // windows.
  if (static_cast<int>(vrxWindows_.size()) <= vrx) vrxWindows_.resize(static_cast<std::size_t>(vrx) + 1);
  vrxWindows_[static_cast<std::size_t>(vrx)] = std::move(w);
  // The scroll box shows the new row's neighbourhood only after it exists: keep the top.
  QScrollBar* scrollBar = scroll_->verticalScrollBar();
  const int scrollPos = scrollBar != nullptr ? scrollBar->value() : 0;
  rows_->AddRow(model_.VrxEnabled(vrx));
  if (scrollBar != nullptr) scrollBar->setValue(scrollPos);
}

void TMainForm::SaveVrxWindows(int vrx, VrxStoredWindows& stored) {
  // at() throws for an index past the end; an empty slot, with no control window, saves nothing.
  const VrxWindows& w = vrxWindows_.at(static_cast<std::size_t>(vrx));
  if (!w.control) return;
  w.control->SaveSettings(stored.control);
  w.extended->SaveSettings(stored.control);
  w.spectrum->SaveSettings(stored.mainSpectrum,
                           stored.control.workspaces.at(static_cast<std::size_t>(stored.workspace)).mainSpectrum);
}

void TMainForm::DestroyVrxWindows(int vrx) {
  // The model ends the newest VRX first: its windows and its row are the last ones.
  vrxWindows_.erase(vrxWindows_.begin() + vrx);
  rows_->RemoveRow();
}

bool TMainForm::AddVrx() { return model_.AddVrx(); }

bool TMainForm::DeleteVrx() { return model_.DeleteVrx(); }

void TMainForm::EnableChanged(int vrx, bool on) {
  if (!model_.SetVrxEnabled(vrx, on)) {
    // Refused or failed to start: the toggle shows what the VRX does.
    if (VRXctrlBRow* row = rows_->Row(vrx)) row->EnableButton()->SetFPushed(model_.VrxEnabled(vrx));
  }
}

void TMainForm::ShowRxControl(int vrx) {
  // showNormal undoes a minimise before raise and activateWindow bring the window forward; an
  // unknown VRX does nothing.
  if (TRXCtrForm* w = RxControl(vrx)) {
    w->showNormal();
    w->raise();
    w->activateWindow();
  }
}

TRXCtrForm* TMainForm::RxControl(int vrx) const {
  // Null for an index outside vrxWindows_; an empty slot also gives null.
  if (vrx < 0 || vrx >= static_cast<int>(vrxWindows_.size())) return nullptr;
  return vrxWindows_[static_cast<std::size_t>(vrx)].control.get();
}

TSP1Form* TMainForm::MainSpectrum(int vrx) const {
  if (vrx < 0 || vrx >= static_cast<int>(vrxWindows_.size())) return nullptr;
  return vrxWindows_[static_cast<std::size_t>(vrx)].spectrum.get();
}

void TMainForm::ShowMainSpectrum(int vrx) {
  if (TSP1Form* w = MainSpectrum(vrx)) {
    w->showNormal();
    w->raise();
    w->activateWindow();
  }
}

TRXCtrExForm* TMainForm::RxControlEx(int vrx) const {
  if (vrx < 0 || vrx >= static_cast<int>(vrxWindows_.size())) return nullptr;
  return vrxWindows_[static_cast<std::size_t>(vrx)].extended.get();
}

void TMainForm::StartStop() {
  // RefreshState runs right after the action, so captions show the result at once instead of at
  // the next idle pass.
  model_.StartStop();
  RefreshState();
}

void TMainForm::SelectSoundCard() {
  model_.SelectSoundCard();
  RefreshState();
}

void TMainForm::SelectHardware() {
  model_.SelectHardware();
  RefreshState();
}

void TMainForm::ShowStatusClick() {
  // The hidden "Show Status" action toggles the status window, and its text says what the next
  // click does.
  if (status_->isVisible()) {
    status_->hide();
    showStatusAction_->setText(QStringLiteral("Show Status"));
  } else {
    status_->show();
    showStatusAction_->setText(QStringLiteral("Hide Status"));
  }
}

void TMainForm::RefreshState() {
  // Compares before each change, so running it every idle pass is cheap; LO LOCK is set only when
  // it differs from model_.LoLock().
  SetCaptionIfChanged(bStartStop_, Qs(model_.StartStopCaption()));
  SetCaptionIfChanged(lsr_, Qs(model_.RateLabel()));
  SetAvailable(bAddRx_, model_.AddDelAvailable());
  SetAvailable(bDelRx_, model_.AddDelAvailable());
  if (bLoLock_->FPushed() != model_.LoLock()) bLoLock_->SetFPushed(model_.LoLock());
}

void TMainForm::OneSecondTick() {
  // A false return from the model closes the window; closeEvent then shuts down and quits.
  if (!model_.OneSecondTick()) {
    close();
    return;
  }
  SetCaptionIfChanged(clock_, Qs(model_.ClockText()));
  lossLamp_->setVisible(model_.LossLampLit());
  // One wall-clock reading serves every spectrum window, so their time marks agree within a tick.
  const std::time_t now = std::time(nullptr);
  for (const VrxWindows& w : vrxWindows_) {
    if (w.spectrum) w.spectrum->ClockTick(now, model_.Settings().showUtcTime);
  }
  const CpuUse use = model_.Cpu();
  // Each bar's position comes from the percentage and that bar's own width in pixels.
  cpuSystem_->SetPosition(CpuBarPosition(use.systemPercent, cpuSystem_->width()));
  cpuProgram_->SetPosition(CpuBarPosition(use.programPercent, cpuProgram_->width()));
  SetCaptionIfChanged(lcpuSystem_, Qs(model_.SystemCpuText()));
  SetCaptionIfChanged(lcpuProgram_, Qs(model_.ProgramCpuText()));
}

void TMainForm::IdlePass() {
  // Every 20 ms: the model's housekeeping, the control states, and the status figures, but only
  // while the status window is shown.
  model_.IdlePass();
  RefreshState();
  if (status_ && status_->isVisible()) status_->Show(model_.StatusFigures());
}

std::vector<QWidget*> TMainForm::ProgramWindows() const {
  // The main window comes first, then the visible status and VRX windows. Hidden ones are left
  // out, so minimising or restoring never shows a window the user closed. const_cast gives
  // non-const pointers for the show and raise calls.
  std::vector<QWidget*> windows{const_cast<TMainForm*>(this)};
  if (status_ && status_->isVisible()) windows.push_back(status_.get());
  for (const VrxWindows& w : vrxWindows_) {
    if (w.control && w.control->isVisible()) windows.push_back(w.control.get());
    if (w.extended && w.extended->isVisible()) windows.push_back(w.extended.get());
    if (w.spectrum && w.spectrum->isVisible()) windows.push_back(w.spectrum.get());
  }
  return windows;
}

void TMainForm::MinMaxAll(Qt::WindowStates state) {
  // Each window that changes state reports it again: act on the first report only.
  if (!bMa_->FPushed() || applyingMinMax_) return;
  // Set while the windows change state, so the reports they send back return at once.
  applyingMinMax_ = true;
  setFocus();
  // Any state other than minimised, e.g. maximised, restores every window to normal.
  const bool minimise = state.testFlag(Qt::WindowMinimized);
  for (QWidget* w : ProgramWindows()) {
    if (minimise) {
      w->showMinimized();
    } else {
      w->showNormal();
    }
  }
  applyingMinMax_ = false;
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
  // Shift held makes tuning steps move the VRX instead of the LO.
  Shared().ShiftHeld.store(e->modifiers().testFlag(Qt::ShiftModifier) || e->key() == Qt::Key_Shift);
  PanelWindow::keyPressEvent(e);
}

void TMainForm::keyReleaseEvent(QKeyEvent* e) {
  // Any key release clears the flag, not only Shift's; the next key press with Shift held sets it
  // again.
  Shared().ShiftHeld.store(false);
  PanelWindow::keyReleaseEvent(e);
}

void TMainForm::changeEvent(QEvent* e) {
  PanelWindow::changeEvent(e);
  // bMa_ is still null for a state change arriving before BuildControls, which is ignored.
  if (e->type() == QEvent::WindowStateChange && bMa_ != nullptr) MinMaxAll(windowState());
}

void TMainForm::closeEvent(QCloseEvent* e) {
  // Closing the main window ends the program, whatever other windows are open. Everything
  // is saved first, while the other windows still show whether they are open: quitting
  // closes them all.
  PanelWindow::closeEvent(e);
  // A close the base class refused leaves the program running.
  if (!e->isAccepted()) return;
  Shutdown();
  QApplication::quit();
}

void TMainForm::wheelEvent(QWheelEvent* e) {
  // The main window tunes nothing: a wheel turned over it goes nowhere.
  e->accept();
}

}  // namespace zv
