/*
 * Builds and drives the receive-control panel of one virtual receiver: a fixed 628 × 306 frameless
 * panel window with the dial, meter, indicators, sliders and groups of four buttons laid out in
 * three columns. Control runs one way. A control's signal calls a method of model_, and
 * SyncFromModel then copies the model's state back onto every control. Buttons and sliders ignore
 * their own signals while syncing_ is set, so those programmatic changes do not call the model
 * again. A 40 ms timer ticks the model and resyncs, keeping the meter and indicators live. Keys,
 * the wheel and the dial's turns and clicks take the same model-then-sync path, and keys the panel
 * does not use are forwarded to the main window.
 */
#include "ui/rxctrl/rx_ctr_form.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "app/rx_ctrl_settings.h"
#include "controls/an_smeter.h"
#include "controls/freq_dial.h"
#include "controls/led_label.h"
#include "controls/pictures.h"
#include "controls/ribbon_slider.h"
#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "vrx/rx_base.h"
#include "ui/panel/panel_style.h"

namespace zv {
namespace {

// --- Look (the rest is the panel's) ---
constexpr QRgb kKeypadDigit = 0xFF8C98A4;
// Ends of the AF level slider's colour ribbon.
constexpr QRgb kAfLow = 0xFF2A5F8A;
constexpr QRgb kAfHigh = 0xFF5DB8F0;
constexpr QRgb kEntryFrameColour = 0xFFFFE040;  // direct frequency entry in progress
// Frame round the dial when no direct entry is in progress; paintEvent chooses between this and
// kEntryFrameColour.
constexpr QRgb kDialFrameColour = 0xFFFFFFFF;

// --- Layout (logical pixels) ---
constexpr int kWidth = 628;
constexpr int kHeight = 306;
constexpr int kButtonW = 46;
constexpr int kButtonH = 20;
constexpr int kGap = 4;
// Rows of a group are 3 pixels apart: 20 + 3 = 23 pixels from one row's top to the next.
constexpr int kRowPitch = kButtonH + 3;
constexpr int kTitleH = 14;
constexpr int kColumn[3] = {10, 216, 422};  // three columns of four buttons
// 4 × 46 + 3 × 4 = 196, so column 0 spans x 10 … 205 and leaves a 10-pixel gutter before column 1
// at 216.
constexpr int kColumnW = 4 * kButtonW + 3 * kGap;
// Group titles start here; their first button row starts one title height lower, at 134 + 14 =
// 148.
constexpr int kGroupsTop = 134;
// Drawn in paintEvent and repainted alone through update() when direct entry starts or ends.
const QRect kDialFrame(10, 28, 216, 37);
const QPoint kDialAt(15, 32);
constexpr int kSliderLength = 220;  // a ribbon slider's positions are 0 … length − 2 = 218
// Where the step menu opens: this far right of the dial's left edge, at the window's top.
constexpr int kStepMenuOffset = 40;

// For example ButtonCell(1, 188, 2) is x = 216 + 2 × 50 = 316, y = 188, 46 × 20: the third FILTER
// preset.
QRect ButtonCell(int column, int top, int index) {
  return QRect(kColumn[column] + index * (kButtonW + kGap), top, kButtonW, kButtonH);
}

// A 220 × 12 ribbon at topLeft.
QRect SliderArea(QPoint topLeft) { return QRect(topLeft, QSize(kSliderLength, 12)); }

// Group titles are painted into the background picture, not made as widgets.
struct GroupTitle {
  QRect area;
  const char* title;
};

// Each title sits one kTitleH above its first button row: AGC at 197 over buttons at 211, NB 237
// over 251, FILTER 174 over 188, NOTCH 214 over 228, CW OP 86 over 100.
const GroupTitle kGroupTitles[] = {
    {QRect(kColumn[2], 86, kColumnW, kTitleH), "CW OP"},
    {QRect(kColumn[0], kGroupsTop, kColumnW, kTitleH), "MODE"},
    {QRect(kColumn[0], 197, kColumnW, kTitleH), "AGC"},
    {QRect(kColumn[0], 237, kColumnW, kTitleH), "NB"},
    {QRect(kColumn[1], kGroupsTop, kColumnW, kTitleH), "FM MODE"},
    {QRect(kColumn[1], 174, kColumnW, kTitleH), "FILTER"},
    {QRect(kColumn[1], 214, kColumnW, kTitleH), "NOTCH"},
    {QRect(kColumn[2], kGroupsTop, kColumnW, kTitleH), "VFO - QM"},
};

// Interlock groups.
constexpr int kModeGroup = 1;
constexpr int kSamSidebandGroup = 2;  // LSB, USB and DSB while SAM is down
// The values only have to differ. SyncButtons moves the LSB, USB and DSB keys between kModeGroup
// and kSamSidebandGroup.
constexpr int kVfoGroup = 5;
constexpr int kAgcGroup = 10;
constexpr int kPresetGroup = 20;
constexpr int kNbGroup = 30;
constexpr int kFmSubModeGroup = 40;

// A band key with its keypad digit small in the top right corner, so the keypad of direct
// frequency entry can be found.
class BandKeyButton final : public TVersButton {
 public:
  // digit_ is drawn over the normal button face in Render.
  BandKeyButton(char digit, QWidget* parent) : TVersButton(parent), digit_(digit) {}

 protected:
  // The ordinary button is rendered first, then the digit at 5.5 points, right-aligned 3 pixels in
  // from the right edge and 1 pixel down from the top.
  void Render(QPainter& p) override {
    TVersButton::Render(p);
    QFont font(QString::fromLatin1(kPanelFont));
    font.setPointSizeF(5.5);
    p.setFont(font);
    p.setPen(QColor::fromRgba(kKeypadDigit));
    p.drawText(QRectF(rect()).adjusted(0, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, QString(QChar(digit_)));
  }

 private:
  char digit_;
};

// The read-outs and captions of this panel: small bold capitals.
PanelLabelOptions Indicator(const char* name, QRgb colour, HAlign align = HAlign::kCentre) {
  // Every indicator uses 7-point bold; only the name, colour and alignment vary.
  return {.align = align, .colour = colour, .pointSize = 7, .bold = true, .name = QString::fromLatin1(name)};
}

// Changes a control only where it differs from the model, so a refresh with nothing new
// repaints nothing.
void SetDown(TVersButton* b, bool down) {
  // Checked against FPushed first, so a sync that finds nothing new changes nothing.
  if (b->FPushed() != down) b->SetFPushed(down);
}

// The same compare-before-set rule applies to captions.
void SetText(TZvControl* c, const QString& text) {
  if (c->Caption() != text) c->SetCaption(text);
}

// isHidden() == shown means the state is wrong. For example, a hidden label (true) that should be
// shown (true) gets setHidden(false).
void SetShown(QWidget* w, bool shown) {
  if (w->isHidden() == shown) w->setHidden(!shown);
}

// An interlock group: the buttons going up first, so pushing the one going down never
// releases a button that should stay down.
template <std::size_t N, typename IsDown>
void SyncGroup(const std::array<TVersButton*, N>& group, IsDown isDown) {
  // For example, AGC moving from FAST (1) to SLOW (3): this loop releases 0, 1 and 2, and the next
  // pushes 3.
  for (std::size_t i = 0; i < N; ++i) {
    if (!isDown(static_cast<int>(i))) SetDown(group[i], false);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (isDown(static_cast<int>(i))) SetDown(group[i], true);
  }
}

// These three modes change interlock group while SAM is selected; see SyncButtons.
bool IsSideband(int mode) { return mode == kModeLsb || mode == kModeUsb || mode == kModeDsb; }

}  // namespace

// The order matters. The controls must exist before RebuildBackground hands them the background.
// The step menu must exist before SyncFromModel, because SyncButtons walks its actions.
TRXCtrForm::TRXCtrForm(InputEngine& engine, int vrxIndex, RxControlShared& shared, int instance, QWidget* parent)
    : PanelWindow(parent, Qt::Window | Qt::FramelessWindowHint), model_(engine, vrxIndex, shared) {
  // For example, instance 2 of receiver 1 gives "RX Ctrl 2-1".
  setWindowTitle(QStringLiteral("RX Ctrl %1-%2").arg(instance).arg(vrxIndex));
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::StrongFocus);
  BuildControls();
  BuildStepMenu();
  RebuildBackground();
  SyncFromModel();
  // Each tick advances the model and then copies its state to the panel, so the meters and
  // indicators move without any user input.
  connect(&timer1_, &QTimer::timeout, this, [this] {
    model_.Tick();
    SyncFromModel();
  });
  // Every 40 ms, 25 times a second.
  timer1_.start(40);
}

TRXCtrForm::~TRXCtrForm() = default;

// Ties a button's OnChange to a model action followed by a full resync. The action is skipped
// while syncing_ is set, so SyncButtons pushing a button does not send the change back to the
// model.
template <typename Action>
void TRXCtrForm::Connect(TVersButton* b, Action action) {
  connect(b, &TVersButton::OnChange, this, [this, action] {
    if (syncing_) return;
    action();
    SyncFromModel();
  });
}

// Creates every control and wires it to model_. Members are kept only for controls that
// SyncFromModel later updates; the others are left unnamed.
void TRXCtrForm::BuildControls() {
  using B = TVersButton;

  // --- Title bar ---
  // The plate's caption field is 71 px wide: "RX CONTROL" fits at 6.5 points.
  const Header header = BuildHeader(QStringLiteral("RX CONTROL"),
                                    {.led = {186, 5, 22, 16}, .plate = {10, 4}, .plateFontPt = 6.5, .buttonsY = 5});
  // The object names become the widgets' Qt object names.
  header.plate->setObjectName(QStringLiteral("PLATE"));
  header.led->setObjectName(QStringLiteral("LEDVRX"));
  header.led->SetCapColor(kPanelGreen);
  header.led->SetUseBackBmp(true);
  header.led->SetCommBackBmp(true);
  // The LED shows the receiver index.
  header.led->SetNumber(model_.Index());
  header.minimise->setObjectName(QStringLiteral("BMINI"));
  header.close->setObjectName(QStringLiteral("BCLOSE"));
  // showMinimized() is not a spontaneous state change, so changeEvent would not report it; the
  // button emits the signal itself.
  connect(header.minimise, &TVersButton::MouseUp, this, [this] {
    showMinimized();
    emit WindowStateChangedByUser(windowState());
  });
  // Close only hides the window; the form and its model stay, and the window can be shown again.
  connect(header.close, &TVersButton::MouseUp, this, &QWidget::hide);

  // --- Frequency display, meter and indicators ---
  dial_ = new TFreqDial(this);
  dial_->setObjectName(QStringLiteral("FreqDial1"));
  dial_->move(kDialAt);
  // Turns the dial's change in hertz into steps of the marked place. placeHz is 10 raised to
  // (kPlaces − 1 − place). For example, with the place two from the right, placeHz is 100 and a
  // delta of 300 Hz gives −3. The sign is reversed, and integer division drops any remainder.
  // Without a marked place (negative) the turn is ignored.
  connect(dial_, &TFreqDial::OnChange, this, [this](bool, qint64 deltaHz) {
    const int place = dial_->MarkedPlace();
    if (place < 0) return;
    qint64 placeHz = 1;
    for (int k = place; k < TFreqDial::kPlaces - 1; ++k) placeHz *= 10;
    model_.DialWheel(place, static_cast<int>(-deltaHz / placeHz));
    SyncFromModel();
  });
  // A left click starts direct frequency entry, and a right click opens the tuning-step menu;
  // other buttons do nothing.
  connect(dial_, &TFreqDial::OnClick, this, [this](Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
      model_.StartDirectEntry();
      SyncFromModel();
    } else if (button == Qt::RightButton) {
      ShowStepMenu();
    }
  });
  // A fixed caption; no member keeps it.
  MakePanelLabel(this, QRect(10, 68, 34, 14), QStringLiteral("STEP:"), Indicator("LTMMODE", kPanelText, HAlign::kNear));
  step_ = MakePanelLabel(this, QRect(44, 68, 60, 14), QString(), Indicator("LTMSTEP", kPanelAmber, HAlign::kNear));
  stepLock_ =
      MakePanelLabel(this, QRect(106, 68, 60, 14), QStringLiteral("STEP LOCK"), Indicator("LSTEPLOCK", kPanelAmber));
  rfMute_ =
      MakePanelLabel(this, QRect(168, 68, 58, 14), QString::fromLatin1(kRfMuteText), Indicator("LRFMUTE", kPanelRed));

  meter_ = new TAnSmeter(this);
  meter_->setObjectName(QStringLiteral("SM"));
  meter_->move(236, 26);
  meter_->setToolTip(QStringLiteral("Click to toggle S-Meter/FM Tuning meter "));
  // Only the meter's own display flips between S-meter and FM tuning; the model is not told and no
  // sync follows.
  connect(meter_, &TAnSmeter::OnClick, this, [this] { meter_->SetSMmode(!meter_->SMmode()); });
  dbm_ = MakePanelLabel(this, QRect(236, 68, 125, 14), QString(), Indicator("LDBM", kPanelText));
  // The caption comes from SMeterCaption, and the button is down whenever the model is not in RMS
  // mode; see SyncButtons.
  meterMode_ = MakePanelButton(this, QRect(370, 28, 48, 18), QString(), {.type = B::BT_ToggleButt, .name = "BSMETER"});
  Connect(meterMode_, [this] { model_.SetSMeterPeak(meterMode_->FPushed()); });
  samOffset_ =
      MakePanelLabel(this, QRect(370, 50, 104, 14), QString(), Indicator("LSAMOFFS", kPanelText, HAlign::kNear));
  stereo_ = MakePanelLabel(this, QRect(480, 28, 66, 14), QStringLiteral("STEREO"), Indicator("LSTEREO", kPanelGreen));
  rds_ = MakePanelLabel(this, QRect(480, 45, 66, 14), QStringLiteral("RDS"), Indicator("LRDS", kPanelGreen));
  fmDeemph_ = MakePanelLabel(this, QRect(480, 62, 66, 14), QString(), Indicator("LFMDEEM", kPanelAmber));
  fmBpf_ = MakePanelLabel(this, QRect(552, 28, 66, 14), QStringLiteral("PD BPF"), Indicator("LFMBPF", kPanelAmber));
  fmAfc_ = MakePanelLabel(this, QRect(552, 45, 66, 14), QStringLiteral("AFC-AFT"), Indicator("LFMAFC", kPanelAmber));
  amSoft_ = MakePanelLabel(this, QRect(552, 62, 66, 14), QStringLiteral("AM SOFT"), Indicator("LAMSOFT", kPanelAmber));

  // --- AF level, squelch, mute ---
  MakePanelLabel(this, QRect(10, 88, 26, 18), QStringLiteral("AF"), Indicator("LAF", kPanelText, HAlign::kNear));
  af_ = MakePanelSlider(this, SliderArea(QPoint(38, 91)),
                        {.low = kAfLow, .high = kAfHigh, .name = "SLAFLEV", .hint = "AF Level (Volume)"});
  // The raw slider position goes to the model. The syncing_ check stops SyncButtons' SetPosition
  // from feeding back.
  connect(af_, &TRibbonSlider::OnChange, this, [this](int position) {
    if (syncing_) return;
    model_.SetAfSlider(position);
    SyncFromModel();
  });
  mute_ = MakePanelButton(this, QRect(264, 87, 48, kButtonH), QStringLiteral("MUTE"),
                          {.type = B::BT_ToggleButt, .name = "BMUTE"});
  Connect(mute_, [this] { model_.SetMute(mute_->FPushed()); });
  MakePanelLabel(this, QRect(10, 110, 26, 18), QStringLiteral("SQL"), Indicator("LSQL", kPanelText, HAlign::kNear));
  // Starts with the squelch-open colours; SyncDisplay swaps them while the squelch is closed.
  squelch_ = MakePanelSlider(
      this, SliderArea(QPoint(38, 113)),
      {.low = kSquelchOpenLowColour, .high = kSquelchOpenHighColour, .name = "SLSQL", .hint = "Squelch level"});
  connect(squelch_, &TRibbonSlider::OnChange, this, [this](int position) {
    if (syncing_) return;
    model_.SetSquelchSlider(position);
    SyncFromModel();
  });
  squelchOn_ = MakePanelButton(this, QRect(264, 109, 48, kButtonH), QStringLiteral("SQLC"),
                               {.type = B::BT_ToggleButt, .name = "BSQL"});
  Connect(squelchOn_, [this] { model_.SetSquelch(squelchOn_->FPushed()); });
  squelchDb_ = MakePanelLabel(this, QRect(316, 111, 56, 16), QString(), Indicator("LSQDB", kPanelText, HAlign::kNear));

  // --- CW OP ---
  cwPeak_ = MakePanelButton(this, ButtonCell(2, 100, 0), QStringLiteral("CWPK"),
                            {.type = B::BT_ToggleButt, .name = "BCWPK", .hint = "CW Peak Filter"});
  // CW peak is a plain toggle, outside any interlock group.
  Connect(cwPeak_, [this] { model_.SetCwPeak(cwPeak_->FPushed()); });
  // The CW zap and CW AFC need the pass-band statistics of the spectrum, which the receiver
  // does not offer: shown, but not usable.
  SetAvailable(MakePanelButton(this, ButtonCell(2, 100, 1), QStringLiteral("ZAP"), {.name = "BZAP"}), false);
  SetAvailable(MakePanelButton(this, ButtonCell(2, 100, 2), QStringLiteral("CWAFC"),
                               {.type = B::BT_ToggleButt, .name = "BCWAFC"}),
               false);

  // --- MODE ---
  struct ModeButtonInfo {
    const char* name;
    const char* caption;
    int mode;
    int row;
    int index;
  };
  const ModeButtonInfo modeKeys[] = {
      {"BMAM", "AM", kModeAm, 0, 0},   {"BMSAM", "SAM", kModeSam, 0, 1}, {"BMFM", "FM", kModeFm, 0, 2},
      {"BMCW", "CW", kModeCw, 0, 3},   {"BMISB", "DSB", kModeDsb, 1, 0}, {"BMLSB", "LSB", kModeLsb, 1, 1},
      {"BMUSB", "USB", kModeUsb, 1, 2}, {"BMUSER", "USER", kModeUser, 1, 3},
  };
  for (const ModeButtonInfo& k : modeKeys) {
    // SAM toggles: pressed again it leaves SAM, which an interlock button would ignore.
    const auto type = k.mode == kModeSam ? B::BT_ToggleButt : B::BT_Interlock;
    // Row 1 lies at y = 148 + 23 = 171.
    TVersButton* b =
        MakePanelButton(this, ButtonCell(0, kGroupsTop + kTitleH + k.row * kRowPitch, k.index),
                        QString::fromLatin1(k.caption), {.type = type, .group = kModeGroup, .name = k.name});
    // modes_ is indexed by the mode value itself. SyncButtons loops from kModeAm to kModeUser over
    // it, so each mode constant must fall inside the array.
    modes_[static_cast<std::size_t>(k.mode)] = b;
    // The mode is captured by value, so each lambda keeps its own key's mode.
    Connect(b, [this, mode = k.mode] { model_.PressMode(mode); });
  }

  // --- AGC, NB ---
  const char* agcNames[] = {"BAGCOFF", "BAGCFAST", "BAGCMED", "BAGCSLOW"};
  const char* agcCaptions[] = {"OFF", "FAST", "MED", "SLOW"};
  // The index i doubles as the AGC mode value that SyncButtons compares with AgcMode().
  for (int i = 0; i < 4; ++i) {
    agc_[i] = MakePanelButton(this, ButtonCell(0, 211, i), QString::fromLatin1(agcCaptions[i]),
                              {.type = B::BT_Interlock, .group = kAgcGroup, .name = agcNames[i]});
    Connect(agc_[i], [this, i] { model_.PressAgc(i); });
  }
  const char* nbNames[] = {"BNBOFF", "BNBW", "BNBN", "BNBV"};
  const char* nbCaptions[] = {"NBOFF", "NBW", "NBN", "NBV"};
  for (int i = 0; i < 4; ++i) {
    nb_[i] = MakePanelButton(this, ButtonCell(0, 251, i), QString::fromLatin1(nbCaptions[i]),
                             {.type = B::BT_Interlock, .group = kNbGroup, .name = nbNames[i]});
    Connect(nb_[i], [this, i] { model_.PressNb(i); });
  }
  nb_[kNbV]->hide();  // NBV blanks nothing; kept for stored settings that chose it

  // --- FM MODE, FILTER, NOTCH ---
  const char* fmNames[] = {"BSMNFM", "BSMMFM", "BSMWFM", "BSMSWFM"};
  const char* fmCaptions[] = {"NFM", "MFM", "WFM", "SWFM"};
  // The index i is the FM sub-mode number compared with FmSubMode() in SyncButtons.
  for (int i = 0; i < 4; ++i) {
    fmSubModes_[i] = MakePanelButton(this, ButtonCell(1, kGroupsTop + kTitleH, i), QString::fromLatin1(fmCaptions[i]),
                                     {.type = B::BT_Interlock, .group = kFmSubModeGroup, .name = fmNames[i]});
    Connect(fmSubModes_[i], [this, i] { model_.PressFmSubMode(i); });
  }
  const char* presetNames[] = {"BFILBW1", "BFILBW2", "BFILBW3", "BFILBW4"};
  for (int i = 0; i < 4; ++i) {
    // Preset captions start empty; SyncButtons fills them from PresetCaption on every sync.
    presets_[i] = MakePanelButton(this, ButtonCell(1, 188, i), QString(),
                                  {.type = B::BT_Interlock, .group = kPresetGroup, .name = presetNames[i]});
    Connect(presets_[i], [this, i] { model_.SelectPreset(i); });
  }
  const char* notchNames[] = {"BNOTCH1", "BNOTCH2", "BNOTCH3", "BNOTCH4"};
  for (int i = 0; i < 4; ++i) {
    notches_[i] = MakePanelButton(this, ButtonCell(1, 228, i), QStringLiteral("NCH%1").arg(i + 1),
                                  {.type = B::BT_ToggleButt, .name = notchNames[i]});
    // The four notches are independent toggles, not an interlock group.
    Connect(notches_[i], [this, i] { model_.SetNotch(i, notches_[i]->FPushed()); });
  }
  // Second NOTCH row: y = 228 + 23 = 251.
  notchLock_ = MakePanelButton(
      this, ButtonCell(1, 228 + kRowPitch, 0), QStringLiteral("NCHL"),
      {.type = B::BT_ToggleButt, .name = "BNLOCK", .hint = "Notch Lock (notch filters follow frequency)"});
  Connect(notchLock_, [this] { model_.SetNotchLock(notchLock_->FPushed()); });
  nr_ = MakePanelButton(this, ButtonCell(1, 228 + kRowPitch, 1), QStringLiteral("NR"),
                        {.type = B::BT_ToggleButt, .name = "BNR1"});
  Connect(nr_, [this] { model_.SetNr(nr_->FPushed()); });

  // --- VFO - QM ---
  const int vfoTop = kGroupsTop + kTitleH;
  vfos_[0] = MakePanelButton(this, ButtonCell(2, vfoTop, 0), QStringLiteral("VFO A"),
                             {.type = B::BT_Interlock, .group = kVfoGroup, .name = "BVFOA"});
  vfos_[1] = MakePanelButton(this, ButtonCell(2, vfoTop, 1), QStringLiteral("VFO B"),
                             {.type = B::BT_Interlock, .group = kVfoGroup, .name = "BVFOB"});
  // The index 0 is VFO A and 1 is VFO B, matching ActiveVfo() in SyncButtons.
  for (int i = 0; i < 2; ++i) Connect(vfos_[i], [this, i] { model_.PressVfo(i); });
  // One-shot buttons are not kept; the resync after the action still refreshes the frequency
  // shown.
  Connect(MakePanelButton(this, ButtonCell(2, vfoTop, 2), QStringLiteral("A > B"), {.name = "BATOB"}),
          [this] { model_.CopyVfoAToB(); });
  Connect(MakePanelButton(this, ButtonCell(2, vfoTop, 3), QStringLiteral("B > A"), {.name = "BBTOA"}),
          [this] { model_.CopyVfoBToA(); });
  Connect(MakePanelButton(this, ButtonCell(2, vfoTop + kRowPitch, 0), QStringLiteral("QMS"), {.name = "BQMS"}),
          [this] { model_.QuickMemorySave(); });
  Connect(MakePanelButton(this, ButtonCell(2, vfoTop + kRowPitch, 1), QStringLiteral("QMR"), {.name = "BQMR"}),
          [this] { model_.QuickMemoryRecall(); });
  memoryControl_ = MakePanelButton(this, ButtonCell(2, vfoTop + kRowPitch, 2), QStringLiteral("MCTR"),
                                   {.type = B::BT_ToggleButt, .name = "BMEMCTRL"});
  Connect(memoryControl_, [this] { model_.PressMemoryControl(memoryControl_->FPushed()); });

  // --- Band keys: a 3 × 4 keypad (7 8 9 / 4 5 6 / 1 2 3 / CLR 0 ENT) ---
  constexpr int kKeyW = (kColumnW - 2 * 5) / 3;
  // For example, ENT at row 3, column 2 is x = 422 + 2 × 67 = 556, y = 197 + 3 × 27 = 278, 62 ×
  // 21.
  const auto keyCell = [](int row, int column) {
    return QRect(kColumn[2] + column * (kKeyW + 5), 197 + row * 27, kKeyW, 21);
  };
  struct BandKeyInfo {
    const char* name;
    const char* caption;
    BandKey key;
    int row;
    int column;
  };
  // Cells (3, 0) and (3, 2) stay free for CLR and ENT.
  const BandKeyInfo bandKeys[] = {
      {"BBAND160", "160", BandKey::k160m, 0, 0}, {"BBAND80", "80", BandKey::k80m, 0, 1},
      {"BBAND40", "40", BandKey::k40m, 0, 2},    {"BBAND30", "30", BandKey::k30m, 1, 0},
      {"BBAND20", "20", BandKey::k20m, 1, 1},    {"BBAND17", "17", BandKey::k17m, 1, 2},
      {"BBAND15", "15", BandKey::k15m, 2, 0},    {"BBAND12", "12", BandKey::k12m, 2, 1},
      {"BBAND10", "10", BandKey::k10m, 2, 2},    {"BBAND2", "2", BandKey::k2m, 3, 1},
  };
  for (const BandKeyInfo& k : bandKeys) {
    // Created as the subclass so that it can draw its digit, then given the panel style.
    auto* b = new BandKeyButton(BandKeyDigit(k.key), this);
    StylePanelButton(b, keyCell(k.row, k.column), QString::fromLatin1(k.caption), {.name = k.name});
    Connect(b, [this, key = k.key] { model_.PressBand(key); });
  }
  TVersButton* clear = MakePanelButton(this, keyCell(3, 0), QStringLiteral("CLR"),
                                       {.name = "BCLEAR", .hint = "Abort direct frequency input"});
  Connect(clear, [this] { model_.AbortEntry(); });
  TVersButton* enter = MakePanelButton(this, keyCell(3, 2), QStringLiteral("ENT"),
                                       {.name = "BENTER", .hint = "Confirm direct frequency input"});
  Connect(enter, [this] { model_.ConfirmEntry(); });

  // --- Other windows and links ---
  const int linksTop = 278;
  TVersButton* settings = MakePanelButton(this, ButtonCell(0, linksTop, 0), QStringLiteral("SETT."), {.name = "BSETT"});
  // Uses plain connect, not Connect: these buttons only ask for other windows and trigger no model
  // change or sync.
  connect(settings, &TVersButton::OnChange, this, [this] { emit ShowSettingsRequested(model_.Index()); });
  TVersButton* ex = MakePanelButton(this, ButtonCell(0, linksTop, 1), QStringLiteral("EXW"), {.name = "BEXW"});
  connect(ex, &TVersButton::OnChange, this, [this] { emit ShowExRequested(model_.Index()); });
  TVersButton* rds = MakePanelButton(this, ButtonCell(0, linksTop, 2), QStringLiteral("RDSW"), {.name = "BRDS"});
  connect(rds, &TVersButton::OnChange, this, [this] { emit ShowRdsRequested(model_.Index()); });
  // The Tmate controller and the rig synchronisation are not linked to the receiver: their
  // buttons are shown, but not usable.
  TVersButton* tmate =
      MakePanelButton(this, ButtonCell(1, linksTop, 0), QStringLiteral("TCTR"),
                      {.type = B::BT_ToggleButt, .name = "BTMATE", .hint = "Assign Tmate control to this VRX"});
  // Shown but not usable, like ZAP and CWAFC.
  SetAvailable(tmate, false);
  TVersButton* rig =
      MakePanelButton(this, ButtonCell(1, linksTop, 1), QStringLiteral("RSYN1"),
                      {.type = B::BT_ToggleButt, .name = "BORIG", .hint = "Assign Omnirig control to this VRX"});
  SetAvailable(rig, false);
}

// One checkable item per tuning step from kFirstStepItem to kLastStepItem.
void TRXCtrForm::BuildStepMenu() {
  stepMenu_ = new QMenu(this);
  stepMenu_->setObjectName(QStringLiteral("MeMouseStep"));
  stepMenu_->setTitle(QStringLiteral("Tuning Step"));
  // A QActionGroup is exclusive by default, so checking one step unchecks the one before.
  auto* items = new QActionGroup(stepMenu_);
  for (int item = kFirstStepItem; item <= kLastStepItem; ++item) {
    QAction* a = stepMenu_->addAction(QString::fromLatin1(TuningStepCaption(item)));
    a->setCheckable(true);
    // The item number stored here is how SyncButtons finds the action to check.
    a->setData(item);
    items->addAction(a);
    connect(a, &QAction::triggered, this, [this, item] {
      model_.SelectTuningStep(item);
      SyncFromModel();
    });
  }
}

void TRXCtrForm::ShowStepMenu() {
  // Opens at the dial's x plus 40 on the window's top edge: with the dial at x 15, that is window
  // point (55, 0) mapped to the screen.
  stepMenu_->popup(mapToGlobal(QPoint(dial_->x() + kStepMenuOffset, 0)));
}

void TRXCtrForm::DecorateBackground(QPainter& p) {
  // Runs only when the background is rebuilt for a new size or scale, not on every paint.
  for (const GroupTitle& t : kGroupTitles) DrawGroupTitle(p, t.area, QString::fromLatin1(t.title));
}

void TRXCtrForm::LoadSettings(const RxCtrlRecord& record) {
  // Applies the record, then resyncs so the panel shows the loaded state at once.
  ApplyRxCtrlRecord(model_, record);
  SyncFromModel();
}

void TRXCtrForm::SaveSettings(RxCtrlRecord& record) const { CaptureRxCtrlRecord(model_, record); }

void TRXCtrForm::SyncFromModel() {
  // syncing_ is set for both halves, so every button and slider signal raised by the sync is
  // ignored.
  syncing_ = true;
  SyncButtons();
  SyncDisplay();
  syncing_ = false;
}

void TRXCtrForm::SyncButtons() {
  const RXbase& v = model_.Vrx();
  // In SAM the sideband buttons choose SAM's sidebands beside a pushed SAM.
  const int sidebandGroup = v.Mode() == kModeSam ? kSamSidebandGroup : kModeGroup;
  for (int mode = kModeAm; mode <= kModeUser; ++mode) {
    TVersButton* b = modes_[static_cast<std::size_t>(mode)];
    // The sideband keys are regrouped before SyncGroup, so the interlock sees the right grouping
    // for the current mode.
    if (IsSideband(mode)) b->SetIlockGroup(sidebandGroup);
    SetAvailable(b, model_.ModeEnabled(mode));
  }
  // Which mode keys are down is decided by the model, not by the interlock. In SAM this lets a
  // sideband key stay down beside SAM.
  SyncGroup(modes_, [this](int mode) { return model_.ModeButtonDown(mode); });

  const int fmSubMode = v.FmSubMode();
  for (int i = 0; i < 4; ++i) SetAvailable(fmSubModes_[i], model_.FmSubModeEnabled(i));
  SyncGroup(fmSubModes_, [fmSubMode](int i) { return i == fmSubMode; });
  const int preset = model_.SelectedPreset();
  for (int i = 0; i < 4; ++i) SetText(presets_[i], QString::fromStdString(model_.PresetCaption(i)));
  SyncGroup(presets_, [preset](int i) { return i == preset; });
  const int agcMode = v.AgcMode();
  SyncGroup(agc_, [agcMode](int i) { return i == agcMode; });
  const int nbMode = v.NbMode();
  SyncGroup(nb_, [nbMode](int i) { return i == nbMode; });
  const int activeVfo = v.ActiveVfo();
  SyncGroup(vfos_, [activeVfo](int i) { return i == activeVfo; });

  for (int i = 0; i < 4; ++i) SetDown(notches_[i], v.Notch(i).enabled);
  SetDown(notchLock_, model_.NotchLockOn());
  SetDown(nr_, v.NrOn());
  SetDown(cwPeak_, v.CwPeakOn());
  SetDown(squelchOn_, v.SquelchOn());
  SetDown(mute_, v.Muted());
  SetDown(memoryControl_, model_.MemoryControlDown());
  // Down means peak, the opposite of SMeterRms(), which matches SetSMeterPeak(FPushed()) in the
  // handler.
  SetDown(meterMode_, !v.SMeterRms());
  SetText(meterMode_, QString::fromLatin1(model_.SMeterCaption()));

  // Set only when different, so the slider does not repaint on every tick.
  if (af_->Position() != v.AfLevelPosition()) af_->SetPosition(v.AfLevelPosition());
  if (squelch_->Position() != v.SquelchPosition()) squelch_->SetPosition(v.SquelchPosition());
  SetText(squelchDb_, QString::fromStdString(model_.SquelchLevelText()));

  const int item = model_.TuningStepItem();
  SetText(step_, QString::fromLatin1(TuningStepCaption(item)));
  // Only the current step is checked explicitly; the exclusive action group clears the rest.
  for (QAction* a : stepMenu_->actions()) {
    if (a->data().toInt() == item && !a->isChecked()) a->setChecked(true);
  }
}

void TRXCtrForm::SyncDisplay() {
  const RXbase& v = model_.Vrx();
  // The dial takes an unsigned value, so a negative frequency is shown as 0: for example −5
  // becomes 0.
  const auto shownHz = static_cast<quint64>(std::max<std::int64_t>(0, model_.DisplayFrequencyHz()));
  if (dial_->DialFreq() != shownHz) dial_->SetDialFreq(shownHz);
  // Repaints only the frame rectangle, and only when direct entry starts or ends.
  if (entryFrameShown_ != model_.DirectEntryActive()) {
    entryFrameShown_ = model_.DirectEntryActive();
    update(kDialFrame);
  }

  const RxControlDisplay& d = model_.Display();
  meter_->SetSMValue(d.sMeterLevel);
  meter_->SetTMValue(d.fmTuningValue);
  SetText(dbm_, QString::fromStdString(d.ldbmText));
  SetShown(samOffset_, d.samOffsetShown);
  SetText(samOffset_, QString::fromStdString(d.samOffsetText));
  SetShown(stereo_, d.stereoShown);
  SetShown(rds_, d.rdsShown);
  // The squelch colours are swapped only when the closed state flips, not on each tick.
  if (squelchClosedShown_ != d.squelchClosed) {
    squelchClosedShown_ = d.squelchClosed;
    squelch_->SetMinColor(d.squelchClosed ? kSquelchClosedLowColour : kSquelchOpenLowColour);
    squelch_->SetMaxColor(d.squelchClosed ? kSquelchClosedHighColour : kSquelchOpenHighColour);
  }

  SetShown(stepLock_, model_.StepLockOn());
  SetShown(rfMute_, model_.RfMuteShown());
  const QString deemph = QString::fromStdString(model_.FmDeemphLabel());
  SetText(fmDeemph_, deemph);
  // An empty de-emphasis label hides the indicator.
  SetShown(fmDeemph_, !deemph.isEmpty());
  SetShown(fmBpf_, v.PdbpfOn());
  SetShown(fmAfc_, v.FmAfcOn());
  SetShown(amSoft_, v.AmSoftOn());
}

// --- Events ---

void TRXCtrForm::paintEvent(QPaintEvent* e) {
  // The base draws the background picture first, then the frame goes on top.
  PanelWindow::paintEvent(e);
  QPainter p(this);
  p.setPen(QPen(QColor::fromRgba(entryFrameShown_ ? kEntryFrameColour : kDialFrameColour), 0));  // one device pixel
  p.setBrush(Qt::NoBrush);
  // Shrunk by one so that the right and bottom lines fall inside the rectangle: from (10, 28) to
  // (225, 64).
  p.drawRect(kDialFrame.adjusted(0, 0, -1, -1));
}

void TRXCtrForm::keyPressEvent(QKeyEvent* e) {
  // Keys with Ctrl held stay here, used or not: the main window's shortcuts are not for them.
  if (e->modifiers() & Qt::ControlModifier) {
    // Ctrl+S asks for a store to memory; every other Ctrl key is swallowed here.
    if (e->key() == Qt::Key_S) emit StoreToMemoryRequested(model_.Index());
    e->accept();
    return;
  }
  bool used = false;
  // While direct entry is active, Backspace, Return, Enter and Escape edit or end it; any other
  // key falls through.
  if (model_.DirectEntryActive()) {
    used = true;
    switch (e->key()) {
      case Qt::Key_Backspace: model_.EntryBackspace(); break;
      case Qt::Key_Return:
      case Qt::Key_Enter: model_.ConfirmEntry(); break;
      case Qt::Key_Escape: model_.AbortEntry(); break;
      default: used = false; break;
    }
  }
  const QString text = e->text();
  // Only a single printable ASCII character (0x20 to 0x7E) reaches the model: for example '7'
  // calls KeyTyped('7'). The model reports whether it used it.
  if (!used && text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) {
    used = model_.KeyTyped(text[0].toLatin1());
  }
  if (used) {
    SyncFromModel();
    e->accept();
    return;
  }
  // The rest (without Ctrl) is for the main window.
  if (!ForwardKey(e)) PanelWindow::keyPressEvent(e);
}

void TRXCtrForm::wheelEvent(QWheelEvent* e) {
  // A wheel over the window itself names no digit, so −1 is passed.
  TuneByWheel(e->angleDelta().y(), -1);
  e->accept();
}

// Counts whole 120-unit notches and keeps the rest in wheelRemainder_ for the next event.
void TRXCtrForm::TuneByWheel(int angleDelta, int hoveredDigit) {
  // Whole notches, positive away from the user (tuning down); smooth wheels add up.
  constexpr int kNotchDelta = 120;
  wheelRemainder_ += angleDelta;
  // For example, smooth deltas of 40, 40 and 40 leave remainders of 40 and 80, then give one notch
  // and a remainder of 0. A delta of −200 gives −1 notch (integer division truncates toward zero)
  // and leaves −80.
  const int notches = wheelRemainder_ / kNotchDelta;
  wheelRemainder_ -= notches * kNotchDelta;
  if (notches != 0) {
    model_.Wheel(notches, hoveredDigit);
    SyncFromModel();
  }
}

void TRXCtrForm::changeEvent(QEvent* e) {
  PanelWindow::changeEvent(e);  // lights the plate
  if (e->type() == QEvent::ActivationChange) {
    // Only gaining activation is reported; losing it emits nothing.
    if (isActiveWindow()) emit ActivatedWindow(model_.Index());
  } else if (e->type() == QEvent::WindowStateChange && e->spontaneous()) {
    // Only spontaneous changes, made by the window system, are reported here; the minimise button
    // reports its own change.
    emit WindowStateChangedByUser(windowState());
  }
}

}  // namespace zv
