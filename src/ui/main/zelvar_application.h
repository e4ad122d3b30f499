#pragma once

// The application object with the program-wide hooks: an exception escaping an event
// handler ends the program in order (after saying so), the reverse-wheel setting turns
// every wheel event round before any window sees it, and tool tips are not shown.

#include <QApplication>

class QWheelEvent;

#include <functional>

namespace zv {

inline constexpr char kInternalErrorText[] = "Zelvar internal error; the application will terminate.";

class ZelvarApplication : public QApplication {
  Q_OBJECT

 public:
  ZelvarApplication(int& argc, char** argv);

  // Read on every wheel event: the main settings' "REVERSE MOUSE WHEEL".
  void SetReverseWheel(std::function<bool()> reversed) { reverseWheel_ = std::move(reversed); }

  bool notify(QObject* receiver, QEvent* e) override;

 private:
  // Delivers `w` turned round to `receiver`, then to its parents while nobody takes it.
  bool NotifyReversed(QObject* receiver, QWheelEvent* w);

  std::function<bool()> reverseWheel_;
  bool failing_ = false;
};

}  // namespace zv
