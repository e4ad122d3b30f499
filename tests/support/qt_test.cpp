#include "support/qt_test.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "support/runtime_dir.h"

#if defined(__SANITIZE_THREAD__)
// Qt's raster engine hands large fills to its own thread pool and synchronises through code
// ThreadSanitizer cannot see, so allocations made and freed inside Qt look like races. Only
// the interceptor calls made from Qt are ignored: every access of our own code is checked.
// TSAN_OPTIONS from the environment still add to this.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

namespace zv::test {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // CTest sets both; a test program started by hand without a display still runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) runtimeDir_.emplace("zv_qt_");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "zv_test";
  char* argv_[2] = {name_, nullptr};
  std::optional<ScopedRuntimeDir> runtimeDir_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

ShownWindow::ShownWindow(QSize size) {
  window_.resize(size);
  window_.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
}

bool SendWheel(QWidget* widget, QPoint pos, int angleY, Qt::KeyboardModifiers modifiers) {
  QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, angleY), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  event.setAccepted(false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(widget, &event);
  return event.isAccepted();
}

void SendMouseMove(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

int LitPixels(const QImage& image, const QRect& area, int threshold) {
  const qreal dpr = image.devicePixelRatio();
  const QRect device(qRound(area.x() * dpr), qRound(area.y() * dpr), qRound(area.width() * dpr),
                     qRound(area.height() * dpr));
  int lit = 0;
  for (int y = device.top(); y <= device.bottom(); ++y) {
    for (int x = device.left(); x <= device.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      const QRgb c = image.pixel(x, y);
      if (std::max({qRed(c), qGreen(c), qBlue(c)}) > threshold) ++lit;
    }
  }
  return lit;
}

QRgb PixelAt(const QImage& image, int x, int y) {
  const qreal dpr = image.devicePixelRatio();
  return image.pixel(qFloor(x * dpr), qFloor(y * dpr)) | 0xFF000000u;
}

}  // namespace zv::test
