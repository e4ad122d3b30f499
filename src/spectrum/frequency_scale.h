#pragma once

// Frequency scales drawn along the bottom of the spectrum windows, and the read-outs shown
// with them (information line, cursor read-out, overview of the visible span).
//
// Everything here is geometry and text; the windows draw it with their own fonts and pens.
// Pixel coordinates are those of the window's spectrum area: x grows to the right from 0,
// y downwards from 0 at the top. Where a placement depends on how wide a text is, the
// window measures the text with its font and passes the size in.
//
// Names kept from the receiver's original design: Tfrscale is the main window's scale
// (MainFrequencyScale), Tfrscale2 the aux window's (AuxFrequencyScale).

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zv {

// One tick mark of a scale.
struct ScaleTick {
  int x;           // pixel column on the scale
  bool longTick;   // kScaleLongTickPx long, else kScaleShortTickPx (down from the scale line)
  bool labelled;   // carries a label, placed in FrequencyScale::LabelRect(x)
  bool gridLine;   // a vertical grid line from y = 0 down to the scale line
  std::string label;  // the tick's frequency with "######0.#;-######0.#"; empty if unlabelled
};

struct ScaleRect {
  int x, y, width, height;
  bool operator==(const ScaleRect&) const = default;
};

inline constexpr int kScaleLongTickPx = 7;
inline constexpr int kScaleShortTickPx = 3;
// Label box of a labelled tick: centred on the tick, below the scale line.
inline constexpr int kScaleLabelWidthPx = 57;
inline constexpr int kScaleLabelHeightPx = 14;
inline constexpr int kScaleLabelLeftOfTickPx = 28;
inline constexpr int kScaleLabelBelowLinePx = 8;
// Labelled ticks left of this column keep their label but get no grid line.
inline constexpr int kScaleGridMinX = 28;
inline constexpr int kScaleStepCount = 13;

// A linear frequency scale from the left edge L to the right edge R over W pixels, with
// ticks about every 8 pixels at a round step T, long ticks every 5 T and labels every 10 T.
// The unit (kHz or Hz) and the list of steps are fixed by the two concrete scales below.
//
// Edges and width are set from the GUI thread and read while drawing on the spectrum
// thread; every member function takes the scale's own lock, so any thread may call any of
// them. Setting an edge or the width has no visible effect until Retick(): the ticks
// always describe the edges and width of the last successful Retick().
class FrequencyScale {
 public:
  FrequencyScale(const FrequencyScale&) = delete;
  FrequencyScale& operator=(const FrequencyScale&) = delete;

  // Edges in the scale's unit; any finite values.
  void SetLeft(double left);
  void SetRight(double right);
  double GetLeft() const;
  double GetRight() const;
  // Scale width W in pixels (the window's drawing width), > 0 for ticks to be computed.
  void SetWidth(int widthPx);
  int Width() const;
  // Row y₀ of the horizontal scale line (spectrum-area height minus the scale box height).
  void SetScaleLine(int y0);
  int ScaleLine() const;

  // Recomputes span, step and first tick from the current edges and width and sets the
  // background-dirty flag. Returns false, changing nothing, when R <= L or W <= 0.
  bool Retick();
  // Reads and clears the background-dirty flag: true once after each successful Retick(),
  // telling the window to redraw its background layer (where the scale lives).
  bool TakeBackgroundDirty();

  // Values of the last successful Retick() (0 before the first).
  double Span() const;             // S = R − L
  double Step() const;             // T, one of the scale's steps
  double FirstTick() const;        // F, the first tick drawn
  int LongTickInterval() const;    // M5 = round(5 T × 1000), thousandths of the unit
  int LabelInterval() const;       // M10 = 2 M5

  // The ticks to draw, left to right: every multiple of T from F to R. Empty before the
  // first successful Retick().
  std::vector<ScaleTick> Ticks() const;
  // Label box of a labelled tick at column x: 57 × 14, left x − 28, top y₀ + 8; the label
  // is centred in it.
  ScaleRect LabelRect(int x) const;

 protected:
  // steps: kScaleStepCount candidate steps, ascending, in the scale's unit; must outlive
  // the scale.
  FrequencyScale(const std::array<double, kScaleStepCount>& steps, double left, double right);
  ~FrequencyScale() = default;

 private:
  const std::array<double, kScaleStepCount>& steps_;
  mutable std::mutex mutex_;
  double left_;
  double right_;
  int widthPx_ = 0;
  int scaleLineY_ = 300;
  bool backgroundDirty_ = false;
  // From the last successful Retick().
  double tickLeft_ = 0.0;
  double tickRight_ = 0.0;
  int tickWidthPx_ = 0;
  double span_ = 0.0;
  double step_ = 0.0;
  double firstTick_ = 0.0;
  std::int64_t firstTickIndex_ = 0;  // F / T
  int m5_ = 0;
  int m10_ = 0;
};

// Scale of the main spectrum window: absolute frequencies in kHz. The window sets
// L = (main left edge + oscillator frequency) / 1000 and R = L + main span / 1000.
class MainFrequencyScale final : public FrequencyScale {
 public:
  static constexpr std::array<double, kScaleStepCount> kStepsKHz = {
      0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100};
  MainFrequencyScale() : FrequencyScale(kStepsKHz, 0.0, 1000.0) {}
};

// Scale of the aux spectrum window: Hz relative to the VRX tuning. The window sets
// L = aux left edge and R = L + aux span.
class AuxFrequencyScale final : public FrequencyScale {
 public:
  static constexpr std::array<double, kScaleStepCount> kStepsHz = {
      0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
  AuxFrequencyScale() : FrequencyScale(kStepsHz, 0.0, 0.0) {}
};

// The names the receiver's original design gives the two scales.
using Tfrscale = MainFrequencyScale;
using Tfrscale2 = AuxFrequencyScale;

// Information line of the main window:
// "Span <s> KHz  FFT <n> Pts  RBW <r> Hz  Marks <T> KHz", with
//   r = hzPerPoint (Hz per display point, > 0),
//   s = drawingWidthPx × r / 1000 (kHz),
//   n = points, halved when realInput (only the positive half of the spectrum is shown),
//   T = tickStepKHz (the main scale's Step()).
std::string MainInfoText(double hzPerPoint, int drawingWidthPx, int points, bool realInput,
                         double tickStepKHz);

// Keeps the main information line and recomposes it only when one of its values changed,
// so the window re-measures and re-places the text only then.
class MainInfoLine {
 public:
  // Arguments as for MainInfoText. Returns true when the text changed (or after
  // Invalidate(), or on the first call): the window then re-measures Text().
  bool Update(double hzPerPoint, int drawingWidthPx, int points, bool realInput,
              double tickStepKHz);
  // Forces the next Update() to report a change (font or layout changed).
  void Invalidate() { valid_ = false; }
  const std::string& Text() const { return text_; }

 private:
  bool valid_ = false;
  double hzPerPoint_ = 0.0;
  double spanKHz_ = 0.0;
  int points_ = 0;
  double tickStepKHz_ = 0.0;
  std::string text_;
};

// Information line of the aux window:
// "Span <s> KHz  FFT <points> Pts  RBW <r> Hz  Marks <T> Hz", s = drawingWidthPx × r / 1000,
// r = aux Hz per point, T = tickStepHz (the aux scale's Step()).
std::string AuxInfoText(double hzPerPoint, int drawingWidthPx, int points, double tickStepHz);

// Aux information line while a channel-filter edge or the passband is dragged:
// "Filter Lc <low> Hz   Hc <high> Hz   BW <|high − low|> Hz", whole Hz.
std::string FilterDragText(double lowHz, double highHz);

// Where the information lines go, right-aligned 10 pixels from the right edge of a
// drawing area widthPx wide, for a text of the measured size: the main line's bottom 5
// pixels above the scale line, the aux line's top at y = 6.
ScaleRect MainInfoRect(int widthPx, int scaleLineY, int textWidth, int textHeight);
ScaleRect AuxInfoRect(int widthPx, int textWidth, int textHeight);

// Cursor read-out of the main window at column x:
// "<f> KHz  <level> dB" with f = (x × hzPerPoint + leftEdgeHz + loHz) / 1000, absolute kHz
// with three decimals; leftEdgeHz relative to the oscillator frequency loHz.
std::string MainCursorText(int x, double hzPerPoint, double leftEdgeHz, double loHz,
                           double levelDb);

// Cursor read-out of the aux window at column x: "<f> Hz  <level> dB" with
// f = x × hzPerPoint + leftEdgeHz (Hz relative to the VRX tuning), or, when absolute
// ("OSD Abs. Freq."), that plus loHz and tuneOffsetHz.
std::string AuxCursorText(int x, double hzPerPoint, double leftEdgeHz, bool absolute,
                          double loHz, double tuneOffsetHz, double levelDb);

// Box of the cursor read-out for the mouse at (x, y) and a text of the measured size:
// 10 pixels right of the mouse, or 10 pixels left of it when it would pass the right edge
// of the drawing area (drawingWidth pixels wide); 10 pixels above it, or just below it
// (y + 1) near the top.
ScaleRect CursorReadoutRect(int x, int y, int textWidth, int textHeight, int drawingWidth);

// Overview of the main scale: where the visible span lies within the whole input band,
// the band being mapped onto the scale's width. y = scaleLineY, height = boxHeight (the
// scale box height).
//   scaleWidth : W, pixels, also the drawing width the span is shown on
//   points     : main points, > 0 (> 1 with realInput, where only points / 2 of them
//                lie in the band)
//   leftEdgeHz : main left edge, relative to the oscillator
//   fsHz       : input sample rate, > 0; the band is −fs/2 .. fs/2 (I/Q) or 0 .. fs/2 (real)
ScaleRect MainOverview(int scaleWidth, int scaleLineY, int boxHeight, int points, bool realInput,
                       double leftEdgeHz, double fsHz);

// Overview of the aux scale over the aux band −rate/2 .. rate/2 (rateHz: the aux rate,
// 192000 in WFM and SWFM, > 0), from the aux points (> 0) and left edge.
ScaleRect AuxOverview(int scaleWidth, int scaleLineY, int boxHeight, int points, double leftEdgeHz,
                      double rateHz);

}  // namespace zv
