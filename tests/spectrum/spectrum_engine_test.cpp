// The spectrum engine: zoom rules, windows and their compensation, folding, the history it
// reads and the rates it assumes.

#include "spectrum/spectrum_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/iq_input_converter.h"
#include "dsp/modes.h"
#include "vrx/rx_base.h"
#include "input/sample_hub.h"
#include "spectrum/spectrum_display.h"
#include "support/rx_base_peer.h"
#include "support/signals.h"

namespace zv {
namespace {

// Keeps the last pass's magnitudes.
class Capture final : public SpectrumPresenter {
 public:
  // Counts waterfall scrolls and copies the magnitudes of each PresentSpectrum call, so the tests
  // can read the latest pass from `last` after each ComputeSpectrum.
  void ScrollWaterfall() override { ++scrolls; }
  void PresentSpectrum(const float* magnitudes, int n) override { last.assign(magnitudes, magnitudes + n); }
  std::vector<float> last;
  int scrolls = 0;
};

// A VRX on an input of rate `rateSps`, with its two histories.
struct Rig {
  // The hub and the VRX get the same rate, so the rates the engines derive from the VRX match the
  // input.
  explicit Rig(double rateSps) {
    hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, rateSps}, 16);
    vrx.SetInputRate(rateSps, false);
  }
  SampleHub hub;
  ReceiverSettings settings;
  StderrNotifier notifier;
  // The VRX is declared after the hub, settings and notifier because members are built in
  // declaration order and it is constructed from all three.
  RXbase vrx{hub, settings, notifier};
};

// Appends whole 512-sample blocks only and drops a shorter tail; 32768 samples give 64 blocks.
void Feed(SpectrumHistory& history, const std::vector<cf32>& x) {
  for (std::size_t i = 0; i + 512 <= x.size(); i += 512) history.Append(x.data() + i, 512);
}

TEST(SpectrumZoom, FollowsTheWidthAndTheZoomButtons) {
  using K = SpectrumKind;
  struct Case {
    const char* name;
    ZoomState in;
    bool request;
    int width;
    K kind;
    bool real;
    int zoom, fft, points;
    bool fit, zoomIn, zoomOut;
  };
  // Columns: incoming zoom state, whether a zoom button was pressed, width, spectrum kind and real
  // input, then the expected zoom, FFT size, point count, fit flag and the enabled state of both
  // buttons. A real input doubles N, so it reaches 32768 one zoom level earlier.
  const Case cases[] = {
      {"1024 px at zoom 1", {1, false}, false, 1024, K::kMain, false, 1, 1024, 1024, false, true, false},
      {"1000 px: fit, 1024 bins on 1000 points", {0, false}, false, 1000, K::kMain, false, 0, 1024, 1000, true, true, false},
      {"1024 px at zoom 0 shows 1024 bins, not 512", {0, false}, false, 1024, K::kMain, false, 1, 1024, 1024, false, true, false},
      {"zoomed in at an exact width", {3, false}, false, 1024, K::kMain, false, 3, 4096, 4096, false, true, true},
      {"zoom-out below fit stays in fit", {-1, true}, true, 1000, K::kMain, false, 0, 1024, 1000, true, true, false},
      {"zoom-out onto an exact width", {0, false}, true, 1024, K::kMain, false, 1, 1024, 1024, false, true, false},
      {"zoom-in from fit", {1, true}, true, 1000, K::kMain, false, 1, 1024, 1024, false, true, true},
      {"fit kept on resize", {0, true}, false, 700, K::kMain, false, 0, 1024, 700, true, true, false},
      {"narrow area at the first size", {0, false}, false, 300, K::kAux, false, 0, 512, 512, false, true, true},
      {"narrow area in fit", {0, true}, false, 300, K::kAux, false, -1, 512, 300, true, true, false},
      {"largest I/Q level", {7, false}, true, 1024, K::kMain, false, 6, 32768, 32768, false, false, true},
      {"I/Q at its largest level", {6, false}, true, 1024, K::kMain, false, 6, 32768, 32768, false, true, true},
      {"real input: 5 with doubled N", {6, false}, true, 1024, K::kMain, true, 5, 32768, 32768, false, false, true},
      {"real input doubles", {1, false}, false, 1024, K::kMain, true, 1, 2048, 2048, false, true, false},
      {"aux ignores the input kind", {6, false}, true, 1024, K::kAux, true, 6, 32768, 32768, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZoomState z = ApplyZoom(c.in, c.request, c.width, c.kind, c.real);
    EXPECT_EQ(z.zoom, c.zoom);
    EXPECT_EQ(z.fftSize, c.fft);
    EXPECT_EQ(z.points, c.points);
    EXPECT_EQ(z.fit, c.fit);
    EXPECT_EQ(z.zoomInEnabled, c.zoomIn);
    EXPECT_EQ(z.zoomOutEnabled, c.zoomOut);
  }
}

// Zooming keeps the centre of the display; panning never leaves the band.
TEST(SpectrumZoom, EngineKeepsTheCentreAndClampsTheEdge) {
  // At 192000 Sps and 1024 px, N is 1024, so each point is 192000 / 1024 = 187.5 Hz and the span
  // covers the whole band, centred on 0.
  Rig rig(192000.0);
  SP1block engine(rig.vrx);
  SpectrumGeometry g = engine.SetWidth(1024);
  EXPECT_EQ(g.zoom.fftSize, 1024);
  EXPECT_DOUBLE_EQ(g.hzPerPoint, 187.5);
  EXPECT_DOUBLE_EQ(g.spanHz, 192000.0);
  EXPECT_DOUBLE_EQ(g.leftEdgeHz, -96000.0);
  // N 2048 halves the span to 96000 Hz around the same centre, so the left edge moves to −48000.
  g = engine.Zoom(+1);
  EXPECT_EQ(g.zoom.fftSize, 2048);
  EXPECT_DOUBLE_EQ(g.leftEdgeHz + g.spanHz / 2, 0.0);
  // The right edge may not pass +96000, so a requested left edge of 50000 is pulled back to 96000
  // − 96000 = 0.
  g = engine.SetLeftEdge(50000.0);
  EXPECT_DOUBLE_EQ(g.leftEdgeHz, 0.0);  // 96000 − span 96000
  g = engine.SetLeftEdge(-1e9);
  EXPECT_DOUBLE_EQ(g.leftEdgeHz, -96000.0);
  // A real input shows 0 … fs/2 only.
  rig.settings.ChannelMode = static_cast<int>(IqChannelMode::kLeftOnly);
  g = engine.SetWidth(1024);
  EXPECT_EQ(g.zoom.fftSize, 4096);
  EXPECT_DOUBLE_EQ(g.leftEdgeHz, 0.0);
}

TEST(SpectrumWindows, NamesTablesAndCompensation) {
  EXPECT_STREQ(SpectrumWindowName(3), "Sin^3");
  EXPECT_EQ(SpectrumWindowIndex("Flat Top P401"), 6);
  EXPECT_EQ(SpectrumWindowIndex("Kaiser"), -1);
  std::vector<float> w(101);
  // For 101 points, point 25 sits a quarter of the way along, so sin³ there is sin(π/4)³.
  BuildSpectrumWindow(3, w.size(), w.data());  // sin³ peaks at 1 in the middle
  EXPECT_NEAR(w[50], 1.0f, 1e-6f);
  EXPECT_NEAR(w[25], std::pow(std::sin(std::numbers::pi / 4), 3), 1e-6);
  BuildSpectrumWindow(5, w.size(), w.data());  // Nuttall ends near 0
  // The first Nuttall point is a0 − a1 + a2 − a3 of its cosine terms.
  EXPECT_NEAR(w[0], 0.355768 - 0.487396 + 0.144232 - 0.012604, 1e-6);
  BuildSpectrumWindow(7, w.size(), w.data());
  EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](float v) { return v == 1.0f; }));
  // Compensation depends on both window and segment count; for window 1 a count of 3 gives 0.
  EXPECT_FLOAT_EQ(SpectrumCompensation(1, 4), 0.59524f);
  EXPECT_EQ(SpectrumCompensation(1, 3), 0.0f);
}

// Every window with 1, 2 and 4 segments: a full-scale complex tone on a bin reads 0 dB, and
// silence reads −160 dB.
TEST(SpectrumEngine, BinCentredFullScaleToneReadsZeroDb) {
  constexpr double kRate = 48000.0;
  for (int window = 0; window < kSpectrumWindowCount; ++window) {
    for (int segments : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << SpectrumWindowName(window) << " × " << segments);
      // A fresh rig for each window and segment pair keeps the history of one run out of the next.
      Rig rig(kRate);
      SP1block engine(rig.vrx);
      Capture capture;
      engine.SetPresenter(&capture);
      engine.SetWindow(window);
      engine.SetSegments(segments);
      const SpectrumGeometry g = engine.SetWidth(1024);
      // The first pass on an empty history presents all zeros, which the display maps to level 0,
      // the −160 dB floor.
      ASSERT_TRUE(engine.ComputeSpectrum());  // builds the plan and clears the history
      EXPECT_TRUE(std::all_of(capture.last.begin(), capture.last.end(), [](float v) { return v == 0.0f; }));
      SpectrumDisplay display;
      display.SetAveraging(1.0f);
      display.Present(capture.last.data(), g);
      EXPECT_EQ(display.AveragedLevels()[0], 0.0f);  // 160 − 160: −160 dB

      // 100 × 48000 / 1024 = 4687.5 Hz falls exactly on bin 100, and 4 × 32768 samples fill the
      // history at any segment count tested.
      const double toneHz = 100 * kRate / 1024;  // bin 100
      Feed(rig.vrx.MainSpectrum(), test::ComplexTone(toneHz, kRate, 1.0, 4 * 32768));
      ASSERT_TRUE(engine.ComputeSpectrum());
      const auto peak = std::max_element(capture.last.begin(), capture.last.end());
      EXPECT_EQ(peak - capture.last.begin(), 100);
      // A full-scale tone reads a magnitude of N, so dividing by 1024 must give 0 dB.
      EXPECT_NEAR(test::Db(*peak / 1024.0), 0.0, 0.02);
      display.Present(capture.last.data(), g);
      // Point 612 of 1024 is bin 100 (left edge −24000 Hz).
      EXPECT_NEAR(display.AveragedLevels()[612], 160.0f, 0.02f);
    }
  }
}

// Another N or segment count makes a pass start from an empty history; the window alone
// does not.
TEST(SpectrumEngine, SizeOrSegmentChangesClearTheHistory) {
  Rig rig(48000.0);
  SP1block engine(rig.vrx);
  Capture capture;
  engine.SetPresenter(&capture);
  engine.SetWidth(1024);
  ASSERT_TRUE(engine.ComputeSpectrum());
  const auto tone = test::ComplexTone(4000.0, 48000.0, 0.5, 32768);
  auto peak = [&] { return *std::max_element(capture.last.begin(), capture.last.end()); };

  Feed(rig.vrx.MainSpectrum(), tone);
  // Changing only the window keeps the samples fed above, so this pass still finds the tone.
  engine.SetWindow(3);
  ASSERT_TRUE(engine.ComputeSpectrum());
  EXPECT_GT(peak(), 100.0f);
  // A new segment count clears the history, so nothing is left to show.
  engine.SetSegments(4);
  ASSERT_TRUE(engine.ComputeSpectrum());
  EXPECT_EQ(peak(), 0.0f);
  Feed(rig.vrx.MainSpectrum(), tone);
  // Zooming in changes N to 2048, which clears the history again even though new samples were just
  // fed.
  engine.Zoom(+1);
  ASSERT_TRUE(engine.ComputeSpectrum());
  EXPECT_EQ(peak(), 0.0f);
}

// The aux spectrum runs at the VRX rate, or at 192000 in broadcast FM, and scales its
// magnitudes by the factor the chain sets for the FM audio view.
TEST(SpectrumEngine, AuxRateAndScale) {
  Rig rig(2048000.0);
  SP2block aux(rig.vrx);
  // In USB the aux engine follows the VRX rate, while in FM with kSwfm it is fixed at 192000.
  rig.vrx.ChangeMode(kModeUsb, kNfm, kSamBoth);
  EXPECT_EQ(aux.RateSps(), rig.vrx.VrxRateSps());
  rig.vrx.ChangeMode(kModeFm, kSwfm, kSamBoth);
  EXPECT_EQ(aux.RateSps(), 192000.0);
  SP1block main(rig.vrx);
  EXPECT_EQ(main.RateSps(), 2048000.0);

  Capture capture;
  aux.SetPresenter(&capture);
  const SpectrumGeometry g = aux.SetWidth(512);
  ASSERT_TRUE(aux.ComputeSpectrum());
  // A 0 Hz tone lands in bin 0; 8192 samples give 16 blocks in the aux history.
  Feed(rig.vrx.AuxSpectrum(), test::ComplexTone(0.0, 192000.0, 1.0, 8192));
  // With the published scale at 0.5, bin 0 divided by N should read 0.5 instead of the 1 a
  // full-scale tone would give.
  RXbaseTestPeer::PublishAuxSpecScale(rig.vrx, 0.5f);
  ASSERT_TRUE(aux.ComputeSpectrum());
  EXPECT_NEAR(capture.last[0] / g.zoom.fftSize, 0.5, 1e-3);
}

}  // namespace
}  // namespace zv
