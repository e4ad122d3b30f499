#include "ui/spectrum/sp1_form.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/vers_button.h"
#include "engine/input_engine.h"
#include "recording/wav_io.h"
#include "spectrum/waterfall.h"
#include "support/iq_feed.h"
#include "support/temp_folder.h"
#include "support/vrx_engine.h"
#include "ui/rxctrl/rx_ctr_form.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

using test::Eventually;

constexpr double kLoHz = 7000000.0;
constexpr double kToneOffsetHz = 6000.0;  // bin 128 of 1024 at 48000 samples/s
constexpr double kToneAmplitude = 0.01;   // −40 dBFS, inside the levels shown
constexpr QRgb kTrace = qRgb(192, 192, 192);

// An IQ recording around 7 MHz holding one tone at −40 dBFS, `seconds` long.
std::string ToneFile(const std::string& folder, const char* name, std::uint32_t rate, double seconds) {
  const std::string path = folder + "/" + name;
  WavIO w;
  WavWriterSetup setup;
  setup.rateSps = rate;
  setup.bitsPerSample = 24;
  setup.centreFreqHz = static_cast<std::uint32_t>(kLoHz);
  EXPECT_TRUE(w.Create(path, setup));
  const int frames = static_cast<int>(rate * seconds) / 512 * 512;
  std::vector<std::int32_t> i(512), q(512);
  for (int start = 0; start < frames; start += 512) {
    for (int k = 0; k < 512; ++k) {
      const double phase = 2.0 * M_PI * kToneOffsetHz * (start + k) / rate;
      i[k] = test::To24(static_cast<float>(kToneAmplitude * std::cos(phase)));
      q[k] = test::To24(static_cast<float>(kToneAmplitude * std::sin(phase)));
    }
    EXPECT_TRUE(w.WriteFrames(i.data(), q.data(), 512));
  }
  EXPECT_TRUE(w.Finish(""));
  return path;
}

bool IsGrid(QRgb c) { return qBlue(c) > 80 && qBlue(c) > qRed(c) + 40; }
bool IsBright(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

// The main spectrum window of VRX 0, shown on the offscreen platform, its engine playing a
// looped recording of one tone at 7 006 000 Hz.
class Sp1Form : public ::testing::Test {
 protected:
  Sp1Form() {
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
    EXPECT_EQ(rig_.engine.Player().SelectFile(ToneFile(folder_.path(), "tone.wav", 48000, 1.0)), 0);
    rig_.engine.Player().SetLoop(true);
    rig_.engine.Player().Play();
  }
  ~Sp1Form() override { rig_.engine.Player().Stop(); }

  // The window's picture after `passes` more passes of the spectrum thread.
  QImage AfterPasses(int passes = 4) {
    form_.Refresh();
    const std::uint64_t target = form_.Compositor().Frames() + passes;
    EXPECT_TRUE(Eventually([&] { return form_.Compositor().Frames() >= target; }));
    return form_.Compositor().ShownImage();
  }
  // The window system resizes the window a moment later.
  void ResizeTo(QSize size) {
    form_.resize(size);
    const QSize expected = size.expandedTo(form_.minimumSize()).boundedTo(form_.maximumSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_.Model().Layout().clientWidth == expected.width() &&
                                             form_.Model().Layout().clientHeight == expected.height(); }));
  }
  void Press(const char* button) {
    auto* b = form_.findChild<TVersButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->SetFPushed(true);
  }
  // Window coordinates of column x of the spectrum area, 40 rows below its top.
  QPoint SpectrumPoint(int x) const { return QPoint(kSpectrumMarginLeft + x, kSpectrumMarginTop + 40); }

  test::TempFolder folder_{"zv_sp1_"};
  test::VrxEngine rig_{1, kLoHz};
  TRXCtrForm control_{rig_.engine, 0, rig_.shared, 1};
  TSP1Form form_{rig_.engine, control_, 1};
};

TEST_F(Sp1Form, TracePeakSitsOnTheTonesPixel) {
  const QImage image = AfterPasses();
  // 1024 points over 48000 Hz: the tone 6000 Hz above the LO is on column 512 + 128.
  int peakColumn = -1;
  int peakRow = image.height();
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < peakRow; ++y) {
      if ((image.pixel(x, y) | 0xFF000000u) == kTrace) {
        peakRow = y;
        peakColumn = x;
        break;
      }
    }
  }
  EXPECT_EQ(peakColumn, 640);
  // −40 dBFS, the trace's own row for it.
  EXPECT_NEAR(peakRow, form_.Model().Frame().levels.Y(-40.0), 2);
}

TEST_F(Sp1Form, ClickTuningRoundsToTheStep) {
  AfterPasses(1);
  ASSERT_DOUBLE_EQ(control_.Model().StepHz(), 500.0);
  // Column 720 is 9750 Hz above the LO: exactly half a step above 7 009 500.
  QTest::mouseClick(&form_, Qt::LeftButton, {}, SpectrumPoint(720));
  EXPECT_EQ(form_.Model().Vrx().FrequencyHz(), 7009500);
  rig_.engine.TuneVrxTo(0, kLoHz);
  form_.Refresh();
  // Column 725: 7 009 984.375 Hz, 0.03 of a step below 7 010 000.
  QTest::mouseClick(&form_, Qt::LeftButton, {}, SpectrumPoint(725));
  EXPECT_EQ(form_.Model().Vrx().FrequencyHz(), 7010000);
}

TEST_F(Sp1Form, ZoomButtonsHalveTheSpanAroundTheCentre) {
  AfterPasses(1);
  auto* in = form_.findChild<TVersButton*>(QStringLiteral("BZOOMP2"));
  ASSERT_NE(in, nullptr);
  QTest::mouseClick(in, Qt::LeftButton);
  const SpectrumGeometry g = form_.Model().Engine().Geometry();
  EXPECT_DOUBLE_EQ(g.spanHz, 24000.0);
  EXPECT_DOUBLE_EQ(g.leftEdgeHz, -12000.0);
  // The tone, 6000 Hz above the centre, moves to a quarter of the width from the right.
  const QImage image = AfterPasses();
  int best = -1, bestRow = image.height();
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < bestRow; ++y) {
      if ((image.pixel(x, y) | 0xFF000000u) == kTrace) {
        bestRow = y;
        best = x;
        break;
      }
    }
  }
  EXPECT_EQ(best, 768);
}

// "WF" draws no trace; "SP" writes no waterfall line.
TEST_F(Sp1Form, EachModeDrawsOnlyWhatItShows) {
  Press("BWF2");
  QImage image = AfterPasses();
  int traced = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) traced += (image.pixel(x, y) | 0xFF000000u) == kTrace;
  }
  EXPECT_EQ(traced, 0);

  Press("BSP2");
  AfterPasses(1);
  Waterfall& w = form_.Model().View().Lines();
  std::vector<std::uint32_t> before;
  {
    std::lock_guard lock(w.BitmapLock());
    before.assign(w.Pixels(), w.Pixels() + w.Stride() * 4);
  }
  AfterPasses(4);
  {
    std::lock_guard lock(w.BitmapLock());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), w.Pixels()));
  }

  // "COMBO": the tone's waterfall column shows through behind the spectrum, high above the
  // trace, once the lines entering at the bottom have climbed there.
  Press("BCOMBO2");
  form_.Model().Vrx().SetMainSpectrumRefresh(200, false);  // a pass every 4 ms
  image = AfterPasses(form_.Model().Layout().spectrum.height);
  const auto brightness = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
  EXPECT_GT(brightness(image.pixel(640, 20)), brightness(image.pixel(300, 20)) + 100);
}

TEST_F(Sp1Form, MeterAndDialOnlyWhereThereIsRoom) {
  rig_.engine.TuneVrxTo(0, kLoHz + kToneOffsetHz);  // the tone moves the S-meter
  const auto drawn = [&] {
    const QImage image = AfterPasses(6);
    const MainSpectrumLayout& l = form_.Model().Layout();
    bool green = false, digits = false;
    for (int y = 0; y < std::min({image.height(), 30, l.scaleLineY}); ++y) {  // above the scale
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        green = green || (qGreen(c) == 172 && qRed(c) == 74);
        digits = digits || (x > l.spectrum.width / 2 && IsBright(c));
      }
    }
    return std::make_pair(green, digits);
  };
  EXPECT_EQ(drawn(), std::make_pair(true, true));
  ResizeTo({554, 678});
  EXPECT_EQ(drawn(), std::make_pair(false, false));
  ResizeTo({1040, 678});
  Press("BWF2");  // a 24-pixel spectrum area
  EXPECT_EQ(drawn(), std::make_pair(false, false));
}

// The painted dB grid: lines every 10, 5 or 2 dB as 10 dB takes more pixels.
TEST_F(Sp1Form, GridStepFollowsTheHeightOf10Db) {
  struct Case {
    int height;
    const char* mode;
    int step;
  };
  const Case cases[] = {{400, "BSPWF2", 10}, {678, "BSPWF2", 5}, {1024, "BSP2", 2}};
  for (const Case& c : cases) {
    ResizeTo({1040, c.height});
    Press(c.mode);
    const QImage image = AfterPasses(1);
    const LevelAxis& axis = form_.Model().Frame().levels;
    ASSERT_EQ(axis.GridStepDb(SpectrumKind::kMain), c.step) << c.height;
    std::vector<int> rows;
    for (int y = 0; y <= axis.Y(-100); ++y) {
      if (IsGrid(image.pixel(40, y))) rows.push_back(y);
    }
    // From the first multiple of the step below the top (−17 dB) down to −100 dB.
    const int first = -((17 + c.step - 1) / c.step) * c.step;
    ASSERT_EQ(static_cast<int>(rows.size()), (first + 100) / c.step + 1) << c.height;
    EXPECT_EQ(rows.front(), axis.Y(first)) << c.height;
    EXPECT_EQ(rows.back(), axis.Y(-100)) << c.height;
  }
}

// A time mark falls on the clock message of a due second and scrolls with the waterfall;
// the recording carries its start time, so the mark reads the playback clock.
TEST_F(Sp1Form, TimeMarksFollowTheClockMessages) {
  SpectrumSettingsRecord s(SpectrumWindowKind::kMain);
  s.timeMarks = true;
  s.marksIntervalIndex = 0;  // every second
  form_.Model().ApplySettings(s);
  const std::time_t now = std::time(nullptr);
  const auto playbackText = [&] {
    const CalendarTime t = rig_.engine.Player().Clock().current;
    return TimeMarkWavText(t.hour, t.minute, t.second);
  };
  ASSERT_TRUE(rig_.engine.Player().Clock().hasStartTime);
  const std::string before = playbackText();
  form_.ClockTick(now, true);
  const std::string after = playbackText();
  AfterPasses(3);
  Waterfall& w = form_.Model().View().Lines();
  std::vector<TimeMarkLabel> labels;
  {
    std::lock_guard lock(w.BitmapLock());
    labels = w.Labels();
  }
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_TRUE(labels[0].text == before || labels[0].text == after) << labels[0].text;
  EXPECT_GT(labels[0].y, kTimeMarkLabelTopY);  // new lines enter at the top and flow down
  form_.ClockTick(now, true);  // the same second again: no second mark
  AfterPasses(1);
  std::lock_guard lock(w.BitmapLock());
  EXPECT_EQ(w.Labels().size(), 1u);
}

// Resizes, mode switches, paints, a stopped VRX and a rate change while the spectrum thread
// draws: every frame stays whole and the view follows the new band. (Run under
// ThreadSanitizer too.)
TEST_F(Sp1Form, SurvivesChangesWhileTheSpectrumThreadDraws) {
  const char* modes[] = {"BSPWF2", "BSP2", "BWF2", "BCOMBO2"};
  const QSize sizes[] = {{528, 200}, {1920, 1024}, {700, 333}, {1040, 678}, {10, 10}};
  auto* in = form_.findChild<TVersButton*>(QStringLiteral("BZOOMP2"));
  for (int k = 0; k < 20; ++k) {
    Press(modes[k % 4]);
    ResizeTo(sizes[k % 5]);
    if (k % 3 == 0) QTest::mouseClick(in, Qt::LeftButton);
    QTest::mouseMove(&form_, SpectrumPoint(100 + 37 * k));
    const QImage shot = form_.grab().toImage();
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), form_.size());
    AfterPasses(1);
  }
  // Stopped: the window redraws from the GUI thread without data.
  rig_.engine.Player().Stop();
  ASSERT_FALSE(form_.Model().Vrx().Running());
  const std::uint64_t frames = form_.Compositor().Frames();
  ResizeTo({900, 500});
  Press("BSPWF2");
  EXPECT_GT(form_.Compositor().Frames(), frames);
  EXPECT_EQ(form_.Compositor().ShownImage().width(), 900 - 16);

  // Another file at twice the rate under a zoomed view: the band and the span follow.
  ASSERT_EQ(rig_.engine.Player().SelectFile(ToneFile(folder_.path(), "wide.wav", 96000, 1.0)), 0);
  rig_.engine.Player().Play();
  AfterPasses(2);
  const SpectrumGeometry g = form_.Model().Engine().Geometry();
  EXPECT_DOUBLE_EQ(g.rateSps, 96000.0);
  EXPECT_GE(g.leftEdgeHz, -48000.0);
  EXPECT_LE(g.leftEdgeHz + g.spanHz, 48000.0);
  EXPECT_DOUBLE_EQ(form_.Model().Scale().GetLeft(), (kLoHz + g.leftEdgeHz) / 1000.0);
}

}  // namespace
}  // namespace zv
