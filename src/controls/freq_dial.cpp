/*
 * A tunable frequency-dial widget: ten digit places laid out once at construction, drawn over the
 * control's background, with the place under the pointer underlined. Pointer events keep hover_
 * and marked_ current. Wheel turns over a marked place emit OnChange with a step of that place's
 * decade, and any press emits OnClick with its button.
 */
#include "controls/freq_dial.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "controls/pictures.h"

namespace zv {
namespace {

constexpr int kHeight = 29;
constexpr int kDigitTop = 2;
constexpr int kPlaceGap = 4;
constexpr int kSeparatorGap = 2;  // extra after the places followed by a separator
constexpr int kSeparatorSize = 4;

// Places followed by a thousands separator: after the GHz, MHz and kHz digits.
bool SeparatorAfter(int place) { return place == 0 || place == 3 || place == 6; }

// Place 0 weighs 10^9 Hz and place 9 weighs 1 Hz; place 6 multiplies three times, giving 1000.
qint64 PlaceStepHz(int place) {
  qint64 step = 1;
  for (int k = place; k < TFreqDial::kPlaces - 1; ++k) step *= 10;
  return step;
}

QSize DigitSize() { return Picture(QStringLiteral("DIGITB0")).deviceIndependentSize().toSize(); }

}  // namespace

TFreqDial::TFreqDial(QWidget* parent) : TZvControl(parent) {
  const int digitWidth = DigitSize().width();
  // Each place advances by the digit width plus the gap, plus 2 more after places 0, 3 and 6 to
  // make room for the dot.
  int x = kSeparatorGap;
  for (int k = 0; k < kPlaces; ++k) {
    placeX_[k] = x;
    x += digitWidth + kPlaceGap + (SeparatorAfter(k) ? kSeparatorGap : 0);
  }
  // The width ends half a gap after the last digit, matching the half-gap margin PlaceRect gives
  // each side.
  setFixedSize(placeX_[kPlaces - 1] + digitWidth + kPlaceGap / 2, kHeight);
  setMouseTracking(true);
  SetAutoFocus(true);
  SetUseBackBmp(true);
  SetBackColor(0xFF000000);
}

void TFreqDial::SetDialFreq(quint64 hz) {
  freqHz_ = std::min(hz, kMaxDialFreqHz);
  Redraw();
}

QRect TFreqDial::PlaceRect(int place) const {
  if (place < 0 || place >= kPlaces) return {};
  // Each rectangle reaches half a gap beyond its digit on both sides; after a separator the extra
  // 2 px lie in no rectangle, so the pointer there marks nothing.
  return QRect(placeX_[place] - kPlaceGap / 2, 0, DigitSize().width() + kPlaceGap, height());
}

int TFreqDial::PlaceAt(QPointF pointer) const {
  for (int k = 0; k < kPlaces; ++k) {
    if (PlaceRect(k).contains(pointer.toPoint())) return k;
  }
  return -1;
}

const QImage& TFreqDial::Digit(int value, qreal dpr) {
  // The ten digits are retinted together, only when the painter's ratio differs from the cached
  // one.
  if (digitsDpr_ != dpr) {
    for (int d = 0; d < 10; ++d) digits_[d] = TintDigits(Picture(QStringLiteral("DIGITB%1").arg(d), dpr));
    digitsDpr_ = dpr;
  }
  return digits_[value];
}

void TFreqDial::Render(QPainter& p) {
  DrawBackground(p);
  const qreal dpr = p.device()->devicePixelRatioF();
  const QSize digit = DigitSize();
  const QColor separator = QColor::fromRgba(TintDigitColour(kDigitPictureColour));
  quint64 remaining = freqHz_;
  bool started = false;
  for (int k = 0; k < kPlaces; ++k) {
    const quint64 step = quint64(PlaceStepHz(k));
    const int value = int(remaining / step);
    remaining %= step;
    // Leading zeros stay blank, while the last place always draws, so 0 Hz still shows a 0.
    started = started || value != 0 || k == kPlaces - 1;
    if (started) p.drawImage(QPointF(placeX_[k], kDigitTop), Digit(value, dpr));
    if (k == marked_) p.fillRect(QRectF(placeX_[k], 0, digit.width(), 1), Qt::white);
    if (started && SeparatorAfter(k)) {
      // The dot sits centred in the widened gap: (4 + 2 − 4) / 2 = 1 px after the digit.
      p.fillRect(QRectF(placeX_[k] + digit.width() + (kPlaceGap + kSeparatorGap - kSeparatorSize) / 2,
                        kDigitTop + digit.height() - kSeparatorSize, kSeparatorSize, kSeparatorSize),
                 separator);
    }
  }
}

void TFreqDial::enterEvent(QEnterEvent* e) {
  hover_ = true;
  marked_ = PlaceAt(e->position());
  Redraw();
  TZvControl::enterEvent(e);
}

void TFreqDial::leaveEvent(QEvent* e) {
  hover_ = false;
  marked_ = -1;
  Redraw();
  TZvControl::leaveEvent(e);
}

void TFreqDial::mouseMoveEvent(QMouseEvent* e) {
  hover_ = true;  // a move is proof of the pointer being here even if the enter went astray
  const int place = PlaceAt(e->position());
  if (place != marked_) {
    marked_ = place;
    Redraw();
  }
}

void TFreqDial::mousePressEvent(QMouseEvent* e) { emit OnClick(e->button()); }

void TFreqDial::wheelEvent(QWheelEvent* e) {
  // The wheel tunes only while the pointer is known to be inside and over a place.
  if (!hover_ || marked_ < 0) {
    e->ignore();  // the window tunes by its step instead
    return;
  }
  e->accept();
  const int notches = TakeWheelNotches(e);
  if (notches == 0) return;
  // Notches as TakeWheelNotches counts them: 2 over place 6 give −2000 Hz, and a reversed wheel
  // flips the sign before the emit, with the flag sent alongside.
  const qint64 delta = -notches * PlaceStepHz(marked_);
  emit OnChange(RevWheel(), RevWheel() ? -delta : delta);
}

}  // namespace zv
