#include "controls/ribbon_slider.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_test.h"

namespace zv {
namespace {

using test::SendWheel;
using test::ShownWindow;

TEST(RibbonSlider, DragFollowsThePointerAndStopsAtLengthMinusTwo) {
  ShownWindow window;
  for (const auto orient : {TRibbonSlider::isHoriz, TRibbonSlider::isVert}) {
    SCOPED_TRACE(orient == TRibbonSlider::isHoriz ? "horizontal" : "vertical");
    TRibbonSlider slider(window.get());
    slider.SetOrient(orient);
    slider.setGeometry(10, 10, orient == TRibbonSlider::isHoriz ? 120 : 12,
                       orient == TRibbonSlider::isHoriz ? 12 : 120);
    slider.show();
    EXPECT_EQ(slider.Limit(), 118);
    // Pointer position along the slider → a point in widget coordinates.
    const auto at = [&](int along) {
      return orient == TRibbonSlider::isHoriz ? QPoint(along, 5) : QPoint(5, 119 - along);
    };
    QSignalSpy changes(&slider, &TRibbonSlider::OnChange);

    QTest::mousePress(&slider, Qt::LeftButton, {}, at(40));
    EXPECT_EQ(slider.Position(), 40);
    QTest::mouseMove(&slider, at(40));  // no change, no OnChange
    QTest::mouseMove(&slider, at(300));
    EXPECT_EQ(slider.Position(), 118);
    QTest::mouseMove(&slider, at(400));
    QTest::mouseMove(&slider, at(-50));
    EXPECT_EQ(slider.Position(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(-50));
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes[0][0].toInt(), 40);
    EXPECT_EQ(changes[1][0].toInt(), 118);
    EXPECT_EQ(changes[2][0].toInt(), 0);

    // After the release moves do nothing.
    QTest::mouseMove(&slider, at(60));
    EXPECT_EQ(slider.Position(), 0);
    // A press always reports, even without a change.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(0));
    EXPECT_EQ(changes.count(), 4);
  }
}

TEST(RibbonSlider, WheelNotchMovesOnePixelAwayFromTheUserDown) {
  ShownWindow window;
  TRibbonSlider slider(window.get());
  slider.setGeometry(0, 0, 50, 10);
  slider.show();
  slider.SetPosition(20);
  QSignalSpy changes(&slider, &TRibbonSlider::OnChange);
  EXPECT_TRUE(SendWheel(&slider, QPoint(5, 5), 120));
  EXPECT_EQ(slider.Position(), 19);
  SendWheel(&slider, QPoint(5, 5), -120);
  EXPECT_EQ(slider.Position(), 20);
  // Half notches of a smooth wheel add up to one.
  SendWheel(&slider, QPoint(5, 5), -60);
  EXPECT_EQ(slider.Position(), 20);
  SendWheel(&slider, QPoint(5, 5), -60);
  EXPECT_EQ(slider.Position(), 21);
  slider.SetRevWheel(true);
  SendWheel(&slider, QPoint(5, 5), 120);
  EXPECT_EQ(slider.Position(), 22);
  EXPECT_EQ(changes.count(), 4);
  // At the end: no change, no OnChange.
  slider.SetPosition(48);
  SendWheel(&slider, QPoint(5, 5), 120);
  EXPECT_EQ(slider.Position(), 48);
  EXPECT_EQ(changes.count(), 4);
}

TEST(RibbonSlider, FillRampsInLinearLightUpToThePosition) {
  ShownWindow window;
  TRibbonSlider slider(window.get());
  slider.setGeometry(0, 0, 103, 10);  // limit 101: pixel 51 is half way from pixel 1
  slider.show();
  slider.SetMinColor(0xFF000000);
  slider.SetMaxColor(0xFFFFFFFF);
  slider.SetBackColor(0xFF0000FF);
  slider.SetPosition(101);
  const QImage& image = slider.Image();
  EXPECT_EQ(test::PixelAt(image, 1, 5), 0xFF000000u);
  EXPECT_EQ(test::PixelAt(image, 101, 5), 0xFFFFFFFFu);
  // Half of the light of white is sRGB 188, not 128.
  EXPECT_EQ(test::PixelAt(image, 51, 5), 0xFFBCBCBCu);
  slider.SetGammaCorr(false);
  EXPECT_EQ(test::PixelAt(slider.Image(), 51, 5), 0xFF808080u);

  // Beyond the position the back colour shows; the frame goes round everything.
  slider.SetPosition(30);
  EXPECT_EQ(test::PixelAt(slider.Image(), 31, 5), 0xFF0000FFu);
  EXPECT_EQ(test::PixelAt(slider.Image(), 0, 5), 0xFFFFFFFFu);
  EXPECT_EQ(test::PixelAt(slider.Image(), 60, 9), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace zv
