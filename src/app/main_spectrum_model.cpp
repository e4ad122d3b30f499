/*
 * Models one VRX's main spectrum window. Free functions work out the spectrum's share of the
 * height, the pixel layout of spectrum, scale box, waterfall, S-meter and dial, the S-meter bar
 * width and rounding to a tuning step. MainSpectrumModel ties the VRX's spectrum pass (spectrum_)
 * to its view and waterfall, and keeps settings_, layout_ and inputs_, a snapshot of geometry, LO,
 * tuning and filter read from the engine and the VRX. Changes that move the view re-read inputs_
 * and run ViewMoved, which reticks the scale and calls UpdateFrame; UpdateFrame rebuilds frame_
 * and bumps frameSerial_. The mouse runs a drag state (passband, pan, overview, boundary) that
 * MousePress starts, MouseMove advances and MouseRelease ends.
 */
#include "app/main_spectrum_model.h"

#include <algorithm>
#include <cmath>

#include "app/rx_control_model.h"
#include "app/rx_settings_record.h"
#include "dsp/modes.h"
#include "engine/input_engine.h"
#include "recording/wav_clock.h"
#include "spectrum/waterfall.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

// The waterfall bitmap: the largest drawing area.
constexpr int kWaterfallMaxWidth = kMainSpectrumMaxWidth;
constexpr int kWaterfallMaxHeight = kMainSpectrumMaxHeight;
constexpr int kDialDigitPitch = 18;  // digit width 12 + 6
// The place under the pointer is capped at the last one, e.g. an offset of 190 px into the dial
// gives 190 / 18 = 10, held to 9.
constexpr int kDialPlaces = 10;

}  // namespace

// The spectrum's share of the drawing height: all of it in spectrum and combined modes, none with
// the waterfall alone, and the split ratio, clamped to 0 … 1, for spectrum over waterfall.
double DisplayRatio(MainDisplayMode mode, double splitRatio) noexcept {
  switch (mode) {
    case MainDisplayMode::kSpectrum:
    case MainDisplayMode::kCombined:
      return 1.0;
    case MainDisplayMode::kWaterfall:
      return 0.0;
    case MainDisplayMode::kSpectrumWaterfall:
      break;
  }
  return std::clamp(splitRatio, 0.0, 1.0);
}

// Puts the scale box's middle row at ratio × drawable height below the top margin. The spectrum
// rectangle ends at the bottom of the scale box, so the box lies inside it, and the waterfall
// takes whatever height is left below.
MainSpectrumLayout LayoutMainSpectrum(int clientWidth, int clientHeight, double ratio, bool wantMeter,
                                      bool wantDial) noexcept {
  MainSpectrumLayout l;
  l.clientWidth = std::max(clientWidth, 1);
  l.clientHeight = std::max(clientHeight, 1);
  const int h = l.clientHeight - kSpectrumMarginTop - kSpectrumMarginBottom;
  // Rows above the box's middle row, so that row lands on the ratio point; a 21-row box gives 10.
  const int half = (kScaleBoxHeight - 1) / 2;
  int scaleTop = static_cast<int>(std::lround(h * std::clamp(ratio, 0.0, 1.0))) + kSpectrumMarginTop - half;
  scaleTop = std::min(scaleTop, l.clientHeight - kSpectrumMarginBottom - kScaleBoxHeight - 1);
  // Applied after the lower bound, so in a client too short for both the box stays one pixel below
  // the top margin; with ratio 0 the spectrum is then the box height plus one row.
  scaleTop = std::max(scaleTop, kSpectrumMarginTop + 1);
  const int width = std::max(l.clientWidth - 2 * kSpectrumMarginLeft, 1);
  // Spectrum height from the top margin to the bottom of the scale box; scaleLineY is the box's
  // top row relative to the spectrum.
  const int s = scaleTop + kScaleBoxHeight - kSpectrumMarginTop;
  l.spectrum = {kSpectrumMarginLeft, kSpectrumMarginTop, width, s};
  l.scaleLineY = s - kScaleBoxHeight;
  l.scaleBox = {kSpectrumMarginLeft, scaleTop, width, kScaleBoxHeight};
  l.waterfall = {kSpectrumMarginLeft, kSpectrumMarginTop + s, width,
                 std::max(l.clientHeight - kSpectrumMarginTop - kSpectrumMarginBottom - s, 0)};
  // The meter and the dial need both a tall enough spectrum and a wide enough client; the settings
  // alone do not show them.
  const bool room = s >= kMeterMinSpectrumHeight && l.clientWidth >= kMeterMinWidth;
  l.meterShown = room && wantMeter;
  l.dialShown = room && wantDial;
  l.meter = {kMeterLeft, kMeterTop, kSMeterFrameWidth, kSMeterFrameHeight};
  // Right-aligned in the spectrum width and 3 px above the meter's top, in spectrum coordinates,
  // which is how MouseMove tests it.
  l.dial = {width - kDialRightMargin - kDialWidth, kMeterTop - 3, kDialWidth, kDialHeight};
  return l;
}

// Level 0 gives the full bar and every unit below it takes 44.067 px off, truncated; with a 100-px
// bar, level -1 gives trunc(55.933) = 55. NaN or a non-positive result gives 0, and the bar never
// grows past full width.
int SMeterBarWidthPx(double level) noexcept {
  const double w = std::trunc(44.067 * level + kSMeterBarWidth);
  if (!(w > 0.0)) return 0;
  return static_cast<int>(std::min(w, static_cast<double>(kSMeterBarWidth)));
}

// Nearest multiple of the step, with exact halves going down: with step 1000, 12500 gives 12000
// and 12501 gives 13000. A zero, negative or NaN step leaves the frequency as it is.
double RoundToStep(double frequencyHz, double stepHz) noexcept {
  if (!(stepHz > 0.0)) return frequencyHz;
  const double below = std::floor(frequencyHz / stepHz) * stepHz;
  return frequencyHz - below > stepHz / 2.0 ? below + stepHz : below;
}

// Attaches the pass to the VRX and the view to the pass, applies the default settings and size,
// and starts hidden, which suspends the FFT when fftOffWhenClosed asks for it.
MainSpectrumModel::MainSpectrumModel(InputEngine& engine, RxControlModel& control)
    : engine_(engine), control_(control), spectrum_(control.Vrx()), view_(spectrum_, kWaterfallMaxWidth, kWaterfallMaxHeight) {
  spectrum_.SetPresenter(&view_);
  Vrx().SetMainSpectrumPass(&spectrum_);
  ApplySettings(settings_);
  Resize(kMainSpectrumDefaultWidth, kMainSpectrumDefaultHeight);
  SetVisible(false);
}

// Detaches spectrum_ from the VRX before the model's members are destroyed.
MainSpectrumModel::~MainSpectrumModel() { Vrx().SetMainSpectrumPass(nullptr); }

RXbase& MainSpectrumModel::Vrx() const noexcept { return control_.Vrx(); }

// --- Settings ---

void MainSpectrumModel::ApplySettings(const SpectrumSettingsRecord& s) {
  settings_ = s;
  // The kind is forced to main whatever the record says.
  settings_.kind = SpectrumWindowKind::kMain;
  spectrum_.SetWindow(s.fftWindowIndex);
  spectrum_.SetSegments(s.segments);
  view_.Display().SetAveraging(SpectrumAveragingCount(s.averagingIndex));
  view_.SetWaterfallAveraged(s.waterfallAveraged);
  Vrx().SetMainSpectrumRefresh(s.refreshRatePos, s.timesX100);
  ApplyWaterfallSettings();
  // Run again because fftOffWhenClosed may have changed with the record.
  SetVisible(visible_);
  Relayout();
}

void MainSpectrumModel::SetBackdrop(int index) {
  backdrop_ = std::clamp(index, 0, RxSettingsRecord::kBackgroundColours - 1);
  MarkBackground();
  UpdateFrame();
}

void MainSpectrumModel::ApplyWaterfallSettings() {
  Waterfall& w = view_.Lines();
  // Palette, gain, contrast and direction change together under the bitmap lock, so whoever else
  // holds it sees either the old set or the new one.
  std::lock_guard lock(w.BitmapLock());
  w.SetPalette(settings_.paletteIndex);
  w.SetGainContrast(WaterfallGainFromSlider(settings_.waterfallGainPos),
                    WaterfallContrastFromSlider(settings_.waterfallContrastPos));
  w.SetReverse(settings_.waterfallReversed);
}

// --- Window ---

void MainSpectrumModel::Resize(int clientWidth, int clientHeight) {
  // Held to the maximum the waterfall bitmap was made for in the constructor.
  layout_.clientWidth = std::clamp(clientWidth, 1, kMainSpectrumMaxWidth);
  layout_.clientHeight = std::clamp(clientHeight, 1, kMainSpectrumMaxHeight);
  Relayout();
}

void MainSpectrumModel::Relayout() {
  const MainDisplayMode mode = DisplayMode();
  layout_ = LayoutMainSpectrum(layout_.clientWidth, layout_.clientHeight, DisplayRatio(mode, settings_.splitRatio),
                               settings_.showSMeter, settings_.showFDial);
  {
    Waterfall& w = view_.Lines();
    std::lock_guard lock(w.BitmapLock());
    w.SetArea(layout_.waterfall.width, layout_.waterfall.height);
    // Area and combined mode are set under the bitmap lock, like the waterfall settings.
    w.SetCombined(mode == MainDisplayMode::kCombined, layout_.spectrum.height);
  }
  // No lines are written in spectrum-only mode or during a boundary drag, while the area changes
  // with every move; MouseRelease runs Relayout again to resume them.
  view_.SetWaterfallWritten(mode != MainDisplayMode::kSpectrum && drag_ != Drag::kBoundary);
  scale_.SetWidth(layout_.spectrum.width);
  scale_.SetScaleLine(layout_.scaleLineY);
  spectrum_.SetWidth(layout_.spectrum.width);
  // Re-read because SetWidth can change the geometry.
  inputs_ = ReadInputs();
  ViewMoved(false);
}

void MainSpectrumModel::SetVisible(bool visible) {
  visible_ = visible;
  // The FFT stops only when the window is hidden and the setting asks for it.
  spectrum_.SetSuspended(!visible && settings_.fftOffWhenClosed);
}

// --- Buttons ---

void MainSpectrumModel::SetDisplayMode(MainDisplayMode mode) {
  const int m = static_cast<int>(mode);
  // Values outside the four modes are ignored.
  if (m < 0 || m > 3) return;
  settings_.displayMode = m;
  MarkBackground();
  Relayout();
}

void MainSpectrumModel::SetSegments(int segments) {
  // Only 1, 2 and 4 segments are accepted.
  if (segments != 1 && segments != 2 && segments != 4) return;
  settings_.segments = segments;
  spectrum_.SetSegments(segments);
}

void MainSpectrumModel::Zoom(int step) {
  // The sign chooses the direction (0 counts as zoom out); a press on a disabled direction does
  // nothing.
  if (step > 0 ? !ZoomInEnabled() : !ZoomOutEnabled()) return;
  spectrum_.Zoom(step);
  inputs_ = ReadInputs();
  ViewMoved(false);
}

bool MainSpectrumModel::ZoomInEnabled() const { return spectrum_.Geometry().zoom.zoomInEnabled; }
bool MainSpectrumModel::ZoomOutEnabled() const { return spectrum_.Geometry().zoom.zoomOutEnabled; }

void MainSpectrumModel::SetInfoShown(bool on) {
  settings_.infoLineShown = on;
  UpdateFrame();
}

// --- Geometry ---

double MainSpectrumModel::FrequencyAt(int x) const {
  // Frequency relative to the LO at spectrum pixel x: with 10 Hz per point and a left edge of
  // -24000 Hz, x = 100 gives -23000 Hz.
  return x * inputs_.geometry.hzPerPoint + inputs_.geometry.leftEdgeHz;
}

void MainSpectrumModel::PassbandHz(double& low, double& high) const {
  // In CW the passband sits one pitch below the filter: offset 1000, filter 300 … 700 and pitch
  // 500 give 800 … 1200 Hz.
  const double pitch = inputs_.mode == kModeCw ? inputs_.cwPitchHz : 0.0;
  low = inputs_.tuneOffsetHz + inputs_.filterLowHz - pitch;
  high = inputs_.tuneOffsetHz + inputs_.filterHighHz - pitch;
}

bool MainSpectrumModel::OverPassband(double f) const {
  double low = 0, high = 0;
  PassbandHz(low, high);
  return f >= low && f <= high;
}

bool MainSpectrumModel::LeftEdgeAllowed(double leftHz) const {
  const SpectrumGeometry& g = inputs_.geometry;
  // Real input starts at 0 and complex input at -rate/2, and the span must end by rate/2: complex
  // 48000 sps with a 12000 Hz span allows -24000 … 12000.
  const double low = g.realInput ? 0.0 : -g.rateSps / 2.0;
  const double high = g.rateSps / 2.0 - g.spanHz;
  return leftHz >= low && leftHz <= high;
}

// Tick compares this snapshot with inputs_ to find changes made elsewhere.
MainSpectrumModel::Inputs MainSpectrumModel::ReadInputs() const {
  Inputs in;
  const RXbase& v = Vrx();
  in.geometry = spectrum_.Geometry();
  in.loHz = engine_.Lo();
  in.tuneOffsetHz = v.TuneOffsetHz();
  const FilterEdges edges = v.FilterEdgesHz();
  in.filterLowHz = edges.lowHz;
  in.filterHighHz = edges.highHz;
  in.cwPitchHz = v.CwPitchHz();
  in.mode = v.Mode();
  return in;
}

void MainSpectrumModel::UpdateScale() {
  const SpectrumGeometry& g = inputs_.geometry;
  // The scale shows absolute kHz: LO 7,000,000 Hz with a left edge of -24000 Hz gives 6976.
  const double left = (g.leftEdgeHz + inputs_.loHz) / 1000.0;
  scale_.SetLeft(left);
  scale_.SetRight(left + g.spanHz / 1000.0);
  scale_.Retick();
  scale_.TakeBackgroundDirty();
  MarkBackground();
}

void MainSpectrumModel::ViewMoved(bool tellDriver) {
  UpdateScale();
  // The sink hears only moves the user makes, with the absolute low and high edges in Hz.
  if (tellDriver && visibleRangeSink_) {
    const SpectrumGeometry& g = inputs_.geometry;
    const double low = inputs_.loHz + g.leftEdgeHz;
    visibleRangeSink_(low, low + g.spanHz);
  }
  UpdateFrame();
}

void MainSpectrumModel::UpdateFrame() {
  MainSpectrumFrame& f = frame_;
  const SpectrumGeometry& g = inputs_.geometry;
  f.layout = layout_;
  f.mode = DisplayMode();
  const SpectrumLevelRange range = SpectrumLevelRangeFromSliders(settings_.spectrumRangePos, settings_.spectrumBasePos);
  f.levels = LevelAxis(range.bottomDb, range.topDb, layout_.scaleLineY);
  f.comboAlpha = std::clamp(settings_.comboTransparencyPos, 0, 255);
  f.backdrop = backdrop_;
  f.fill = settings_.spectrumFill;
  // Ticks are copied only when the background serial has moved on since the last frame.
  if (f.backgroundSerial != backgroundSerial_) {
    f.backgroundSerial = backgroundSerial_;
    f.ticks = scale_.Ticks();
  }
  // Drawn only while Shift is held over the scale and the rate is known.
  f.overviewShown = overviewShown_ && g.rateSps > 0.0;
  if (f.overviewShown) {
    f.overview = MainOverview(layout_.spectrum.width, layout_.scaleLineY, kScaleBoxHeight, g.zoom.points, g.realInput,
                              g.leftEdgeHz, g.rateSps);
  }
  double low = 0, high = 0;
  PassbandHz(low, high);
  f.passbandShown = g.hzPerPoint > 0.0;
  if (f.passbandShown) {
    // Pixel edges of the passband: 10 Hz per point, a left edge of -1000 and low = 800 give x0 =
    // 180. The band counts as shown when it overlaps 0 … width, and its edges are clamped to -1 …
    // width.
    const double x0 = (low - g.leftEdgeHz) / g.hzPerPoint;
    const double x1 = (high - g.leftEdgeHz) / g.hzPerPoint;
    const double w = layout_.spectrum.width;
    f.passbandShown = x1 >= 0.0 && x0 < w;
    f.passbandX0 = static_cast<int>(std::lround(std::clamp(x0, -1.0, w)));
    f.passbandX1 = static_cast<int>(std::lround(std::clamp(x1, -1.0, w)));
  }
  // -1 while the geometry has no Hz per point.
  f.tuningX = g.hzPerPoint > 0.0 ? static_cast<int>(std::lround((inputs_.tuneOffsetHz - g.leftEdgeHz) / g.hzPerPoint)) : -1;
  f.infoShown = settings_.infoLineShown;
  // The text is replaced only when Update reports a change.
  if (g.hzPerPoint > 0.0 && info_.Update(g.hzPerPoint, layout_.spectrum.width, g.zoom.points, g.realInput, scale_.Step())) {
    f.infoText = info_.Text();
  }
  const bool onDial = dialPlace_ >= 0;
  // The cursor line is hidden over the passband, over the dial and during any drag.
  f.cursorLine = inSpectrum_ && !overPassband_ && !onDial && drag_ == Drag::kNone;
  f.cursorX = cursorX_;
  f.cursorY = cursorY_;
  f.cursorReadout = inSpectrum_ && settings_.cursorOsd && g.hzPerPoint > 0.0;
  if (f.cursorReadout) {
    f.cursorText = MainCursorText(cursorX_, g.hzPerPoint, g.leftEdgeHz, inputs_.loHz, f.levels.Level(cursorY_));
  }
  // Bumped on every call, whether or not anything in frame_ changed.
  ++frameSerial_;
}

bool MainSpectrumModel::Tick() {
  // The channel mode or the rate changed under the display: the zoom rules run again and
  // the view goes back inside the new band.
  const SpectrumGeometry g = spectrum_.Geometry();
  if (g.rateSps != spectrum_.RateSps() || g.realInput != spectrum_.RealInput()) {
    spectrum_.SetWidth(layout_.spectrum.width);
  }
  // Tuning, filter, mode or LO changes made elsewhere show up here; true only when the view had to
  // be redrawn.
  const Inputs now = ReadInputs();
  if (now == inputs_) return false;
  inputs_ = now;
  ViewMoved(false);
  return true;
}

std::int64_t MainSpectrumModel::DialFrequencyHz() const { return Vrx().FrequencyHz(); }

// --- Time marks ---

void MainSpectrumModel::ClockTick(std::time_t now, bool utc) {
  // Marks are written only when enabled and while the VRX runs.
  if (!settings_.timeMarks || !Vrx().Running()) return;
  const int interval = kTimeMarkIntervalsS[static_cast<std::size_t>(
      std::clamp(settings_.marksIntervalIndex, 0, static_cast<int>(kTimeMarkIntervalsS.size()) - 1))];
  const bool fileClock = engine_.Source() == InputSource::kWavFile;
  PlaybackClock clock;
  if (fileClock) clock = engine_.Player().Clock();
  int secondOfHour = 0;
  // WAV playback with a known start time uses the file's clock, otherwise the wall clock in UTC or
  // local time; 12:34:56 gives second 34 × 60 + 56 = 2096.
  if (fileClock && clock.hasStartTime) {
    secondOfHour = clock.current.minute * 60 + clock.current.second;
  } else {
    std::tm t{};
    if (utc) {
      gmtime_r(&now, &t);
    } else {
      localtime_r(&now, &t);
    }
    secondOfHour = t.tm_min * 60 + t.tm_sec;
  }
  Waterfall& w = view_.Lines();
  // The waterfall decides whether this second starts a mark; the label is built only then and set
  // under the bitmap lock.
  if (!w.ClockTick(secondOfHour, interval)) return;
  std::string label = fileClock && clock.hasStartTime
                          ? TimeMarkWavText(clock.current.hour, clock.current.minute, clock.current.second)
                          : TimeMarkClockText(now, utc);
  std::lock_guard lock(w.BitmapLock());
  w.MarkNextLine(std::move(label));
}

// --- Mouse ---

void MainSpectrumModel::TuneVrxTo(double frequencyHz) {
  // Callers follow this with UpdateFrame; it only refreshes inputs_ and the background.
  engine_.TuneVrxTo(control_.Index(), frequencyHz);
  inputs_ = ReadInputs();
  MarkBackground();
}

SpectrumCursor MainSpectrumModel::MouseMove(int x, int y) {
  const PixelRect& sp = layout_.spectrum;
  // Drags work from the change since the previous event.
  const int dx = x - lastX_;
  const int dy = y - lastY_;
  lastX_ = x;
  lastY_ = y;
  SpectrumCursor cursor = SpectrumCursor::kArrow;
  switch (drag_) {
    case Drag::kPassband:
      // The grip offset taken at the press keeps the passband from jumping to the pointer: LO plus
      // the frequency under the pointer, less that offset.
      TuneVrxTo(inputs_.loHz + FrequencyAt(x - sp.x) - dragOffsetHz_);
      cursor = SpectrumCursor::kDragPassband;
      break;
    case Drag::kPan: {
      // Moving right by dx lowers the left edge by dx × Hz per point, so the spectrum follows the
      // pointer.
      const double left = inputs_.geometry.leftEdgeHz - dx * inputs_.geometry.hzPerPoint;
      // A step past the band edge is not taken: the view stays where it last was.
      if (dx != 0 && LeftEdgeAllowed(left)) {
        spectrum_.SetLeftEdge(left);
        inputs_ = ReadInputs();
        ViewMoved(true);
      }
      cursor = SpectrumCursor::kPan;
      break;
    }
    case Drag::kOverview: {
      const SpectrumGeometry& g = inputs_.geometry;
      const ScaleRect r = MainOverview(sp.width, layout_.scaleLineY, kScaleBoxHeight, g.zoom.points, g.realInput,
                                       g.leftEdgeHz, g.rateSps);
      // The rectangle's new position, as a share of the width, maps onto the whole band: share
      // 0.25 at 48000 sps gives 6000 Hz for real input and -12000 Hz for complex.
      const double fraction = static_cast<double>(r.x + dx) / sp.width;
      const double left = g.realInput ? fraction * g.rateSps / 2.0 : fraction * g.rateSps - g.rateSps / 2.0;
      if (dx != 0 && LeftEdgeAllowed(left)) {
        spectrum_.SetLeftEdge(left);
        inputs_ = ReadInputs();
        ViewMoved(true);
      } else {
        lastX_ -= dx;  // the rectangle stays under the pointer's grip
      }
      cursor = SpectrumCursor::kPan;
      break;
    }
    case Drag::kBoundary: {
      // The spectrum grows by dy and the waterfall shrinks by it, while both keep some room.
      const int scaleTop = layout_.scaleBox.y + dy;
      const int s = scaleTop + kScaleBoxHeight - kSpectrumMarginTop;
      const int h = layout_.clientHeight - kSpectrumMarginTop - kSpectrumMarginBottom - s;
      if (dy != 0 && s > kScaleBoxHeight && h > 0) {
        // Inverts the layout's formula, so Relayout puts the scale box back exactly where the
        // pointer moved it.
        settings_.splitRatio = static_cast<float>(((kScaleBoxHeight - 1) / 2 + scaleTop - kSpectrumMarginTop) /
                                                  static_cast<double>(layout_.clientHeight - kSpectrumMarginTop - kSpectrumMarginBottom));
        Relayout();
      }
      cursor = SpectrumCursor::kSplit;
      break;
    }
    case Drag::kNone:
      break;
  }
  // During a drag the hover state is left as it was when the drag began.
  if (drag_ != Drag::kNone) {
    UpdateFrame();
    return cursor;
  }

  // Tested first because the scale box lies inside the spectrum rectangle.
  inScale_ = layout_.scaleBox.Contains(x, y);
  inSpectrum_ = !inScale_ && sp.Contains(x, y);
  const bool inWaterfall = layout_.waterfall.Contains(x, y);
  cursorX_ = x - sp.x;
  cursorY_ = y - sp.y;
  dialPlace_ = -1;
  overPassband_ = false;
  const bool overviewWanted = inScale_ && shift_;
  if (overviewWanted != overviewShown_) {
    overviewShown_ = overviewWanted;
    MarkBackground();
  }
  // The dial's rectangle is in spectrum coordinates, hence the test with cursorX_ and cursorY_.
  if (inSpectrum_ && layout_.dialShown && layout_.dial.Contains(cursorX_, cursorY_)) {
    dialPlace_ = std::min((cursorX_ - layout_.dial.x) / kDialDigitPitch, kDialPlaces - 1);
    cursor = SpectrumCursor::kHand;
  } else if (inSpectrum_ || inWaterfall) {
    // Over the waterfall, too, only x decides whether the pointer is over the passband.
    overPassband_ = OverPassband(FrequencyAt(cursorX_));
    cursor = overPassband_ ? SpectrumCursor::kDragPassband : SpectrumCursor::kCross;
  } else if (inScale_) {
    cursor = SpectrumCursor::kPan;
  }
  UpdateFrame();
  return cursor;
}

void MainSpectrumModel::MousePress(bool left, int x, int y) {
  // Refreshes the hover state that the choices below read.
  MouseMove(x, y);
  const int ax = x - layout_.spectrum.x;
  if (inScale_) {
    // A left press inside the drawn overview rectangle drags it; anywhere else on the scale a left
    // press pans, and a right press moves the boundary only in spectrum-over-waterfall mode, with
    // waterfall writing stopped until release.
    if (left && overviewShown_ && frame_.overviewShown) {
      const ScaleRect& r = frame_.overview;
      if (ax >= r.x && ax < r.x + r.width) {
        drag_ = Drag::kOverview;
        return;
      }
    }
    if (left) {
      drag_ = Drag::kPan;
    } else if (DisplayMode() == MainDisplayMode::kSpectrumWaterfall) {
      drag_ = Drag::kBoundary;
      view_.SetWaterfallWritten(false);
    }
    return;
  }
  // Right presses outside the scale and presses on the dial are not handled here.
  if (!left || dialPlace_ >= 0) return;
  if (!inSpectrum_ && !layout_.waterfall.Contains(x, y)) return;
  // A second press on the same point is the same request.
  if (hasLastPress_ && x == lastPressX_ && y == lastPressY_) return;
  hasLastPress_ = true;
  lastPressX_ = x;
  lastPressY_ = y;
  const double f = FrequencyAt(ax);
  if (OverPassband(f)) {
    drag_ = Drag::kPassband;
    // The offset from the tuning point is kept so the drag moves the passband without a jump.
    dragOffsetHz_ = f - inputs_.tuneOffsetHz;
    return;
  }
  // Whole Hz, then the VRX's step: LO 7,000,000 and 12,345.6 Hz give 7,012,346, which a 1000 Hz
  // step takes down to 7,012,000.
  const double absolute = std::round(f + inputs_.loHz);
  TuneVrxTo(RoundToStep(absolute, control_.StepHz()));
  UpdateFrame();
}

void MainSpectrumModel::MouseRelease() {
  const Drag ended = drag_;
  drag_ = Drag::kNone;
  // Lays out again so waterfall writing resumes.
  if (ended == Drag::kBoundary) Relayout();
  UpdateFrame();
}

void MainSpectrumModel::MouseLeave() {
  // Leaving during a drag changes nothing, so the drag continues.
  if (drag_ != Drag::kNone) return;
  inSpectrum_ = inScale_ = overPassband_ = false;
  dialPlace_ = -1;
  if (overviewShown_) {
    overviewShown_ = false;
    MarkBackground();
  }
  UpdateFrame();
}

void MainSpectrumModel::SetShift(bool held) {
  shift_ = held;
  const bool wanted = inScale_ && shift_;
  // Shift alters the overview only over the scale, and a new frame is built only when it changes.
  if (wanted == overviewShown_) return;
  overviewShown_ = wanted;
  MarkBackground();
  UpdateFrame();
}

}  // namespace zv
