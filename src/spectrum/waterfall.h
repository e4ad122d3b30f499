#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "spectrum/palette.h"

namespace zv {

// Time-mark intervals offered by "Marks Int", seconds, and the default.
inline constexpr std::array<int, 12> kTimeMarkIntervalsS = {1,   2,   5,   10,   20,   30,
                                                            60,  120, 300, 600, 1200, 1800};
inline constexpr int kDefaultTimeMarkIntervalS = 5;

// Colour of the time-mark line, 0xAARRGGBB.
inline constexpr std::uint32_t kTimeMarkColour = 0xFFC8C800u;
// Rows a mark label takes: with new lines entering at the bottom the label sits in the 14
// rows just above its mark line. A label is kept while any of these rows is on screen.
inline constexpr int kTimeMarkLabelHeightPx = 14;
// Left edge of a mark label, and its top below the mark when new lines enter at the top.
inline constexpr int kTimeMarkLabelX = 2;
inline constexpr int kTimeMarkLabelTopY = 3;
// Colour of rows no line has been written to yet (opaque black).
inline constexpr std::uint32_t kWaterfallBlank = 0xFF000000u;

// A time-mark label, drawn by the window over the waterfall; it moves with the rows.
struct TimeMarkLabel {
  std::string text;
  int x;  // px from the bitmap's left edge
  int y;  // px, top of the label, from the bitmap's top row (may be < 0 while leaving)
};

// The scrolling waterfall of one spectrum window: a 32-bit ARGB bitmap allocated once at
// the window's largest size, of which the top-left W × H part is in use. Each spectrum
// pass scrolls it by one row and writes one line of palette colours; time marks add a
// yellow line and a label record.
//
// Threads: the spectrum thread calls Scroll and WriteLine; the window (GUI) thread calls
// the setters, MarkNextLine, and reads Pixels and Labels. Every call except ClockTick is
// made with BitmapLock() held; the class itself never locks, so a line costs no more than
// its pixels.
class Waterfall {
 public:
  // Largest area in pixels (main window 1920 × 1024, aux 1040 × 406), both >= 1.
  // Allocates the bitmap, a sort buffer and room for the labels; nothing later allocates.
  Waterfall(int maxWidth, int maxHeight);

  // Area in use: width 0..maxWidth, height 0..maxHeight (clamped). The pixel contents
  // persist, so a window that shrinks and grows again finds its old lines.
  void SetArea(int width, int height);
  // Combined mode (main window only): the waterfall runs behind the spectrum, in the top
  // spectrumHeight rows (0..maxHeight, clamped); new lines enter at row S − 1 and flow up.
  // It overrides the reverse direction while on.
  void SetCombined(bool on, int spectrumHeight);
  // "WF Rev": new lines enter at the bottom row and flow up.
  void SetReverse(bool on);
  // Palette index 0..kPaletteCount-1 (outside: 0). Rows already written keep their colours.
  void SetPalette(int index);
  // Gain G (> 0) and contrast exponent C (> 0), see WaterfallIndex. Defaults 5.0 and 1.25.
  void SetGainContrast(float gain, float contrast);

  // Moves the rows by one, making room for the next line: down over rows 0..H−1 normally;
  // up over rows 0..H−1 with reverse; up over rows 0..S−1 in combined mode (rows from S on
  // are not touched). Labels move with their rows and drop out once wholly outside.
  void Scroll() noexcept;

  // Writes one line into the new-line row.
  //   levels : W values, 0..160 (dB above −160), one per display point
  //   [floorFrom, floorTo) : points the noise floor is taken from (the aux window passes
  //            its passband, the main window 0, W); clamped to 0..W, and a range under one
  //            point falls back to the whole line.
  // A pending time mark turns the row into the mark line and adds its label.
  void WriteLine(const float* levels, int floorFrom, int floorTo) noexcept;

  // Time-mark trigger, called on each clock message while the receiver runs and marks are
  // on. secondOfHour 0..3599 (minutes × 60 + seconds); intervalSeconds one of
  // kTimeMarkIntervalsS. True when the second differs from the last one seen and is 0 or
  // a multiple of the interval; the caller then formats the label and calls MarkNextLine.
  bool ClockTick(int secondOfHour, int intervalSeconds);
  // The next WriteLine carries a mark with this label text.
  void MarkNextLine(std::string label);

  // Labels whose rows are still in the scrolling region, oldest first.
  const std::vector<TimeMarkLabel>& Labels() const { return labels_; }

  // Pixel (x, y) of the area in use is Pixels()[y * Stride() + x], 0xAARRGGBB.
  const std::uint32_t* Pixels() const noexcept { return pixels_.data(); }
  int Stride() const noexcept { return maxWidth_; }  // pixels per row
  int MaxWidth() const noexcept { return maxWidth_; }
  int MaxHeight() const noexcept { return maxHeight_; }
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  // Row the next line is written to; −1 when the scrolling region has no rows.
  int NewLineRow() const noexcept;

  // Guards the bitmap, the labels and the settings above (the window's bitmap lock).
  std::mutex& BitmapLock() noexcept { return bitmapLock_; }

 private:
  // Rows taking part in scrolling: H, or S in combined mode.
  int RegionHeight() const noexcept { return combined_ ? spectrumHeight_ : height_; }
  // New lines enter at the bottom of the region and flow up.
  bool EntersAtBottom() const noexcept { return combined_ || reverse_; }
  std::uint32_t* Row(int y) noexcept { return pixels_.data() + static_cast<std::size_t>(y) * maxWidth_; }

  int maxWidth_;
  int maxHeight_;
  std::vector<std::uint32_t> pixels_;  // maxHeight_ rows of maxWidth_
  std::vector<float> sortScratch_;     // maxWidth_, for the noise floor
  std::vector<TimeMarkLabel> labels_;  // capacity fixed at construction
  std::mutex bitmapLock_;

  int width_ = 0;
  int height_ = 0;
  int spectrumHeight_ = 0;
  bool combined_ = false;
  bool reverse_ = false;
  Palette palette_{};
  float gain_ = kDefaultWaterfallGain;
  float contrast_ = kDefaultWaterfallContrast;

  bool markPending_ = false;
  std::string pendingLabel_;
  int lastSecond_ = -1;  // clock message second last seen, −1 before the first
};

// Label of a mark on a WAV file's playback clock: "hh:mm:ss".
std::string TimeMarkWavText(int hours, int minutes, int seconds);
// Label of a mark on the wall clock: t in the user's locale time format (strftime "%X",
// LC_TIME from the environment), as UTC when utc is set, else as local time.
std::string TimeMarkClockText(std::time_t t, bool utc);

}  // namespace zv
