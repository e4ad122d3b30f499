/*
 * Draws an analogue needle meter: a face picture with a black needle and a translucent shadow
 * beside it, switched between the S-meter face and the tuning face. The setters skip redraws for
 * unchanged values and for values of the face not shown.
 */
#include "controls/an_smeter.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/pictures.h"

namespace zv {
namespace {

const QString kSMeterFace = QStringLiteral("SMETERBACK");
const QString kTuningFace = QStringLiteral("TMETERBACK");
constexpr double kNeedleWidth = 2.3;
constexpr double kNeedleHeight = 25.0;
constexpr double kNeedleTop = 9.0;
constexpr double kShadowOffset = 2.0;
constexpr int kShadowAlpha = 60;

}  // namespace

TAnSmeter::TAnSmeter(QWidget* parent) : TZvControl(parent) {
  // The widget takes the S-meter face's logical size, whatever face is shown later.
  setFixedSize(Picture(kSMeterFace).deviceIndependentSize().toSize());
  Redraw();
}

void TAnSmeter::SetSMValue(double v) {
  if (v == smValue_) return;
  smValue_ = v;
  // The value is stored even while the tuning face is up, so switching faces shows the latest
  // level.
  if (!tuningFace_) Redraw();
}

void TAnSmeter::SetTMValue(double v) {
  if (v == tmValue_) return;
  tmValue_ = v;
  if (tuningFace_) Redraw();
}

void TAnSmeter::SetSMmode(bool tuningFace) {
  tuningFace_ = tuningFace;
  Redraw();
}

double TAnSmeter::NeedleX() const {
  // Example: the default smValue_ of -10 puts the needle at 20·(-10) + 121.5 = -78.5, left of the
  // widget; 0 gives 121.5, and tmValue_ 0 gives 62.
  return tuningFace_ ? tmValue_ + 62.0 : 20.0 * smValue_ + 121.5;
}

void TAnSmeter::Render(QPainter& p) {
  p.drawImage(QPoint(0, 0), Picture(tuningFace_ ? kTuningFace : kSMeterFace,
                                    p.device()->devicePixelRatioF()));
  const double x = NeedleX();
  // The shadow is painted first, 2 px to the right, so the needle covers their overlap.
  p.fillRect(QRectF(x + kShadowOffset, kNeedleTop, kNeedleWidth, kNeedleHeight),
             QColor(0, 0, 0, kShadowAlpha));
  p.fillRect(QRectF(x, kNeedleTop, kNeedleWidth, kNeedleHeight), Qt::black);
}

void TAnSmeter::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit OnClick();
}

}  // namespace zv
