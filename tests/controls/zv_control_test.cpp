/*
 * Checks behaviour shared by the controls. SendWindowBackground gives each control that takes the
 * window background the part of the window picture under its own rectangle, even through an
 * intermediate parent. Controls that opt out keep their own colour, and the scroll box washes its
 * part and leaves its content unfilled. The other tests cover caption alignment, the one-pixel
 * frame, rebuilding the image on resize, auto focus on enter and the segment drawing of TLedLabel.
 */
#include "controls/zv_control.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_test.h"
#include "controls/led_label.h"
#include "controls/sdr_scroll_box.h"
#include "controls/vers_button.h"
#include "controls/vers_label.h"

namespace zv {
namespace {

using test::PixelAt;
using test::ShownWindow;

// A window picture whose every logical pixel tells its own position: red = x, green = y.
QImage PositionPicture(QSize size, qreal dpr) {
  // Each device pixel is divided by the ratio to give its logical position, so at ratio 2 the
  // device pixel (81, 91) reads (40, 45). The constant blue of 77 marks pixels that came from this
  // picture.
  QImage picture(size * dpr, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(dpr);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      picture.setPixel(x, y, qRgb(int(x / dpr), int(y / dpr), 77));
    }
  }
  return picture;
}

TEST(WindowBackground, EachControlGetsThePixelsOfItsOwnRectangle) {
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "picture ratio " << dpr);
    ShownWindow window(QSize(220, 200));
    QWidget group(window.get());
    group.setGeometry(10, 5, 200, 100);
    TVersLabel label(&group);  // takes the window background by default
    label.setGeometry(30, 40, 50, 20);
    TVersLabel own(&group);
    own.setGeometry(100, 40, 50, 20);
    own.SetCommBackBmp(false);
    own.SetBackColor(0xFF123456);
    TVersButton button(window.get());
    button.setGeometry(120, 150, 30, 16);
    button.SetCommOffBmp(true);
    button.SetDoCaption(false);
    TSDRScrollBox box(window.get());
    box.setGeometry(0, 120, 100, 60);
    box.setWidget(new QWidget);
    box.widget()->resize(80, 40);
    for (QWidget* w : std::initializer_list<QWidget*>{&group, &label, &own, &button, &box}) w->show();

    SendWindowBackground(window.get(), PositionPicture(window->size(), dpr));
    // The label's (0, 0) is at (30 + 10, 40 + 5) in the window, and its (49, 19) is at (89, 64).
    EXPECT_EQ(PixelAt(label.Image(), 0, 0), qRgb(40, 45, 77));
    EXPECT_EQ(PixelAt(label.Image(), 49, 19), qRgb(89, 64, 77));
    // Turning off the common background leaves the label's own back colour.
    EXPECT_EQ(PixelAt(own.Image(), 0, 0), 0xFF123456u);
    // The released button wears the cut-out; pushed, its on colour.
    EXPECT_EQ(PixelAt(button.Image(), 3, 2), qRgb(123, 152, 77));
    button.SetFPushed(true);
    // Pushed, the button shows its on colour (white here) instead of the cut-out.
    EXPECT_EQ(PixelAt(button.Image(), 3, 2), 0xFFFFFFFFu);
    // The scroll box paints its cut-out under a light wash (ARGB 50, 0, 0, 0), and its
    // content lets it show.
    EXPECT_FALSE(box.widget()->autoFillBackground());
    const QImage shown = box.viewport()->grab().toImage();
    // The logical point (20, 10) is scaled by the grab's ratio. It is window point (20, 130) under
    // a black wash of alpha 50, which keeps 205/255 of each channel: red about 16 and green about
    // 104.
    const QRgb washed = shown.pixel(qRound(20 * shown.devicePixelRatio()), qRound(10 * shown.devicePixelRatio()));
    EXPECT_NEAR(qRed(washed), 20 * 205 / 255, 1);
    EXPECT_NEAR(qGreen(washed), 130 * 205 / 255, 1);
  }
}

TEST(ZvControl, CaptionFollowsHalignAndTheFrameIsOnePixel) {
  ShownWindow window;
  TVersLabel label(window.get());
  label.setGeometry(0, 0, 120, 20);
  label.show();
  label.SetBackColor(0xFF000000);
  label.SetCaption(QStringLiteral("AGC"));
  const auto litIn = [&](int left, int width) {
    return test::LitPixels(label.Image(), QRect(left, 0, width, 20));
  };
  // The default alignment is centred: the caption falls within columns 40 to 79 and leaves the
  // outer 30 columns on each side dark.
  EXPECT_GT(litIn(40, 40), 0);
  EXPECT_EQ(litIn(0, 30) + litIn(90, 30), 0);
  label.SetHalign(HAlign::kNear);
  EXPECT_GT(litIn(0, 30), 0);
  EXPECT_EQ(litIn(60, 60), 0);
  label.SetHalign(HAlign::kFar);
  EXPECT_GT(litIn(90, 30), 0);
  EXPECT_EQ(litIn(0, 60), 0);

  label.SetCaption(QString());
  label.SetDoFrame(true);
  label.SetFrameColor(0xFFFF0000);
  // The frame is one pixel wide on the edges, and the interior from (1, 1) keeps the back colour.
  EXPECT_EQ(PixelAt(label.Image(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(label.Image(), 119, 19), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(label.Image(), 1, 1), 0xFF000000u);
  // A resize rebuilds the image.
  label.resize(60, 30);
  EXPECT_EQ(label.Image().deviceIndependentSize().toSize(), QSize(60, 30));
  // After the resize, the frame is redrawn at the new bottom-right corner (59, 29).
  EXPECT_EQ(PixelAt(label.Image(), 59, 29), 0xFFFF0000u);
}

TEST(ZvControl, AutoFocusTakesTheFocusWhenThePointerEnters) {
  ShownWindow window;
  TVersLabel label(window.get());
  label.setGeometry(0, 0, 50, 20);
  label.show();
  window->activateWindow();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&label, &enter);
  // Without AutoFocus, entering does not move the focus.
  EXPECT_FALSE(label.hasFocus());
  label.SetAutoFocus(true);
  QApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.hasFocus());
}

TEST(LedLabel, LightsTheSegmentsOfTheNumber) {
  ShownWindow window;
  TLedLabel led(window.get());
  led.setGeometry(0, 0, 40, 30);
  led.show();
  // Two digits in 40 pixels give each digit a 20-pixel cell.
  led.SetDigits(2);
  led.SetCapColor(0xFFFF0000);
  const auto litRed = [&](QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) n += qRed(PixelAt(led.Image(), x, y)) > 200;
    }
    return n;
  };
  led.SetNumber(1);
  const QRect leftCell(0, 0, 20, 30), rightCell(20, 0, 20, 30);
  // With a value of 1, the tens cell is a leading place and is left unlit.
  EXPECT_EQ(litRed(leftCell), 0);  // a leading cell stays dark
  const int one = litRed(rightCell);
  EXPECT_GT(one, 0);
  // "1" lights the two right segments only: nothing in the left half of its cell.
  EXPECT_EQ(litRed(QRect(20, 0, 10, 30)), 0);
  led.SetNumber(18);
  EXPECT_GT(litRed(leftCell), 0);
  // "8" lights every segment, so it lights more than twice the pixels of "1".
  EXPECT_GT(litRed(rightCell), 2 * one);  // "8" lights all seven segments
}

}  // namespace
}  // namespace zv
