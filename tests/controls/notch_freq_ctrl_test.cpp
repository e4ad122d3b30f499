/*
 * Checks TNotchFreqCtrl, a numeric field that clicks and wheel notches step up and down. The step
 * size depends on the modifier keys, and a step that would leave the field's range is dropped
 * rather than clamped. SetValue, by contrast, clamps, and OnChange reports the clamped value. The
 * tests also cover the text formatting with and without one decimal, and the hover highlight drawn
 * into Image.
 */
#include "controls/notch_freq_ctrl.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_test.h"

namespace zv {
namespace {

using test::SendWheel;
using test::ShownWindow;

// Members are built in declaration order. The window must exist before the field is parented to
// it, and the field must exist before the spy connects to it.
class NotchFreqCtrlTest : public ::testing::Test {
 protected:
  NotchFreqCtrlTest() : field_(window_.get()), changes_(&field_, &TNotchFreqCtrl::OnChange) {
    field_.setGeometry(10, 10, 80, 18);
    field_.show();
  }

  ShownWindow window_;
  TNotchFreqCtrl field_;
  QSignalSpy changes_;
};

TEST_F(NotchFreqCtrlTest, ButtonsStepByTheModifiersStep) {
  struct Case {
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    float expected;  // from 0
  };
  // A plain click steps by 100, Shift by 1000 and Control by the SetStepMBtCtl value. Shift is
  // checked first, the left button subtracts, and the middle button does nothing.
  const Case cases[] = {
      {Qt::LeftButton, {}, -100},
      {Qt::RightButton, {}, 100},
      {Qt::LeftButton, Qt::ShiftModifier, -1000},
      {Qt::RightButton, Qt::ControlModifier, 5000},
      {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, -1000},  // Shift wins
      {Qt::MiddleButton, {}, 0},
  };
  field_.SetStepMBtCtl(5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " modifiers " << c.modifiers);
    field_.SetValue(0);
    changes_.clear();
    QTest::mouseClick(&field_, c.button, c.modifiers);
    EXPECT_FLOAT_EQ(field_.Value(), c.expected);
    // OnChange fires only when the value actually moved.
    EXPECT_EQ(changes_.count(), c.expected != 0 ? 1 : 0);
  }
}

TEST_F(NotchFreqCtrlTest, StepsLeavingTheRangeAreNotTaken) {
  // The range runs from −5000 to 5000 by default, as SetValue(7000) clamping to 5000 shows.
  field_.SetValue(5000);
  changes_.clear();
  // 5000 + 100 would leave the range, so the value stays put instead of being clamped to the end.
  QTest::mouseClick(&field_, Qt::RightButton);
  EXPECT_FLOAT_EQ(field_.Value(), 5000);
  field_.SetValue(-4950);
  changes_.clear();
  QTest::mouseClick(&field_, Qt::LeftButton);  // -5050
  EXPECT_FLOAT_EQ(field_.Value(), -4950);
  EXPECT_EQ(changes_.count(), 0);
  // Decimal steps adding up to the end still reach it.
  field_.SetValue(4999);
  // Each Control notch towards the user adds 0.1, so ten of them take 4999 to the limit, 5000.
  for (int i = 0; i < 10; ++i) SendWheel(&field_, QPoint(5, 5), -120, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(field_.Value(), 5000);
}

TEST_F(NotchFreqCtrlTest, WheelStepsAwayFromTheUserSubtract) {
  struct Case {
    int angleY;
    Qt::KeyboardModifiers modifiers;
    bool revWheel;
    float expected;  // from 100
  };
  // A wheel notch steps by 1, by 10 with Shift and by 0.1 with Control, and Shift wins when both
  // are held. A positive angle (away from the user) subtracts unless the wheel is reversed.
  const Case cases[] = {
      {120, {}, false, 99},
      {-120, {}, false, 101},
      {120, {}, true, 101},
      {120, Qt::ShiftModifier, false, 90},
      {-120, Qt::ControlModifier, false, 100.1f},
      {120, Qt::ShiftModifier | Qt::ControlModifier, false, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angleY << " modifiers " << c.modifiers);
    field_.SetRevWheel(c.revWheel);
    field_.SetValue(100);
    EXPECT_TRUE(SendWheel(&field_, QPoint(5, 5), c.angleY, c.modifiers));
    EXPECT_FLOAT_EQ(field_.Value(), c.expected);
  }
  // Not over the field: left alone.
  field_.SetValue(100);
  // The point lies outside the 80-pixel-wide field, so the event is not accepted.
  EXPECT_FALSE(SendWheel(&field_, QPoint(200, 5), 120));
  EXPECT_FLOAT_EQ(field_.Value(), 100);
}

TEST_F(NotchFreqCtrlTest, SetValueClampsAndReportsTheClampedValue) {
  field_.SetValue(7000);
  ASSERT_EQ(changes_.count(), 1);
  // The signal's argument is the clamped value, not the requested 7000.
  EXPECT_FLOAT_EQ(changes_[0][0].toFloat(), 5000);
  field_.SetMaxVal(3000);
  // Lowering the maximum clamps the value already held.
  EXPECT_FLOAT_EQ(field_.Value(), 3000);
  field_.SetMinVal(-10);
  field_.SetValue(-20);
  EXPECT_FLOAT_EQ(field_.Value(), -10);
}

TEST_F(NotchFreqCtrlTest, ShowsTheValueWithOrWithoutOneDecimal) {
  // One decimal is rounded to the nearest. −0.04 rounds to zero and is shown without a minus sign.
  EXPECT_EQ(field_.ValueText(-1234.56f), QStringLiteral("-1234.6"));
  EXPECT_EQ(field_.ValueText(12345.0f), QStringLiteral("12345.0"));
  EXPECT_EQ(field_.ValueText(-0.04f), QStringLiteral("0.0"));
  field_.SetShowDec(false);
  // Without decimals the value rounds to an integer, so −1234.56 becomes −1235 and −0.4 becomes
  // "0".
  EXPECT_EQ(field_.ValueText(-1234.56f), QStringLiteral("-1235"));
  EXPECT_EQ(field_.ValueText(-0.4f), QStringLiteral("0"));
  EXPECT_EQ(field_.ValueText(-10.0f), QStringLiteral("-10"));
}

TEST_F(NotchFreqCtrlTest, HoverHighlightsAndTheTextSitsAtTheFarEnd) {
  field_.SetBackColor(0xFF000000);
  field_.SetValue(5);
  const QImage plain = field_.Image();
  // Pixel (3, 9) lies in the left half, which holds no text, so it shows the background alone.
  EXPECT_EQ(test::PixelAt(plain, 3, 9), 0xFF000000u);
  // Text pixels only in the right half (Halign far).
  EXPECT_EQ(test::LitPixels(plain, QRect(0, 0, 40, 18)), 0);
  EXPECT_GT(test::LitPixels(plain, QRect(40, 0, 40, 18)), 5);

  // Only the event is sent and no real pointer move happens, so the highlight comes from the enter
  // handling itself.
  QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
  QApplication::sendEvent(&field_, &enter);
  const QRgb lit = test::PixelAt(field_.Image(), 3, 9);  // ARGB 60, 250, 124, 249 over black
  EXPECT_NEAR(qRed(lit), 59, 1);
  EXPECT_NEAR(qGreen(lit), 29, 1);
  EXPECT_NEAR(qBlue(lit), 59, 1);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&field_, &leave);
  // Leaving restores the plain image exactly.
  EXPECT_EQ(field_.Image(), plain);
  field_.SetHighLite(false);
  QApplication::sendEvent(&field_, &enter);
  // With highlighting switched off, entering changes nothing.
  EXPECT_EQ(field_.Image(), plain);
}

}  // namespace
}  // namespace zv
