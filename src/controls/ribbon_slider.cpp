/*
 * A bar filled from pixel 1 up to position_ inside a 1 px frame, each pixel coloured along a
 * MinColor to MaxColor ramp, optionally mixed in linear light. Move clamps to 0 … Limit and
 * reports a change. Press, drag and wheel call it and raise OnChange, while SetPosition and
 * resizes change the position silently.
 */
#include "controls/ribbon_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zv {
namespace {

// sRGB transfer curve (IEC 61966-2-1), channel values 0 … 1.
double ToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double FromLinear(double c) {
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

int MixChannel(int a, int b, double t, bool linearLight) {
  if (!linearLight) return qRound(a + (b - a) * t);
  const double la = ToLinear(a / 255.0);
  const double lb = ToLinear(b / 255.0);
  // Linear-light mixing is lighter at midpoints: halfway from 0 to 255 gives 188 instead of 128.
  // The clamp catches results that rounding pushes past the channel range.
  return std::clamp(qRound(FromLinear(la + (lb - la) * t) * 255.0), 0, 255);
}

}  // namespace

TRibbonSlider::TRibbonSlider(QWidget* parent) : TZvControl(parent) {
  SetAutoFocus(true);
  SetUseBackBmp(true);  // a background picture shows whenever one is set
  SetBackColor(0xFF000000);
  SetDoFrame(true);
}

void TRibbonSlider::SetOrient(Orientation o) {
  orient_ = o;
  Move(position_);
  Redraw();
}

int TRibbonSlider::Limit() const {
  // The length minus the two frame pixels: a width of 100 allows positions 0 … 98.
  return std::max(0, (orient_ == isHoriz ? width() : height()) - 2);
}

void TRibbonSlider::SetPosition(int p) { Move(p); }

bool TRibbonSlider::Move(int p) {
  p = std::clamp(p, 0, Limit());
  if (p == position_) return false;
  position_ = p;
  Redraw();
  return true;
}

void TRibbonSlider::SetMinColor(QRgb c) {
  minColor_ = c;
  Redraw();
}

void TRibbonSlider::SetMaxColor(QRgb c) {
  maxColor_ = c;
  Redraw();
}

void TRibbonSlider::SetGammaCorr(bool on) {
  gammaCorr_ = on;
  Redraw();
}

QRgb TRibbonSlider::RampColour(int pixel) const {
  // MinColor at pixel 1, MaxColor at the limit.
  const int span = Limit() - 1;
  // Example: with a limit of 98, pixel 50 gives t = 49/97 ≈ 0.505. A limit of 1 or less paints
  // only MinColor. Alpha is always mixed without gamma.
  const double t = span > 0 ? std::clamp((pixel - 1) / double(span), 0.0, 1.0) : 0.0;
  return qRgba(MixChannel(qRed(minColor_), qRed(maxColor_), t, gammaCorr_),
               MixChannel(qGreen(minColor_), qGreen(maxColor_), t, gammaCorr_),
               MixChannel(qBlue(minColor_), qBlue(maxColor_), t, gammaCorr_),
               qRound(qAlpha(minColor_) + (qAlpha(maxColor_) - qAlpha(minColor_)) * t));
}

void TRibbonSlider::Render(QPainter& p) {
  DrawBackground(p);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int pixel = 1; pixel <= position_; ++pixel) {
    const QRect cell = orient_ == isHoriz ? QRect(pixel, 1, 1, height() - 2)
                                          : QRect(1, height() - 1 - pixel, width() - 2, 1);
    p.fillRect(cell, QColor::fromRgba(RampColour(pixel)));
  }
  DrawFrame(p);
}

void TRibbonSlider::resizeEvent(QResizeEvent* e) {
  position_ = std::clamp(position_, 0, Limit());
  TZvControl::resizeEvent(e);
}

int TRibbonSlider::PositionAt(QPointF pointer) const {
  const int along = orient_ == isHoriz ? qFloor(pointer.x()) : height() - 1 - qFloor(pointer.y());
  return std::clamp(along, 0, Limit());
}

void TRibbonSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  Move(PositionAt(e->position()));
  // A press emits even when the position is unchanged, while drags and wheel emit only when Move
  // reports a change.
  emit OnChange(position_);
}

void TRibbonSlider::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && Move(PositionAt(e->position()))) emit OnChange(position_);
}

void TRibbonSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
}

void TRibbonSlider::wheelEvent(QWheelEvent* e) {
  int notches = TakeWheelNotches(e);
  if (RevWheel()) notches = -notches;
  // A positive notch count lowers the position by one pixel per notch.
  if (Move(position_ - notches)) emit OnChange(position_);
  e->accept();
}

}  // namespace zv
