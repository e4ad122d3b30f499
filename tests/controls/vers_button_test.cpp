/*
 * Checks TVersButton in its push, toggle and interlock forms. Interlock buttons sharing a parent
 * and a group number keep exactly one pushed, and pushing from code follows the same rules as a
 * click and raises OnChange. The tests also cover MouseUp only for releases over the button,
 * releasing on disable, input switched off, and how the face, caption shift, frame and named face
 * pictures are painted into Image.
 */
#include "controls/vers_button.h"

#include <QSignalSpy>
#include <QTest>
#include <array>

#include <gtest/gtest.h>

#include "support/qt_test.h"

namespace zv {
namespace {

using test::ShownWindow;

// The parent owns the returned button, so the tests never delete it.
TVersButton* MakeButton(QWidget* parent, TVersButton::ButtonType type, int group, QPoint at) {
  auto* button = new TVersButton(parent);
  button->SetButtonType(type);
  button->SetIlockGroup(group);
  button->setGeometry(QRect(at, QSize(40, 20)));
  button->show();
  return button;
}

TEST(VersButton, InterlockGroupKeepsExactlyOneDownAmongTheSameParentsChildren) {
  ShownWindow window;
  QWidget panelA(window.get());
  QWidget panelB(window.get());
  panelA.setGeometry(0, 0, 400, 50);
  panelB.setGeometry(0, 100, 400, 50);
  panelA.show();
  panelB.show();
  std::array<TVersButton*, 3> group1{};
  for (int i = 0; i < 3; ++i) {
    group1[i] = MakeButton(&panelA, TVersButton::BT_Interlock, 1, QPoint(50 * i, 0));
  }
  TVersButton* otherGroup = MakeButton(&panelA, TVersButton::BT_Interlock, 2, QPoint(200, 0));
  TVersButton* toggleSameGroup = MakeButton(&panelA, TVersButton::BT_ToggleButt, 1, QPoint(250, 0));
  TVersButton* otherParent = MakeButton(&panelB, TVersButton::BT_Interlock, 1, QPoint(0, 0));
  // All four start pushed. This shows the click below releases only the same-parent, same-group
  // interlock buttons.
  group1[0]->SetFPushed(true);
  otherGroup->SetFPushed(true);
  toggleSameGroup->SetFPushed(true);
  otherParent->SetFPushed(true);

  QSignalSpy changes(group1[1], &TVersButton::OnChange);
  QTest::mouseClick(group1[1], Qt::LeftButton);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(group1[0]->FPushed());
  EXPECT_TRUE(group1[1]->FPushed());
  EXPECT_FALSE(group1[2]->FPushed());
  EXPECT_TRUE(otherGroup->FPushed());
  EXPECT_TRUE(toggleSameGroup->FPushed());
  // A toggle in group 1 and an interlock in group 1 under another parent are both outside the
  // interlock.
  EXPECT_TRUE(otherParent->FPushed());

  // The pushed one pressed again, by mouse or by code: nothing happens.
  QTest::mouseClick(group1[1], Qt::LeftButton);
  group1[1]->SetFPushed(true);
  // Neither the repeated click nor the redundant SetFPushed raised OnChange.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(group1[1]->FPushed());

  // Pushing from code follows the click rules and raises OnChange.
  QSignalSpy codeChanges(group1[2], &TVersButton::OnChange);
  group1[2]->SetFPushed(true);
  EXPECT_EQ(codeChanges.count(), 1);
  EXPECT_FALSE(group1[1]->FPushed());
  EXPECT_TRUE(group1[2]->FPushed());

  // Moving a button to another group: it joins that group's interlock.
  group1[0]->SetIlockGroup(2);
  // group1[0] is now in group 2, so pushing it releases otherGroup and leaves group1[2], still in
  // group 1, pushed.
  QTest::mouseClick(group1[0], Qt::LeftButton);
  EXPECT_FALSE(otherGroup->FPushed());
  EXPECT_TRUE(group1[2]->FPushed());
}

TEST(VersButton, PushHoldsWhileDownToggleFlipsAndDisablingReleases) {
  ShownWindow window;
  TVersButton* push = MakeButton(window.get(), TVersButton::BT_PushButt, 0, QPoint(0, 0));
  TVersButton* toggle = MakeButton(window.get(), TVersButton::BT_ToggleButt, 0, QPoint(50, 0));
  QSignalSpy pushChanges(push, &TVersButton::OnChange);
  QSignalSpy mouseUps(push, &TVersButton::MouseUp);

  QTest::mousePress(push, Qt::LeftButton);
  EXPECT_TRUE(push->FPushed());
  QTest::mouseRelease(push, Qt::LeftButton);
  // A push button is down only while the mouse button is held.
  EXPECT_FALSE(push->FPushed());
  EXPECT_EQ(pushChanges.count(), 1);
  EXPECT_EQ(mouseUps.count(), 1);

  // Released elsewhere: no MouseUp (close buttons must not act).
  QTest::mousePress(push, Qt::LeftButton);
  // The release point is outside the 40-pixel-wide button, so no MouseUp is sent.
  QTest::mouseRelease(push, Qt::LeftButton, {}, QPoint(100, 5));
  EXPECT_EQ(mouseUps.count(), 1);

  QTest::mousePress(push, Qt::LeftButton);
  // Disabling while held releases the button.
  push->setEnabled(false);
  EXPECT_FALSE(push->FPushed());

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle->FPushed());
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(toggle->FPushed());
  // Right button: not a press.
  QTest::mouseClick(toggle, Qt::RightButton);
  EXPECT_FALSE(toggle->FPushed());
}

TEST(VersButton, WithoutInputIgnoresTheMouseButStillPaints) {
  ShownWindow window;
  TVersButton* toggle = MakeButton(window.get(), TVersButton::BT_ToggleButt, 0, QPoint(0, 0));
  toggle->SetEnableInput(false);
  QSignalSpy changes(toggle, &TVersButton::OnChange);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(toggle->FPushed());
  EXPECT_EQ(changes.count(), 0);
  toggle->SetOffColor(0xFF102030);
  // With input off the button still paints, here its off colour at (1, 1).
  EXPECT_EQ(test::PixelAt(toggle->Image(), 1, 1), 0xFF102030u);
}

// Topmost row holding a pixel of the caption's colour (red on black), -1 for none.
int CaptionTop(const QImage& image) {
  // The red caption is the only pixel with strong red and little green on these faces, so the
  // first such row marks the caption top.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qRed(c) > 128 && qGreen(c) < 40) return y;
    }
  }
  return -1;
}

TEST(VersButton, PaintsTheFaceOfItsStateAndShiftsThePushedCaption) {
  ShownWindow window;
  TVersButton* button = MakeButton(window.get(), TVersButton::BT_ToggleButt, 0, QPoint(0, 0));
  button->SetOffColor(0xFF000000);
  // The on colour differs from the off colour only in blue, so pixel (1, 1) shows which face is
  // painted.
  button->SetOnColor(0xFF000010);
  button->SetCapOffColor(0xFFFF0000);
  button->SetCapOnColor(0xFFFF0000);
  button->SetCapOnShift(3);
  button->SetCaption(QStringLiteral("MUTE"));
  const int releasedTop = CaptionTop(button->Image());
  EXPECT_EQ(test::PixelAt(button->Image(), 1, 1), 0xFF000000u);
  button->SetFPushed(true);
  EXPECT_EQ(test::PixelAt(button->Image(), 1, 1), 0xFF000010u);
  ASSERT_GE(releasedTop, 0);
  // The pushed caption is drawn the SetCapOnShift amount, 3 rows, lower.
  EXPECT_EQ(CaptionTop(button->Image()), releasedTop + 3);

  // The frame goes over the face; without a caption no caption pixels.
  button->SetDoFrame(true);
  button->SetFrameColor(0xFF00FF00);
  // (0, 10) is on the left edge, where the frame colour covers the face.
  EXPECT_EQ(test::PixelAt(button->Image(), 0, 10), 0xFF00FF00u);
  button->SetDoCaption(false);
  EXPECT_EQ(CaptionTop(button->Image()), -1);

  // A named face replaces the fill; a missing name falls back to it.
  button->SetResOnBmp(QStringLiteral("PLATEON"));
  // The named picture replaces the plain on-colour fill at (20, 10).
  EXPECT_NE(test::PixelAt(button->Image(), 20, 10), 0xFF000010u);
  button->SetResOnBmp(QStringLiteral("NO-SUCH-PICTURE"));
  // An unknown name makes Picture return a null image, so the fill is used again.
  EXPECT_EQ(test::PixelAt(button->Image(), 20, 10), 0xFF000010u);
}

}  // namespace
}  // namespace zv
