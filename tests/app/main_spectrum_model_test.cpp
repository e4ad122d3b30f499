#include "app/main_spectrum_model.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/rx_control_model.h"
#include "dsp/modes.h"
#include "engine/input_engine.h"
#include "input/sample_hub.h"
#include "support/vrx_engine.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

TEST(MainSpectrumLayout, AreasFollowTheModeAndTheLimits) {
  struct Case {
    const char* name;
    int width, height;
    double ratio;
    int spectrumHeight;  // S, the scale included
    int waterfallHeight;
  };
  // 678 high: h = 622 between the margins; the scale box's top at round(622 r) + 17.
  const Case cases[] = {
      {"SP+WF half", 1040, 678, 0.5, 311 + 17 + 23 - 28, 678 - 56 - 323},
      {"SP", 1040, 678, 1.0, 678 - 52 + 23 - 28, 1},
      {"WF keeps the scale", 1040, 678, 0.0, 24, 678 - 56 - 24},
      {"smallest window", 528, 200, 0.5, 72 + 17 + 23 - 28, 200 - 56 - 84},
  };
  for (const Case& c : cases) {
    const MainSpectrumLayout l = LayoutMainSpectrum(c.width, c.height, c.ratio, true, true);
    EXPECT_EQ(l.spectrum, (PixelRect{8, 28, c.width - 16, c.spectrumHeight})) << c.name;
    EXPECT_EQ(l.scaleLineY, c.spectrumHeight - kScaleBoxHeight) << c.name;
    EXPECT_EQ(l.scaleBox.y, 28 + l.scaleLineY) << c.name;
    EXPECT_EQ(l.waterfall, (PixelRect{8, 28 + c.spectrumHeight, c.width - 16, c.waterfallHeight})) << c.name;
  }
}

// Neither meter nor dial below 70 pixels of spectrum or 555 of width, whatever is wanted.
TEST(MainSpectrumLayout, MeterAndDialNeedRoom) {
  struct Case {
    int width, height;
    double ratio;
    bool wanted;
    bool shown;
  };
  const Case cases[] = {{1040, 678, 0.5, true, true},   {555, 678, 0.5, true, true},
                        {554, 678, 0.5, true, false},   {1040, 678, 0.0, true, false},
                        {1040, 678, 0.5, false, false}, {1040, 200, 0.2, true, false}};
  for (const Case& c : cases) {
    const MainSpectrumLayout l = LayoutMainSpectrum(c.width, c.height, c.ratio, c.wanted, c.wanted);
    EXPECT_EQ(l.meterShown, c.shown) << c.width << "x" << c.height << " r " << c.ratio;
    EXPECT_EQ(l.dialShown, c.shown) << c.width << "x" << c.height << " r " << c.ratio;
    EXPECT_EQ(c.shown, l.spectrum.height >= 70 && c.width >= 555 && c.wanted);
  }
  // The dial ends 15 pixels from the right edge.
  const MainSpectrumLayout l = LayoutMainSpectrum(1040, 678, 0.5, true, true);
  EXPECT_EQ(l.dial.x + l.dial.width, l.spectrum.width - 15);
}

TEST(MainSpectrumModelRules, ClickTuningRoundsHalfAStepDown) {
  EXPECT_DOUBLE_EQ(RoundToStep(7009984.0, 500.0), 7010000.0);
  EXPECT_DOUBLE_EQ(RoundToStep(7009750.0, 500.0), 7009500.0);  // exactly half: down
  EXPECT_DOUBLE_EQ(RoundToStep(7009751.0, 500.0), 7010000.0);
  EXPECT_DOUBLE_EQ(RoundToStep(7009999.0, 8330.0), 842 * 8330.0);  // 4469 above 841 steps: up
  EXPECT_DOUBLE_EQ(RoundToStep(12345.0, 0.0), 12345.0);
}

TEST(MainSpectrumModelRules, SMeterBarWidth) {
  EXPECT_EQ(SMeterBarWidthPx(0.0), 260);
  EXPECT_EQ(SMeterBarWidthPx(1.0), 260);
  EXPECT_EQ(SMeterBarWidthPx(-1.0), 215);  // trunc(215.933)
  EXPECT_EQ(SMeterBarWidthPx(-6.0), 0);
}

// The model of VRX 0's window over a real engine whose input runs at 48000 samples/s around
// 7 MHz, the window 1040 wide: 1024 display points, one per FFT bin, 46.875 Hz each.
class MainSpectrumModelTest : public ::testing::Test {
 protected:
  MainSpectrumModelTest() {
    rig_.engine.Hub().Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, 48000.0}, 16);
    rig_.engine.UpdateInputRate();
    model_.Resize(1040, 678);
    model_.SetVisibleRangeSink([this](double low, double high) { ranges_.emplace_back(low, high); });
  }
  const SpectrumGeometry Geometry() { return model_.Engine().Geometry(); }
  // Window coordinates of the scale and of the spectrum, column x of the drawing area.
  int ScaleY() const { return model_.Layout().scaleBox.y + 5; }
  int SpectrumY() const { return model_.Layout().spectrum.y + 40; }
  static int X(int column) { return kSpectrumMarginLeft + column; }

  test::VrxEngine rig_{1, 7000000.0};
  RxControlModel control_{rig_.engine, 0, rig_.shared};
  MainSpectrumModel model_{rig_.engine, control_};
  std::vector<std::pair<double, double>> ranges_;
};

TEST_F(MainSpectrumModelTest, ZoomKeepsTheCentreUnlessTheSpanWouldLeaveTheBand) {
  EXPECT_DOUBLE_EQ(Geometry().hzPerPoint, 46.875);
  EXPECT_FALSE(model_.ZoomOutEnabled());  // the whole band already
  model_.Zoom(-1);
  EXPECT_DOUBLE_EQ(Geometry().spanHz, 48000.0);
  model_.Zoom(+1);
  model_.Zoom(+1);
  EXPECT_DOUBLE_EQ(Geometry().spanHz, 12000.0);
  EXPECT_DOUBLE_EQ(Geometry().leftEdgeHz, -6000.0);  // centred on the LO
  // Near the band's upper edge, then out: the wider view is pushed back inside the band.
  for (int k = 0; k < 20; ++k) {
    model_.MousePress(true, X(600), ScaleY());
    model_.MouseMove(X(100), ScaleY());
    model_.MouseRelease();
  }
  EXPECT_GT(Geometry().leftEdgeHz, 11000.0);
  model_.Zoom(-1);
  EXPECT_DOUBLE_EQ(Geometry().spanHz, 24000.0);
  EXPECT_DOUBLE_EQ(Geometry().leftEdgeHz, 0.0);
  EXPECT_DOUBLE_EQ(model_.Scale().GetLeft(), 7000.0);  // kHz, absolute
}

TEST_F(MainSpectrumModelTest, PanningStopsAtTheLastAcceptedPosition) {
  model_.Zoom(+1);  // span 24000 of 48000
  const double step = 300 * Geometry().hzPerPoint;  // one move of 300 pixels: 7031.25 Hz
  model_.MousePress(true, X(700), ScaleY());
  model_.MouseMove(X(400), ScaleY());
  EXPECT_DOUBLE_EQ(Geometry().leftEdgeHz, -12000.0 + step);
  model_.MouseMove(X(100), ScaleY());  // −12000 + 2 steps = 2062.5: past the edge at 0
  EXPECT_DOUBLE_EQ(Geometry().leftEdgeHz, -12000.0 + step);
  model_.MouseMove(X(300), ScaleY());  // back the other way from where the pointer is
  EXPECT_DOUBLE_EQ(Geometry().leftEdgeHz, -12000.0 + step - 200 * Geometry().hzPerPoint);
  model_.MouseRelease();
  // The driver that follows the display heard of each accepted step, in absolute Hz.
  ASSERT_EQ(ranges_.size(), 2u);
  EXPECT_DOUBLE_EQ(ranges_.back().first, 7000000.0 + Geometry().leftEdgeHz);
  EXPECT_DOUBLE_EQ(ranges_.back().second - ranges_.back().first, 24000.0);
}

TEST_F(MainSpectrumModelTest, ShiftOverviewShowsAndMovesTheVisibleSpan) {
  model_.Zoom(+1);
  model_.Zoom(+1);  // 12000 of 48000: a quarter of the scale, in its middle
  model_.MouseMove(X(500), ScaleY());
  EXPECT_FALSE(model_.Frame().overviewShown);
  model_.SetShift(true);
  ASSERT_TRUE(model_.Frame().overviewShown);
  EXPECT_EQ(model_.Frame().overview.x, 384);
  EXPECT_EQ(model_.Frame().overview.width, 256);
  model_.MousePress(true, X(500), ScaleY());  // inside the rectangle
  model_.MouseMove(X(564), ScaleY());         // 64 pixels = 3000 Hz of the whole band
  model_.MouseRelease();
  EXPECT_DOUBLE_EQ(Geometry().leftEdgeHz, -3000.0);
  model_.SetShift(false);
  EXPECT_FALSE(model_.Frame().overviewShown);
}

TEST_F(MainSpectrumModelTest, PassbandDragMovesTheTuning) {
  control_.PressMode(kModeUsb);  // passband 50 … 2700 Hz above the carrier at the LO
  model_.Tick();
  EXPECT_EQ(model_.MouseMove(X(540), SpectrumY()), SpectrumCursor::kDragPassband);
  model_.MousePress(true, X(540), SpectrumY());
  model_.MouseMove(X(560), SpectrumY());
  model_.MouseRelease();
  EXPECT_DOUBLE_EQ(model_.Vrx().TuneOffsetHz(), 20 * 46.875);
  EXPECT_EQ(model_.MouseMove(X(200), SpectrumY()), SpectrumCursor::kCross);
}

TEST_F(MainSpectrumModelTest, BoundaryDragMovesTheSplitInSpectrumWaterfallOnly) {
  const int spectrumBefore = model_.Layout().spectrum.height;
  model_.MousePress(false, X(300), ScaleY());
  EXPECT_FALSE(model_.View().WaterfallWritten());  // no lines while the border moves
  model_.MouseMove(X(300), ScaleY() + 100);
  model_.MouseRelease();
  EXPECT_TRUE(model_.View().WaterfallWritten());
  EXPECT_EQ(model_.Layout().spectrum.height, spectrumBefore + 100);
  EXPECT_NEAR(model_.Settings().splitRatio, (311.0 + 100) / 622, 1e-6);
  model_.SetDisplayMode(MainDisplayMode::kSpectrum);
  EXPECT_FALSE(model_.View().WaterfallWritten());
  const int spOnly = model_.Layout().spectrum.height;
  model_.MousePress(false, X(300), ScaleY());
  model_.MouseMove(X(300), ScaleY() - 100);
  model_.MouseRelease();
  EXPECT_EQ(model_.Layout().spectrum.height, spOnly);
}

// A real-input channel mode under a zoomed view: the zoom rules run again and the view
// goes back inside the positive half of the band.
TEST_F(MainSpectrumModelTest, ChannelModeChangePushesTheViewIntoTheBand) {
  model_.Zoom(+1);
  model_.Zoom(+1);
  for (int k = 0; k < 10; ++k) {
    model_.MousePress(true, X(100), ScaleY());
    model_.MouseMove(X(700), ScaleY());  // towards the lower edge
    model_.MouseRelease();
  }
  EXPECT_LT(Geometry().leftEdgeHz, -18000.0);
  rig_.engine.SetChannelMode(IqChannelMode::kLeftOnly);
  EXPECT_TRUE(model_.Tick());
  EXPECT_TRUE(Geometry().realInput);
  EXPECT_GE(Geometry().leftEdgeHz, 0.0);
  EXPECT_LE(Geometry().leftEdgeHz + Geometry().spanHz, 24000.0);
  EXPECT_GE(model_.Scale().GetLeft(), 7000.0);
}

TEST_F(MainSpectrumModelTest, FftStopsWhileHiddenOnlyWhenAskedTo) {
  SpectrumSettingsRecord s(SpectrumWindowKind::kMain);
  s.fftOffWhenClosed = true;
  model_.ApplySettings(s);
  model_.SetVisible(false);
  EXPECT_FALSE(model_.Engine().ComputeSpectrum());
  model_.SetVisible(true);
  EXPECT_TRUE(model_.Engine().ComputeSpectrum());
  s.fftOffWhenClosed = false;
  model_.ApplySettings(s);
  model_.SetVisible(false);
  EXPECT_TRUE(model_.Engine().ComputeSpectrum());
}

}  // namespace
}  // namespace zv
