/*
 * Lays out the ticks of a linear frequency scale and composes the read-out texts and boxes drawn
 * with it. The setters only record edges, width and scale line under the lock. Retick picks the
 * step, first tick and long-tick and label intervals and snapshots the edges and width it used.
 * Ticks reads only that snapshot, so edges set later leave the drawing unchanged until the next
 * Retick. The free functions turn frequencies and measured text sizes into strings and rectangles.
 * MainInfoLine caches its last values so the text is rebuilt only when one of them changes.
 */
#include "spectrum/frequency_scale.h"

#include <cmath>
#include <utility>

#include "platform/number_format.h"

namespace zv {

namespace {

// Ticks land about this many pixels apart: the step is the candidate nearest to the span
// covered by 8 pixels.
constexpr double kTickSpacingPx = 8.0;

// One number format per kind of text, each handed to FormatFloat.
constexpr const char* kLabelPattern = "######0.#;-######0.#";
constexpr const char* kSpanPattern = "###0.#;-###0.#";
constexpr const char* kResolutionPattern = "###0.##;-###0.##";
constexpr const char* kMarksPattern = "##0.##;-##0.##";
constexpr const char* kFilterEdgePattern = "#####0.;-#####0.";
constexpr const char* kMainCursorPattern = "#######0.000";
constexpr const char* kAuxCursorPattern = "#########0.0";
constexpr const char* kLevelPattern = "##0.0";

// Pixel offsets used by the info-line and cursor read-out boxes below.
constexpr int kInfoRightMarginPx = 10;
constexpr int kMainInfoAboveLinePx = 5;
constexpr int kAuxInfoTopPx = 6;
constexpr int kReadoutOffsetPx = 10;

// lround rounds halves away from zero: 2.5 gives 3 and −2.5 gives −3.
int RoundToInt(double value) { return static_cast<int>(std::lround(value)); }

std::string InfoText(double hzPerPoint, int drawingWidthPx, int points, double tickStep,
                     const char* tickUnit) {
  // E.g. 800 pixels at 50 Hz per point give a span of 40 kHz.
  const double spanKHz = drawingWidthPx * hzPerPoint / 1000.0;
  return "Span " + FormatFloat(kSpanPattern, spanKHz) + " KHz  FFT " + std::to_string(points) +
         " Pts  RBW " + FormatFloat(kResolutionPattern, hzPerPoint) + " Hz  Marks " +
         FormatFloat(kMarksPattern, tickStep) + tickUnit;
}

}  // namespace

FrequencyScale::FrequencyScale(const std::array<double, kScaleStepCount>& steps, double left,
                               double right)
    : steps_(steps), left_(left), right_(right) {}

void FrequencyScale::SetLeft(double left) {
  std::lock_guard<std::mutex> lock(mutex_);
  left_ = left;
}

void FrequencyScale::SetRight(double right) {
  std::lock_guard<std::mutex> lock(mutex_);
  right_ = right;
}

double FrequencyScale::GetLeft() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return left_;
}

double FrequencyScale::GetRight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return right_;
}

void FrequencyScale::SetWidth(int widthPx) {
  std::lock_guard<std::mutex> lock(mutex_);
  widthPx_ = widthPx;
}

int FrequencyScale::Width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return widthPx_;
}

void FrequencyScale::SetScaleLine(int y0) {
  std::lock_guard<std::mutex> lock(mutex_);
  scaleLineY_ = y0;
}

int FrequencyScale::ScaleLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scaleLineY_;
}

bool FrequencyScale::Retick() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The negated test also rejects NaN edges; on failure the previous snapshot and ticks stay in
  // force.
  if (!(right_ > left_) || widthPx_ <= 0) return false;
  const double span = right_ - left_;
  // E.g. a 40 kHz span over 800 pixels gives an ideal of 0.4 kHz; 0.5 is 0.1 away and 0.2 is 0.2
  // away, so the step becomes 0.5.
  const double ideal = kTickSpacingPx * span / widthPx_;
  double step = steps_[0];
  double bestDistance = std::fabs(step - ideal);
  for (const double candidate : steps_) {
    const double distance = std::fabs(candidate - ideal);
    if (distance < bestDistance) {  // strict: the smaller step wins a tie
      bestDistance = distance;
      step = candidate;
    }
  }
  // Truncation toward zero gives the multiple of T at or left of L when L >= 0, and at or
  // right of L when L < 0: the tick on the edge itself is drawn only for negative edges.
  const auto q = static_cast<std::int64_t>(std::trunc(left_ / step));
  // E.g. L = 12.3 with T = 0.5 gives q = 24, index 25 and F = 12.5; L = −1.0 gives q = −2 and F =
  // −1.0, on the edge itself.
  firstTickIndex_ = left_ < 0 ? q : q + 1;
  firstTick_ = static_cast<double>(firstTickIndex_) * step;
  step_ = step;
  span_ = span;
  // Intervals in thousandths of the unit: T = 0.5 gives M5 = 2500 and M10 = 5000, and T = 0.01
  // gives 50 and 100.
  m5_ = static_cast<int>(std::lround(step * 5000.0));
  m10_ = 2 * m5_;
  // The snapshot Ticks draws from, kept apart from the edges that the setters may change before
  // the next Retick.
  tickLeft_ = left_;
  tickRight_ = right_;
  tickWidthPx_ = widthPx_;
  backgroundDirty_ = true;
  return true;
}

bool FrequencyScale::TakeBackgroundDirty() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool dirty = backgroundDirty_;
  backgroundDirty_ = false;
  return dirty;
}

double FrequencyScale::Span() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return span_;
}

double FrequencyScale::Step() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return step_;
}

double FrequencyScale::FirstTick() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstTick_;
}

int FrequencyScale::LongTickInterval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return m5_;
}

int FrequencyScale::LabelInterval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return m10_;
}

std::vector<ScaleTick> FrequencyScale::Ticks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ScaleTick> ticks;
  if (step_ <= 0.0) return ticks;
  // Capacity for every multiple of the step from F to R.
  ticks.reserve(static_cast<std::size_t>((tickRight_ - firstTick_) / step_) + 1);
  // Each tick from its index rather than by repeated addition, so rounding errors do not
  // pile up across the scale.
  for (std::int64_t index = firstTickIndex_;; ++index) {
    const double f = static_cast<double>(index) * step_;
    if (f > tickRight_) break;
    ScaleTick tick{};
    // E.g. f = 12.5 with L = 12.3, S = 40 and W = 800 lands at column 4.
    tick.x = RoundToInt((f - tickLeft_) / span_ * tickWidthPx_);
    // Thousandths of the unit, so that steps such as 0.01 kHz or 0.5 Hz compare exactly.
    const std::int64_t k = std::llround(std::fabs(f) * 1000.0);
    // With T = 0.5, a tick at 12.5 gives k = 12500: a multiple of 2500, so it is long, but not of
    // 5000, so it carries no label. Taking |f| gives negative frequencies the same pattern as
    // their positive mirror.
    tick.longTick = k % m5_ == 0;
    tick.labelled = k % m10_ == 0;
    if (tick.labelled) {
      tick.gridLine = tick.x >= kScaleGridMinX;
      tick.label = FormatFloat(kLabelPattern, f);
    }
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

ScaleRect FrequencyScale::LabelRect(int x) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {x - kScaleLabelLeftOfTickPx, scaleLineY_ + kScaleLabelBelowLinePx, kScaleLabelWidthPx,
          kScaleLabelHeightPx};
}

std::string MainInfoText(double hzPerPoint, int drawingWidthPx, int points, bool realInput,
                         double tickStepKHz) {
  // Only the positive half of a real input's spectrum is shown, so its point count is halved.
  return InfoText(hzPerPoint, drawingWidthPx, realInput ? points / 2 : points, tickStepKHz,
                  " KHz");
}

bool MainInfoLine::Update(double hzPerPoint, int drawingWidthPx, int points, bool realInput,
                          double tickStepKHz) {
  const double spanKHz = drawingWidthPx * hzPerPoint / 1000.0;
  const int shownPoints = realInput ? points / 2 : points;
  // Exact comparisons: the drawing width matters only through the span, and realInput only through
  // the halved point count.
  if (valid_ && hzPerPoint == hzPerPoint_ && spanKHz == spanKHz_ && shownPoints == points_ &&
      tickStepKHz == tickStepKHz_) {
    return false;
  }
  valid_ = true;
  hzPerPoint_ = hzPerPoint;
  spanKHz_ = spanKHz;
  points_ = shownPoints;
  tickStepKHz_ = tickStepKHz;
  // The original point count is passed on because MainInfoText does its own halving.
  text_ = MainInfoText(hzPerPoint, drawingWidthPx, points, realInput, tickStepKHz);
  return true;
}

std::string AuxInfoText(double hzPerPoint, int drawingWidthPx, int points, double tickStepHz) {
  return InfoText(hzPerPoint, drawingWidthPx, points, tickStepHz, " Hz");
}

std::string FilterDragText(double lowHz, double highHz) {
  return "Filter Lc " + FormatFloat(kFilterEdgePattern, lowHz) + " Hz   Hc " +
         FormatFloat(kFilterEdgePattern, highHz) + " Hz   BW " +
         FormatFloat(kFilterEdgePattern, std::fabs(highHz - lowHz)) + " Hz";
}

ScaleRect MainInfoRect(int widthPx, int scaleLineY, int textWidth, int textHeight) {
  return {widthPx - kInfoRightMarginPx - textWidth, scaleLineY - kMainInfoAboveLinePx - textHeight,
          textWidth, textHeight};
}

ScaleRect AuxInfoRect(int widthPx, int textWidth, int textHeight) {
  return {widthPx - kInfoRightMarginPx - textWidth, kAuxInfoTopPx, textWidth, textHeight};
}

std::string MainCursorText(int x, double hzPerPoint, double leftEdgeHz, double loHz,
                           double levelDb) {
  // E.g. x = 100 at 50 Hz per point, left edge −20000 Hz and LO 7100000 Hz give 7085.000 kHz.
  const double freqKHz = (x * hzPerPoint + leftEdgeHz + loHz) / 1000.0;
  return FormatFloat(kMainCursorPattern, freqKHz) + " KHz  " + FormatFloat(kLevelPattern, levelDb) +
         " dB";
}

std::string AuxCursorText(int x, double hzPerPoint, double leftEdgeHz, bool absolute,
                          double loHz, double tuneOffsetHz, double levelDb) {
  double freqHz = x * hzPerPoint + leftEdgeHz;
  if (absolute) freqHz += loHz + tuneOffsetHz;
  return FormatFloat(kAuxCursorPattern, freqHz) + " Hz  " + FormatFloat(kLevelPattern, levelDb) +
         " dB";
}

ScaleRect CursorReadoutRect(int x, int y, int textWidth, int textHeight, int drawingWidth) {
  // E.g. at y = 4 the box would start above the area, so it goes just below the mouse, at y = 5.
  const int top = y - kReadoutOffsetPx < 0 ? y + 1 : y - kReadoutOffsetPx;
  // E.g. x = 750 with an 80-pixel text in an 800-pixel area would reach 840, so the box goes left,
  // at 660.
  const int left = x + kReadoutOffsetPx + textWidth > drawingWidth
                       ? x - kReadoutOffsetPx - textWidth
                       : x + kReadoutOffsetPx;
  return {left, top, textWidth, textHeight};
}

ScaleRect MainOverview(int scaleWidth, int scaleLineY, int boxHeight, int points, bool realInput,
                       double leftEdgeHz, double fsHz) {
  const int bandPoints = realInput ? points / 2 : points;
  const double w = scaleWidth;
  // A real input maps 0 … fs/2 onto the width and I/Q maps −fs/2 … fs/2; e.g. an I/Q fs of 48000
  // with a left edge of −6000 Hz on 800 pixels gives x = 300.
  const int x = realInput ? RoundToInt(leftEdgeHz / (fsHz / 2.0) * w)
                          : RoundToInt((leftEdgeHz + fsHz / 2.0) / fsHz * w);
  // Takes the visible span as W display points out of bandPoints; e.g. W = 800 with 4096 I/Q
  // points gives 156 pixels.
  return {x, scaleLineY, RoundToInt(w * w / bandPoints), boxHeight};
}

ScaleRect AuxOverview(int scaleWidth, int scaleLineY, int boxHeight, int points, double leftEdgeHz,
                      double rateHz) {
  const double w = scaleWidth;
  // As in MainOverview, with the aux band centred on 0 Hz.
  return {RoundToInt((rateHz / 2.0 + leftEdgeHz) / rateHz * w), scaleLineY,
          RoundToInt(w * w / points), boxHeight};
}

}  // namespace zv
