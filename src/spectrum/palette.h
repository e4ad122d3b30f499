#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zv {

// Waterfall colour palettes and the level-to-colour curve shared by the main and the aux
// spectrum windows.
//
// A palette is 256 colours in 0xAARRGGBB (alpha always 255). Entry 0 is 0 and never
// used: the colour curve yields indices 1..255, so index 1 is the darkest visible colour
// and marks "at or below the noise floor".

inline constexpr int kPaletteCount = 5;

using Palette = std::array<std::uint32_t, 256>;

// Display name of palette index 0..kPaletteCount-1 ("Lumora", "Pelvo's", "Lumora Ext",
// "Dostel", "Tervik"; this order is the index stored in the settings). nullptr outside.
const char* PaletteName(int index);

// Index of a palette by its display name (exact, case-sensitive); -1 when unknown.
int PaletteIndex(std::string_view name);

// Fills palette[1..255] from the colour ramp of palette `index` (0..kPaletteCount-1) and
// sets palette[0] = 0. Each ramp is a list of knots; between two knots every channel runs
// linearly with the entry number and is rounded to the nearest unit. An index outside the
// list builds palette 0.
void BuildPalette(int index, Palette& palette);

// Slider positions 0..200 of "Waterfall Gain" and "Waterfall Contrast".
// Gain G = (p + 2) × 0.05, 0.1 .. 10.1 (linear factor on dB above the floor).
float WaterfallGainFromSlider(int position);
// Contrast exponent C = (p + 8) / 83.2, about 0.096 .. 2.5.
float WaterfallContrastFromSlider(int position);

// Gain and contrast a window uses before any settings reach it.
inline constexpr float kDefaultWaterfallGain = 5.0f;
inline constexpr float kDefaultWaterfallContrast = 1.25f;

// Noise floor F of a waterfall line: the lower quartile, element n / 4 (integer division)
// of the n levels sorted ascending. Levels are dB above −160 (0..160).
//   levels  : n values, n >= 1 (n < 1 gives NaN, which maps every point to index 1)
//   scratch : room for n floats; overwritten. No allocation.
// NaN levels sort above every number, so a few bad points do not disturb the quartile.
float WaterfallNoiseFloor(const float* levels, int n, float* scratch) noexcept;

// Level → palette index 1..255.
//   level    : 0..160 (dB above −160)
//   floor    : noise floor F from WaterfallNoiseFloor, same scale
//   gain     : G, > 0
//   contrast : C, > 0
// v = G (level − F), clipped at 0; w = (v / (160 − F))^C; index = round(255 w), at most
// 255 and at least 1. A NaN anywhere, or F >= 160 (no room above the floor), gives 1.
int WaterfallIndex(float level, float floor, float gain, float contrast) noexcept;

}  // namespace zv
