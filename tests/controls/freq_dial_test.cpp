/*
 * Checks TFreqDial, the widget form of the dial, which draws into an Image it owns. Moving the
 * mouse over a place's PlaceRect marks that place. A wheel event over the marked place is turned
 * into an OnChange request carrying the wheel-reversal flag and a signed hertz step, and the
 * dial's own frequency is left alone. Clicks are passed on through OnClick, and SetDialFreq clamps
 * to kMaxDialFreqHz.
 */
#include "controls/freq_dial.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_test.h"
#include "controls/pictures.h"

namespace zv {
namespace {

using test::SendWheel;
using test::ShownWindow;

// The digit picture's area inside a place's hit rectangle.
QRect DigitArea(const TFreqDial& dial, int place) {
  // The 2-pixel inset on every side leaves the top rows of the hit rectangle free, which is where
  // the pointer underline is drawn at y = 0.
  return dial.PlaceRect(place).adjusted(2, 2, -2, -2);
}

TEST(FreqDial, WheelOverAPlaceAsksForTenToTheNineMinusPlaceHertz) {
  ShownWindow window;
  TFreqDial dial(window.get());
  dial.show();
  dial.SetDialFreq(7050000);
  QSignalSpy changes(&dial, &TFreqDial::OnChange);
  struct Case {
    int place;
    int angleY;
    bool revWheel;
    qint64 deltaHz;
  };
  // The step is notches × 10^(9 − place), made negative for a positive angle unless the wheel is
  // reversed. For example, {3, 240}: 2 notches × 10^6, away from the user, gives −2000000.
  const Case cases[] = {
      {6, 120, false, -1000},        // away from the user: down
      {6, 120, true, 1000},          // reversed
      {6, -120, false, 1000},        // towards: up
      {6, -120, true, -1000},
      {0, 120, false, -1000000000},  // the GHz place
      {9, -120, false, 1},           // the Hz place
      {3, 240, false, -2000000},     // two notches at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "place " << c.place << " angle " << c.angleY
                                    << " reversed " << c.revWheel);
    dial.SetRevWheel(c.revWheel);
    const QPoint centre = dial.PlaceRect(c.place).center();
    QTest::mouseMove(&dial, centre);
    // Wheel events act only on the marked place, so a failed mark would make every check after
    // this one meaningless.
    ASSERT_EQ(dial.MarkedPlace(), c.place);
    changes.clear();
    EXPECT_TRUE(SendWheel(&dial, centre, c.angleY));
    ASSERT_EQ(changes.count(), 1);
    // The signal's first argument repeats the reversal flag, and the delta already carries the
    // flipped sign.
    EXPECT_EQ(changes[0][0].toBool(), c.revWheel);
    EXPECT_EQ(changes[0][1].toLongLong(), c.deltaHz);
  }
  // The dial never retunes itself.
  EXPECT_EQ(dial.DialFreq(), 7050000u);
}

TEST(FreqDial, WithoutAMarkedPlaceTheWheelGoesToTheWindow) {
  ShownWindow window;
  TFreqDial dial(window.get());
  dial.move(0, 100);
  dial.show();
  QSignalSpy changes(&dial, &TFreqDial::OnChange);
  // The dial sits at y = 100, so the point (300, 20) is outside it and it marks nothing.
  QTest::mouseMove(window.get(), QPoint(300, 20));  // the pointer elsewhere in the window
  EXPECT_EQ(dial.MarkedPlace(), -1);
  // A false return means the dial did not accept the event, so it propagates to the window.
  EXPECT_FALSE(SendWheel(&dial, dial.PlaceRect(6).center(), 120));
  // The gap between two groups of places belongs to no place.
  const QPoint gap(dial.PlaceRect(1).left() - 1, 10);
  QTest::mouseMove(&dial, gap);
  EXPECT_EQ(dial.MarkedPlace(), -1);
  EXPECT_FALSE(SendWheel(&dial, gap, 120));
  // Leaving clears the mark.
  QTest::mouseMove(&dial, dial.PlaceRect(5).center());
  EXPECT_EQ(dial.MarkedPlace(), 5);
  // A Leave event alone, without any mouse move, is enough to clear the mark.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&dial, &leave);
  EXPECT_EQ(dial.MarkedPlace(), -1);
  EXPECT_FALSE(SendWheel(&dial, dial.PlaceRect(5).center(), 120));
  EXPECT_EQ(changes.count(), 0);
}

TEST(FreqDial, DrawsSevenDigitsWithSeparatorsAfterTheMegaAndKiloHertzDigits) {
  ShownWindow window;
  TFreqDial dial(window.get());
  dial.show();
  // The dial's widget size is fixed on construction, before any frequency is set.
  EXPECT_EQ(dial.size(), QSize(206, 29));
  dial.SetDialFreq(7050000);
  const QImage& image = dial.Image();
  int drawn = 0;
  for (int place = 0; place < TFreqDial::kPlaces; ++place) {
    const int lit = test::LitPixels(image, DigitArea(dial, place));
    SCOPED_TRACE(testing::Message() << "place " << place);
    if (place < 3) {
      EXPECT_EQ(lit, 0);
    } else {
      EXPECT_GT(lit, 20);
      ++drawn;
    }
  }
  // Places 3 through 9 carry the seven digits of 7050000.
  EXPECT_EQ(drawn, 7);
  // Separator squares: 4 × 4 in the digit colour in the gap after places 3 and 6, none after
  // the blank GHz place.
  const QRgb ink = TintDigitColour(kDigitPictureColour) | 0xFF000000u;
  // Tinting white digit ink gives this colour, the one the separator and digit pixels are compared
  // against.
  EXPECT_EQ(ink, qRgb(236, 255, 254));
  for (int place : {0, 3, 6}) {
    // The rectangle spans the whole space between one digit and the next (the next place's
    // rectangle left edge plus its 2-pixel inset), across rows 23 to 26.
    const QRect gap(DigitArea(dial, place).right() + 1, 23, dial.PlaceRect(place + 1).left() + 2 -
                                                           DigitArea(dial, place).right() - 1, 4);
    SCOPED_TRACE(testing::Message() << "after place " << place);
    int inked = 0;
    for (int y = gap.top(); y <= gap.bottom(); ++y) {
      for (int x = gap.left(); x <= gap.right(); ++x) inked += test::PixelAt(image, x, y) == ink;
    }
    // 16 = a 4 × 4 square fully inked. The blank place 0 gets no square.
    EXPECT_EQ(inked, place == 0 ? 0 : 16);
  }
  // The digits themselves are in the tinted colour: fully inked pixels, none redder.
  int fullInk = 0;
  const QRect seven = DigitArea(dial, 3);
  for (int y = seven.top(); y <= seven.bottom(); ++y) {
    for (int x = seven.left(); x <= seven.right(); ++x) {
      const QRgb c = test::PixelAt(image, x, y);
      // The tint lowers red to at most 236, so a redder pixel would mean untinted ink.
      EXPECT_LE(qRed(c), 236);
      fullInk += c == ink;
    }
  }
  EXPECT_GT(fullInk, 20);

  // The last place is drawn even for 0 Hz; the dial clamps to 2 GHz.
  dial.SetDialFreq(0);
  // Zero still shows a single "0" in the Hz place, while the place before it stays blank.
  EXPECT_GT(test::LitPixels(dial.Image(), DigitArea(dial, 9)), 20);
  EXPECT_EQ(test::LitPixels(dial.Image(), DigitArea(dial, 8)), 0);
  // 5 GHz is above the limit, so the stored value becomes the clamp value.
  dial.SetDialFreq(5000000000ull);
  EXPECT_EQ(dial.DialFreq(), kMaxDialFreqHz);
}

TEST(FreqDial, UnderlinesThePlaceUnderThePointer) {
  ShownWindow window;
  TFreqDial dial(window.get());
  dial.show();
  dial.SetDialFreq(145500000);
  QTest::mouseMove(&dial, dial.PlaceRect(4).center());
  const QImage& image = dial.Image();
  const QRect digit = DigitArea(dial, 4);
  for (int x = digit.left(); x <= digit.right(); ++x) {
    // Row 0 is white exactly across the hovered digit's columns. The two checks below confirm the
    // rest of the row stays dark.
    EXPECT_EQ(test::PixelAt(image, x, 0), 0xFFFFFFFFu) << x;
  }
  EXPECT_EQ(test::LitPixels(image, QRect(0, 0, digit.left(), 1)), 0);
  EXPECT_EQ(test::LitPixels(image, QRect(digit.right() + 1, 0, 300, 1)), 0);
}

TEST(FreqDial, ClicksGoToTheOwner) {
  ShownWindow window;
  TFreqDial dial(window.get());
  dial.show();
  QSignalSpy clicks(&dial, &TFreqDial::OnClick);
  // Both buttons are reported, each with the button that was used.
  QTest::mouseClick(&dial, Qt::LeftButton);
  QTest::mouseClick(&dial, Qt::RightButton);
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
  EXPECT_EQ(clicks[1][0].value<Qt::MouseButton>(), Qt::RightButton);
}

}  // namespace
}  // namespace zv
