#include "controls/sp_plate.h"

#include <QPainter>

#include "controls/pictures.h"

namespace zv {
namespace {

// The plate's caption field, between its two ornaments.
constexpr double kCaptionLeft = 49;
constexpr double kCaptionRight = 120;

}  // namespace

TSpPlate::TSpPlate(QWidget* parent) : TZvControl(parent) {
  resize(Picture(QStringLiteral("PLATEON")).deviceIndependentSize().toSize());
  // The plate's rounded corners let the window show through.
  SetBackColor(0x00000000);
  SetCommBackBmp(true);
  SetUseBackBmp(true);
  SetCapColor(0xFF000000);
  SetCapFont(QStringLiteral("Verdana"), 8, true);
}

void TSpPlate::SetFState(bool on) {
  on_ = on;
  Redraw();
}

void TSpPlate::Render(QPainter& p) {
  DrawBackground(p);
  const QImage face = Picture(on_ ? QStringLiteral("PLATEON") : QStringLiteral("PLATEOFF"),
                              p.device()->devicePixelRatioF());
  p.drawImage(QPoint(0, 0), face);
  DrawText(p, QRectF(kCaptionLeft, 0, kCaptionRight - kCaptionLeft, face.deviceIndependentSize().height()),
           Caption(), CapColor(), Qt::AlignCenter);
}

}  // namespace zv
