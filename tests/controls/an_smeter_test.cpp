#include "controls/an_smeter.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_test.h"
#include "controls/pictures.h"

namespace zv {
namespace {

using test::PixelAt;
using test::ShownWindow;

int Brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }
// Fully covered by the opaque needle (the rasteriser may leave a unit of rounding).
bool Black(QRgb c) { return Brightness(c) <= 3; }

// The needle's columns are black from y = 9 to 33, its shadow darkens the face two pixels
// further right, and the face is untouched beyond.
void ExpectNeedleAt(const QImage& image, const QImage& face, int fullColumn) {
  for (int y : {9, 20, 33}) {
    SCOPED_TRACE(testing::Message() << "y " << y);
    EXPECT_TRUE(Black(PixelAt(image, fullColumn, y)));
    EXPECT_TRUE(Black(PixelAt(image, fullColumn + 1, y)));
    EXPECT_LT(Brightness(PixelAt(image, fullColumn + 3, y)),
              Brightness(PixelAt(face, fullColumn + 3, y)));
    EXPECT_EQ(PixelAt(image, fullColumn + 6, y), PixelAt(face, fullColumn + 6, y));
    EXPECT_EQ(PixelAt(image, fullColumn - 2, y), PixelAt(face, fullColumn - 2, y));
  }
  EXPECT_EQ(PixelAt(image, fullColumn, 35), PixelAt(face, fullColumn, 35));
}

TEST(AnSmeter, NeedleLandsAtTheFormulaOnEitherFace) {
  ShownWindow window;
  TAnSmeter meter(window.get());
  meter.show();
  EXPECT_EQ(meter.size(), QSize(125, 40));
  const QImage sFace = Picture(QStringLiteral("SMETERBACK"));
  const QImage tFace = Picture(QStringLiteral("TMETERBACK"));
  // Default -10: the needle rests off the scale to the left.
  EXPECT_EQ(meter.Image(), sFace);

  meter.SetSMValue(-3.025);  // x = 61: columns 61 and 62 fully covered
  ExpectNeedleAt(meter.Image(), sFace, 61);

  // The hidden face's value does not redraw.
  const QImage before = meter.Image();
  meter.SetTMValue(10.0);
  EXPECT_EQ(meter.Image(), before);

  meter.SetSMmode(true);  // x = 72: columns 72 and 73
  ExpectNeedleAt(meter.Image(), tFace, 72);
  meter.SetSMValue(-1.025);
  ExpectNeedleAt(meter.Image(), tFace, 72);
  meter.SetSMmode(false);
  ExpectNeedleAt(meter.Image(), sFace, 101);  // x = 101
}

TEST(AnSmeter, LeftClickReportsAndNothingElse) {
  ShownWindow window;
  TAnSmeter meter(window.get());
  meter.show();
  QSignalSpy clicks(&meter, &TAnSmeter::OnClick);
  QTest::mouseClick(&meter, Qt::LeftButton);
  QTest::mouseClick(&meter, Qt::RightButton);
  EXPECT_EQ(clicks.count(), 1);
  meter.SetEnableInput(false);
  QTest::mouseClick(&meter, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
}  // namespace zv
