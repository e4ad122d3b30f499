#include "ui/rxex/rx_ctr_ex_form.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "app/rx_ctrl_record.h"
#include "controls/led_label.h"
#include "controls/notch_freq_ctrl.h"
#include "controls/pictures.h"
#include "controls/ribbon_slider.h"
#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"

namespace zv {
namespace {

// Look of the panel: dark slate buttons with light captions that turn amber while pushed,
// light-grey engraved texts, green read-outs in dark inset fields.
constexpr QRgb kButtonOff = 0xFF2B3038;
constexpr QRgb kButtonOn = 0xFF3C4550;
constexpr QRgb kCaption = 0xFFD3D9DF;
constexpr QRgb kCaptionOn = 0xFFFFA630;
constexpr QRgb kFrame = 0xFF5A6470;
constexpr QRgb kText = 0xFFB9C2CB;
constexpr QRgb kFieldBack = 0xFF0F1215;
constexpr QRgb kFieldText = 0xFF7CF0A8;
constexpr QRgb kSliderLow = 0xFF1E6B45;
constexpr QRgb kSliderHigh = 0xFF48DD90;
const QString kFont = QStringLiteral("DejaVu Sans");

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
constexpr int kNotchPitch = 110;
constexpr int kNotchFieldWidth = 100;
constexpr int kToggleWidth = 50;
constexpr int kToggleGap = 4;
constexpr int kDeemphWidth = 46;
// Notch frequencies and widths step by 1 Hz, 10 Hz with Shift, 0.1 Hz with Ctrl.
constexpr float kNotchStepHz = 1.0f;

void DrawText(QPainter& p, const QRect& area, const QString& text, Qt::Alignment align) {
  QFont font(kFont);
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor::fromRgba(kText));
  p.drawText(area, align | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QRect SliderRowArea(int row) { return {kMargin, kSliderRowsY + row * kRowPitch, kRowLabelWidth, kRowHeight}; }

QRect NotchFieldArea(int notch, int y) { return {kSliderX + notch * kNotchPitch, y, kNotchFieldWidth, kRowHeight}; }

}  // namespace

TRXCtrExForm::TRXCtrExForm(InputEngine& engine, int vrxIndex, int instance, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      model_(engine, vrxIndex),
      instance_(instance),
      sliders_{{{ExSlider::kAgc, &RxExControlModel::SetAgcSlider},
                {ExSlider::kNb, &RxExControlModel::SetNbSlider},
                {ExSlider::kNr, &RxExControlModel::SetNrSlider},
                {ExSlider::kCwPeak, &RxExControlModel::SetCwPeakSlider},
                {ExSlider::kFmSnr, &RxExControlModel::SetFmSnrSlider}}} {
  setWindowTitle(QStringLiteral("RX Ex Control"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setFixedSize(kWidth, kHeight);
  BuildControls();
  PaintBackground();
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, &TRXCtrExForm::SyncFromModel);
  SyncFromModel();
}

template <typename Action>
void TRXCtrExForm::Act(Action action) {
  if (syncing_) return;
  action();
  SyncFromModel();
}

TVersButton* TRXCtrExForm::AddButton(const char* name, const QString& caption, const QRect& area) {
  auto* b = new TVersButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(area);
  b->SetCaption(caption);
  b->SetCapFont(kFont, 7, true);
  b->SetOffColor(kButtonOff);
  b->SetOnColor(kButtonOn);
  b->SetCapOffColor(kCaption);
  b->SetCapOnColor(kCaptionOn);
  b->SetDoFrame(true);
  b->SetFrameColor(kFrame);
  return b;
}

TNotchFreqCtrl* TRXCtrExForm::AddField(const char* name, const QRect& area, float step, bool decimals) {
  auto* f = new TNotchFreqCtrl(this);
  f->setObjectName(QString::fromLatin1(name));
  f->setGeometry(area);
  // A dark inset field rather than the window's picture behind the figures.
  f->SetCommBackBmp(false);
  f->SetUseBackBmp(false);
  f->SetBackColor(kFieldBack);
  f->SetCapColor(kFieldText);
  f->SetCapFont(kFont, 7.5, true);
  f->SetDoFrame(true);
  f->SetFrameColor(kFrame);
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
  row.control = new TRibbonSlider(this);
  row.control->setObjectName(QString::fromLatin1(name));
  row.control->setGeometry(x, y + (kRowHeight - kSliderHeight) / 2, kSliderLength, kSliderHeight);
  row.control->SetBackColor(kFieldBack);
  row.control->SetFrameColor(kFrame);
  row.control->SetMinColor(kSliderLow);
  row.control->SetMaxColor(kSliderHigh);
  row.value = new TVersLabel(this);
  row.value->setObjectName(QStringLiteral("L") + QString::fromLatin1(name));
  row.value->setGeometry(kSliderValueX, y, kSliderValueWidth, kRowHeight);
  row.value->SetHalign(HAlign::kFar);
  row.value->SetCapColor(kCaption);
  row.value->SetCapFont(kFont, 7.5, true);
  SliderRow* r = &row;
  connect(row.control, &TRibbonSlider::OnChange, this,
          [this, r](int position) { Act([&] { (model_.*(r->set))(position); }); });
}

void TRXCtrExForm::BuildControls() {
  led_ = new TLedLabel(this);
  led_->setObjectName(QStringLiteral("LED"));
  led_->setGeometry(8, 6, 36, 16);
  led_->SetDigits(4);
  led_->SetCapColor(kCaptionOn);
  led_->SetNumber(instance_ * 100 + model_.Index());

  plate_ = new TSpPlate(this);
  plate_->setObjectName(QStringLiteral("PLATE"));
  plate_->move((kWidth - plate_->width()) / 2, 5);
  plate_->SetCaption(QStringLiteral("EX CONTROL"));
  plate_->SetCapFont(kFont, 7, true);

  TVersButton* minimise = AddButton("BMIN", QStringLiteral("\u2013"), QRect(kWidth - 48, 6, 18, 16));
  TVersButton* close = AddButton("BCLOSE", QStringLiteral("\u00D7"), QRect(kWidth - 26, 6, 18, 16));
  connect(minimise, &TVersButton::MouseUp, this, &QWidget::showMinimized);
  connect(close, &TVersButton::MouseUp, this, &QWidget::hide);

  const char* sliderNames[kExSliders] = {"SLAGC", "SLNB", "SLNR", "SLCWPK", "SLFMSNR"};
  for (int i = 0; i < kExSliders; ++i) {
    const int y = sliders_[i].slider == ExSlider::kFmSnr ? kFmSnrY : SliderRowArea(i).y();
    AddSlider(sliders_[i], sliderNames[i], kSliderX, y);
  }

  // AM soft filter, right of the sliders.
  amSoft_ = AddButton("BAMSOFT", QStringLiteral("SOFT"), QRect(kRightColumnX, SliderRowArea(1).y(), 52, kRowHeight));
  amSoftCutoff_ = AddField("DFAMSOFT", QRect(kRightColumnX + 26, SliderRowArea(2).y(), 70, kRowHeight), kAmSoftStepHz,
                           false);

  // FM options.
  const std::array<std::pair<TVersButton**, QString>, 5> toggles = {{{&fmAfc_, QStringLiteral("AFC")},
                                                                      {&fmMono_, QStringLiteral("MONO")},
                                                                      {&fmSnr_, QStringLiteral("SNR")},
                                                                      {&pdbpf_, QStringLiteral("PDBPF")},
                                                                      {&deemph_, QStringLiteral("DEEM")}}};
  const char* toggleNames[5] = {"BFMAFC", "BFMMONO", "BFMSNR", "BFMPDBP", "BFMDEEM"};
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    // DEEM stands a little apart, next to its three modes.
    const int x = kMargin + static_cast<int>(i) * (kToggleWidth + kToggleGap) + (i == 4 ? 12 : 0);
    *toggles[i].first = AddButton(toggleNames[i], toggles[i].second, QRect(x, kFmButtonsY, kToggleWidth, kRowHeight));
  }
  for (TVersButton* b : {fmAfc_, fmMono_, fmSnr_, pdbpf_, deemph_, amSoft_}) b->SetButtonType(TVersButton::BT_ToggleButt);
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
  const int deemphX = deemph_->geometry().right() + 1 + 10;
  for (int i = 0; i < 3; ++i) {
    TVersButton* b = AddButton(modeNames[i], modeCaptions[i],
                               QRect(deemphX + i * (kDeemphWidth + kToggleGap), kFmButtonsY, kDeemphWidth, kRowHeight));
    b->SetButtonType(TVersButton::BT_Interlock);
    b->SetIlockGroup(1);
    connect(b, &TVersButton::OnChange, this, [this, b, i] {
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

void TRXCtrExForm::PaintBackground() {
  background_ = PanelBackground(size(), devicePixelRatioF());
  {
    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int ruleWidth = kWidth - 2 * kMargin;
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
  SendWindowBackground(this, background_);
}

// --- State ---

void TRXCtrExForm::LoadSettings(const RxCtrlRecord& record) {
  model_.Apply(record);
  SyncFromModel();
}

void TRXCtrExForm::SaveSettings(RxCtrlRecord& record) const { model_.Capture(record); }

void TRXCtrExForm::SyncField(TNotchFreqCtrl* field, float minHz, float maxHz, float valueHz) {
  // The range first, so the value is never clamped by the old one.
  if (field->MinVal() != minHz) field->SetMinVal(minHz);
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
  SyncField(pdbpfLow_, kPdbpfLowMinHz, model_.PdbpfLowMaxHz(), model_.PdbpfLowHz());
  SyncField(amSoftCutoff_, kAmSoftMinHz, kAmSoftMaxHz, model_.AmSoftCutoffHz());
  const float limit = model_.NotchFrequencyLimitHz();
  for (int n = 0; n < kExNotches; ++n) {
    SyncField(notchFreq_[static_cast<std::size_t>(n)], -limit, limit, model_.NotchFrequencyHz(n));
    SyncField(notchWidth_[static_cast<std::size_t>(n)], kNotchWidthMinHz, kNotchWidthMaxHz, model_.NotchWidthHz(n));
  }
  syncing_ = false;
}

// --- Window ---

void TRXCtrExForm::paintEvent(QPaintEvent*) {
  // Moved to a screen of another scale: the background at the new resolution.
  if (background_.devicePixelRatio() != devicePixelRatioF()) PaintBackground();
  QPainter p(this);
  p.drawImage(QPoint(0, 0), background_);
}

void TRXCtrExForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (background_.deviceIndependentSize().toSize() != size()) PaintBackground();
}

void TRXCtrExForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  SyncFromModel();
  timer_.start();
}

void TRXCtrExForm::hideEvent(QHideEvent* e) {
  timer_.stop();
  QWidget::hideEvent(e);
}

void TRXCtrExForm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  switch (e->type()) {
    case QEvent::ActivationChange:
      plate_->SetFState(isActiveWindow());
      break;
    case QEvent::WindowStateChange: {
      const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
      if (old.testFlag(Qt::WindowMinimized) != windowState().testFlag(Qt::WindowMinimized)) {
        emit WindowStateChangedByUser(windowState());
      }
      break;
    }
    default:
      break;
  }
}

void TRXCtrExForm::keyPressEvent(QKeyEvent* e) {
  if (keyForward_.isNull()) return QWidget::keyPressEvent(e);
  QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                 e->nativeModifiers(), e->text(), e->isAutoRepeat(), static_cast<quint16>(e->count()));
  QCoreApplication::sendEvent(keyForward_, &copy);
  e->accept();
}

void TRXCtrExForm::wheelEvent(QWheelEvent* e) {
  // Wheel notches over the background (the sliders and fields take their own) tune the
  // receiver, as over the RX control window.
  if (keyForward_.isNull()) return QWidget::wheelEvent(e);
  QWheelEvent copy(keyForward_->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                   e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(), e->source());
  QCoreApplication::sendEvent(keyForward_, &copy);
  e->accept();
}

void TRXCtrExForm::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The window system moves the window itself where it can (Wayland allows nothing else).
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TRXCtrExForm::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
  QWidget::mouseMoveEvent(e);
}

void TRXCtrExForm::mouseReleaseEvent(QMouseEvent* e) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(e);
}

}  // namespace zv
