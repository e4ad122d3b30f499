/*
 * Checks Picture, which looks up a named built-in picture and returns it at a given device pixel
 * ratio with a fixed logical size. Unknown names give a null image. The tests also cover the digit
 * tint helpers, the S-meter face, the panel background and DrawGroupTitle.
 */
#include "controls/pictures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "support/qt_test.h"

namespace zv {
namespace {

TEST(Pictures, SizesAreFixedInLogicalPixelsAtEveryRatio) {
  struct Case {
    const char* name;
    QSize size;
  };
  const Case cases[] = {
      {"DIGITB0", {16, 25}}, {"DIGITB9", {16, 25}},    {"DIGIT0", {12, 19}},
      {"DIGIT7", {12, 19}},  {"SMETERBACK", {125, 40}}, {"TMETERBACK", {125, 40}},
      {"PLATEON", {170, 18}}, {"PLATEOFF", {170, 18}},  {"SMFRAME", {264, 12}},
  };
  for (const Case& c : cases) {
    for (qreal dpr : {1.0, 1.5, 2.0}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << dpr);
      const QImage image = Picture(QString::fromLatin1(c.name), dpr);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.devicePixelRatio(), dpr);
      // The logical size stays constant while the device size scales with the ratio, for example
      // DIGIT0 at 1.5 is 18 × 28.5 device pixels rounded.
      EXPECT_EQ(image.deviceIndependentSize().toSize(), c.size);
    }
  }
  // The lookup rejects bare prefixes, indexes beyond 9 and unknown suffixes alike.
  for (const char* unknown : {"", "DIGITB", "DIGITB10", "DIGITX", "PLATE"}) {
    EXPECT_TRUE(Picture(QString::fromLatin1(unknown)).isNull()) << unknown;
  }
}

TEST(Pictures, DigitsAreDistinctLightGlyphsOnTransparency) {
  for (const char* prefix : {"DIGITB", "DIGIT"}) {
    QImage previous;
    for (int d = 0; d < 10; ++d) {
      SCOPED_TRACE(testing::Message() << prefix << d);
      const QImage digit = Picture(QString::fromLatin1(prefix) + QString::number(d), 2.0);
      // The corner is fully transparent, so the glyphs sit on transparency rather than on a filled
      // box.
      EXPECT_EQ(qAlpha(digit.pixel(0, 0)), 0);
      EXPECT_GT(test::LitPixels(digit, digit.rect()), 40);
      // On the first pass, previous is still a null image, so digit 0 is compared against an empty
      // image.
      EXPECT_NE(digit, previous);
      previous = digit;
    }
  }
  // The "1" is narrower than the "0"; glyphs share one height.
  const QImage one = Picture(QStringLiteral("DIGITB1"));
  const QImage zero = Picture(QStringLiteral("DIGITB0"));
  EXPECT_LT(test::LitPixels(one, one.rect()), test::LitPixels(zero, zero.rect()));
}

TEST(Pictures, TintScalesRedAndBlueOnly) {
  // Green and alpha pass through unchanged, while red and blue are scaled: 255 becomes 236 and
  // 254, and 0x80 becomes 118 and 127.
  EXPECT_EQ(TintDigitColour(0xFFFFFFFF), 0xFFECFFFEu);
  EXPECT_EQ(TintDigitColour(0x80808080), qRgba(118, 128, 127, 128));
  QImage white(4, 4, QImage::Format_ARGB32_Premultiplied);
  white.fill(Qt::white);
  // TintDigits applies the same per-pixel tint to a whole image.
  EXPECT_EQ(TintDigits(white).pixel(2, 2), 0xFFECFFFEu);
}

TEST(Pictures, SMeterScaleIsRedBeyondS9) {
  const QImage face = Picture(QStringLiteral("SMETERBACK"));
  // The red base line runs from S9 (x ≈ 61.8) to +60 dB (x ≈ 121.8) at y = 10 … 11; S1 … S9
  // is drawn dark.
  const auto reddish = [&](int x) {
    // Row 11 lies on the base line, which is red only between S9 and +60 dB.
    const QRgb c = face.pixel(x, 11);
    return qRed(c) > 150 && qGreen(c) < 90;
  };
  EXPECT_TRUE(reddish(80));
  EXPECT_TRUE(reddish(115));
  EXPECT_FALSE(reddish(40));
}

TEST(Pictures, PanelBackgroundAndGroupTitle) {
  const QImage panel = PanelBackground(QSize(120, 80), 2.0);
  // The returned image is in device pixels, 2 × 120 by 2 × 80.
  EXPECT_EQ(panel.size(), QSize(240, 160));
  EXPECT_EQ(panel.devicePixelRatio(), 2.0);
  // Dark and opaque throughout.
  EXPECT_EQ(test::LitPixels(panel, QRect(0, 0, 120, 80)), 0);
  EXPECT_EQ(qAlpha(panel.pixel(100, 100)), 255);
  QImage titled = panel;
  {
    QPainter p(&titled);
    DrawGroupTitle(p, QRect(4, 4, 112, 14), QStringLiteral("Audio"));
  }
  EXPECT_GT(test::LitPixels(titled, QRect(4, 4, 40, 14), 120), 10);
}

}  // namespace
}  // namespace zv
