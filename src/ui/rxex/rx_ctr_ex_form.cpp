/*
 * Builds and runs the extended control window of one receiver: five sliders with value labels, the
 * FM and AM soft-filter toggles, three interlocked de-emphasis buttons, the band-pass and
 * soft-filter fields, and a frequency field and a width field per notch. Every control's change
 * signal goes through Act, which calls one RxExControlModel setter and then SyncFromModel.
 * SyncFromModel writes the model's state back into each control that differs, with syncing_ set so
 * those writes do not reach the model again. A 40 ms timer repeats SyncFromModel only while the
 * window is shown. Keys and background wheel turns are handed to the window named by ForwardKey
 * and KeyForwardTarget.
 */
#include "ui/rxex/rx_ctr_ex_form.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>

#include "app/rx_ctrl_record.h"
#include "controls/led_label.h"
#include "controls/notch_freq_ctrl.h"
#include "controls/pictures.h"
#include "controls/ribbon_slider.h"
#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "ui/panel/panel_style.h"

namespace zv {
namespace {

// The sliders' ramp, dark to the panel's green.
constexpr QRgb kSliderLow = 0xFF1E6B45;

// Layout, logical pixels. Sliders are 202 long: positions 0 … 200.
constexpr int kWidth = 504;
constexpr int kHeight = 280;
constexpr int kMargin = 12;
constexpr int kRowHeight = 18;
constexpr int kSliderX = 62;
constexpr int kSliderLength = kExSliderMax + 2;
constexpr int kSliderHeight = 12;
constexpr int kSliderValueX = 268;
constexpr int kSliderValueWidth = 36;
constexpr int kRowLabelWidth = 48;
constexpr int kSliderRowsY = 40;   // AGC, NB, NR, CWPK, one row apart
constexpr int kRowPitch = 22;
constexpr int kRightColumnX = 330;  // AM soft filter; the band-pass edges
constexpr int kFmTitleY = 132;
constexpr int kFmButtonsY = 154;
constexpr int kFmSnrY = 178;
constexpr int kNotchRuleY = 200;
constexpr int kNotchHeadY = 210;
constexpr int kNotchFreqY = 228;
constexpr int kNotchWidthY = 250;
// Notch columns are 110 apart with 100-wide fields, leaving a 10-pixel gap: notch 0 starts at x
// 62, notch 1 at 172, notch 2 at 282.
constexpr int kNotchPitch = 110;
constexpr int kNotchFieldWidth = 100;
constexpr int kToggleWidth = 50;
constexpr int kToggleGap = 4;
constexpr int kDeemphWidth = 46;
// Notch frequencies and widths step by 1 Hz, 10 Hz with Shift, 0.1 Hz with Ctrl.
constexpr float kNotchStepHz = 1.0f;

// A label engraved in the background.
void DrawText(QPainter& p, const QRect& area, const QString& text, Qt::Alignment align) {
  // The font is set on every call, so a caller's painter state is overwritten and need not be set
  // up beforehand.
  QFont font(QString::fromLatin1(kPanelFont));
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor::fromRgba(kPanelText));
  p.drawText(area, align | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// The label box of slider row `row`. Its y also places that row's slider and the right-column
// controls, so row 2 gives y = 40 + 2 × 22 = 84 for all of them.
QRect SliderRowArea(int row) { return {kMargin, kSliderRowsY + row * kRowPitch, kRowLabelWidth, kRowHeight}; }

QRect NotchFieldArea(int notch, int y) { return {kSliderX + notch * kNotchPitch, y, kNotchFieldWidth, kRowHeight}; }

}  // namespace

// The order of sliders_ here must match sliderNames in BuildControls, because both are read by the
// same index. The timer is only set up here; showEvent starts it. The closing SyncFromModel makes
// the controls show the receiver's state before the first show.
TRXCtrExForm::TRXCtrExForm(InputEngine& engine, int vrxIndex, int instance, QWidget* parent)
    : PanelWindow(parent, Qt::Window | Qt::FramelessWindowHint),
      model_(engine, vrxIndex),
      instance_(instance),
      sliders_{{{ExSlider::kAgc, &RxExControlModel::SetAgcSlider},
                {ExSlider::kNb, &RxExControlModel::SetNbSlider},
                {ExSlider::kNr, &RxExControlModel::SetNrSlider},
                {ExSlider::kCwPeak, &RxExControlModel::SetCwPeakSlider},
                {ExSlider::kFmSnr, &RxExControlModel::SetFmSnrSlider}}} {
  setWindowTitle(QStringLiteral("RX Ex Control"));
  setFocusPolicy(Qt::ClickFocus);
  setFixedSize(kWidth, kHeight);
  BuildControls();
  RebuildBackground();
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, &TRXCtrExForm::SyncFromModel);
  SyncFromModel();
}

// After the action, the redraw shows the model's result at once, for example a value the model
// adjusted or a range it changed, instead of up to 40 ms later.
template <typename Action>
void TRXCtrExForm::Act(Action action) {
  if (syncing_) return;
  action();
  SyncFromModel();
}

// Returns a field parented to this window. For a notch, step 1 and decimals on give 1 Hz per wheel
// notch, 10 Hz with Shift and 0.1 Hz with Ctrl. For a field without decimals, Ctrl uses the plain
// step, because a tenth could not be shown.
TNotchFreqCtrl* TRXCtrExForm::AddField(const char* name, const QRect& area, float step, bool decimals) {
  auto* f = new TNotchFreqCtrl(this);
  f->setObjectName(QString::fromLatin1(name));
  f->setGeometry(area);
  // A dark inset field rather than the window's picture behind the figures.
  f->SetCommBackBmp(false);
  f->SetUseBackBmp(false);
  f->SetBackColor(kPanelFieldBack);
  f->SetCapColor(kPanelFieldText);
  f->SetCapFont(QString::fromLatin1(kPanelFont), 7.5, true);
  f->SetDoFrame(true);
  f->SetFrameColor(kPanelFrame);
  f->SetShowDec(decimals);
  // Shift: ten steps; Ctrl: a tenth of one where the field shows a decimal.
  const float fine = decimals ? step / 10.0f : step;
  f->SetStepWheel(step);
  f->SetStepWheelSft(step * 10.0f);
  f->SetStepWheelCtl(fine);
  f->SetStepMBt(step);
  f->SetStepMBtSft(step * 10.0f);
  f->SetStepMBtCtl(fine);
  return f;
}

void TRXCtrExForm::AddSlider(SliderRow& row, const char* name, int x, int y) {
  const QString objectName = QString::fromLatin1(name);
  // The 12-pixel slider is centred in the 18-pixel row, 3 pixels down from the row's top.
  row.control = MakePanelSlider(this, {x, y + (kRowHeight - kSliderHeight) / 2, kSliderLength, kSliderHeight},
                                {.low = kSliderLow, .high = kPanelGreen, .name = objectName});
  // The value label takes the slider's name with an "L" prefix, for example "LSLAGC".
  row.value = MakePanelLabel(
      this, {kSliderValueX, y, kSliderValueWidth, kRowHeight}, QString(),
      {.align = HAlign::kFar, .colour = kPanelCaption, .bold = true, .name = QStringLiteral("L") + objectName});
  // The lambda keeps a pointer into sliders_. That array is a member, so the address stays valid
  // for the window's lifetime. The row's member-function pointer then calls the right model setter
  // with the new position.
  SliderRow* r = &row;
  connect(row.control, &TRibbonSlider::OnChange, this,
          [this, r](int position) { Act([&] { (model_.*(r->set))(position); }); });
}

void TRXCtrExForm::BuildControls() {
  const Header header =
      BuildHeader(QStringLiteral("EX CONTROL"), {.led = {8, 6, 36, 16}, .ledDigits = 4, .plateFontPt = 7});
  header.plate->setObjectName(QStringLiteral("PLATE"));
  header.plate->move((kWidth - header.plate->width()) / 2, 5);
  header.led->setObjectName(QStringLiteral("LED"));
  header.led->SetCapColor(kPanelAmber);
  // The LED shows instance × 100 + VRX index: instance 2, VRX 3 shows 203.
  header.led->SetNumber(instance_ * 100 + model_.Index());
  header.minimise->setObjectName(QStringLiteral("BMIN"));
  header.close->setObjectName(QStringLiteral("BCLOSE"));
  connect(header.minimise, &TVersButton::MouseUp, this, &QWidget::showMinimized);
  // Close only hides the window, so the model and the controls remain. hideEvent stops the timer.
  connect(header.close, &TVersButton::MouseUp, this, &QWidget::hide);

  // The names are indexed by position in sliders_, so they follow the constructor's order.
  const char* sliderNames[kExSliders] = {"SLAGC", "SLNB", "SLNR", "SLCWPK", "SLFMSNR"};
  for (int i = 0; i < kExSliders; ++i) {
    // The FM SNR slider sits in the FM group. The other four take rows 0 to 3, at y 40, 62, 84 and
    // 106.
    const int y = sliders_[i].slider == ExSlider::kFmSnr ? kFmSnrY : SliderRowArea(i).y();
    AddSlider(sliders_[i], sliderNames[i], kSliderX, y);
  }

  // AM soft filter, right of the sliders.
  amSoft_ = MakePanelButton(this, {kRightColumnX, SliderRowArea(1).y(), 52, kRowHeight}, QStringLiteral("SOFT"),
                            {.type = TVersButton::BT_ToggleButt, .name = "BAMSOFT"});
  amSoftCutoff_ = AddField("DFAMSOFT", QRect(kRightColumnX + 26, SliderRowArea(2).y(), 70, kRowHeight), kAmSoftStepHz,
                           false);

  // FM options.
  const std::array<std::pair<TVersButton**, QString>, 5> toggles = {{{&fmAfc_, QStringLiteral("AFC")},
                                                                      {&fmMono_, QStringLiteral("MONO")},
                                                                      {&fmSnr_, QStringLiteral("SNR")},
                                                                      {&pdbpf_, QStringLiteral("PDBPF")},
                                                                      {&deemph_, QStringLiteral("DEEM")}}};
  // Parallel to `toggles`: entry i names button i.
  const char* toggleNames[5] = {"BFMAFC", "BFMMONO", "BFMSNR", "BFMPDBP", "BFMDEEM"};
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    // DEEM stands a little apart, next to its three modes.
    const int x = kMargin + static_cast<int>(i) * (kToggleWidth + kToggleGap) + (i == 4 ? 12 : 0);
    *toggles[i].first = MakePanelButton(this, {x, kFmButtonsY, kToggleWidth, kRowHeight}, toggles[i].second,
                                        {.type = TVersButton::BT_ToggleButt, .name = toggleNames[i]});
  }
  // Each of the six toggles is bound to its bool setter. The order here differs from the layout
  // order above, so pairs are matched by button, not by index.
  const std::array<std::pair<TVersButton*, void (RxExControlModel::*)(bool)>, 6> actions = {{
      {fmAfc_, &RxExControlModel::SetFmAfc},
      {fmMono_, &RxExControlModel::SetFmMono},
      {fmSnr_, &RxExControlModel::SetFmSnr},
      {pdbpf_, &RxExControlModel::SetPdbpf},
      {deemph_, &RxExControlModel::SetDeemph},
      {amSoft_, &RxExControlModel::SetAmSoft},
  }};
  for (const auto& [button, set] : actions) {
    connect(button, &TVersButton::OnChange, this,
            [this, b = button, s = set] { Act([&] { (model_.*s)(b->FPushed()); }); });
  }

  const char* modeNames[3] = {"BDEEMOFF", "BDEEM50", "BDEEM75"};
  const QString modeCaptions[3] = {QStringLiteral("OFF"), QStringLiteral("50uS"), QStringLiteral("75uS")};
  // right() + 1 is DEEM's left edge plus its width, so the mode buttons start 10 pixels further
  // right: 300, 350 and 400.
  const int deemphX = deemph_->geometry().right() + 1 + 10;
  for (int i = 0; i < 3; ++i) {
    TVersButton* b =
        MakePanelButton(this, {deemphX + i * (kDeemphWidth + kToggleGap), kFmButtonsY, kDeemphWidth, kRowHeight},
                        modeCaptions[i], {.type = TVersButton::BT_Interlock, .group = 1, .name = modeNames[i]});
    connect(b, &TVersButton::OnChange, this, [this, b, i] {
      // Only a press sets the mode. A change to released is ignored, so a button released by the
      // interlock does not overwrite the newly chosen mode.
      if (b->FPushed()) Act([&] { model_.SetDeemphMode(i); });
    });
    deemphModes_[static_cast<std::size_t>(i)] = b;
  }

  // Post-detection band-pass edges, right of the FM SNR slider.
  pdbpfLow_ = AddField("DFMBPLC", QRect(kRightColumnX + 20, kFmSnrY, 56, kRowHeight), kPdbpfStepHz, false);
  pdbpfHigh_ = AddField("DFMBPHC", QRect(kRightColumnX + 106, kFmSnrY, 56, kRowHeight), kPdbpfStepHz, false);
  connect(pdbpfLow_, &TNotchFreqCtrl::OnChange, this, [this](float hz) { Act([&] { model_.SetPdbpfLow(hz); }); });
  connect(pdbpfHigh_, &TNotchFreqCtrl::OnChange, this, [this](float hz) { Act([&] { model_.SetPdbpfHigh(hz); }); });
  connect(amSoftCutoff_, &TNotchFreqCtrl::OnChange, this,
          [this](float hz) { Act([&] { model_.SetAmSoftCutoff(hz); }); });

  // Notches.
  for (int n = 0; n < kExNotches; ++n) {
    // The QByteArray keeps the name alive while AddField reads constData(); setObjectName copies
    // it into a QString. This gives DFNOTCH1 and DBNOTCH1 for notch 0.
    const QByteArray freqName = "DFNOTCH" + QByteArray::number(n + 1);
    const QByteArray widthName = "DBNOTCH" + QByteArray::number(n + 1);
    TNotchFreqCtrl* freq = AddField(freqName.constData(), NotchFieldArea(n, kNotchFreqY), kNotchStepHz, true);
    TNotchFreqCtrl* width = AddField(widthName.constData(), NotchFieldArea(n, kNotchWidthY), kNotchStepHz, true);
    connect(freq, &TNotchFreqCtrl::OnChange, this,
            [this, n](float hz) { Act([&] { model_.SetNotchFrequency(n, hz); }); });
    connect(width, &TNotchFreqCtrl::OnChange, this, [this, n](float hz) { Act([&] { model_.SetNotchWidth(n, hz); }); });
    notchFreq_[static_cast<std::size_t>(n)] = freq;
    notchWidth_[static_cast<std::size_t>(n)] = width;
  }
}

// The labels use the same layout helpers and constants as the controls, so moving a row moves its
// label with it.
void TRXCtrExForm::DecorateBackground(QPainter& p) {
  const int ruleWidth = kWidth - 2 * kMargin;
  // An empty title gives a plain rule across the window.
  DrawGroupTitle(p, QRect(kMargin, 26, ruleWidth, 10), QString());
  const char* sliderLabels[4] = {"AGC", "NB", "NR", "CWPK"};
  for (int i = 0; i < 4; ++i) DrawText(p, SliderRowArea(i), QString::fromLatin1(sliderLabels[i]), Qt::AlignLeft);

  DrawGroupTitle(p, QRect(kRightColumnX, SliderRowArea(0).y(), kWidth - kMargin - kRightColumnX, kRowHeight),
                 QStringLiteral("AM SOFT FILTER"));
  DrawText(p, QRect(kRightColumnX, SliderRowArea(2).y(), 24, kRowHeight), QStringLiteral("FC"), Qt::AlignLeft);

  DrawGroupTitle(p, QRect(kMargin, kFmTitleY, ruleWidth, kRowHeight), QStringLiteral("FM"));
  DrawText(p, QRect(kMargin, kFmSnrY, kRowLabelWidth, kRowHeight), QStringLiteral("FM SNR"), Qt::AlignLeft);
  DrawText(p, QRect(kRightColumnX, kFmSnrY, 20, kRowHeight), QStringLiteral("LC"), Qt::AlignLeft);
  DrawText(p, QRect(kRightColumnX + 86, kFmSnrY, 20, kRowHeight), QStringLiteral("HC"), Qt::AlignLeft);

  DrawGroupTitle(p, QRect(kMargin, kNotchRuleY, ruleWidth, 10), QString());
  for (int n = 0; n < kExNotches; ++n) {
    DrawText(p, NotchFieldArea(n, kNotchHeadY), QStringLiteral("N") + QString::number(n + 1), Qt::AlignHCenter);
  }
  DrawText(p, QRect(kMargin, kNotchFreqY, kRowLabelWidth, kRowHeight), QStringLiteral("FREQ"), Qt::AlignLeft);
  DrawText(p, QRect(kMargin, kNotchWidthY, kRowLabelWidth, kRowHeight), QStringLiteral("BW"), Qt::AlignLeft);
}

// --- State ---

void TRXCtrExForm::LoadSettings(const RxCtrlRecord& record) {
  // The model applies the record first, then the controls are redrawn from the model rather than
  // from the record.
  model_.Apply(record);
  SyncFromModel();
}

void TRXCtrExForm::SaveSettings(RxCtrlRecord& record) const { model_.Capture(record); }

// Each property is set only when it differs, so a timer tick that finds nothing changed writes
// nothing.
void TRXCtrExForm::SyncField(TNotchFreqCtrl* field, float minHz, float maxHz, float valueHz) {
  // The range first, so the value is never clamped by the old one.
  if (field->MinVal() != minHz) field->SetMinVal(minHz);
  // For example, with an old maximum of 1000, a new maximum of 2000 and a value of 1500, setting
  // the value first would clamp it to 1000.
  if (field->MaxVal() != maxHz) field->SetMaxVal(maxHz);
  if (field->Value() != valueHz) field->SetValue(valueHz);
}

void TRXCtrExForm::SyncFromModel() {
  // Setting a control raises its change signal: the guard keeps that from reaching the model.
  syncing_ = true;
  for (const SliderRow& row : sliders_) {
    const int position = model_.SliderPosition(row.slider);
    if (row.control->Position() != position) row.control->SetPosition(position);
    const QString label = QString::fromStdString(model_.SliderLabel(row.slider));
    if (row.value->Caption() != label) row.value->SetCaption(label);
  }
  const std::array<std::pair<TVersButton*, bool>, 6> toggles = {{{fmAfc_, model_.FmAfcOn()},
                                                                  {fmMono_, model_.FmMonoOn()},
                                                                  {fmSnr_, model_.FmSnrOn()},
                                                                  {pdbpf_, model_.PdbpfOn()},
                                                                  {deemph_, model_.DeemphOn()},
                                                                  {amSoft_, model_.AmSoftOn()}}};
  for (const auto& [button, on] : toggles) {
    if (button->FPushed() != on) button->SetFPushed(on);
  }
  // The interlock releases the other two.
  deemphModes_[static_cast<std::size_t>(model_.DeemphMode())]->SetFPushed(true);

  SyncField(pdbpfHigh_, kPdbpfHighMinHz, kPdbpfHighMaxHz, model_.PdbpfHighHz());
  // Unlike the other fields, the low edge's upper bound comes from the model on every sync, not
  // from a constant.
  SyncField(pdbpfLow_, kPdbpfLowMinHz, model_.PdbpfLowMaxHz(), model_.PdbpfLowHz());
  SyncField(amSoftCutoff_, kAmSoftMinHz, kAmSoftMaxHz, model_.AmSoftCutoffHz());
  // The notch frequency range is symmetric, so a limit of 3000 gives −3000 … 3000 Hz. The widths
  // keep a fixed range.
  const float limit = model_.NotchFrequencyLimitHz();
  for (int n = 0; n < kExNotches; ++n) {
    SyncField(notchFreq_[static_cast<std::size_t>(n)], -limit, limit, model_.NotchFrequencyHz(n));
    SyncField(notchWidth_[static_cast<std::size_t>(n)], kNotchWidthMinHz, kNotchWidthMaxHz, model_.NotchWidthHz(n));
  }
  syncing_ = false;
}

// --- Window ---

void TRXCtrExForm::showEvent(QShowEvent* e) {
  PanelWindow::showEvent(e);
  // The sync runs before the timer starts, so the window never appears with stale values.
  SyncFromModel();
  timer_.start();
}

void TRXCtrExForm::hideEvent(QHideEvent* e) {
  // While hidden, nothing is redrawn. showEvent catches up on everything missed.
  timer_.stop();
  PanelWindow::hideEvent(e);
}

void TRXCtrExForm::changeEvent(QEvent* e) {
  PanelWindow::changeEvent(e);  // lights the plate
  if (e->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
  // The signal is emitted only when the minimised flag changes. Maximising or other state changes
  // pass silently.
  if (old.testFlag(Qt::WindowMinimized) != windowState().testFlag(Qt::WindowMinimized)) {
    emit WindowStateChangedByUser(windowState());
  }
}

void TRXCtrExForm::keyPressEvent(QKeyEvent* e) {
  // Every key goes to the RX control window (this window uses none).
  if (!ForwardKey(e)) PanelWindow::keyPressEvent(e);
}

void TRXCtrExForm::wheelEvent(QWheelEvent* e) {
  // Wheel notches over the background (the sliders and fields take their own) tune the
  // receiver, as over the RX control window.
  QWidget* target = KeyForwardTarget();
  // Without a target, the wheel is handled as in any panel window.
  if (target == nullptr) return PanelWindow::wheelEvent(e);
  // The copy keeps the deltas, buttons, modifiers and phase, but its position is mapped into the
  // target's coordinates. The target then treats the turn as if it happened over itself.
  QWheelEvent copy(target->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                   e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(), e->source());
  QCoreApplication::sendEvent(target, &copy);
  // The original event is accepted, so it does not also propagate to this window's parent.
  e->accept();
}

}  // namespace zv
