#include "ui/main/zelvar_application.h"

#include <QMessageBox>
#include <QWheelEvent>

namespace zv {

ZelvarApplication::ZelvarApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Zelvar_SDR"));
}

bool ZelvarApplication::notify(QObject* receiver, QEvent* e) {
  try {
    if (e->type() == QEvent::ToolTip) return true;
    if (e->type() == QEvent::Wheel && reverseWheel_ && reverseWheel_()) {
      const auto* w = static_cast<QWheelEvent*>(e);
      QWheelEvent reversed(w->position(), w->globalPosition(), -w->pixelDelta(), -w->angleDelta(), w->buttons(),
                           w->modifiers(), w->phase(), w->inverted(), w->source(), w->pointingDevice());
      reversed.setAccepted(w->isAccepted());
      const bool handled = QApplication::notify(receiver, &reversed);
      e->setAccepted(reversed.isAccepted());
      return handled;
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
