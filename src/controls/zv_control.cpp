/*
 * Base for owner-drawn controls. Each setter stores a value and calls Redraw, which renders the
 * subclass's Render into image_; paintEvent only copies image_ to the screen, re-rendering first
 * if the size or scale has changed. SendWindowBackground cuts one window picture into per-control
 * pieces and hands them to TakeWindowBackground. event() drops mouse and wheel input while
 * EnableInput is off.
 */
#include "controls/zv_control.h"

#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "controls/sdr_scroll_box.h"

namespace zv {
namespace {

// angleDelta() units of one wheel notch (eighths of a degree, 15° a notch).
constexpr int kNotchDelta = 120;

// Maps logical coordinates to the picture's device pixels. For example, rect (10, 20, 30 × 40) at
// ratio 2 gives (20, 40, 60 × 80). The result keeps the same ratio, so it draws at the logical
// size.
QImage CutOut(const QImage& picture, const QRect& logicalRect) {
  const qreal scale = picture.devicePixelRatio();
  const QRect device(qRound(logicalRect.x() * scale), qRound(logicalRect.y() * scale),
                     qRound(logicalRect.width() * scale), qRound(logicalRect.height() * scale));
  QImage cut = picture.copy(device);
  cut.setDevicePixelRatio(scale);
  return cut;
}

}  // namespace

TZvControl::TZvControl(QWidget* parent) : QWidget(parent) {}

void TZvControl::SetBackColor(QRgb c) {
  backColor_ = c;
  Redraw();
}

void TZvControl::SetUseBackBmp(bool on) {
  useBackBmp_ = on;
  Redraw();
}

void TZvControl::SetCommBackBmp(bool on) { commBackBmp_ = on; }

void TZvControl::SetBackBmp(const QImage& picture) {
  backBmp_ = picture;
  Redraw();
}

void TZvControl::SetCaption(const QString& text) {
  caption_ = text;
  Redraw();
}

void TZvControl::SetCapFont(const QString& family, double pointSize, bool bold) {
  capFamily_ = family;
  capPointSize_ = pointSize;
  capBold_ = bold;
  Redraw();
}

void TZvControl::SetCapColor(QRgb c) {
  capColor_ = c;
  Redraw();
}

void TZvControl::SetHalign(HAlign a) {
  halign_ = a;
  Redraw();
}

void TZvControl::SetDoFrame(bool on) {
  doFrame_ = on;
  Redraw();
}

void TZvControl::SetFrameColor(QRgb c) {
  frameColor_ = c;
  Redraw();
}

void TZvControl::SetRevWheel(bool on) { revWheel_ = on; }

void TZvControl::SetAutoFocus(bool on) { autoFocus_ = on; }

void TZvControl::SetEnableInput(bool on) { enableInput_ = on; }

// Each call repaints the whole face from scratch. Subclasses compose their faces from the Draw
// helpers below.
void TZvControl::Redraw() {
  const qreal dpr = devicePixelRatioF();
  const QSize device = size() * dpr;
  // The buffer is reallocated only when the size or pixel ratio changes. Otherwise it is reused.
  if (image_.size() != device || image_.devicePixelRatio() != dpr) {
    image_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(dpr);
  }
  // Cleared first, so transparent parts of a face never keep pixels from the previous render.
  image_.fill(Qt::transparent);
  {
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    Render(p);
  }
  update();
}

void TZvControl::TakeWindowBackground(const QImage& cutOut) {
  if (commBackBmp_) SetBackBmp(cutOut);
}

// The fill comes first, so a picture with transparency shows BackColor through it.
void TZvControl::DrawBackground(QPainter& p) const {
  p.fillRect(rect(), QColor::fromRgba(backColor_));
  if (useBackBmp_ && !backBmp_.isNull()) p.drawImage(QRectF(rect()), backBmp_);
}

QFont TZvControl::CaptionFont() const {
  QFont font(capFamily_);
  font.setFamilies({capFamily_, QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(capPointSize_);
  font.setBold(capBold_);
  return font;
}

Qt::Alignment TZvControl::HorizontalAlignment() const {
  switch (halign_) {
    case HAlign::kNear:
      return Qt::AlignLeft;
    case HAlign::kFar:
      return Qt::AlignRight;
    case HAlign::kCentre:
      break;
  }
  // Reached for kCentre and for any other value.
  return Qt::AlignHCenter;
}

void TZvControl::DrawText(QPainter& p, const QRectF& rect, const QString& text, QRgb colour,
                          Qt::Alignment align) const {
  // Returns early for an empty caption, so callers need no check of their own.
  if (text.isEmpty()) return;
  p.setFont(CaptionFont());
  p.setPen(QColor::fromRgba(colour));
  p.drawText(rect, align | Qt::TextSingleLine, text);
}

void TZvControl::DrawCaption(QPainter& p, const QRectF& rect, QRgb colour) const {
  DrawText(p, rect, caption_, colour, HorizontalAlignment() | Qt::AlignVCenter);
}

void TZvControl::DrawFrame(QPainter& p) const {
  if (!doFrame_) return;
  // Four edge strips one logical pixel wide: as crisp at 200 % as at 100 %.
  const QColor colour = QColor::fromRgba(frameColor_);
  const int w = width();
  const int h = height();
  p.fillRect(QRect(0, 0, w, 1), colour);
  p.fillRect(QRect(0, h - 1, w, 1), colour);
  p.fillRect(QRect(0, 0, 1, h), colour);
  p.fillRect(QRect(w - 1, 0, 1, h), colour);
}

// Integer division truncates toward zero, so both directions add up symmetrically. For example,
// 200 gives 1 notch and keeps 80; a further 40 makes 120, giving 1 notch and leaving 0; −200 gives
// −1 and keeps −80.
int TZvControl::TakeWheelNotches(const QWheelEvent* e) {
  wheelRemainder_ += e->angleDelta().y();
  const int notches = wheelRemainder_ / kNotchDelta;
  wheelRemainder_ -= notches * kNotchDelta;
  return notches;
}

bool TZvControl::event(QEvent* e) {
  // The event is ignored and false is returned, so Qt passes it on to the parent widget.
  if (!enableInput_) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        e->ignore();
        return false;
      default:
        break;
    }
  }
  return QWidget::event(e);
}

void TZvControl::paintEvent(QPaintEvent*) {
  // Comparing against the current ratio catches a move to another screen, which no setter reports.
  if (image_.devicePixelRatio() != devicePixelRatioF() ||
      image_.size() != size() * devicePixelRatioF()) {
    Redraw();  // moved to a screen of another scale, or a resize still pending
  }
  QPainter(this).drawImage(QPoint(0, 0), image_);
}

void TZvControl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Re-renders at the new size. Otherwise the old image would be stretched or cropped until the
  // next setter call.
  Redraw();
}

void TZvControl::enterEvent(QEnterEvent* e) {
  if (autoFocus_) setFocus(Qt::MouseFocusReason);
  QWidget::enterEvent(e);
}

// findChildren searches all descendants, not just direct children. Every control gets the call,
// but only those whose TakeWindowBackground uses it are affected.
void SendWindowBackground(QWidget* window, const QImage& picture) {
  if (window == nullptr || picture.isNull()) return;
  for (TZvControl* control : window->findChildren<TZvControl*>()) {
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    control->TakeWindowBackground(CutOut(picture, area));
  }
  for (TSDRScrollBox* box : window->findChildren<TSDRScrollBox*>()) {
    // The viewport's rectangle is used rather than the box's own, because that is where the box
    // paints its background.
    QWidget* viewport = box->viewport();
    box->SetBackBmp(CutOut(picture, QRect(viewport->mapTo(window, QPoint(0, 0)),
                                          viewport->size())));
  }
}

}  // namespace zv
