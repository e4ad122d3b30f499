// Display-point mapping: averaging, bins to points (direct and area-resampled), levels.

#include "spectrum/spectrum_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {
namespace {

SpectrumGeometry Geometry(int n, int points, int width, bool fit, double rateSps, double leftEdgeHz,
                          bool realInput = false) {
  SpectrumGeometry g;
  g.zoom.fftSize = n;
  g.zoom.points = points;
  g.zoom.fit = fit;
  g.widthPx = width;
  g.rateSps = rateSps;
  g.realInput = realInput;
  g.hzPerPoint = rateSps / points;
  g.spanHz = width * g.hzPerPoint;
  g.leftEdgeHz = leftEdgeHz;
  return g;
}

TEST(SpectrumDisplay, LevelsAreDbBelowFullScaleMirroredAndFloored) {
  const int n = 1024;
  std::vector<float> bins(n, 0.0f);
  bins[0] = n;             // full scale: 0 dB
  bins[1] = n / 10.0f;     // −20 dB
  bins[2] = 2.0f * n;      // +6 dB shows as −6 dB
  bins[3] = n * 1e-9f;     // −180 dB is floored at −160
  SpectrumDisplay display;
  display.SetAveraging(1.0f);
  // I/Q, 1024 points over 48000 Hz, left edge at 0 Hz: point i is bin i.
  display.Present(bins.data(), Geometry(n, n, 8, false, 48000.0, 0.0));
  EXPECT_FLOAT_EQ(display.AveragedLevels()[0], 160.0f);
  EXPECT_NEAR(display.AveragedLevels()[1], 140.0f, 1e-4);
  EXPECT_NEAR(display.AveragedLevels()[2], 160.0f - 6.0206f, 1e-3);
  EXPECT_FLOAT_EQ(display.AveragedLevels()[3], 0.0f);
  EXPECT_FLOAT_EQ(display.AveragedLevels()[4], 0.0f);  // silence
}

// Negative frequencies sit in the upper half of the FFT output.
TEST(SpectrumDisplay, PointsWrapIntoTheNegativeBins) {
  const int n = 512;
  std::vector<float> bins(n, 0.0f);
  bins[n - 10] = n;  // −10 bins
  bins[5] = n;       // +5 bins
  SpectrumDisplay display;
  const SpectrumGeometry g = Geometry(n, n, 512, false, 51200.0, -25600.0);  // 100 Hz per point
  display.Present(bins.data(), g);
  const float* levels = display.AveragedLevels();
  EXPECT_FLOAT_EQ(levels[256 - 10], 160.0f);
  EXPECT_FLOAT_EQ(levels[256 + 5], 160.0f);
  EXPECT_EQ(std::count(levels, levels + 512, 160.0f), 2);
}

// V = (V (A − 1) + new) / A, starting from the first pass's values; WF Avg off uses the new
// values alone.
TEST(SpectrumDisplay, AveragesWithCountA) {
  const int n = 512;
  SpectrumDisplay display;
  display.SetAveraging(3.0f);
  const SpectrumGeometry g = Geometry(n, n, 4, false, 48000.0, 0.0);
  std::vector<float> low(n, n / 100.0f), high(n, n / 10.0f);  // −40 dB, −20 dB
  display.Present(low.data(), g);
  EXPECT_NEAR(display.AveragedLevels()[0], 120.0f, 1e-4);
  display.Present(high.data(), g);
  const double expected = 160.0 + 20.0 * std::log10((2.0 * 0.01 + 0.1) / 3.0);
  EXPECT_NEAR(display.AveragedLevels()[0], expected, 1e-4);
  EXPECT_NEAR(display.NewLevels()[0], 140.0f, 1e-4);
  // A new FFT size restarts the average.
  std::vector<float> other(2 * n, 2.0f * n / 10.0f);
  display.Present(other.data(), Geometry(2 * n, 2 * n, 4, false, 48000.0, 0.0));
  EXPECT_NEAR(display.AveragedLevels()[0], 140.0f, 1e-4);
}

// Fit mode: 1024 bins onto 1000 points by area. A flat spectrum stays flat and at its level;
// a single bin lands on the point that covers it, its energy shared with a neighbour at most.
TEST(SpectrumDisplay, FitModeResamplesByArea) {
  const int n = 1024;
  const int width = 1000;
  const double rate = 102400.0;  // 100 Hz per bin, 102.4 Hz per point
  SpectrumDisplay display;
  display.SetAveraging(1.0f);
  const SpectrumGeometry g = Geometry(n, width, width, true, rate, -rate / 2);
  std::vector<float> flat(n, n / 2.0f);
  display.Present(flat.data(), g);
  for (int i = 0; i < width; ++i) ASSERT_NEAR(display.AveragedLevels()[i], 160.0f - 6.0206f, 1e-3) << i;

  std::vector<float> tone(n, 0.0f);
  tone[100] = n;  // +10000 Hz: point (10000 + 51200) / 102.4 = 597.6
  display.Present(tone.data(), g);
  const float* levels = display.AveragedLevels();
  const int peak = static_cast<int>(std::max_element(levels, levels + width) - levels);
  EXPECT_NEAR(peak, 597.6, 1.0);
  // The point holding the bin shows it averaged over the point's 1.024 bins.
  EXPECT_GE(levels[peak], 160.0f + 20.0f * std::log10(0.5f / 1.024f));
  EXPECT_LE(levels[peak], 160.0f + 20.0f * std::log10(1.0f / 1.024f) + 1e-3f);
}

// A real input shows the positive half: N/2 + 1 bins gathered from the left edge on.
TEST(SpectrumDisplay, FitModeWithRealInputShowsThePositiveHalf) {
  const int n = 2048;  // 1024 doubled
  const int width = 1000;
  const double rate = 204800.0;  // 100 Hz per bin
  std::vector<float> bins(n, 0.0f);
  bins[500] = n;               // +50 kHz
  bins[n - 500] = n;           // its mirror at −50 kHz must not show
  SpectrumDisplay display;
  display.Present(bins.data(), Geometry(n, 2 * width, width, true, rate, 0.0, true));
  const float* levels = display.AveragedLevels();
  const int peak = static_cast<int>(std::max_element(levels, levels + width) - levels);
  EXPECT_NEAR(peak, 500 / 1.024, 1.0);
  for (int i = 0; i < width; ++i) {
    if (levels[i] > 100.0f) {
      EXPECT_LE(std::abs(i - peak), 1) << i;
    }
  }
}

}  // namespace
}  // namespace zv
