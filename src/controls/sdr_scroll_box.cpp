/*
 * Scroll area that draws its viewport's background itself. The setters store a picture and a wash
 * colour and request a viewport repaint. The Paint case stretches the picture and fills the colour
 * over it.
 */
#include "controls/sdr_scroll_box.h"

#include <QEvent>
#include <QPainter>

namespace zv {

TSDRScrollBox::TSDRScrollBox(QWidget* parent) : QScrollArea(parent) {
  // Auto-fill is off, so only the Paint case below draws the viewport's background.
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
}

void TSDRScrollBox::SetBackBmp(const QImage& picture) {
  backBmp_ = picture;
  viewport()->update();
}

void TSDRScrollBox::SetBackColor(QRgb c) {
  backColor_ = c;
  viewport()->update();
}

bool TSDRScrollBox::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::Paint: {
      QPainter p(viewport());
      if (!backBmp_.isNull()) p.drawImage(QRectF(viewport()->rect()), backBmp_);
      // Filled after the picture, so a translucent BackColor tints it; with no picture only this
      // fill is drawn.
      p.fillRect(viewport()->rect(), QColor::fromRgba(backColor_));
      // Returning true keeps QScrollArea from painting over the result.
      return true;
    }
    case QEvent::ChildPolished:
      // QScrollArea::setWidget turns the content's own fill on; the content must show this
      // box's background instead.
      if (widget() != nullptr) widget()->setAutoFillBackground(false);
      break;
    default:
      break;
  }
  return QScrollArea::viewportEvent(e);
}

}  // namespace zv
