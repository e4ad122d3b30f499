/*
 * Tests `FrequencyScale` through its main (`Tfrscale`) and aux (`Tfrscale2`) forms: how the tick
 * step is chosen, where ticks fall, and when they get labels and grid lines. Edges are set with
 * `SetWidth`, `SetLeft` and `SetRight`, and only a successful `Retick` changes step, first tick,
 * span and tick list. `TakeBackgroundDirty` reports a successful retick once and then clears it.
 * The rest checks the free helpers for information lines, cursor readouts, the filter drag text
 * and overview rectangles.
 */
#include "spectrum/frequency_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zv {
namespace {

// A kHz scale set up and reticked the way the main window does it.
void SetEdges(FrequencyScale& scale, double left, double right, int widthPx) {
  scale.SetWidth(widthPx);
  scale.SetLeft(left);
  scale.SetRight(right);
  // `ASSERT_TRUE` in a void helper returns only from the helper, so the calling test goes on after
  // a failed retick.
  ASSERT_TRUE(scale.Retick());
}

// Returns the first tick at exactly pixel x, or nullptr. The pointer points into ticks and is
// valid only while that vector lives.
const ScaleTick* FindTick(const std::vector<ScaleTick>& ticks, int x) {
  for (const ScaleTick& tick : ticks) {
    if (tick.x == x) return &tick;
  }
  return nullptr;
}

TEST(FrequencyScale, StepIsTheCandidateNearestToEightPixels) {
  const struct {
    bool aux;
    double span;
    int widthPx;
    double step;
    int m5;
  } cases[] = {
      // 192 kHz over 1024 px: 8 px = 1.5 kHz, equally far from 1 and 2; the first wins.
      {false, 192.0, 1024, 1.0, 5000},
      {false, 192.0, 1023, 2.0, 10000},  // 1.5014 kHz: no longer a tie
      {false, 96.0, 1024, 0.5, 2500},    // 0.75 ties between 0.5 and 1
      {false, 24.0, 1000, 0.2, 1000},
      {false, 0.5, 1000, 0.01, 50},      // below the smallest step
      {false, 10000.0, 500, 100.0, 500000},  // above the largest step
      {true, 12000.0, 1024, 100.0, 500000},
      {true, 48.0, 1024, 0.5, 2500},
      {true, 3000.0, 1000, 20.0, 100000},
      {true, 192000.0, 512, 2000.0, 10000000},
      {true, 192000.0, 256, 5000.0, 25000000},
  };
  for (const auto& c : cases) {
    Tfrscale main;
    Tfrscale2 aux;
    // Both scale types are driven through the `FrequencyScale` base.
    FrequencyScale& scale = c.aux ? static_cast<FrequencyScale&>(aux) : main;
    SetEdges(scale, 1000.0, 1000.0 + c.span, c.widthPx);
    EXPECT_EQ(scale.Step(), c.step) << "span " << c.span << " over " << c.widthPx;
    // In every case LongTickInterval is step × 5000, so long ticks come every five steps;
    // `LabelInterval` doubles it, so labels come every ten. For example, step 0.2 gives 1000.
    EXPECT_EQ(scale.LongTickInterval(), c.m5) << "span " << c.span << " over " << c.widthPx;
    EXPECT_EQ(scale.LabelInterval(), 2 * c.m5);
    EXPECT_EQ(scale.Span(), c.span);
  }
}

TEST(FrequencyScale, MainScaleOverAnFmBand) {
  Tfrscale scale;
  SetEdges(scale, 98000.0, 98192.0, 1024);
  EXPECT_EQ(scale.Step(), 1.0);
  // The left edge sits on a tick, which is not drawn.
  EXPECT_EQ(scale.FirstTick(), 98001.0);

  const std::vector<ScaleTick> ticks = scale.Ticks();
  // The left edge tick is skipped and the right edge tick is kept, so 98001 through 98192 makes
  // 192 ticks.
  ASSERT_EQ(ticks.size(), 192u);  // 98001 .. 98192
  int longTicks = 0;
  std::vector<std::string> labels;
  for (const ScaleTick& tick : ticks) {
    longTicks += tick.longTick;
    if (tick.labelled) {
      labels.push_back(tick.label);
      EXPECT_TRUE(tick.longTick);
      EXPECT_TRUE(tick.gridLine);
    } else {
      EXPECT_TRUE(tick.label.empty());
      EXPECT_FALSE(tick.gridLine);
    }
  }
  // 98005 through 98190 in steps of 5 gives 38 long ticks.
  EXPECT_EQ(longTicks, 38);  // every 5 kHz
  ASSERT_EQ(labels.size(), 19u);  // every 10 kHz
  EXPECT_EQ(labels.front(), "98010");
  EXPECT_EQ(labels.back(), "98190");

  // x = round((f − L) / S × W) = round((f − 98000) × 16 / 3).
  const struct { int index; int x; bool longTick; bool labelled; const char* label; } expected[] = {
      {0, 5, false, false, ""},         // 98001 (5.33)
      {4, 27, true, false, ""},         // 98005 (26.67)
      {9, 53, true, true, "98010"},     // 98010 (53.33)
      {18, 101, false, false, ""},      // 98019 (101.33)
      {19, 107, true, true, "98020"},   // 98020 (106.67)
      {189, 1013, true, true, "98190"}, // 98190 (1013.33)
      {191, 1024, false, false, ""},    // 98192: the right edge itself is a tick
  };
  for (const auto& e : expected) {
    const ScaleTick& tick = ticks[e.index];
    EXPECT_EQ(tick.x, e.x) << "tick " << e.index;
    EXPECT_EQ(tick.longTick, e.longTick) << "tick " << e.index;
    EXPECT_EQ(tick.labelled, e.labelled) << "tick " << e.index;
    EXPECT_EQ(tick.label, e.label) << "tick " << e.index;
  }
}

TEST(FrequencyScale, FineStepsGetDecimalLabels) {
  Tfrscale scale;
  SetEdges(scale, 98000.0, 98000.5, 1000);
  // 8 px of 0.5 kHz over 1000 px is 0.004, below the smallest step, so the smallest step, 0.01, is
  // used.
  EXPECT_EQ(scale.Step(), 0.01);
  const std::vector<ScaleTick> ticks = scale.Ticks();
  ASSERT_GE(ticks.size(), 49u);
  // 0.01 / 0.5 × 1000 = 20 px; labels every 0.1 fall every 200 px.
  EXPECT_EQ(ticks[0].x, 20);  // 98000.01
  std::vector<std::pair<int, std::string>> labels;
  for (const ScaleTick& tick : ticks) {
    if (tick.labelled) labels.emplace_back(tick.x, tick.label);
  }
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(labels[0], std::make_pair(200, std::string("98000.1")));
  EXPECT_EQ(labels[1], std::make_pair(400, std::string("98000.2")));
  EXPECT_EQ(labels[3], std::make_pair(800, std::string("98000.4")));
  EXPECT_TRUE(FindTick(ticks, 100)->longTick);    // 98000.05
  EXPECT_FALSE(FindTick(ticks, 120)->longTick);   // 98000.06
}

TEST(FrequencyScale, NegativeLeftEdgeDrawsTheTickOnIt) {
  Tfrscale2 scale;
  SetEdges(scale, -6000.0, 6000.0, 1024);
  // 8 px of 12000 over 1024 is 93.75, and the nearest step is 100.
  EXPECT_EQ(scale.Step(), 100.0);
  EXPECT_EQ(scale.FirstTick(), -6000.0);
  const std::vector<ScaleTick> ticks = scale.Ticks();
  // With a negative left edge the edge tick is drawn: −6000 through 6000 gives 121 ticks.
  ASSERT_EQ(ticks.size(), 121u);
  EXPECT_EQ(ticks.front().x, 0);
  EXPECT_TRUE(ticks.front().labelled);
  EXPECT_EQ(ticks.front().label, "-6000");
  // The edge tick is labelled but gets no grid line.
  EXPECT_FALSE(ticks.front().gridLine);

  const ScaleTick* longTick = FindTick(ticks, 43);  // -5500 Hz (42.67)
  ASSERT_NE(longTick, nullptr);
  EXPECT_TRUE(longTick->longTick);
  EXPECT_FALSE(longTick->labelled);
  const ScaleTick* label = FindTick(ticks, 85);  // -5000 Hz (85.33)
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->label, "-5000");
  EXPECT_TRUE(label->gridLine);
  const ScaleTick* zero = FindTick(ticks, 512);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->label, "0");

  // Between two ticks the first tick is the next one to the right.
  SetEdges(scale, -6050.0, 5950.0, 1024);
  // With edges between ticks, the first tick is the next one to the right.
  EXPECT_EQ(scale.FirstTick(), -6000.0);
  SetEdges(scale, 50.0, 12050.0, 1024);
  EXPECT_EQ(scale.FirstTick(), 100.0);
}

TEST(FrequencyScale, HalfHertzStepsOnTheAuxScale) {
  Tfrscale2 scale;
  SetEdges(scale, 0.0, 48.0, 1024);
  EXPECT_EQ(scale.Step(), 0.5);
  EXPECT_EQ(scale.FirstTick(), 0.5);  // 0 is on a tick and L >= 0
  const std::vector<ScaleTick> ticks = scale.Ticks();
  // 0.5 through 48 in half-hertz steps gives 96 ticks.
  ASSERT_EQ(ticks.size(), 96u);
  // Long ticks every 2.5 Hz, labels every 5 Hz.
  EXPECT_FALSE(ticks[3].longTick);  // 2 Hz
  EXPECT_TRUE(ticks[4].longTick);   // 2.5 Hz
  EXPECT_FALSE(ticks[4].labelled);
  EXPECT_TRUE(ticks[9].labelled);   // 5 Hz
  EXPECT_EQ(ticks[9].label, "5");
  EXPECT_EQ(ticks[9].x, 107);       // 5 / 48 × 1024 = 106.67
}

TEST(FrequencyScale, LabelsNearTheLeftEdgeGetNoGridLine) {
  Tfrscale scale;
  // 98010 lands at x = 27 (26.67): labelled, no grid line.
  SetEdges(scale, 98005.0, 98197.0, 1024);
  // These two edge settings bracket the cutoff: the label at x = 27 gets no grid line, and the one
  // at x = 28 does.
  const std::vector<ScaleTick> nearTicks = scale.Ticks();
  const ScaleTick* near = FindTick(nearTicks, 27);
  ASSERT_NE(near, nullptr);
  EXPECT_TRUE(near->labelled);
  EXPECT_EQ(near->label, "98010");
  EXPECT_FALSE(near->gridLine);
  // At x = 28 (exactly 5.25 kHz in) the grid line is drawn.
  SetEdges(scale, 98004.75, 98196.75, 1024);
  const std::vector<ScaleTick> ticks = scale.Ticks();
  const ScaleTick* first = FindTick(ticks, 28);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->labelled);
  EXPECT_TRUE(first->gridLine);
}

TEST(FrequencyScale, EmptyOrInvertedSpanKeepsThePreviousTicks) {
  Tfrscale scale;
  // A new scale has no ticks and is not dirty.
  EXPECT_TRUE(scale.Ticks().empty());  // never reticked
  EXPECT_FALSE(scale.TakeBackgroundDirty());
  SetEdges(scale, 98000.0, 98192.0, 1024);
  // The first successful retick sets the dirty flag; taking it clears it.
  EXPECT_TRUE(scale.TakeBackgroundDirty());
  EXPECT_FALSE(scale.TakeBackgroundDirty());
  const std::vector<ScaleTick> before = scale.Ticks();

  // Equal edges and inverted edges both fail. The new edges are stored, but step, first tick, span
  // and ticks all stay as they were after the last good retick.
  for (const double right : {98100.0, 98050.0}) {
    scale.SetLeft(98100.0);
    scale.SetRight(right);
    EXPECT_FALSE(scale.Retick());
    EXPECT_FALSE(scale.TakeBackgroundDirty());
    EXPECT_EQ(scale.GetLeft(), 98100.0);
    EXPECT_EQ(scale.GetRight(), right);
    EXPECT_EQ(scale.Step(), 1.0);
    EXPECT_EQ(scale.FirstTick(), 98001.0);
    EXPECT_EQ(scale.Span(), 192.0);
    const std::vector<ScaleTick> after = scale.Ticks();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].x, before[i].x);
      EXPECT_EQ(after[i].label, before[i].label);
    }
  }
  // No width, no ticks.
  scale.SetLeft(0.0);
  scale.SetRight(1000.0);
  scale.SetWidth(0);
  // A width of 0 fails the same way and keeps step 1.0.
  EXPECT_FALSE(scale.Retick());
  EXPECT_EQ(scale.Step(), 1.0);
  // The aux scale starts with L = R = 0 and so has nothing to tick until it is given edges.
  Tfrscale2 aux;
  aux.SetWidth(1024);
  EXPECT_FALSE(aux.Retick());
}

TEST(FrequencyScale, InitialEdgesAndLabelBox) {
  Tfrscale scale;
  EXPECT_EQ(scale.GetLeft(), 0.0);
  EXPECT_EQ(scale.GetRight(), 1000.0);
  EXPECT_EQ(scale.ScaleLine(), 300);
  // The label box is 57 × 14 at x − 28 and 8 px below the scale line, and it follows
  // `SetScaleLine`.
  EXPECT_EQ(scale.LabelRect(100), (ScaleRect{72, 308, 57, 14}));
  scale.SetScaleLine(250);
  EXPECT_EQ(scale.LabelRect(100), (ScaleRect{72, 258, 57, 14}));
}

TEST(ScaleTexts, InformationLines) {
  EXPECT_EQ(MainInfoText(187.5, 1024, 1024, false, 1.0),
            "Span 192 KHz  FFT 1024 Pts  RBW 187.5 Hz  Marks 1 KHz");
  // Real input: twice the points for the same resolution, half of them shown.
  EXPECT_EQ(MainInfoText(93.75, 1024, 2048, true, 0.5),
            "Span 96 KHz  FFT 1024 Pts  RBW 93.75 Hz  Marks 0.5 KHz");
  // 2.5e6 / 32768 × 1000 = 76294 Hz, shown as 76.3 KHz; RBW is given to at most two decimals.
  EXPECT_EQ(MainInfoText(2.5e6 / 32768, 1000, 32768, false, 0.5),
            "Span 76.3 KHz  FFT 32768 Pts  RBW 76.29 Hz  Marks 0.5 KHz");
  EXPECT_EQ(MainInfoText(48.0, 1000, 1000, false, 0.02),
            "Span 48 KHz  FFT 1000 Pts  RBW 48 Hz  Marks 0.02 KHz");
  EXPECT_EQ(AuxInfoText(46.875, 1024, 1024, 500.0),
            "Span 48 KHz  FFT 1024 Pts  RBW 46.88 Hz  Marks 500 Hz");
  EXPECT_EQ(AuxInfoText(1.46484375, 1024, 32768, 0.5),
            "Span 1.5 KHz  FFT 32768 Pts  RBW 1.46 Hz  Marks 0.5 Hz");
  EXPECT_EQ(FilterDragText(300.0, 2700.0), "Filter Lc 300 Hz   Hc 2700 Hz   BW 2400 Hz");
  // The edges are rounded to whole hertz, −3000.4 to −3000 and 2999.5 to 3000, giving a bandwidth
  // of 6000.
  EXPECT_EQ(FilterDragText(-3000.4, 2999.5), "Filter Lc -3000 Hz   Hc 3000 Hz   BW 6000 Hz");
  // Reversed edges keep their order, and the bandwidth is still positive.
  EXPECT_EQ(FilterDragText(2700.0, 300.0), "Filter Lc 2700 Hz   Hc 300 Hz   BW 2400 Hz");
}

TEST(ScaleTexts, MainInformationLineIsRecomposedOnlyOnChange) {
  MainInfoLine line;
  // `Update` returns true only when an input differs from the last call; `Invalidate` makes the
  // next call recompose the line even with the same inputs.
  EXPECT_TRUE(line.Update(187.5, 1024, 1024, false, 1.0));
  EXPECT_EQ(line.Text(), "Span 192 KHz  FFT 1024 Pts  RBW 187.5 Hz  Marks 1 KHz");
  EXPECT_FALSE(line.Update(187.5, 1024, 1024, false, 1.0));
  EXPECT_TRUE(line.Update(187.5, 1024, 1024, false, 2.0));   // step
  EXPECT_TRUE(line.Update(187.5, 1000, 1024, false, 2.0));   // span
  EXPECT_TRUE(line.Update(187.5, 1000, 1024, true, 2.0));    // shown points
  // 187.5 × 1000 = 187.5 kHz of span; with real input 1024 points show as 512.
  EXPECT_EQ(line.Text(), "Span 187.5 KHz  FFT 512 Pts  RBW 187.5 Hz  Marks 2 KHz");
  EXPECT_FALSE(line.Update(187.5, 1000, 1024, true, 2.0));
  line.Invalidate();
  EXPECT_TRUE(line.Update(187.5, 1000, 1024, true, 2.0));
}

TEST(ScaleTexts, InformationLinePlacement) {
  // x = 1024 − 300 − 10 = 714; y = 250 − 19 = 231.
  EXPECT_EQ(MainInfoRect(1024, 250, 300, 14), (ScaleRect{714, 231, 300, 14}));
  EXPECT_EQ(AuxInfoRect(1024, 300, 14), (ScaleRect{714, 6, 300, 14}));
}

TEST(ScaleTexts, CursorReadouts) {
  // Frequency = LO + start + x × RBW: 98e6 − 96000 + 512 × 187.5 = 98e6, shown in kHz to three
  // decimals; dB to one decimal.
  EXPECT_EQ(MainCursorText(512, 187.5, -96000.0, 98e6, -73.25), "98000.000 KHz  -73.3 dB");
  EXPECT_EQ(MainCursorText(100, 93.75, 0.0, 7e6, -120.04), "7009.375 KHz  -120.0 dB");
  // Without the LO flag the aux readout is start + x × RBW alone: −24000 + 468.75 = −23531.25.
  // With it, 7e6 + 1500 is added, giving 6977968.75.
  EXPECT_EQ(AuxCursorText(10, 46.875, -24000.0, false, 98e6, 150.0, -60.0),
            "-23531.3 Hz  -60.0 dB");
  EXPECT_EQ(AuxCursorText(10, 46.875, -24000.0, true, 7e6, 1500.0, -6.66),
            "6977968.8 Hz  -6.7 dB");
}

TEST(ScaleTexts, CursorReadoutPlacement) {
  const int width = 120;
  const int height = 14;
  const int drawingWidth = 1000;
  const struct { int x, y; ScaleRect rect; } cases[] = {
      {500, 200, {510, 190, width, height}},  // right of and above the mouse
      {500, 5, {510, 6, width, height}},      // near the top: below the mouse
      {900, 200, {770, 190, width, height}},  // near the right edge: left of the mouse
      {900, 9, {770, 10, width, height}},     // top right corner
      {870, 10, {880, 0, width, height}},     // exactly fits on both counts
      {871, 10, {741, 0, width, height}},
  };
  for (const auto& c : cases) {
    // The box goes 10 px right of and 10 px above the mouse. If that top would be below 0, it goes
    // 1 px below the mouse (y 9 gives 10). If x + 10 + 120 passes 1000, it goes to x − 130 (871
    // gives 741, while 870 just fits).
    EXPECT_EQ(CursorReadoutRect(c.x, c.y, width, height, drawingWidth), c.rect)
        << "mouse at " << c.x << ", " << c.y;
  }
}

TEST(ScaleTexts, OverviewRectangles) {
  // I/Q at 192 kHz, 4096 points on 1000 px: the span covers 1000 / 4096 of the band.
  EXPECT_EQ(MainOverview(1000, 250, 20, 4096, false, -24000.0, 192000.0),
            (ScaleRect{375, 250, 244, 20}));
  EXPECT_EQ(MainOverview(1000, 250, 20, 4096, false, -96000.0, 192000.0),
            (ScaleRect{0, 250, 244, 20}));
  // Real input: 8192 points of which 4096 cover 0 .. fs/2.
  EXPECT_EQ(MainOverview(1000, 250, 20, 8192, true, 48000.0, 192000.0),
            (ScaleRect{500, 250, 244, 20}));
  // Aux: 1000 / 1024 × 1000 ≈ 977 wide, and (−12000 + 24000) / 48000 × 1000 = 250.
  EXPECT_EQ(AuxOverview(1000, 250, 20, 1024, -12000.0, 48000.0), (ScaleRect{250, 250, 977, 20}));
  EXPECT_EQ(AuxOverview(1000, 250, 20, 2048, -96000.0, 192000.0), (ScaleRect{0, 250, 488, 20}));
}

}  // namespace
}  // namespace zv
