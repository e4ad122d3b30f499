#pragma once

// The vertical axis of a spectrum area: which pixel row shows which level, and the dB grid
// drawn behind the trace.
//
// Levels are dB relative to a full-scale tone (0 dB) down to −160 dB. The axis shows the
// range bottom … top (the "Spectrum Base" and "Spectrum Range" settings) over the rows
// 0 … y₀, y₀ being the scale line at the bottom of the spectrum area: top at row 0, bottom
// at row y₀. Qt-free; the windows paint what it says.

#include <string>

#include "spectrum/spectrum_engine.h"

namespace zv {

// Lowest level a display shows, dB.
inline constexpr int kSpectrumFloorDb = -160;

class LevelAxis {
 public:
  // bottomDb >= −160 and topDb > bottomDb (a top above 0 dB leaves room above full scale;
  // the values are raised to meet these); scaleLineY: y₀, rows of the spectrum above the
  // scale (>= 0; 0 leaves no room and puts every level on row 0).
  LevelAxis(int bottomDb, int topDb, int scaleLineY) noexcept;

  int BottomDb() const noexcept { return bottomDb_; }
  int TopDb() const noexcept { return topDb_; }
  int ScaleLineY() const noexcept { return scaleLineY_; }

  // Row of a level: round((level − top) × y₀ / (bottom − top)); levels below the bottom
  // give rows below y₀ (the trace clips them there).
  int Y(double levelDb) const noexcept;
  // The level shown on row y (the cursor read-out), the inverse of Y.
  double Level(int y) const noexcept;
  // Rows 10 dB take (may be fractional).
  double PixelsPer10Db() const noexcept;

  // Step of the dB grid, 1, 2, 5 or 10 dB, from the height of 10 dB in pixels p:
  // main window p >= 90 → 1, >= 50 → 2, >= 22 → 5, else 10; aux window 90 / 70 / 30.
  int GridStepDb(SpectrumKind kind) const noexcept;

  // Calls line(levelDb, y) for every grid line top to bottom: each multiple of the step from
  // the top down to the bottom whose row lies at least 3 pixels above the scale line.
  template <typename Fn>
  void ForEachGridLine(SpectrumKind kind, Fn&& line) const {
    const int step = GridStepDb(kind);
    for (int db = FirstGridLine(step); db >= bottomDb_; db -= step) {
      const int y = Y(db);
      if (y <= scaleLineY_ - kMinGridClearancePx) line(db, y);
    }
  }

  // Grid labels, right-aligned by padding: "  0" at 0 dB, "    -5" from −9 to −1,
  // "  -40" from −99 to −10, "-120" below (and positive levels as plain numbers).
  static std::string GridLabel(int db);

 private:
  static constexpr int kMinGridClearancePx = 3;
  // The largest multiple of step at or below the top.
  int FirstGridLine(int step) const noexcept;
  int bottomDb_;
  int topDb_;
  int scaleLineY_;
};

}  // namespace zv
