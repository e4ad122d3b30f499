/*
 * Keeps a background picture per window size. Each resize rebuilds it, lets subclasses draw on it,
 * hands it to the child controls and repaints, and paintEvent only copies it. A change of device
 * pixel ratio also forces a rebuild. A left press on a top-level window asks the window system to
 * move it, or else starts a manual drag carried through the move and release handlers.
 */
#include "ui/main/panel_window.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "controls/pictures.h"
#include "controls/zv_control.h"

namespace zv {

PanelWindow::PanelWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  // The stored picture covers the whole window on every paint, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelWindow::DecorateBackground(QPainter&) {}

void PanelWindow::RebuildBackground() {
  background_ = PanelBackground(size(), devicePixelRatioF());
  {
    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DecorateBackground(p);
  }
  SendWindowBackground(this, background_);
  update();
}

void PanelWindow::paintEvent(QPaintEvent*) {
  // Moved to a screen of another scale: draw the background at the new resolution.
  if (background_.devicePixelRatio() != devicePixelRatioF()) RebuildBackground();
  QPainter p(this);
  p.drawImage(QPoint(0, 0), background_);
}

void PanelWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  RebuildBackground();
}

void PanelWindow::mousePressEvent(QMouseEvent* e) {
  // Other buttons, and panels that are not top-level windows, get the base behaviour.
  if (e->button() != Qt::LeftButton || !isWindow()) return QWidget::mousePressEvent(e);
  // The window system moves the window itself where it can (Wayland allows nothing else).
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  // The offset from the frame's top-left keeps the grabbed point under the pointer: a press at
  // (500,300) with the frame at (400,250) gives (100,50).
  dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PanelWindow::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
  QWidget::mouseMoveEvent(e);
}

void PanelWindow::mouseReleaseEvent(QMouseEvent* e) {
  // Any button's release ends a manual drag.
  dragging_ = false;
  QWidget::mouseReleaseEvent(e);
}

}  // namespace zv
