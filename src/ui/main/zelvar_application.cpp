#include "ui/main/zelvar_application.h"

#include <QMessageBox>
#include <QWheelEvent>
#include <QWidget>

namespace zv {

ZelvarApplication::ZelvarApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Zelvar_SDR"));
}

bool ZelvarApplication::NotifyReversed(QObject* receiver, QWheelEvent* w) {
  // A wheel event made here is not one from the window system, and Qt passes only those on
  // to the parents of a widget that ignores them: pass it on the same way here, widget by
  // widget up to the window, until one takes it.
  auto* widget = qobject_cast<QWidget*>(receiver);
  QPointF pos = w->position();
  for (;;) {
    QWheelEvent reversed(pos, w->globalPosition(), -w->pixelDelta(), -w->angleDelta(), w->buttons(),
                         w->modifiers(), w->phase(), w->inverted(), w->source(), w->pointingDevice());
    const bool handled = QApplication::notify(widget != nullptr ? widget : receiver, &reversed);
    if (reversed.isAccepted() || widget == nullptr || widget->isWindow() ||
        widget->testAttribute(Qt::WA_NoMousePropagation) || widget->parentWidget() == nullptr) {
      w->setAccepted(reversed.isAccepted());
      return handled;
    }
    pos = widget->mapToParent(pos);
    widget = widget->parentWidget();
  }
}

bool ZelvarApplication::notify(QObject* receiver, QEvent* e) {
  try {
    if (e->type() == QEvent::ToolTip) return true;
    if (e->type() == QEvent::Wheel && reverseWheel_ && reverseWheel_()) {
      return NotifyReversed(receiver, static_cast<QWheelEvent*>(e));
    }
    return QApplication::notify(receiver, e);
  } catch (...) {
  }
  // Ending in order (not aborting) lets the program stop the radio, finish a recording
  // and save what it can on the way out.
  if (!failing_) {
    failing_ = true;
    QMessageBox::critical(nullptr, QStringLiteral("Zelvar"), QString::fromUtf8(kInternalErrorText));
    exit(1);
  }
  return false;
}

}  // namespace zv
