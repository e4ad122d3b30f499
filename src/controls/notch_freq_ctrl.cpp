/*
 * Mouse buttons and wheel notches both go through Step, which refuses a delta that would leave the
 * range and raises OnChange only on a real change. SetValue and the range setters clamp instead.
 */
#include "controls/notch_freq_ctrl.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr QRgb kHighLiteColour = 0x3CFA7CF9;  // ARGB 60, 250, 124, 249

// Shift wins over Ctrl.
float PickStep(Qt::KeyboardModifiers modifiers, float plain, float ctrl, float shift) {
  if (modifiers & Qt::ShiftModifier) return shift;
  if (modifiers & Qt::ControlModifier) return ctrl;
  return plain;
}

}  // namespace

TNotchFreqCtrl::TNotchFreqCtrl(QWidget* parent) : TZvControl(parent) {
  SetHalign(HAlign::kFar);
  SetCommBackBmp(true);
  SetAutoFocus(true);
  SetUseBackBmp(true);
}

void TNotchFreqCtrl::SetValue(float x) {
  value_ = std::clamp(x, minVal_, std::max(minVal_, maxVal_));  // an inverted range pins to min
  Redraw();
  emit OnChange(value_);
}

void TNotchFreqCtrl::Clamp() {
  // Only a value that is out of range goes through SetValue. Narrowing a range that still holds
  // the value raises no OnChange.
  if (value_ < minVal_ || value_ > maxVal_) SetValue(value_);
}

void TNotchFreqCtrl::SetMinVal(float v) {
  minVal_ = v;
  Clamp();
}

void TNotchFreqCtrl::SetMaxVal(float v) {
  maxVal_ = v;
  Clamp();
}

void TNotchFreqCtrl::SetShowDec(bool on) {
  showDec_ = on;
  Redraw();
}

void TNotchFreqCtrl::SetHighLite(bool on) {
  highLite_ = on;
  Redraw();
}

QString TNotchFreqCtrl::ValueText(float value) const {
  // With one decimal, -0.04 formats as "-0.0". That is 4 characters with 2 zeros, and 4 − 2 = 2
  // leaves only the sign and the point, so the sign is dropped. "-0.5" has one zero and keeps its
  // sign.
  QString text = QString::number(double(value), 'f', showDec_ ? 1 : 0);
  // A small negative value rounds to zero: show it without a sign.
  if (text.startsWith(u'-') && text.count(u'0') == text.size() - (showDec_ ? 2 : 1)) {
    text.remove(0, 1);
  }
  return text;
}

bool TNotchFreqCtrl::Step(float delta) {
  float next = value_ + delta;
  // Sums of decimal steps (0.1 is not exact in binary) miss the range ends by rounding
  // errors: within 5 % of a step beyond an end still counts as reaching it.
  const float slack = std::abs(delta) * 0.05f;
  // Example: at 4999.9 with max 5000, a step of 1 gives 5000.9, which is beyond 5000.05. The step
  // is refused and the value stays 4999.9 rather than being clamped.
  if (next < minVal_ - slack || next > maxVal_ + slack) return false;
  next = std::clamp(next, minVal_, maxVal_);
  // A step within the slack past an end clamps back to the current value, so nothing is redrawn
  // and OnChange is not raised.
  if (next == value_) return false;
  value_ = next;
  Redraw();
  emit OnChange(value_);
  return true;
}

void TNotchFreqCtrl::Render(QPainter& p) {
  DrawBackground(p);
  if (highLite_ && hovered_) p.fillRect(rect(), QColor::fromRgba(kHighLiteColour));
  DrawText(p, QRectF(rect()).adjusted(2, 0, -2, 0), ValueText(value_), CapColor(),
           HorizontalAlignment() | Qt::AlignVCenter);
  DrawFrame(p);
}

void TNotchFreqCtrl::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  Redraw();
  TZvControl::enterEvent(e);
}

void TNotchFreqCtrl::leaveEvent(QEvent* e) {
  hovered_ = false;
  Redraw();
  TZvControl::leaveEvent(e);
}

void TNotchFreqCtrl::mousePressEvent(QMouseEvent* e) {
  const float step = PickStep(e->modifiers(), stepMBt_, stepMBtCtl_, stepMBtSft_);
  if (e->button() == Qt::LeftButton) {
    Step(-step);
  } else if (e->button() == Qt::RightButton) {
    Step(step);
  }
}

void TNotchFreqCtrl::wheelEvent(QWheelEvent* e) {
  if (!rect().contains(e->position().toPoint())) {
    e->ignore();
    return;
  }
  e->accept();
  const int notches = TakeWheelNotches(e);
  if (notches == 0) return;
  const float step = PickStep(e->modifiers(), stepWheel_, stepWheelCtl_, stepWheelSft_);
  // A positive notch count subtracts: 2 notches with step 1 give −2, or +2 when RevWheel.
  const float delta = -float(notches) * step;
  Step(RevWheel() ? -delta : delta);
}

}  // namespace zv
