#include "controls/vers_label.h"

#include <QPainter>

namespace zv {

TVersLabel::TVersLabel(QWidget* parent) : TZvControl(parent) {
  SetCommBackBmp(true);
  SetUseBackBmp(true);
}

void TVersLabel::Render(QPainter& p) {
  DrawBackground(p);
  // A pixel of air between the text and the edge when aligned near or far.
  DrawCaption(p, QRectF(rect()).adjusted(2, 0, -2, 0), CapColor());
  DrawFrame(p);
}

}  // namespace zv
