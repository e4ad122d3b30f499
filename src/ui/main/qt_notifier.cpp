/*
 * Shows error texts as warning boxes on the GUI thread, and passes the texts of open message boxes
 * on to another notifier.
 */
#include "ui/main/qt_notifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QThread>

namespace zv {
namespace {

void Show(const QString& text) { QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Zelvar"), text); }

}  // namespace

void QtNotifier::ShowError(std::string_view text) {
  const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Boxes may open only on the GUI thread; from other threads the copied text is queued to the
  // application object.
  if (QThread::currentThread() == qApp->thread()) {
    Show(message);
  } else {
    QMetaObject::invokeMethod(qApp, [message] { Show(message); }, Qt::QueuedConnection);
  }
}

void DismissWaitingBoxes(Notifier& to) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    // Hidden boxes and other top-level windows are skipped.
    if (box == nullptr || !box->isVisible()) continue;
    to.ShowError(box->text().toStdString());
    box->reject();
  }
}

}  // namespace zv
