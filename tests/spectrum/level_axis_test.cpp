#include "spectrum/level_axis.h"

#include <vector>

#include <gtest/gtest.h>

namespace zv {
namespace {

// The grid step follows the height of 10 dB; the thresholds differ between the windows.
TEST(LevelAxis, GridStepFollowsThePixelHeightOf10Db) {
  struct Case {
    int scaleLineY;  // over 100 dB
    int mainStep;
    int auxStep;
  };
  // p = scaleLineY / 10 pixels per 10 dB.
  const Case cases[] = {{900, 1, 1}, {899, 2, 2}, {700, 2, 2}, {699, 2, 5}, {500, 2, 5},
                        {499, 5, 5}, {300, 5, 5}, {299, 5, 10}, {220, 5, 10}, {219, 10, 10}};
  for (const Case& c : cases) {
    const LevelAxis axis(-100, 0, c.scaleLineY);
    EXPECT_EQ(axis.GridStepDb(SpectrumKind::kMain), c.mainStep) << c.scaleLineY;
    EXPECT_EQ(axis.GridStepDb(SpectrumKind::kAux), c.auxStep) << c.scaleLineY;
  }
}

TEST(LevelAxis, MapsLevelsToRowsAndBack) {
  const LevelAxis axis(-144, -17, 254);  // 2 rows per dB
  EXPECT_EQ(axis.Y(-17), 0);
  EXPECT_EQ(axis.Y(-144), 254);
  EXPECT_EQ(axis.Y(-80.5), 127);
  EXPECT_DOUBLE_EQ(axis.Level(127), -80.5);
  EXPECT_GT(axis.Y(-160), 254);  // below the bottom: under the scale line, clipped by the trace
}

// Lines at each multiple of the step from the top down, none closer than 3 rows to the
// scale line.
TEST(LevelAxis, GridLinesStopAboveTheScaleLine) {
  const LevelAxis axis(-144, -17, 127);  // 1 row per dB: 10 dB steps
  std::vector<int> levels;
  axis.ForEachGridLine(SpectrumKind::kMain, [&](int db, int y) {
    levels.push_back(db);
    EXPECT_EQ(y, axis.Y(db));
  });
  EXPECT_EQ(levels, (std::vector<int>{-20, -30, -40, -50, -60, -70, -80, -90, -100, -110, -120, -130, -140}));
  const LevelAxis tight(-140, -17, 123);  // −140 falls on row 123, the scale line itself
  levels.clear();
  tight.ForEachGridLine(SpectrumKind::kMain, [&](int db, int) { levels.push_back(db); });
  EXPECT_EQ(levels.back(), -130);
}

TEST(LevelAxis, LabelsArePaddedToOneWidth) {
  EXPECT_EQ(LevelAxis::GridLabel(0), "  0");
  EXPECT_EQ(LevelAxis::GridLabel(-5), "    -5");
  EXPECT_EQ(LevelAxis::GridLabel(-40), "  -40");
  EXPECT_EQ(LevelAxis::GridLabel(-120), "-120");
}

}  // namespace
}  // namespace zv
