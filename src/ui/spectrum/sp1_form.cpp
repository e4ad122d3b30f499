/*
 * The main spectrum window: a framed panel with a header, a row of mode, segment, zoom and info
 * buttons, and a drawing area whose picture comes from `compositor_`. Mouse, key and wheel input
 * go to `model_` (or to the RX control window). After each change, `PushFrame` hands the model's
 * frame to the compositor, syncs the buttons and repaints. A 40 ms timer, running only between
 * show and hide, ticks the model and feeds the dial frequency. Repaints also come from the
 * spectrum thread through the compositor's frame-ready callback. Resizing uses the platform's
 * system resize where it works, else tracks the drag by hand.
 */
#include "ui/spectrum/sp1_form.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

#include "app/rx_settings_record.h"
#include "controls/led_label.h"
#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "ui/panel/panel_style.h"
#include "ui/rxctrl/rx_ctr_form.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

// Period of the refresh timer: up to 25 `Refresh` calls a second while the window is shown.
constexpr int kRefreshMs = 40;
// Depth of the band along each edge where a left press starts a resize, e.g. x < 5 counts as the
// left edge.
constexpr int kResizeBandPx = 5;
constexpr int kButtonHeight = 18;
// With 18 px buttons, the row spans height − 23 to height − 5, leaving 5 px under it.
constexpr int kButtonRowFromBottom = 23;  // top of the button row above the bottom edge
constexpr int kZoomButtonWidth = 24;
constexpr int kPlateWidth = 170;
constexpr int kOrnamentMinWidth = 695;  // room for the ornaments beside the plate
// Separate group numbers keep the display-mode buttons and the segment buttons in two interlock
// groups.
constexpr int kModeGroup = 1;
constexpr int kSegmentGroup = 2;

// Caption shown on the button, its object name, and its width in pixels.
struct ButtonSpec {
  const char* caption;
  const char* name;
  int width;
};
// Display modes in the order of the buttons, with their mode numbers.
constexpr ButtonSpec kModeButtons[] = {{"SP", "BSP2", 30}, {"WF", "BWF2", 30}, {"SP+WF", "BSPWF2", 50}, {"COMBO", "BCOMBO2", 54}};
// Parallel to `kModeButtons`: entry k is the mode of button k; `BuildControls` and `SyncButtons`
// both index by k, so the two orders must match.
constexpr MainDisplayMode kModeOfButton[] = {MainDisplayMode::kSpectrum, MainDisplayMode::kWaterfall,
                                             MainDisplayMode::kSpectrumWaterfall, MainDisplayMode::kCombined};
constexpr ButtonSpec kSegmentButtons[] = {{"TIME", "BTIME2", 42}, {"MIX", "BMIX2", 36}, {"FREQ.", "BFREQ2", 46}};
// Segment count per button, passed to `model_.SetSegments`: TIME 1, MIX 2, FREQ. 4.
constexpr int kSegmentsOfButton[] = {1, 2, 4};

}  // namespace

// `compositor_` is built from `model_`'s view and VRX, so `model_` must be initialised before it.
TSP1Form::TSP1Form(InputEngine& engine, TRXCtrForm& control, int instance, QWidget* parent)
    : PanelWindow(parent, Qt::Window | Qt::FramelessWindowHint),
      control_(control),
      model_(engine, control.Model()),
      compositor_(model_.View(), model_.Vrx()) {
  setWindowTitle(QStringLiteral("SP1 %1-%2").arg(instance).arg(control.Model().Index()));
  setMinimumSize(kMainSpectrumMinWidth, kMainSpectrumMinHeight);
  setMaximumSize(kMainSpectrumMaxWidth, kMainSpectrumMaxHeight);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  SetKeyForwardTarget(&control);
  resize(kMainSpectrumDefaultWidth, kMainSpectrumDefaultHeight);
  // The compositor takes over as the engine's presenter; the destructor gives the role back to the
  // model's view.
  model_.Engine().SetPresenter(&compositor_);
  // A pass finished on the spectrum thread: one repaint queued at a time.
  compositor_.SetFrameReady([this] {
    // `exchange` returns the old flag, so a pass finishing while a repaint is still queued adds
    // nothing. The flag is cleared on the GUI thread just before `update()`, so a later pass
    // queues a new one.
    if (updatePending_.exchange(true)) return;
    // `frameReady_` runs on the spectrum thread; the queued call moves `update()` onto the
    // window's thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
          updatePending_.store(false);
          update();
        },
        Qt::QueuedConnection);
  });
  // The controls must exist before `model_.Resize` and `PushFrame`, since `PushFrame` syncs the
  // buttons.
  BuildControls();
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &TSP1Form::Refresh);
  model_.Resize(width(), height());
  PushFrame();
}

TSP1Form::~TSP1Form() {
  // The VRX is stopped: no pass runs; the engine forgets this presenter before it goes.
  model_.Engine().SetPresenter(&model_.View());
}

void TSP1Form::BuildControls() {
  header_ = BuildHeader(QStringLiteral("MAIN SP"), {.led = {8, 5, 22, 16}, .plate = {0, 4}, .plateFontPt = 6.5, .buttonsY = 5});
  header_.led->setObjectName(QStringLiteral("LEDVRX"));
  header_.led->SetCapColor(kPanelGreen);
  header_.led->SetUseBackBmp(true);
  header_.led->SetCommBackBmp(true);
  header_.led->SetNumber(control_.Model().Index());
  header_.plate->setObjectName(QStringLiteral("PLATE"));
  header_.minimise->setObjectName(QStringLiteral("BMINI"));
  header_.close->setObjectName(QStringLiteral("BCLOSE2"));
  connect(header_.minimise, &TVersButton::MouseUp, this, [this] {
    showMinimized();
    emit WindowStateChangedByUser(windowState());
  });
  connect(header_.close, &TVersButton::MouseUp, this, [this] { hide(); });

  for (std::size_t k = 0; k < modes_.size(); ++k) {
    const ButtonSpec& b = kModeButtons[k];
    TVersButton* button = MakePanelButton(this, {0, 0, b.width, kButtonHeight}, QString::fromLatin1(b.caption),
                                          {.type = TVersButton::BT_Interlock, .group = kModeGroup, .name = b.name});
    modes_[k] = button;
    // `OnChange` handlers act only on the button that became pushed, so a mode switch reaches the
    // model once, not also for the button released.
    connect(button, &TVersButton::OnChange, this, [this, button, mode = kModeOfButton[k]] {
      if (!button->FPushed()) return;
      model_.SetDisplayMode(mode);
      PushFrame();
    });
  }
  modes_[0]->setToolTip(QStringLiteral("Spectrum only"));
  modes_[1]->setToolTip(QStringLiteral("Waterfall only"));
  modes_[2]->setToolTip(QStringLiteral("Spectrum over waterfall (right-drag the scale to move the border)"));
  modes_[3]->setToolTip(QStringLiteral("Spectrum drawn over its waterfall"));
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    const ButtonSpec& b = kSegmentButtons[k];
    TVersButton* button = MakePanelButton(this, {0, 0, b.width, kButtonHeight}, QString::fromLatin1(b.caption),
                                          {.type = TVersButton::BT_Interlock, .group = kSegmentGroup, .name = b.name});
    segments_[k] = button;
    connect(button, &TVersButton::OnChange, this, [this, button, n = kSegmentsOfButton[k]] {
      // Unlike the mode buttons, a segment change pushes no frame here; the model takes the new
      // count directly.
      if (button->FPushed()) model_.SetSegments(n);
    });
  }
  segments_[0]->setToolTip(QStringLiteral("Short FFT window: fast response"));
  segments_[1]->setToolTip(QStringLiteral("Window of two FFT lengths"));
  segments_[2]->setToolTip(QStringLiteral("Window of four FFT lengths: finest frequency resolution"));
  zoomOut_ = MakePanelButton(this, {0, 0, kZoomButtonWidth, kButtonHeight}, QStringLiteral("\u2212"),
                             {.name = "BZOOMM2", .hint = QStringLiteral("Zoom out")});
  zoomIn_ = MakePanelButton(this, {0, 0, kZoomButtonWidth, kButtonHeight}, QStringLiteral("+"),
                            {.name = "BZOOMP2", .hint = QStringLiteral("Zoom in")});
  connect(zoomOut_, &TVersButton::MouseUp, this, [this] {
    model_.Zoom(-1);
    PushFrame();
  });
  connect(zoomIn_, &TVersButton::MouseUp, this, [this] {
    model_.Zoom(+1);
    PushFrame();
  });
  // A toggle: its pushed state becomes the model's info flag, then a frame carries the change to
  // the compositor.
  info_ = MakePanelButton(this, {0, 0, 22, kButtonHeight}, QStringLiteral("i"),
                          {.type = TVersButton::BT_ToggleButt, .name = "BINF2", .hint = QStringLiteral("Show span, FFT size and resolution")});
  connect(info_, &TVersButton::OnChange, this, [this] {
    model_.SetInfoShown(info_->FPushed());
    PushFrame();
  });
  settings_ = MakePanelButton(this, {0, 0, 46, kButtonHeight}, QStringLiteral("SETT."),
                              {.name = "BSETT2", .hint = QStringLiteral("Main spectrum settings")});
  // The settings window comes with the aux spectrum window; until then the button keeps
  // its place, dimmed.
  SetAvailable(settings_, false);
  size_ = MakePanelButton(this, {0, 0, 22, kButtonHeight}, QStringLiteral("\u21F2"),
                          {.name = "BSIZE2", .hint = QStringLiteral("Drag to resize; right click for widths")});
  size_->SetEnableInput(false);  // the window takes its presses (drag or width menu)
  widthMenu_ = new QMenu(this);
  // Each preset keeps the current height; `resizeEvent` then re-lays the controls and pushes a
  // frame.
  for (int w : kMainSpectrumWidthPresets) {
    widthMenu_->addAction(QStringLiteral("W = %1").arg(w), this, [this, w] { resize(w, height()); });
  }
  PlaceControls();
  SyncButtons();
  RebuildBackground();
}

// Modes, then segments, go left to right with 2 px gaps: the four mode buttons take 30+30+50+54
// plus 4×2 = 172 px. A further 10 px gap follows before TIME. The zoom pair sits symmetrically
// about the centre. Size, settings and info are placed right to left from the right margin, each
// relative to the one before.
void TSP1Form::PlaceControls() {
  const int w = width();
  const int y = height() - kButtonRowFromBottom;
  int x = kSpectrumMarginLeft;
  for (TVersButton* b : modes_) {
    b->move(x, y);
    x += b->width() + 2;
  }
  x += 10;
  for (TVersButton* b : segments_) {
    b->move(x, y);
    x += b->width() + 2;
  }
  const int centre = w / 2;
  zoomOut_->move(centre - kZoomButtonGap - zoomOut_->width(), y);
  zoomIn_->move(centre + kZoomButtonGap, y);
  size_->move(w - kSpectrumMarginLeft - size_->width(), y);
  settings_->move(size_->x() - 6 - settings_->width(), y);
  info_->move(settings_->x() - 4 - info_->width(), y);
  // Title row: the plate in the middle, minimise and close at the right.
  header_.plate->move((w - kPlateWidth) / 2, 4);
  header_.close->move(w - 8 - header_.close->width(), header_.close->y());
  header_.minimise->move(header_.close->x() - 4 - header_.minimise->width(), header_.minimise->y());
}

// The `FPushed` checks set only a button not already in the matching state; no button is released
// here.
void TSP1Form::SyncButtons() {
  const MainDisplayMode mode = model_.DisplayMode();
  for (std::size_t k = 0; k < modes_.size(); ++k) {
    if (kModeOfButton[k] == mode && !modes_[k]->FPushed()) modes_[k]->SetFPushed(true);
  }
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    if (kSegmentsOfButton[k] == model_.Segments() && !segments_[k]->FPushed()) segments_[k]->SetFPushed(true);
  }
  if (info_->FPushed() != model_.InfoShown()) info_->SetFPushed(model_.InfoShown());
  SetAvailable(zoomIn_, model_.ZoomInEnabled());
  SetAvailable(zoomOut_, model_.ZoomOutEnabled());
}

void TSP1Form::DecorateBackground(QPainter& p) {
  // "ZOOM" between the zoom buttons, the drawing areas' frame and, on a wide window, a
  // hairline either side of the title plate.
  const int centre = width() / 2;
  p.setPen(QColor::fromRgb(kPanelText));
  QFont font(QString::fromLatin1(kPanelFont));
  font.setPixelSize(8);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(centre - kZoomButtonGap, height() - kButtonRowFromBottom, 2 * kZoomButtonGap, kButtonHeight),
             Qt::AlignCenter, QStringLiteral("ZOOM"));
  p.setPen(QColor::fromRgb(kPanelFrame));
  // The half-pixel offsets put the 1 px frame on pixel centres, one pixel outside the drawing area
  // on each side.
  p.drawRect(QRectF(kSpectrumMarginLeft - 1.5, kSpectrumMarginTop - 1.5, width() - 2 * kSpectrumMarginLeft + 2,
                    height() - kSpectrumMarginTop - kSpectrumMarginBottom + 2));
  // Example at width 800: `plateLeft` = (800 − 170) / 2 = 315. Hairlines run from 140 to 303 and
  // from 497 to 660.
  if (width() > kOrnamentMinWidth) {
    const int plateLeft = (width() - kPlateWidth) / 2;
    p.setPen(QColor::fromRgb(kPanelFrame));
    p.drawLine(QLineF(140, 13.5, plateLeft - 12, 13.5));
    p.drawLine(QLineF(plateLeft + kPlateWidth + 12, 13.5, width() - 140, 13.5));
  }
}

// Placement with zero or negative width or height keeps the current geometry; otherwise the size
// is clamped to the window's limits. Visibility is applied last, after the geometry and frame are
// in place.
void TSP1Form::LoadSettings(const SpectrumSettingsRecord& settings, const WindowPlacement& place) {
  model_.ApplySettings(settings);
  if (place.width > 0 && place.height > 0) {
    setGeometry(place.left, place.top, std::clamp<int>(place.width, kMainSpectrumMinWidth, kMainSpectrumMaxWidth),
                std::clamp<int>(place.height, kMainSpectrumMinHeight, kMainSpectrumMaxHeight));
  }
  SyncButtons();
  PushFrame();
  setVisible(place.visible);
}

// Coordinates are narrowed to 16 bits; a minimised window is saved as not visible.
void TSP1Form::SaveSettings(SpectrumSettingsRecord& settings, WindowPlacement& place) const {
  settings = model_.Settings();
  place.left = static_cast<std::int16_t>(x());
  place.top = static_cast<std::int16_t>(y());
  place.width = static_cast<std::int16_t>(width());
  place.height = static_cast<std::int16_t>(height());
  place.visible = isVisible() && !isMinimized();
}

void TSP1Form::ClockTick(std::time_t now, bool utc) { model_.ClockTick(now, utc); }

// The dial frequency is clamped at 0 Hz, and `dialHz_` caches the last value sent. The dial and
// the picture are touched only when it changes.
void TSP1Form::Refresh() {
  if (model_.Tick()) PushFrame();
  const std::int64_t dialHz = std::max<std::int64_t>(model_.DialFrequencyHz(), 0);
  if (dialHz == dialHz_) return;
  dialHz_ = dialHz;
  compositor_.Dial().SetFreq(static_cast<quint64>(dialHz));
  // A running receiver's next pass shows it; a stopped one is drawn again now.
  if (!model_.Vrx().Running() && model_.Layout().dialShown) {
    compositor_.Redraw();
    update();
  }
}

// The serial check skips handing over an unchanged frame, since `SetFrame` may rebuild the images.
// Button sync and `update()` still happen on every call.
void TSP1Form::PushFrame() {
  if (pushedSerial_ != model_.FrameSerial()) {
    pushedSerial_ = model_.FrameSerial();
    compositor_.Dial().SetHover(model_.DialPlace());
    compositor_.SetFrame(model_.Frame(), devicePixelRatioF());
    // A stopped VRX runs no passes, so the compositor redraws from the levels it already holds.
    if (!model_.Vrx().Running()) compositor_.Redraw();
  }
  SyncButtons();
  update();
}

void TSP1Form::paintEvent(QPaintEvent* e) {
  // The panel's own background is painted first; the compositor's spectrum and waterfall go on
  // top.
  PanelWindow::paintEvent(e);
  QPainter p(this);
  compositor_.Paint(p);
}

void TSP1Form::resizeEvent(QResizeEvent* e) {
  PanelWindow::resizeEvent(e);
  model_.Resize(width(), height());
  // The guard skips placing controls while the header is not built yet.
  if (header_.plate != nullptr) PlaceControls();
  PushFrame();
}

void TSP1Form::showEvent(QShowEvent* e) {
  PanelWindow::showEvent(e);
  model_.SetVisible(true);
  refresh_.start();
  // Called at once so the dial frequency is current without waiting a full timer period.
  Refresh();
  PushFrame();
}

void TSP1Form::hideEvent(QHideEvent* e) {
  PanelWindow::hideEvent(e);
  model_.SetVisible(false);
  refresh_.stop();
}

// Both flags can be set at a corner. On an 800 px wide window, x = 797 with y = 2 gives RightEdge
// | TopEdge.
Qt::Edges TSP1Form::EdgesAt(QPoint p) const {
  Qt::Edges edges;
  if (p.x() < kResizeBandPx) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kResizeBandPx) edges |= Qt::RightEdge;
  if (p.y() < kResizeBandPx) edges |= Qt::TopEdge;
  if (p.y() >= height() - kResizeBandPx) edges |= Qt::BottomEdge;
  return edges;
}

bool TSP1Form::InDrawingArea(QPoint p) const {
  const MainSpectrumLayout& l = model_.Layout();
  return l.spectrum.Contains(p.x(), p.y()) || l.waterfall.Contains(p.x(), p.y());
}

void TSP1Form::ShowCursor(SpectrumCursor cursor) {
  switch (cursor) {
    case SpectrumCursor::kArrow:
      unsetCursor();
      break;
    case SpectrumCursor::kCross:
      setCursor(Qt::CrossCursor);
      break;
    case SpectrumCursor::kDragPassband:
      setCursor(Qt::SizeHorCursor);
      break;
    case SpectrumCursor::kHand:
      setCursor(Qt::PointingHandCursor);
      break;
    case SpectrumCursor::kPan:
      setCursor(Qt::OpenHandCursor);
      break;
    case SpectrumCursor::kSplit:
      setCursor(Qt::SizeVerCursor);
      break;
  }
}

// Priority: the size button (right press opens the width menu, left press resizes from the
// bottom-right corner); then a left press in an edge band; then a left or right press in a drawing
// area, which goes to the model. A right press outside all of these makes no resize.
void TSP1Form::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const bool left = e->button() == Qt::LeftButton;
  if (size_->geometry().contains(at)) {
    if (!left) {
      widthMenu_->popup(e->globalPosition().toPoint());
      return;
    }
    resizeEdges_ = Qt::BottomEdge | Qt::RightEdge;
  } else {
    resizeEdges_ = left ? EdgesAt(at) : Qt::Edges();
  }
  if (resizeEdges_) {
    // When the platform performs the resize, the edges are cleared so later moves are not also
    // handled as a manual drag.
    if (windowHandle() != nullptr && windowHandle()->startSystemResize(resizeEdges_)) {
      resizeEdges_ = {};
      return;
    }
    // Fallback: the press position and starting geometry become the reference for the deltas in
    // `mouseMoveEvent`.
    resizeStart_ = e->globalPosition().toPoint();
    resizeGeometry_ = geometry();
    return;
  }
  if (InDrawingArea(at) && (left || e->button() == Qt::RightButton)) {
    mouseOnModel_ = true;
    model_.MousePress(left, at.x(), at.y());
    PushFrame();
    return;
  }
  PanelWindow::mousePressEvent(e);
}

void TSP1Form::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (resizeEdges_) {
    const QPoint d = e->globalPosition().toPoint() - resizeStart_;
    QRect g = resizeGeometry_;
    // A moving left or top edge stops at the opposite edge minus the minimum size plus one;
    // `QRect` bottom-right is inclusive, so the size then equals the minimum exactly.
    if (resizeEdges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() - kMainSpectrumMinWidth + 1));
    if (resizeEdges_ & Qt::RightEdge) g.setRight(g.right() + d.x());
    if (resizeEdges_ & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() - kMainSpectrumMinHeight + 1));
    if (resizeEdges_ & Qt::BottomEdge) g.setBottom(g.bottom() + d.y());
    // The clamps bound the result from both sides after all edges have moved.
    g.setWidth(std::clamp(g.width(), kMainSpectrumMinWidth, kMainSpectrumMaxWidth));
    g.setHeight(std::clamp(g.height(), kMainSpectrumMinHeight, kMainSpectrumMaxHeight));
    setGeometry(g);
    return;
  }
  // During a press that began on the model, moves keep going to it even outside the drawing areas.
  if (mouseOnModel_ || InDrawingArea(at)) {
    model_.SetShift(e->modifiers().testFlag(Qt::ShiftModifier));
    ShowCursor(model_.MouseMove(at.x(), at.y()));
    // Hovering over a dial place takes focus, so key presses reach this window and are forwarded.
    if (model_.DialPlace() >= 0 && !hasFocus()) setFocus();
    PushFrame();
  } else {
    // Outside the drawing areas the model's hover is cleared, and the cursor shows the resize
    // shape for the edge or corner under it.
    model_.MouseLeave();
    const Qt::Edges edges = EdgesAt(at);
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
      setCursor(Qt::SizeFDiagCursor);
    } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
      setCursor(Qt::SizeBDiagCursor);
    } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
      setCursor(Qt::SizeHorCursor);
    } else if (edges) {
      setCursor(Qt::SizeVerCursor);
    } else {
      unsetCursor();
    }
    PushFrame();
  }
  PanelWindow::mouseMoveEvent(e);
}

void TSP1Form::mouseReleaseEvent(QMouseEvent* e) {
  // Any release ends a manual resize, whichever button was pressed.
  resizeEdges_ = {};
  if (mouseOnModel_) {
    mouseOnModel_ = false;
    model_.MouseRelease();
    PushFrame();
  }
  PanelWindow::mouseReleaseEvent(e);
}

void TSP1Form::leaveEvent(QEvent* e) {
  PanelWindow::leaveEvent(e);
  // While a model drag is on, leaving the window keeps it; the release ends it.
  if (mouseOnModel_) return;
  model_.MouseLeave();
  PushFrame();
}

void TSP1Form::keyPressEvent(QKeyEvent* e) {
  // SHIFT over the scale shows where the view lies in the band; every key also goes on to
  // the RX control window.
  if (e->key() == Qt::Key_Shift || e->modifiers().testFlag(Qt::ShiftModifier)) {
    model_.SetShift(true);
    PushFrame();
  }
  // Keys the control window does not take are left to the panel's own handling.
  if (!ForwardKey(e)) PanelWindow::keyPressEvent(e);
}

void TSP1Form::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Shift) {
    model_.SetShift(false);
    PushFrame();
  }
  PanelWindow::keyReleaseEvent(e);
}

void TSP1Form::wheelEvent(QWheelEvent* e) {
  // The wheel tunes through the RX control window at the hovered dial place; `Refresh` then shows
  // the new dial frequency at once.
  control_.TuneByWheel(e->angleDelta().y(), model_.DialPlace());
  e->accept();
  Refresh();
}

}  // namespace zv
