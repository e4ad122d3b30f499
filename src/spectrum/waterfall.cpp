/*
 * Keeps one ARGB bitmap sized once for the largest area, of which the width × height region (or
 * the top S rows in combined mode) scrolls. On each pass Scroll shifts the region's rows away from
 * the entry row and then WriteLine paints that row. WriteLine paints palette colours from the
 * levels, or paints a mark line and stores a label if MarkNextLine came first. Label records move
 * with Scroll and are dropped once wholly outside the region. ClockTick decides when a mark is
 * due, and the two free functions format its text.
 */
#include "spectrum/waterfall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <time.h>
#include <utility>

namespace zv {

Waterfall::Waterfall(int maxWidth, int maxHeight)
    : maxWidth_(std::max(maxWidth, 1)),
      maxHeight_(std::max(maxHeight, 1)),
      pixels_(static_cast<std::size_t>(maxWidth_) * static_cast<std::size_t>(maxHeight_),
              kWaterfallBlank),
      sortScratch_(static_cast<std::size_t>(maxWidth_)) {
  // One label per written line at most, and a line's label stays for the region's height
  // plus its own; the few beyond that (lines written without a scroll) push out the oldest.
  labels_.reserve(static_cast<std::size_t>(maxHeight_ + kTimeMarkLabelHeightPx + 1));
  // Palette 0 is used until SetPalette picks another.
  BuildPalette(0, palette_);
}

void Waterfall::SetArea(int width, int height) {
  width_ = std::clamp(width, 0, maxWidth_);
  height_ = std::clamp(height, 0, maxHeight_);
}

void Waterfall::SetCombined(bool on, int spectrumHeight) {
  combined_ = on;
  spectrumHeight_ = std::clamp(spectrumHeight, 0, maxHeight_);
}

void Waterfall::SetReverse(bool on) { reverse_ = on; }

void Waterfall::SetPalette(int index) { BuildPalette(index, palette_); }

void Waterfall::SetGainContrast(float gain, float contrast) {
  gain_ = gain;
  contrast_ = contrast;
}

int Waterfall::NewLineRow() const noexcept {
  const int rows = RegionHeight();
  // Height 0, or combined mode with a spectrum height of 0, leaves no row; WriteLine returns on
  // the −1.
  if (rows < 1) return -1;
  return EntersAtBottom() ? rows - 1 : 0;
}

void Waterfall::Scroll() noexcept {
  const int rows = RegionHeight();
  const bool up = EntersAtBottom();
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  if (rowBytes > 0) {
    if (up) {
      // Copying from the top down reads each source row before it is overwritten; the entry row
      // keeps its old pixels until WriteLine replaces it.
      for (int y = 0; y + 1 < rows; ++y) std::memcpy(Row(y), Row(y + 1), rowBytes);
    } else {
      for (int y = rows - 1; y > 0; --y) std::memcpy(Row(y), Row(y - 1), rowBytes);
    }
  }
  const int step = up ? -1 : 1;
  for (TimeMarkLabel& label : labels_) label.y += step;
  // With rows = 100, a label whose top reaches y = 100 or y = −14 is gone: none of its 14 rows is
  // still in the region.
  std::erase_if(labels_, [rows](const TimeMarkLabel& label) {
    return label.y >= rows || label.y + kTimeMarkLabelHeightPx <= 0;
  });
}

void Waterfall::WriteLine(const float* levels, int floorFrom, int floorTo) noexcept {
  const int row = NewLineRow();
  if (row < 0 || width_ < 1) return;

  std::uint32_t* const pixels = Row(row);
  if (markPending_) {
    std::fill(pixels, pixels + width_, kTimeMarkColour);
    // At capacity the oldest label goes first, so push_back never grows the vector.
    if (labels_.size() == labels_.capacity()) labels_.erase(labels_.begin());
    // Entering at row 99 the label's top is 85, filling the 14 rows just above the mark.
    const int labelY = EntersAtBottom() ? row - kTimeMarkLabelHeightPx : kTimeMarkLabelTopY;
    labels_.push_back(TimeMarkLabel{std::move(pendingLabel_), kTimeMarkLabelX, labelY});
    pendingLabel_.clear();
    markPending_ = false;
    // The mark row replaces this pass's spectrum line; the levels are not drawn.
    return;
  }

  floorFrom = std::clamp(floorFrom, 0, width_);
  floorTo = std::clamp(floorTo, 0, width_);
  // E.g. floorFrom 300 and floorTo 200 after clamping give an empty range, so the whole line is
  // used.
  if (floorTo - floorFrom < 1) {
    floorFrom = 0;
    floorTo = width_;
  }
  // The range holds at most width_ ≤ maxWidth_ values, which fits the scratch buffer.
  const float floor = WaterfallNoiseFloor(levels + floorFrom, floorTo - floorFrom, sortScratch_.data());
  for (int i = 0; i < width_; ++i) {
    pixels[i] = palette_[static_cast<std::size_t>(WaterfallIndex(levels[i], floor, gain_, contrast_))];
  }
}

bool Waterfall::ClockTick(int secondOfHour, int intervalSeconds) {
  // Repeated messages within the same second mark at most once. With interval 5, seconds 0, 5, 10
  // … mark; with an interval of 0 or less, only second 0 does.
  if (secondOfHour == lastSecond_) return false;
  lastSecond_ = secondOfHour;
  return secondOfHour == 0 || (intervalSeconds > 0 && secondOfHour % intervalSeconds == 0);
}

void Waterfall::MarkNextLine(std::string label) {
  pendingLabel_ = std::move(label);
  markPending_ = true;
}

std::string TimeMarkWavText(int hours, int minutes, int seconds) {
  char text[40];
  // Three ints of up to 11 characters plus two colons fit in 40 bytes.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
  return text;
}

std::string TimeMarkClockText(std::time_t t, bool utc) {
  // The user's time format regardless of whether the program switched its C locale away
  // from "C"; made once, as the environment does not change while we run.
  static const locale_t userTime = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  std::tm parts{};
  if (utc) {
    gmtime_r(&t, &parts);
  } else {
    localtime_r(&t, &parts);
  }
  char text[128];
  // When no user locale could be made, strftime formats with whatever C locale is current.
  const std::size_t n = userTime != static_cast<locale_t>(0)
                            ? strftime_l(text, sizeof text, "%X", &parts, userTime)
                            : std::strftime(text, sizeof text, "%X", &parts);
  // n is what strftime wrote; it is 0 when the text does not fit, giving an empty label.
  return std::string(text, n);
}

}  // namespace zv
