/*
 * Exercises the waterfall image: how Scroll and WriteLine move and colour lines in the normal,
 * reverse and combined layouts, how the noise floor, gain, contrast and palette turn levels into
 * palette entries, and how time marks and their labels are placed and dropped. The fixture writes
 * "tagged" lines and reads pixels back through Pixels() and Stride(), so each check tells lines
 * apart by the colour of their last pixel. The order used throughout is Scroll first, then
 * WriteLine into NewLineRow(). MarkNextLine comes before the WriteLine it marks. ClockTick and the
 * label-text helpers are checked apart from any image.
 */
#include "spectrum/waterfall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zv {
namespace {

// Packs opaque alpha with red 200, green 200 and blue 0; RowIsMark expects every pixel of a marked
// line inside the area to carry exactly this value.
constexpr std::uint32_t kYellowMark = 0xFFu << 24 | 200u << 16 | 200u << 8 | 0u;

// A small waterfall with G = C = 1. Lines are "tagged": all points at 0 dB except the last
// one, so the floor is 0 and the last pixel shows palette entry round(tag × 255 / 160),
// which tells the lines apart after scrolling.
class WaterfallTest : public ::testing::Test {
 protected:
  // The buffer is made at 8 × 40 and SetArea uses only part of it, so RowIsBlank can check pixels
  // outside the area.
  static constexpr int kMaxWidth = 8;
  static constexpr int kMaxHeight = 40;

  void SetUp() override {
    // lumora_ is built from palette 0 so that expected colours match the palette the waterfall
    // draws with before any SetPalette call.
    BuildPalette(0, lumora_);
    wf_.SetGainContrast(1.0f, 1.0f);
  }

  // Rows are Stride() pixels apart, so y is multiplied by the stride, not by Width().
  std::uint32_t Pixel(int x, int y) const {
    return wf_.Pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(wf_.Stride()) +
                        static_cast<std::size_t>(x)];
  }
  void WriteTagged(float tagDb) {
    std::vector<float> levels(static_cast<std::size_t>(wf_.Width()), 0.0f);
    levels.back() = tagDb;
    wf_.WriteLine(levels.data(), 0, wf_.Width());
  }
  std::uint32_t TagColour(float tagDb, const Palette& palette) const {
    // Example: a 96 dB tag gives round(96 × 255 / 160) = 153, and a 160 dB tag gives entry 255.
    return palette[static_cast<std::size_t>(std::lround(tagDb * 255.0 / 160.0))];
  }
  // The tag shown by row y, checking the rest of the row is at the floor colour.
  ::testing::AssertionResult RowIsTag(int y, float tagDb) const {
    const int last = wf_.Width() - 1;
    for (int x = 0; x < last; ++x) {
      // The floor maps to entry 1, not 0, as the flat-line test also expects.
      if (Pixel(x, y) != lumora_[1]) {
        return ::testing::AssertionFailure() << "row " << y << " x " << x << " is not a floor pixel";
      }
    }
    if (Pixel(last, y) != TagColour(tagDb, lumora_)) {
      return ::testing::AssertionFailure() << "row " << y << " does not carry tag " << tagDb;
    }
    return ::testing::AssertionSuccess();
  }
  bool RowIsBlank(int y) const {
    // Checks the whole buffer width rather than Width(), so it also catches writes past the area's
    // right edge.
    for (int x = 0; x < kMaxWidth; ++x) {
      if (Pixel(x, y) != kWaterfallBlank) return false;
    }
    return true;
  }
  bool RowIsMark(int y) const {
    for (int x = 0; x < wf_.Width(); ++x) {
      if (Pixel(x, y) != kYellowMark) return false;
    }
    return true;
  }

  Palette lumora_{};
  Waterfall wf_{kMaxWidth, kMaxHeight};
};

TEST_F(WaterfallTest, NewLinesEnterAtTheTopAndFlowDown) {
  wf_.SetArea(kMaxWidth, 4);
  EXPECT_EQ(wf_.NewLineRow(), 0);
  WriteTagged(32.0f);
  // Scroll before each WriteLine shifts the older rows, so the new line does not overwrite the
  // previous one.
  wf_.Scroll();
  WriteTagged(64.0f);
  wf_.Scroll();
  WriteTagged(96.0f);
  EXPECT_TRUE(RowIsTag(0, 96.0f));
  EXPECT_TRUE(RowIsTag(1, 64.0f));
  EXPECT_TRUE(RowIsTag(2, 32.0f));
  EXPECT_TRUE(RowIsBlank(3));
  wf_.Scroll();
  WriteTagged(128.0f);
  wf_.Scroll();
  WriteTagged(160.0f);
  EXPECT_TRUE(RowIsTag(0, 160.0f));
  EXPECT_TRUE(RowIsTag(1, 128.0f));
  EXPECT_TRUE(RowIsTag(2, 96.0f));
  EXPECT_TRUE(RowIsTag(3, 64.0f));  // 32 has left at the bottom
  EXPECT_TRUE(RowIsBlank(4));       // below the area nothing moves in
}

TEST_F(WaterfallTest, ReverseEntersAtTheBottomAndFlowsUp) {
  wf_.SetArea(kMaxWidth, 4);
  wf_.SetReverse(true);
  // In reverse the newest line goes to the bottom row of the area: height 4 gives row 3.
  EXPECT_EQ(wf_.NewLineRow(), 3);
  WriteTagged(32.0f);
  wf_.Scroll();
  WriteTagged(64.0f);
  wf_.Scroll();
  WriteTagged(96.0f);
  EXPECT_TRUE(RowIsBlank(0));
  EXPECT_TRUE(RowIsTag(1, 32.0f));
  EXPECT_TRUE(RowIsTag(2, 64.0f));
  EXPECT_TRUE(RowIsTag(3, 96.0f));
  wf_.Scroll();
  WriteTagged(128.0f);
  wf_.Scroll();
  WriteTagged(160.0f);
  EXPECT_TRUE(RowIsTag(0, 64.0f));  // 32 has left at the top
  EXPECT_TRUE(RowIsTag(1, 96.0f));
  EXPECT_TRUE(RowIsTag(2, 128.0f));
  EXPECT_TRUE(RowIsTag(3, 160.0f));
  EXPECT_TRUE(RowIsBlank(4));
}

TEST_F(WaterfallTest, CombinedModeScrollsOnlyTheSpectrumRows) {
  wf_.SetArea(kMaxWidth, 6);
  for (const float tag : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f}) {
    wf_.Scroll();
    WriteTagged(tag);
  }
  // Rows 0..5 now hold 60, 50, …, 10.
  wf_.SetCombined(true, 3);
  wf_.SetReverse(false);
  // With a spectrum height S of 3 the new line enters at row S − 1 = 2 and older ones move up,
  // even though SetReverse(false) was called.
  EXPECT_EQ(wf_.NewLineRow(), 2);
  wf_.Scroll();
  WriteTagged(70.0f);
  EXPECT_TRUE(RowIsTag(0, 50.0f));
  EXPECT_TRUE(RowIsTag(1, 40.0f));
  EXPECT_TRUE(RowIsTag(2, 70.0f));
  wf_.Scroll();
  WriteTagged(80.0f);
  EXPECT_TRUE(RowIsTag(0, 40.0f));
  EXPECT_TRUE(RowIsTag(1, 70.0f));
  EXPECT_TRUE(RowIsTag(2, 80.0f));
  EXPECT_TRUE(RowIsTag(3, 30.0f));  // rows from S on are left alone
  EXPECT_TRUE(RowIsTag(4, 20.0f));
  EXPECT_TRUE(RowIsTag(5, 10.0f));

  // Leaving combined mode puts new lines back at row 0.
  wf_.SetCombined(false, 3);
  EXPECT_EQ(wf_.NewLineRow(), 0);
}

TEST_F(WaterfallTest, OnlyTheAreaInUseChangesAndItsContentsSurviveAResize) {
  wf_.SetArea(5, 3);
  for (const float tag : {40.0f, 80.0f, 120.0f, 160.0f}) {
    wf_.Scroll();
    WriteTagged(tag);
  }
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int x = 0; x < kMaxWidth; ++x) {
      if (x >= 5 || y >= 3) {
        ASSERT_EQ(Pixel(x, y), kWaterfallBlank) << x << ", " << y;
      }
    }
  }
  // Shrinking to 2 × 1 and growing back must not clear rows 0..2, which still hold the last three
  // lines written.
  wf_.SetArea(2, 1);
  wf_.SetArea(5, 3);
  EXPECT_TRUE(RowIsTag(0, 160.0f));
  EXPECT_TRUE(RowIsTag(1, 120.0f));
  EXPECT_TRUE(RowIsTag(2, 80.0f));
}

TEST_F(WaterfallTest, AFlatLineIsDarkestForAnyGainAndContrast) {
  wf_.SetArea(kMaxWidth, 2);
  for (const float level : {0.0f, 42.5f, 159.0f}) {
    for (const int gainPos : {0, 200}) {
      for (const int contrastPos : {0, 200}) {
        // A flat line has no point above the floor taken from it, so every gain and contrast
        // position tried must leave it at entry 1.
        wf_.SetGainContrast(WaterfallGainFromSlider(gainPos), WaterfallContrastFromSlider(contrastPos));
        const std::vector<float> flat(kMaxWidth, level);
        wf_.WriteLine(flat.data(), 0, kMaxWidth);
        for (int x = 0; x < kMaxWidth; ++x) {
          EXPECT_EQ(Pixel(x, 0), lumora_[1]) << "level " << level << " x " << x;
        }
      }
    }
  }
}

TEST_F(WaterfallTest, NoiseFloorComesFromTheGivenPoints) {
  wf_.SetArea(kMaxWidth, 1);
  // Strong points on the left half, weak ones on the right.
  const std::vector<float> levels = {100.0f, 100.0f, 100.0f, 100.0f, 20.0f, 20.0f, 20.0f, 20.0f};
  const std::uint32_t strongOverWeak = lumora_[146];  // (100 − 20) / (160 − 20) × 255 = 145.7
  struct Case {
    int from, to;
    std::uint32_t left;
  };
  // With F = 100 the weak right half lies below the floor and shows entry 1 like the floor itself;
  // every case expects the right half at entry 1.
  const Case cases[] = {
      {0, 4, lumora_[1]},          // F = 100: the left half is the floor
      {0, 8, strongOverWeak},      // F = sorted[2] = 20
      {4, 8, strongOverWeak},      // F = 20
      {3, 3, strongOverWeak},      // an empty range falls back to the whole line
      {-5, 99, strongOverWeak},    // limited to the line
  };
  for (const Case& c : cases) {
    // Row 0 is rewritten for each case without Scroll, so each case sees only its own line.
    wf_.WriteLine(levels.data(), c.from, c.to);
    for (int x = 0; x < kMaxWidth; ++x) {
      EXPECT_EQ(Pixel(x, 0), x < 4 ? c.left : lumora_[1]) << "range " << c.from << ".." << c.to << " x " << x;
    }
  }
}

TEST_F(WaterfallTest, ChangingThePaletteRecoloursOnlyNewLines) {
  wf_.SetArea(kMaxWidth, 3);
  Palette dostel;
  BuildPalette(PaletteIndex("Dostel"), dostel);
  ASSERT_NE(TagColour(96.0f, lumora_), TagColour(96.0f, dostel));
  WriteTagged(96.0f);
  // The new palette applies to lines written afterwards; the line already at row 0 moves to row 1
  // on Scroll with its old colours.
  wf_.SetPalette(PaletteIndex("Dostel"));
  wf_.Scroll();
  WriteTagged(96.0f);
  EXPECT_EQ(Pixel(kMaxWidth - 1, 0), TagColour(96.0f, dostel));
  EXPECT_EQ(Pixel(0, 0), dostel[1]);
  EXPECT_TRUE(RowIsTag(1, 96.0f));  // still in the first palette
}

TEST(WaterfallClock, LongestIntervalMarksTheFullAndHalfHourOnly) {
  Waterfall wf(4, 4);
  std::vector<int> due;
  // A clock message every 999 ms meets every second once and now and then a second twice.
  for (int hour = 0; hour < 2; ++hour) {
    for (int s = 0; s < 3600; ++s) {
      // Seconds divisible by 7 are ticked twice; the repeat must not add a second mark.
      for (int repeat = 0; repeat < (s % 7 == 0 ? 2 : 1); ++repeat) {
        // s restarts at 0 in the second hour, so the marks at 3600 and 5400 show that the same
        // second values fire again in a new hour.
        if (wf.ClockTick(s, 1800)) due.push_back(hour * 3600 + s);
      }
    }
  }
  EXPECT_EQ(due, (std::vector<int>{0, 1800, 3600, 5400}));
}

TEST(WaterfallClock, EveryIntervalFiresOnItsMultiplesOnce) {
  for (const int interval : kTimeMarkIntervalsS) {
    Waterfall wf(4, 4);
    int count = 0;
    for (int s = 0; s < 3600; ++s) {
      // Calling ClockTick twice for the same second checks that only the first call can fire.
      const bool first = wf.ClockTick(s, interval);
      const bool again = wf.ClockTick(s, interval);
      EXPECT_FALSE(again) << "second " << s << " fired twice";
      EXPECT_EQ(first, s % interval == 0) << "interval " << interval << " second " << s;
      count += first ? 1 : 0;
    }
    // E.g. an interval of 5 expects 3600 / 5 = 720 marks in the hour.
    EXPECT_EQ(count, 3600 / interval);
  }
  EXPECT_EQ(kDefaultTimeMarkIntervalS, 5);
}

// The expected mark row and label top for one layout: row 0 for top, the area's last row 19 for
// reverse, and S − 1 = 15 for combined.
struct MarkLayout {
  const char* mode;
  bool reverse;
  bool combined;
  int row;     // the mark line
  int labelY;  // top of its label
};

// Gives gtest a readable name for a failing parameter instead of a byte dump.
void PrintTo(const MarkLayout& layout, std::ostream* os) { *os << layout.mode; }

class WaterfallMarkTest : public WaterfallTest, public ::testing::WithParamInterface<MarkLayout> {};

// Area 8 × 20; combined spectrum height 16.
INSTANTIATE_TEST_SUITE_P(WaterfallModes, WaterfallMarkTest,
                         ::testing::Values(MarkLayout{"top", false, false, 0, 3},
                                           MarkLayout{"reverse", true, false, 19, 5},
                                           MarkLayout{"combined", false, true, 15, 1}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_P(WaterfallMarkTest, MarkLineAndLabelSitAtTheNewLineAndScrollAway) {
  const MarkLayout& p = GetParam();
  wf_.SetArea(kMaxWidth, 20);
  wf_.SetReverse(p.reverse);
  wf_.SetCombined(p.combined, 16);
  // Combined mode scrolls only the first 16 rows, so the label leaves at 16 there and at 20
  // otherwise.
  const int region = p.combined ? 16 : 20;
  // Top mode moves older lines down (+1); reverse and combined move them up (−1).
  const int step = p.row == 0 ? 1 : -1;

  wf_.MarkNextLine("12:30:00");
  WriteTagged(64.0f);
  EXPECT_TRUE(RowIsMark(p.row));
  ASSERT_EQ(wf_.Labels().size(), 1u);
  EXPECT_EQ(wf_.Labels()[0].text, "12:30:00");
  EXPECT_EQ(wf_.Labels()[0].x, 2);
  // With a 14-row label, reverse puts its top at 5 so it ends at row 18, just above the mark at
  // 19; combined puts it at 1, ending at 14 above row 15; top puts it at 3, below the mark at row
  // 0.
  EXPECT_EQ(wf_.Labels()[0].y, p.labelY);

  // The mark belongs to one line only.
  wf_.Scroll();
  WriteTagged(64.0f);
  EXPECT_TRUE(RowIsTag(p.row, 64.0f));
  EXPECT_TRUE(RowIsMark(p.row + step));
  ASSERT_EQ(wf_.Labels().size(), 1u);
  EXPECT_EQ(wf_.Labels()[0].y, p.labelY + step);

  // The label is kept while any of its 14 rows is inside the scrolling region.
  int scrolls = 1;
  // Counts Scroll calls until the label is dropped; ASSERT_LT stops the loop after 100 in case the
  // label is never removed.
  while (!wf_.Labels().empty()) {
    const int y = wf_.Labels()[0].y;
    ASSERT_TRUE(y < region && y + 14 > 0) << "label kept at y " << y << " after " << scrolls;
    wf_.Scroll();
    ++scrolls;
    ASSERT_LT(scrolls, 100);
  }
  // lastY is the label's top at the last check that still found it: row 19 in top mode, and −13 in
  // the upward modes, where its bottom row is 0.
  const int lastY = p.labelY + step * (scrolls - 1);
  EXPECT_TRUE(step > 0 ? lastY == region - 1 : lastY == -13) << "left at y " << lastY;
}

TEST_F(WaterfallTest, LabelsAreKeptInOrderOfTheirLines) {
  wf_.SetArea(kMaxWidth, 30);
  wf_.MarkNextLine("a");
  WriteTagged(10.0f);
  for (int i = 0; i < 5; ++i) {
    wf_.Scroll();
    WriteTagged(10.0f);
  }
  wf_.Scroll();
  wf_.MarkNextLine("b");
  WriteTagged(10.0f);
  ASSERT_EQ(wf_.Labels().size(), 2u);
  EXPECT_EQ(wf_.Labels()[0].text, "a");
  // Line "a" has been scrolled six times, so its mark is at row 6 and its label at 3 + 6; labels
  // stay in the order they were made, oldest first.
  EXPECT_EQ(wf_.Labels()[0].y, 3 + 6);
  EXPECT_EQ(wf_.Labels()[1].text, "b");
  EXPECT_EQ(wf_.Labels()[1].y, 3);
  EXPECT_TRUE(RowIsMark(0));
  EXPECT_TRUE(RowIsMark(6));
}

TEST(WaterfallLabelText, WavClockIsTwoDigitFields) {
  EXPECT_EQ(TimeMarkWavText(1, 2, 3), "01:02:03");
  EXPECT_EQ(TimeMarkWavText(23, 59, 0), "23:59:00");
}

TEST(WaterfallLabelText, WallClockFollowsTheUtcChoice) {
  // Hold the local zone three hours ahead of UTC for the duration of the test.
  const char* oldTz = std::getenv("TZ");
  const std::optional<std::string> saved = oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
  // In POSIX TZ syntax "UTC-3" means three hours east of UTC, so 13:01:02 UTC reads 16:01:02
  // locally; tzset makes the C library reread TZ.
  setenv("TZ", "UTC-3", 1);
  tzset();
  const std::time_t t = 13 * 3600 + 1 * 60 + 2;  // 1970-01-01 13:01:02 UTC
  const std::string utc = TimeMarkClockText(t, true);
  const std::string local = TimeMarkClockText(t, false);
  // TZ is restored before any expectation runs, so later tests see the original zone.
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // Minutes and seconds read the same in every locale's time format; the hour differs.
  EXPECT_NE(utc.find("01:02"), std::string::npos) << utc;
  EXPECT_NE(local.find("01:02"), std::string::npos) << local;
  EXPECT_NE(utc, local);
}

}  // namespace
}  // namespace zv
