/*
 * Checks FDial's drawing and hit testing. Drawn paints the dial at kOrigin on a black image at a
 * chosen device pixel ratio. DigitArea maps a place index to the rectangle its digit picture
 * occupies. The tests count lit pixels in those rectangles to check blank leading places,
 * separator squares and the hover underline.
 */
#include "controls/f_dial.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "support/qt_test.h"
#include "controls/pictures.h"

namespace zv {
namespace {

// Place n's digit starts n × kPitch to the right of kOrigin, so place 5 starts at x = 7 + 90 = 97.
constexpr int kPitch = 18;  // digit width 12 + 6
constexpr QPoint kOrigin(7, 5);

// The image is sized in device pixels, but the ratio keeps the painter's coordinates logical, so
// one DigitArea serves both ratios.
QImage Drawn(FDial& dial, qreal dpr) {
  QImage image(QSize(200, 40) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  QPainter p(&image);
  dial.Draw(p, kOrigin);
  return image;
}

// The 3-pixel top offset leaves room for the hover underline two rows above the digit. For
// example, place 3 gives QRect(61, 8, 12, 19).
QRect DigitArea(int place) { return QRect(kOrigin.x() + place * kPitch, kOrigin.y() + 3, 12, 19); }

TEST(FDial, DrawsTheLeadingZeroRuleAndSeparatorsAtAnyPixelRatio) {
  FDial dial;
  // The width matches ten places: nine pitches of 18 plus one 12-pixel digit, with no gap after
  // the last.
  EXPECT_EQ(dial.Size(), QSize(174, 23));
  dial.SetFreq(7050000);
  const QRgb ink = TintDigitColour(kDigitPictureColour) | 0xFF000000u;
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "ratio " << dpr);
    const QImage image = Drawn(dial, dpr);
    for (int place = 0; place < FDial::kPlaces; ++place) {
      const int lit = test::LitPixels(image, DigitArea(place));
      // 7050000 has seven digits, so the three leftmost places stay blank.
      if (place < 3) {
        EXPECT_EQ(lit, 0) << place;
      } else {
        // Each logical pixel covers dpr × dpr device pixels, so the threshold scales with the
        // square of the ratio.
        EXPECT_GT(lit, 10 * dpr * dpr) << place;
      }
    }
    for (int place : {0, 3, 6}) {
      // Centre of the separator square in the 6-pixel gap after the place.
      const QPoint centre(DigitArea(place).right() + 3, DigitArea(place).bottom() - 1);
      // No separator follows the blank place 0, so that point keeps the black fill.
      EXPECT_EQ(test::PixelAt(image, centre.x(), centre.y()), place == 0 ? 0xFF000000u : ink)
          << place;
    }
    // No hover: nothing above the digits.
    EXPECT_EQ(test::LitPixels(image, QRect(kOrigin.x(), kOrigin.y(), 174, 3)), 0);
  }
}

TEST(FDial, HitTestAndHoverUnderlineTwoPixelsAboveTheDigit) {
  FDial dial;
  dial.SetFreq(14200000);
  // HitTest takes dial-relative points. 10 × 18 − 7 = 173 is the last column of place 9's digit,
  // while 182 lies past the dial and y = 40 lies below its 23-pixel height.
  EXPECT_EQ(dial.HitTest(QPoint(0, 10)), 0);
  EXPECT_EQ(dial.HitTest(QPoint(5 * kPitch + 3, 10)), 5);
  EXPECT_EQ(dial.HitTest(QPoint(10 * kPitch - 7, 10)), 9);
  EXPECT_EQ(dial.HitTest(QPoint(10 * kPitch + 2, 10)), -1);
  EXPECT_EQ(dial.HitTest(QPoint(-1, 10)), -1);
  EXPECT_EQ(dial.HitTest(QPoint(20, 40)), -1);

  dial.SetHover(5);
  const QImage image = Drawn(dial, 1.0);
  const QRect digit = DigitArea(5);
  // The underline is exactly as wide as one digit. The next line shows it is the only lit run in
  // that row.
  EXPECT_EQ(test::LitPixels(image, QRect(digit.left(), digit.top() - 2, 12, 1)), 12);
  EXPECT_EQ(test::LitPixels(image, QRect(kOrigin.x(), digit.top() - 2, 174, 1)), 12);
  // The row between the underline and the digit stays dark.
  EXPECT_EQ(test::LitPixels(image, QRect(kOrigin.x(), digit.top() - 1, 174, 1)), 0);
}

}  // namespace
}  // namespace zv
