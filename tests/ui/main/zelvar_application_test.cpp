// The program-wide hooks of the application object. It must be the program's only
// QApplication, so this test program makes it itself instead of using the shared Qt support.

#include "ui/main/zelvar_application.h"

#include <QHelpEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <optional>

#include "support/runtime_dir.h"

namespace zv {
namespace {

// Remembers the wheel turns that reach it and takes them.
class WheelTaker : public QWidget {
 public:
  int lastAngle = 0;
  int toolTips = 0;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    lastAngle = e->angleDelta().y();
    e->accept();
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) ++toolTips;
    return QWidget::event(e);
  }
};

// A notch away from the user over a child that does not take the wheel: the window behind
// it gets it, turned round when the reverse setting is on.
TEST(ZelvarApplication, ReverseWheelTurnsEveryWheelEventRoundOnItsWayToTheParents) {
  auto* app = static_cast<ZelvarApplication*>(qApp);
  for (const bool reversed : {false, true}) {
    app->SetReverseWheel([reversed] { return reversed; });
    WheelTaker window;
    window.resize(60, 60);
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 20, 20);
    window.show();
    QWheelEvent e(QPointF(5, 5), QPointF(window.mapToGlobal(QPoint(15, 15))), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);  // as the window system delivers it
    app->notify(child, &e);
    EXPECT_EQ(window.lastAngle, reversed ? -120 : 120);
    EXPECT_TRUE(e.isAccepted());
  }
  app->SetReverseWheel(nullptr);
}

TEST(ZelvarApplication, ToolTipsAreNotShown) {
  WheelTaker w;
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
  EXPECT_TRUE(qApp->notify(&w, &help));
  EXPECT_EQ(w.toolTips, 0);
  EXPECT_EQ(qApp->applicationName(), "Zelvar_SDR");
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::optional<zv::test::ScopedRuntimeDir> runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) runtime.emplace("zv_app_");
  zv::ZelvarApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
