/*
 * Builds the waterfall palettes and maps waterfall levels to palette indices. Each named palette
 * is a short list of knots in kRamps, and BuildPalette expands the chosen list into 256 colours by
 * integer interpolation between neighbouring knots. The name functions translate between the
 * kRamps position and the display name. On the level side, the slider helpers give gain and
 * contrast, WaterfallNoiseFloor gives a line's floor, and WaterfallIndex combines them into an
 * index of 1..255. The curve therefore never selects entry 0.
 */
#include "spectrum/palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace zv {
namespace {

// One knot of a colour ramp: palette entry and its red, green, blue (0..255). Each ramp
// starts at entry 0 and ends at entry 255 with strictly rising entries; the straight lines
// between the knots reproduce the original 256-entry tables within one unit per channel.
struct Knot {
  // BuildPalette's segment search stops on the first knot whose entry is >= k, so the final knot
  // of each ramp must sit on 255.
  std::uint8_t entry;
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// The knot tables are read only through kRamps. Each must start at entry 0, end at 255 and rise
// strictly, or BuildPalette's span and segment search break.
constexpr Knot kLumora[] = {
    {0, 0, 0, 0}, {9, 1, 4, 31}, {23, 6, 12, 66}, {40, 15, 23, 98}, {64, 33, 43, 131},
    {91, 57, 67, 160}, {131, 98, 107, 192}, {181, 157, 163, 222}, {235, 227, 229, 247},
    {255, 255, 255, 255},
};
constexpr Knot kPelvos[] = {
    {0, 0, 0, 0}, {2, 0, 0, 12}, {3, 0, 0, 22}, {4, 0, 0, 24}, {5, 0, 0, 31}, {7, 0, 0, 52},
    {8, 0, 0, 70}, {9, 0, 0, 76}, {10, 0, 0, 86}, {12, 0, 0, 114}, {14, 0, 0, 131},
    {16, 0, 0, 152}, {17, 0, 0, 157}, {18, 0, 0, 169}, {19, 0, 1, 185}, {20, 0, 4, 192},
    {23, 0, 13, 198}, {25, 0, 17, 199}, {27, 0, 25, 202}, {32, 0, 34, 205}, {38, 0, 49, 212},
    {41, 0, 54, 213}, {44, 0, 66, 213}, {48, 0, 76, 217}, {53, 0, 86, 218}, {57, 0, 95, 221},
    {61, 0, 102, 222}, {65, 0, 113, 223}, {70, 0, 129, 225}, {77, 0, 146, 230},
    {80, 0, 151, 231}, {82, 0, 156, 232}, {89, 0, 175, 236}, {94, 0, 184, 239},
    {100, 0, 196, 239}, {104, 0, 212, 241}, {106, 0, 223, 243}, {108, 0, 226, 245},
    {111, 0, 235, 247}, {114, 0, 244, 249}, {115, 0, 248, 250}, {121, 14, 255, 254},
    {122, 15, 255, 252}, {125, 26, 255, 248}, {133, 43, 255, 234}, {136, 51, 255, 232},
    {143, 74, 255, 212}, {146, 87, 255, 207}, {149, 99, 255, 198}, {152, 108, 255, 192},
    {159, 137, 254, 177}, {161, 144, 254, 173}, {163, 154, 254, 170}, {166, 163, 254, 165},
    {171, 182, 254, 156}, {176, 192, 254, 150}, {185, 221, 254, 129}, {190, 235, 254, 120},
    {192, 241, 254, 114}, {196, 254, 254, 109}, {200, 255, 252, 104}, {203, 252, 239, 103},
    {207, 247, 225, 101}, {210, 246, 214, 99}, {212, 245, 207, 97}, {215, 236, 196, 95},
    {218, 231, 180, 94}, {223, 225, 163, 94}, {226, 221, 151, 94}, {229, 215, 141, 94},
    {234, 210, 125, 94}, {235, 208, 123, 94}, {236, 207, 114, 93}, {239, 203, 105, 93},
    {241, 199, 92, 92}, {244, 196, 82, 92}, {247, 192, 73, 92}, {250, 189, 62, 92},
    {255, 188, 48, 92},
};
constexpr Knot kLumoraExt[] = {
    {0, 0, 0, 1}, {6, 0, 0, 11}, {23, 1, 0, 58}, {31, 2, 0, 88}, {52, 1, 0, 146},
    {62, 2, 0, 171}, {66, 7, 0, 180}, {72, 27, 0, 189}, {91, 106, 0, 213}, {96, 127, 0, 214},
    {100, 140, 3, 207}, {104, 153, 7, 192}, {117, 190, 18, 127}, {125, 218, 23, 93},
    {132, 239, 31, 51}, {136, 246, 37, 23}, {139, 249, 43, 9}, {142, 251, 50, 2},
    {150, 252, 73, 1}, {163, 250, 115, 2}, {180, 250, 168, 0}, {192, 246, 206, 0},
    {201, 247, 230, 1}, {206, 249, 242, 8}, {211, 251, 249, 25}, {217, 252, 252, 55},
    {230, 252, 254, 128}, {249, 251, 254, 230}, {253, 252, 254, 245}, {254, 252, 254, 247},
    {255, 255, 255, 255},
};
constexpr Knot kDostel[] = {
    {0, 0, 4, 56}, {3, 0, 5, 58}, {6, 0, 7, 64}, {12, 0, 17, 90}, {16, 2, 26, 111},
    {24, 13, 40, 146}, {40, 29, 64, 197}, {43, 31, 67, 204}, {47, 35, 75, 216},
    {53, 39, 85, 221}, {55, 38, 89, 218}, {58, 35, 96, 204}, {62, 31, 106, 178},
    {68, 21, 123, 130}, {74, 14, 138, 94}, {81, 15, 157, 66}, {86, 22, 175, 55},
    {92, 42, 194, 52}, {98, 65, 200, 53}, {104, 89, 194, 50}, {108, 109, 186, 49},
    {112, 136, 171, 45}, {116, 169, 145, 37}, {120, 200, 111, 25}, {123, 221, 85, 15},
    {126, 233, 65, 8}, {128, 238, 58, 5}, {131, 243, 54, 3}, {149, 246, 54, 3},
    {157, 247, 52, 2}, {161, 247, 53, 3}, {165, 246, 57, 4}, {168, 246, 66, 9},
    {177, 250, 110, 30}, {181, 251, 125, 36}, {186, 252, 136, 41}, {196, 251, 150, 43},
    {202, 251, 160, 41}, {206, 251, 170, 38}, {212, 250, 188, 32}, {216, 251, 200, 37},
    {219, 252, 209, 48}, {222, 252, 216, 64}, {230, 252, 229, 111}, {238, 252, 237, 154},
    {243, 251, 241, 180}, {250, 250, 246, 213}, {252, 250, 249, 220}, {254, 250, 253, 245},
    {255, 250, 255, 255},
};
constexpr Knot kTervik[] = {
    {0, 1, 1, 3}, {11, 1, 1, 34}, {21, 1, 1, 65}, {27, 0, 0, 77}, {34, 0, 0, 88},
    {41, 0, 17, 99}, {45, 0, 31, 104}, {57, 0, 61, 112}, {68, 1, 87, 114}, {72, 1, 96, 112},
    {80, 1, 114, 97}, {92, 0, 134, 72}, {98, 0, 141, 54}, {110, 0, 153, 13}, {113, 18, 155, 1},
    {117, 47, 156, 0}, {118, 56, 157, 0}, {122, 78, 157, 1}, {126, 109, 157, 0},
    {128, 120, 157, 0}, {131, 129, 155, 0}, {139, 157, 148, 1}, {146, 178, 139, 1},
    {152, 188, 130, 0}, {153, 190, 128, 2}, {154, 191, 126, 0}, {167, 204, 100, 1},
    {180, 214, 70, 0}, {191, 228, 39, 0}, {195, 236, 29, 0}, {196, 238, 27, 33},
    {198, 241, 22, 33}, {199, 243, 20, 20}, {201, 246, 29, 29}, {203, 253, 44, 44},
    {204, 254, 47, 47}, {208, 255, 68, 68}, {214, 255, 95, 95}, {221, 255, 118, 118},
    {224, 255, 130, 130}, {228, 255, 149, 149}, {231, 255, 160, 160}, {233, 255, 170, 170},
    {235, 255, 183, 183}, {239, 255, 199, 199}, {242, 255, 207, 207}, {252, 255, 237, 237},
    {254, 255, 244, 244}, {255, 255, 250, 250},
};

// Pairs a display name with its knots. The position of the pair in kRamps is the palette index.
struct Ramp {
  const char* name;
  std::span<const Knot> knots;
};

// Reordering these entries changes which palette a given index, and so a stored index, selects.
constexpr Ramp kRamps[kPaletteCount] = {
    {"Lumora", kLumora},
    {"Pelvo's", kPelvos},
    {"Lumora Ext", kLumoraExt},
    {"Dostel", kDostel},
    {"Tervik", kTervik},
};

// a + (b − a)·t / span rounded to the nearest unit (halves up); exact in integers, so the
// knots themselves come out unchanged.
std::uint32_t Interpolate(int a, int b, int t, int span) {
  const int num = a * span + (b - a) * t;  // >= 0: a point between two non-negative values
  // Adding span before halving rounds to nearest. For a 10, b 20, t 1, span 3: num is 40 and (80 +
  // 3) / 6 = 13, the rounding of 13.33. For a 0, b 1, t 1, span 2: (2 + 2) / 4 = 1, so the half
  // rounds up.
  return static_cast<std::uint32_t>((2 * num + span) / (2 * span));
}

}  // namespace

const char* PaletteName(int index) {
  // Guards the kRamps lookup, so a bad index yields nullptr instead of reading past the array.
  if (index < 0 || index >= kPaletteCount) return nullptr;
  return kRamps[index].name;
}

int PaletteIndex(std::string_view name) {
  for (int i = 0; i < kPaletteCount; ++i) {
    // Compares full strings, so a name with a different case or trailing space gives −1.
    if (name == kRamps[i].name) return i;
  }
  return -1;
}

void BuildPalette(int index, Palette& palette) {
  // Falling back to 0 keeps kRamps[index] in range for any input.
  if (index < 0 || index >= kPaletteCount) index = 0;
  const std::span<const Knot> knots = kRamps[index].knots;
  // Entry 0 is left as 0, which has alpha 0, unlike the opaque entries filled below.
  palette[0] = 0;
  std::size_t segment = 0;  // knots[segment] .. knots[segment + 1] bracket the entry
  for (int k = 1; k < 256; ++k) {
    while (knots[segment + 1].entry < k) ++segment;
    const Knot& lo = knots[segment];
    const Knot& hi = knots[segment + 1];
    const int span = hi.entry - lo.entry;
    const int t = k - lo.entry;
    // Packs the colour as 0xAARRGGBB. Because << binds tighter than |, each channel is shifted
    // before the OR.
    palette[static_cast<std::size_t>(k)] = 0xFF000000u |
                                           Interpolate(lo.red, hi.red, t, span) << 16 |
                                           Interpolate(lo.green, hi.green, t, span) << 8 |
                                           Interpolate(lo.blue, hi.blue, t, span);
  }
}

float WaterfallGainFromSlider(int position) {
  // Position 0 gives 0.1, 98 gives 5.0 (kDefaultWaterfallGain), and 200 gives 10.1.
  return static_cast<float>(position + 2) * 0.05f;
}

float WaterfallContrastFromSlider(int position) {
  // The factor is 1/83.2. Position 96 gives 104/83.2 = 1.25, which is kDefaultWaterfallContrast.
  return static_cast<float>(position + 8) * 0.0120192312f;
}

float WaterfallNoiseFloor(const float* levels, int n, float* scratch) noexcept {
  if (n < 1) return std::numeric_limits<float>::quiet_NaN();
  // Selection reorders its range, so it runs on the copy in scratch and the caller's line keeps
  // its order.
  std::copy(levels, levels + n, scratch);
  // A strict weak order even with NaN in the line (NaN above every number); the plain
  // operator< is not one, and selection with it may read outside the range.
  const auto nanLast = [](float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
  // n = 8 selects element 2, the third smallest. n from 1 to 3 selects element 0, the minimum.
  float* const quartile = scratch + n / 4;
  // Afterwards only the quartile slot holds its sorted value. The rest of scratch is merely
  // partitioned around it.
  std::nth_element(scratch, quartile, scratch + n, nanLast);
  return *quartile;
}

int WaterfallIndex(float level, float floor, float gain, float contrast) noexcept {
  // The negated test sends both F >= 160 and a NaN F to 1 before 160 − F could be zero or negative
  // in the division below.
  if (!(floor < 160.0f)) return 1;  // also NaN
  float v = gain * (level - floor);
  // Levels below the floor clip to 0, give w = 0 and so end on index 1.
  if (v < 0.0f) v = 0.0f;
  // For F 40, level 100, G 1 and C 1: v is 60, w is 60/120 = 0.5, scaled is 127.5, and the index
  // is 128. With G above 1, w can exceed 1, and the clamp below then gives 255.
  const float w = std::pow(v / (160.0f - floor), contrast);
  const float scaled = w * 255.0f;
  // Written so that NaN (from any input) falls to 1 without a float→int conversion.
  if (!(scaled >= 1.0f)) return 1;
  if (scaled >= 255.0f) return 255;
  // This line is reached only for 1 <= scaled < 255, so the rounded index stays within 1..255.
  return static_cast<int>(std::lround(scaled));
}

}  // namespace zv
