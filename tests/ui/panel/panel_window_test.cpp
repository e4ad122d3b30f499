// The window base every front-panel window shares: its background reaches the controls
// before the window is shown, the title row works, and a press on the background (not on a
// deaf control) drags the window.

#include "ui/panel/panel_window.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/sp_plate.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"
#include "support/qt_test.h"
#include "ui/panel/panel_style.h"

namespace zv {
namespace {

// A frameless panel of 300 × 120 with a caption on its background, a deaf button and the
// title row.
class TestPanel : public PanelWindow {
 public:
  TestPanel() : PanelWindow(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setFixedSize(300, 120);
    label = MakePanelLabel(this, {10, 40, 80, 16}, QStringLiteral("LABEL"));
    deaf = MakePanelButton(this, {100, 40, 60, 16}, QStringLiteral("DEAF"));
    SetAvailable(deaf, false);
    header = BuildHeader(QStringLiteral("TEST"), {.led = {8, 6, 24, 16}, .plate = {38, 5}});
    RebuildBackground();
  }
  TVersLabel* label = nullptr;
  TVersButton* deaf = nullptr;
  Header header;

 protected:
  // A marker colour the controls must show through.
  void DecorateBackground(QPainter& p) override { p.fillRect(QRect(0, 30, 300, 40), QColor(0x12, 0x34, 0x56)); }
};

TEST(PanelWindow, ControlsShowTheBackgroundBeforeTheFirstShow) {
  TestPanel panel;
  ASSERT_FALSE(panel.isVisible());
  // A corner of the label, away from its caption, is the window's own marker colour.
  EXPECT_EQ(test::PixelAt(panel.label->Image(), 1, 1), 0xFF123456u);
  EXPECT_EQ(test::PixelAt(panel.Background(), 11, 41), 0xFF123456u);
}

TEST(PanelWindow, DraggingTheBackgroundMovesTheWindowButADeafControlDoesNot) {
  TestPanel panel;
  panel.move(100, 100);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QPoint start = panel.pos();
  // Press on a label (part of the background), move by (30, 20), release.
  QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(20, 45));
  test::SendMouseMove(&panel, QPoint(50, 65), Qt::LeftButton);
  QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 65));
  EXPECT_EQ(panel.pos(), start + QPoint(30, 20));

  const QPoint before = panel.pos();
  QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(110, 45));  // the deaf button
  test::SendMouseMove(&panel, QPoint(140, 65), Qt::LeftButton);
  QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(140, 65));
  EXPECT_EQ(panel.pos(), before);
}

TEST(PanelWindow, TitleRowSitsRightAndItsButtonsReport) {
  TestPanel panel;
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // Minimise and close end 8 pixels from the right edge, in that order.
  EXPECT_EQ(panel.header.close->geometry().right(), 300 - 8 - 1);
  EXPECT_LT(panel.header.minimise->geometry().right(), panel.header.close->geometry().left());
  QSignalSpy up(panel.header.close, &TVersButton::MouseUp);
  QTest::mouseClick(panel.header.close, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_EQ(up.count(), 1);
  EXPECT_EQ(panel.header.plate->Caption(), "TEST");
}

}  // namespace
}  // namespace zv
