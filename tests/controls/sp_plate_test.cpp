/*
 * Checks TSpPlate, a fixed 170 × 18 plate. It draws a black caption between two ornaments on one
 * of two faces, chosen by SetFState.
 */
#include "controls/sp_plate.h"

#include <gtest/gtest.h>

#include "support/qt_test.h"

namespace zv {
namespace {

// A pixel counts as dark when its channel sum is below 120, which picks out the black caption
// against either face.
int DarkPixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = test::PixelAt(image, x, y);
      n += qRed(c) + qGreen(c) + qBlue(c) < 120;
    }
  }
  return n;
}

TEST(SpPlate, CaptionInBlackBetweenItsOrnamentsOnEitherFace) {
  test::ShownWindow window;
  TSpPlate plate(window.get());
  plate.show();
  EXPECT_EQ(plate.size(), QSize(170, 18));
  plate.SetCaption(QStringLiteral("SPECTRUM"));
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "lit" : "dim");
    plate.SetFState(on);
    const QImage& image = plate.Image();
    // The caption occupies columns 49 to 119, and the ornament areas on either side, columns 14 to
    // 47 and 121 to 154, hold no dark pixels.
    EXPECT_GT(DarkPixels(image, QRect(49, 3, 71, 12)), 20);
    EXPECT_EQ(DarkPixels(image, QRect(14, 3, 34, 12)), 0);
    EXPECT_EQ(DarkPixels(image, QRect(121, 3, 34, 12)), 0);
  }
  // The faces differ: lit is brighter.
  plate.SetFState(false);
  const QRgb dim = test::PixelAt(plate.Image(), 30, 9);
  plate.SetFState(true);
  const QRgb lit = test::PixelAt(plate.Image(), 30, 9);
  // (30, 9) lies in the left ornament, where the lit face's red plus green exceeds the dim face's
  // by more than 100.
  EXPECT_GT(qRed(lit) + qGreen(lit), qRed(dim) + qGreen(dim) + 100);
}

}  // namespace
}  // namespace zv
