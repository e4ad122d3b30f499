/*
 * Linear map between dB levels and pixel rows, plus the grid step and first grid line that
 * ForEachGridLine walks. The constructor raises the bounds once, so every later call sees bottom <
 * top and y₀ >= 0.
 */
#include "spectrum/level_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zv {

// topDb_ is raised against the already raised bottomDb_, which relies on bottomDb_ being declared
// first. For example, (−200, −300, 5) gives bottom −160 and top −159.
LevelAxis::LevelAxis(int bottomDb, int topDb, int scaleLineY) noexcept
    : bottomDb_(std::max(bottomDb, kSpectrumFloorDb)),
      topDb_(std::max(topDb, bottomDb_ + 1)),
      scaleLineY_(std::max(scaleLineY, 0)) {}

int LevelAxis::Y(double levelDb) const noexcept {
  // With top 0, bottom −100 and y₀ 200, a level of −30 dB gives −30·200/−100 = row 60.
  return static_cast<int>(std::lround((levelDb - topDb_) * scaleLineY_ / (bottomDb_ - topDb_)));
}

double LevelAxis::Level(int y) const noexcept {
  // With no rows there is no slope to invert, so every row reads as the top.
  if (scaleLineY_ == 0) return topDb_;
  return static_cast<double>(y) * (bottomDb_ - topDb_) / scaleLineY_ + topDb_;
}

double LevelAxis::PixelsPer10Db() const noexcept {
  return 10.0 * scaleLineY_ / (topDb_ - bottomDb_);
}

int LevelAxis::GridStepDb(SpectrumKind kind) const noexcept {
  const double p = PixelsPer10Db();
  const bool main = kind == SpectrumKind::kMain;
  if (p >= 90.0) return 1;
  if (p >= (main ? 50.0 : 70.0)) return 2;
  if (p >= (main ? 22.0 : 30.0)) return 5;
  return 10;
}

int LevelAxis::FirstGridLine(int step) const noexcept {
  // This uses floor, not truncation: top −25 with step 10 gives −30, whereas truncation would give
  // −20, which lies above the top.
  return static_cast<int>(std::floor(static_cast<double>(topDb_) / step)) * step;
}

std::string LevelAxis::GridLabel(int db) {
  char text[16];
  if (db == 0) {
    std::snprintf(text, sizeof text, "  0");
  } else if (db > 0) {
    std::snprintf(text, sizeof text, "%d", db);
  } else if (db > -10) {
    std::snprintf(text, sizeof text, "    %d", db);
  } else if (db > -100) {
    std::snprintf(text, sizeof text, "  %d", db);
  } else {
    std::snprintf(text, sizeof text, "%d", db);
  }
  return text;
}

}  // namespace zv
