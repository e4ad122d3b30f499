#include "ui/panel/panel_window.h"

#include <QEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "controls/led_label.h"
#include "controls/pictures.h"
#include "controls/sp_plate.h"
#include "controls/zv_control.h"
#include "ui/panel/panel_style.h"

namespace zv {

namespace {
// The minimise and close buttons, logical pixels.
constexpr int kTitleButtonW = 18;
constexpr int kTitleButtonH = 16;
constexpr int kTitleButtonGap = 4;
constexpr int kTitleButtonsRightMargin = 8;
}  // namespace

PanelWindow::PanelWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

PanelWindow::Header PanelWindow::BuildHeader(const QString& caption, const HeaderLayout& layout) {
  Header h;
  h.led = new TLedLabel(this);
  h.led->setGeometry(layout.led);
  h.led->SetDigits(layout.ledDigits);
  h.plate = new TSpPlate(this);
  h.plate->move(layout.plate);
  h.plate->SetCapFont(QString::fromLatin1(kPanelFont), layout.plateFontPt, true);
  h.plate->SetCaption(caption);
  const QRect closeArea(width() - kTitleButtonsRightMargin - kTitleButtonW, layout.buttonsY, kTitleButtonW,
                        kTitleButtonH);
  h.minimise = MakePanelButton(this, closeArea.translated(-(kTitleButtonW + kTitleButtonGap), 0),
                               QStringLiteral("\u2013"), {.hint = QStringLiteral("Minimise")});
  h.close = MakePanelButton(this, closeArea, QStringLiteral("\u00D7"), {.hint = QStringLiteral("Close")});
  plate_ = h.plate;
  return h;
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

bool PanelWindow::ForwardKey(QKeyEvent* e) {
  if (keyForward_.isNull()) return false;
  QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                 e->nativeModifiers(), e->text(), e->isAutoRepeat(), static_cast<quint16>(e->count()));
  QCoreApplication::sendEvent(keyForward_, &copy);
  e->accept();
  return true;
}

void PanelWindow::keyReleaseEvent(QKeyEvent* e) {
  if (!ForwardKey(e)) QWidget::keyReleaseEvent(e);
}

void PanelWindow::paintEvent(QPaintEvent*) {
  // Moved to a screen of another scale: draw the background at the new resolution.
  if (background_.devicePixelRatio() != devicePixelRatioF()) RebuildBackground();
  QPainter p(this);
  p.drawImage(QPoint(0, 0), background_);
}

void PanelWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (background_.isNull() || background_.deviceIndependentSize().toSize() != size()) RebuildBackground();
}

void PanelWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && plate_ != nullptr) plate_->SetFState(isActiveWindow());
}

void PanelWindow::mousePressEvent(QMouseEvent* e) {
  // A press reaches the window on its background, on what is drawn on it (labels, the
  // plate, the LED) or on a control that is deaf just now: that one must not move the window.
  const auto* under = qobject_cast<const TZvControl*>(childAt(e->position().toPoint()));
  if (e->button() != Qt::LeftButton || !isWindow() || (under != nullptr && !under->EnableInput())) {
    return QWidget::mousePressEvent(e);
  }
  // The window system moves the window itself where it can (Wayland allows nothing else).
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PanelWindow::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
  QWidget::mouseMoveEvent(e);
}

void PanelWindow::mouseReleaseEvent(QMouseEvent* e) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(e);
}

}  // namespace zv
