#pragma once

// The main spectrum window of a VRX without its window: the whole input band around the LO
// as a spectrum over a waterfall, with a frequency scale between them.
//
// It owns the display's engine (MainSpectrumEngine, run by the VRX's main spectrum thread),
// the Qt-free display and waterfall (SpectrumView) and the scale (MainFrequencyScale), and
// decides what the window does: the layout of the drawing areas, the display mode, zoom and
// panning inside the band, tuning by click and by dragging the passband, the SHIFT overview,
// the spectrum/waterfall boundary drag, the time marks and "FFT off when closed".
//
// What the window draws comes out as a MainSpectrumFrame: a snapshot the window hands to its
// compositor, which draws on the spectrum thread. The spectrum thread never reads the model.
//
// Coordinates are logical pixels of the window's client area, x to the right, y down.
// Threads: the control (GUI) thread only.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/spectrum_settings_record.h"
#include "spectrum/frequency_scale.h"
#include "spectrum/level_axis.h"
#include "spectrum/spectrum_engine.h"
#include "spectrum/spectrum_view.h"

namespace zv {

class InputEngine;
class RXbase;
class RxControlModel;

// --- Layout ---
inline constexpr int kSpectrumMarginTop = 28;     // title row
inline constexpr int kSpectrumMarginBottom = 28;  // button row
inline constexpr int kSpectrumMarginLeft = 8;
inline constexpr int kScaleBoxHeight = 23;        // the frequency scale at the bottom of the spectrum
inline constexpr int kMainSpectrumMinWidth = 528;
inline constexpr int kMainSpectrumMaxWidth = 1920;
inline constexpr int kMainSpectrumMinHeight = 200;
inline constexpr int kMainSpectrumMaxHeight = 1024;
// The size a window has before it has a stored place.
inline constexpr int kMainSpectrumDefaultWidth = 1040;
inline constexpr int kMainSpectrumDefaultHeight = 678;
// The meter and the frequency dial need this much room in the spectrum area.
inline constexpr int kMeterMinSpectrumHeight = 70;
inline constexpr int kMeterMinWidth = 555;
// The S-meter bar (its frame 264 × 12) and the frequency dial (ten digits, 174 × 23), in
// the spectrum area's top corners.
inline constexpr int kSMeterBarWidth = 260;
inline constexpr int kSMeterBarGreenPx = 125;
inline constexpr int kSMeterFrameWidth = 264;
inline constexpr int kSMeterFrameHeight = 12;
inline constexpr int kDialWidth = 174;
inline constexpr int kDialHeight = 23;
inline constexpr int kDialRightMargin = 15;
inline constexpr int kMeterTop = 6;
inline constexpr int kMeterLeft = 44;  // right of the dB labels
// The zoom buttons sit this far either side of the window's centre.
inline constexpr int kZoomButtonGap = 16;
// Width presets of the size button's menu.
inline constexpr int kMainSpectrumWidthPresets[] = {528, 1024, 1280, 1366, 1920};

enum class MainDisplayMode : int {
  kSpectrumWaterfall = 0,  // "SP+WF"
  kSpectrum = 1,           // "SP"
  kWaterfall = 2,          // "WF"
  kCombined = 3,           // "COMBO": the waterfall runs behind the spectrum trace
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const noexcept { return px >= x && px < x + width && py >= y && py < y + height; }
  bool operator==(const PixelRect&) const = default;
};

struct MainSpectrumLayout {
  int clientWidth = 0;
  int clientHeight = 0;
  // The spectrum area, its scale in the bottom kScaleBoxHeight rows, and the waterfall area
  // below it; both W = client width − 16 wide (window coordinates).
  PixelRect spectrum;
  PixelRect waterfall;
  PixelRect scaleBox;
  int scaleLineY = 0;  // y₀, the scale line, from the spectrum area's top
  bool meterShown = false;
  bool dialShown = false;
  PixelRect meter;  // spectrum-area coordinates, when shown
  PixelRect dial;
  bool operator==(const MainSpectrumLayout&) const = default;
};

// Spectrum share of the height: "SP" and "COMBO" 1, "WF" 0, "SP+WF" the split ratio.
double DisplayRatio(MainDisplayMode mode, double splitRatio) noexcept;

// The drawing areas of a client area of clientWidth × clientHeight (>= 1 each) with the
// spectrum taking `ratio` (0 … 1) of the height between the margins: the scale box top at
// round(h × ratio) + 28 − 11 (h = height − 56), kept within 29 … height − 28 − 23 − 1; the
// spectrum from y = 28 down to the scale box's bottom, the waterfall below it to the bottom
// margin. The meter and the dial are shown when wanted and the spectrum area is at least
// 70 pixels high and the window 555 wide.
MainSpectrumLayout LayoutMainSpectrum(int clientWidth, int clientHeight, double ratio, bool wantMeter,
                                      bool wantDial) noexcept;

// Width of the digital S-meter bar for a level L (log10 units): trunc(44.067 L + 260),
// 0 … 260 pixels; the first 125 are green, the rest red.
int SMeterBarWidthPx(double level) noexcept;

// Click tuning: the nearest multiple of stepHz (> 0); a remainder of exactly half a step
// rounds down.
double RoundToStep(double frequencyHz, double stepHz) noexcept;

// --- What the compositor draws ---
enum class SpectrumCursor { kArrow, kCross, kDragPassband, kHand, kPan, kSplit };

struct MainSpectrumFrame {
  MainSpectrumLayout layout;
  MainDisplayMode mode = MainDisplayMode::kSpectrumWaterfall;
  LevelAxis levels{-144, -17, 0};
  int comboAlpha = 100;            // 0 … 255, the "COMBO" background over the waterfall
  int backdrop = 0;                // the VRX's background picture, 0 … 5
  bool fill = false;               // "SP Fill"
  // Everything behind the trace; the compositor redraws its background layer when this
  // serial changes.
  std::uint64_t backgroundSerial = 0;
  std::vector<ScaleTick> ticks;
  bool overviewShown = false;
  ScaleRect overview{0, 0, 0, 0};  // spectrum-area coordinates
  bool passbandShown = false;
  int passbandX0 = 0, passbandX1 = 0;  // columns, spectrum area, x0 <= x1
  int tuningX = -1;                    // the red tuning line, when inside the area
  bool infoShown = false;
  std::string infoText;
  bool cursorLine = false;
  int cursorX = 0, cursorY = 0;        // spectrum-area coordinates
  bool cursorReadout = false;
  std::string cursorText;
};

// --- The model ---
class MainSpectrumModel {
 public:
  // Where a panned view goes: the visible range, absolute Hz (a hardware driver that follows
  // the display is told it).
  using VisibleRangeSink = std::function<void(double lowHz, double highHz)>;

  // The window of the VRX `control` drives (its tuning step and tuning rules). The engine,
  // `control` and the VRX must outlive the model. Registers the display's engine as the
  // VRX's main spectrum pass: make the model while the VRX is stopped.
  MainSpectrumModel(InputEngine& engine, RxControlModel& control);
  ~MainSpectrumModel();
  MainSpectrumModel(const MainSpectrumModel&) = delete;
  MainSpectrumModel& operator=(const MainSpectrumModel&) = delete;

  MainSpectrumEngine& Engine() noexcept { return spectrum_; }
  SpectrumView& View() noexcept { return view_; }
  RXbase& Vrx() const noexcept;
  void SetVisibleRangeSink(VisibleRangeSink sink) { visibleRangeSink_ = std::move(sink); }

  // --- Stored settings (the settings window's, restored with the VRX) ---
  void ApplySettings(const SpectrumSettingsRecord& settings);
  // The settings with what this window changes itself (mode, split, segments, "i").
  const SpectrumSettingsRecord& Settings() const noexcept { return settings_; }
  // The VRX's background picture, 0 … RxSettingsRecord::kBackgroundColours − 1.
  void SetBackdrop(int index);

  // --- Window ---
  // The client area's size (clamped to the window's limits).
  void Resize(int clientWidth, int clientHeight);
  const MainSpectrumLayout& Layout() const noexcept { return layout_; }
  // Shown or hidden: with "FFT off when closed" a hidden window costs no FFTs.
  void SetVisible(bool visible);
  bool Visible() const noexcept { return visible_; }

  // --- Buttons ---
  void SetDisplayMode(MainDisplayMode mode);
  MainDisplayMode DisplayMode() const noexcept { return static_cast<MainDisplayMode>(settings_.displayMode); }
  void SetSegments(int segments);  // "TIME" 1, "MIX" 2, "FREQ." 4
  int Segments() const noexcept { return settings_.segments; }
  // Zoom by one level, +1 in, −1 out; the centre stays unless the span would cross the band
  // edge. Refused when the button is disabled.
  void Zoom(int step);
  bool ZoomInEnabled() const;
  bool ZoomOutEnabled() const;
  void SetInfoShown(bool on);  // "i"
  bool InfoShown() const noexcept { return settings_.infoLineShown; }

  // --- Mouse (window coordinates) and SHIFT ---
  // The pointer moved (buttons held or not); returns the cursor to show.
  SpectrumCursor MouseMove(int x, int y);
  // left: the left button, else the right one. ctrl is unused by this window but kept for
  // the mouse rules the windows share.
  void MousePress(bool left, int x, int y);
  void MouseRelease();
  void MouseLeave();
  void SetShift(bool held);
  // The pointer is over the frequency dial (the window shows the hand cursor and takes the
  // keyboard focus); -1 or the digit place under it.
  int DialPlace() const noexcept { return dialPlace_; }

  // --- Timers ---
  // The window's refresh tick (and after any change of the receiver): follows the LO,
  // tuning, filter, mode, rate and channel mode. True when the frame changed.
  bool Tick();
  // The main window's clock message: arms a time mark when one is due (local time, UTC
  // when utc; the playback clock of a file that carries its start time).
  void ClockTick(std::time_t now, bool utc);

  // What to draw now.
  const MainSpectrumFrame& Frame() const noexcept { return frame_; }
  // Changes every time the frame changes.
  std::uint64_t FrameSerial() const noexcept { return frameSerial_; }
  // The dial's frequency: the VRX's, absolute Hz.
  std::int64_t DialFrequencyHz() const;
  const MainFrequencyScale& Scale() const noexcept { return scale_; }

 private:
  enum class Drag { kNone, kPassband, kPan, kOverview, kBoundary };
  struct Inputs {
    SpectrumGeometry geometry;
    double loHz = 0;
    double tuneOffsetHz = 0;
    float filterLowHz = 0, filterHighHz = 0, cwPitchHz = 0;
    int mode = -1;
    bool operator==(const Inputs&) const = default;
  };

  // Frequency of column x of the spectrum area, Hz from the LO.
  double FrequencyAt(int x) const;
  // The passband, Hz from the LO (CW: both edges down by the pitch).
  void PassbandHz(double& low, double& high) const;
  bool OverPassband(double f) const;
  // Left edge limits of the current span: I/Q −fs/2 … fs/2 − span; real 0 … fs/2 − span.
  bool LeftEdgeAllowed(double leftHz) const;
  void Relayout();
  // Puts a new view into place: scale, passband, the driver's visible range.
  void ViewMoved(bool tellDriver);
  void UpdateScale();
  void UpdateFrame();
  void MarkBackground() { ++backgroundSerial_; }
  void ApplyWaterfallSettings();
  void TuneVrxTo(double frequencyHz);
  Inputs ReadInputs() const;

  InputEngine& engine_;
  RxControlModel& control_;
  MainSpectrumEngine spectrum_;
  SpectrumView view_;
  MainFrequencyScale scale_;
  MainInfoLine info_;
  SpectrumSettingsRecord settings_{SpectrumWindowKind::kMain};
  VisibleRangeSink visibleRangeSink_;
  int backdrop_ = 0;

  MainSpectrumLayout layout_;
  bool visible_ = false;
  Inputs inputs_;
  std::uint64_t backgroundSerial_ = 1;
  MainSpectrumFrame frame_;
  std::uint64_t frameSerial_ = 0;

  // Mouse.
  bool inSpectrum_ = false;   // over the spectrum area above the scale
  bool inScale_ = false;
  bool shift_ = false;
  bool overviewShown_ = false;
  bool overPassband_ = false;
  int cursorX_ = 0, cursorY_ = 0;  // spectrum-area coordinates
  int dialPlace_ = -1;
  Drag drag_ = Drag::kNone;
  double dragOffsetHz_ = 0;   // passband drag: pointer frequency − tuning offset
  int lastX_ = 0, lastY_ = 0; // previous pointer position of a drag, window coordinates
  int lastPressX_ = -1, lastPressY_ = -1;
  bool hasLastPress_ = false;
};

}  // namespace zv
