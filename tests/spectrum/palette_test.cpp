/*
 * Checks that BuildPalette fills a 256-entry table for each palette index so that it passes
 * through that palette's knot colours with straight lines between them, and that palette names and
 * indices map both ways. It also checks the waterfall mapping from a level to a palette index.
 * Gain and contrast come from slider positions and the floor from the lower quartile of a level
 * line, and each feeds WaterfallIndex. The expected values are written out as plain numbers, so
 * any change to a ramp or to the curve shows up here.
 */
#include "spectrum/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zv {
namespace {

// One expected point on a ramp: the palette entry index and its colour, which the ramp test
// accepts within 1 per channel.
struct KnotColour {
  int entry;
  std::uint32_t rgb;  // 0xRRGGBB
};

// kRampCases is looked up by position, so its order must match the palette indices that
// BuildPalette and PaletteName use.
struct RampCase {
  const char* name;
  std::vector<KnotColour> knots;
};

// The published ramps of the five palettes, knot by knot.
const std::vector<RampCase> kRampCases = {
    {"Lumora", {
        {0, 0x000000}, {9, 0x01041F}, {23, 0x060C42}, {40, 0x0F1762}, {64, 0x212B83},
        {91, 0x3943A0}, {131, 0x626BC0}, {181, 0x9DA3DE}, {235, 0xE3E5F7}, {255, 0xFFFFFF},
    }},
    {"Pelvo's", {
        {0, 0x000000}, {2, 0x00000C}, {3, 0x000016}, {4, 0x000018}, {5, 0x00001F},
        {7, 0x000034}, {8, 0x000046}, {9, 0x00004C}, {10, 0x000056}, {12, 0x000072},
        {14, 0x000083}, {16, 0x000098}, {17, 0x00009D}, {18, 0x0000A9}, {19, 0x0001B9},
        {20, 0x0004C0}, {23, 0x000DC6}, {25, 0x0011C7}, {27, 0x0019CA}, {32, 0x0022CD},
        {38, 0x0031D4}, {41, 0x0036D5}, {44, 0x0042D5}, {48, 0x004CD9}, {53, 0x0056DA},
        {57, 0x005FDD}, {61, 0x0066DE}, {65, 0x0071DF}, {70, 0x0081E1}, {77, 0x0092E6},
        {80, 0x0097E7}, {82, 0x009CE8}, {89, 0x00AFEC}, {94, 0x00B8EF}, {100, 0x00C4EF},
        {104, 0x00D4F1}, {106, 0x00DFF3}, {108, 0x00E2F5}, {111, 0x00EBF7}, {114, 0x00F4F9},
        {115, 0x00F8FA}, {121, 0x0EFFFE}, {122, 0x0FFFFC}, {125, 0x1AFFF8}, {133, 0x2BFFEA},
        {136, 0x33FFE8}, {143, 0x4AFFD4}, {146, 0x57FFCF}, {149, 0x63FFC6}, {152, 0x6CFFC0},
        {159, 0x89FEB1}, {161, 0x90FEAD}, {163, 0x9AFEAA}, {166, 0xA3FEA5}, {171, 0xB6FE9C},
        {176, 0xC0FE96}, {185, 0xDDFE81}, {190, 0xEBFE78}, {192, 0xF1FE72}, {196, 0xFEFE6D},
        {200, 0xFFFC68}, {203, 0xFCEF67}, {207, 0xF7E165}, {210, 0xF6D663}, {212, 0xF5CF61},
        {215, 0xECC45F}, {218, 0xE7B45E}, {223, 0xE1A35E}, {226, 0xDD975E}, {229, 0xD78D5E},
        {234, 0xD27D5E}, {235, 0xD07B5E}, {236, 0xCF725D}, {239, 0xCB695D}, {241, 0xC75C5C},
        {244, 0xC4525C}, {247, 0xC0495C}, {250, 0xBD3E5C}, {255, 0xBC305C},
    }},
    {"Lumora Ext", {
        {0, 0x000001}, {6, 0x00000B}, {23, 0x01003A}, {31, 0x020058}, {52, 0x010092},
        {62, 0x0200AB}, {66, 0x0700B4}, {72, 0x1B00BD}, {91, 0x6A00D5}, {96, 0x7F00D6},
        {100, 0x8C03CF}, {104, 0x9907C0}, {117, 0xBE127F}, {125, 0xDA175D}, {132, 0xEF1F33},
        {136, 0xF62517}, {139, 0xF92B09}, {142, 0xFB3202}, {150, 0xFC4901}, {163, 0xFA7302},
        {180, 0xFAA800}, {192, 0xF6CE00}, {201, 0xF7E601}, {206, 0xF9F208}, {211, 0xFBF919},
        {217, 0xFCFC37}, {230, 0xFCFE80}, {249, 0xFBFEE6}, {253, 0xFCFEF5}, {254, 0xFCFEF7},
        {255, 0xFFFFFF},
    }},
    {"Dostel", {
        {0, 0x000438}, {3, 0x00053A}, {6, 0x000740}, {12, 0x00115A}, {16, 0x021A6F},
        {24, 0x0D2892}, {40, 0x1D40C5}, {43, 0x1F43CC}, {47, 0x234BD8}, {53, 0x2755DD},
        {55, 0x2659DA}, {58, 0x2360CC}, {62, 0x1F6AB2}, {68, 0x157B82}, {74, 0x0E8A5E},
        {81, 0x0F9D42}, {86, 0x16AF37}, {92, 0x2AC234}, {98, 0x41C835}, {104, 0x59C232},
        {108, 0x6DBA31}, {112, 0x88AB2D}, {116, 0xA99125}, {120, 0xC86F19}, {123, 0xDD550F},
        {126, 0xE94108}, {128, 0xEE3A05}, {131, 0xF33603}, {149, 0xF63603}, {157, 0xF73402},
        {161, 0xF73503}, {165, 0xF63904}, {168, 0xF64209}, {177, 0xFA6E1E}, {181, 0xFB7D24},
        {186, 0xFC8829}, {196, 0xFB962B}, {202, 0xFBA029}, {206, 0xFBAA26}, {212, 0xFABC20},
        {216, 0xFBC825}, {219, 0xFCD130}, {222, 0xFCD840}, {230, 0xFCE56F}, {238, 0xFCED9A},
        {243, 0xFBF1B4}, {250, 0xFAF6D5}, {252, 0xFAF9DC}, {254, 0xFAFDF5}, {255, 0xFAFFFF},
    }},
    {"Tervik", {
        {0, 0x010103}, {11, 0x010122}, {21, 0x010141}, {27, 0x00004D}, {34, 0x000058},
        {41, 0x001163}, {45, 0x001F68}, {57, 0x003D70}, {68, 0x015772}, {72, 0x016070},
        {80, 0x017261}, {92, 0x008648}, {98, 0x008D36}, {110, 0x00990D}, {113, 0x129B01},
        {117, 0x2F9C00}, {118, 0x389D00}, {122, 0x4E9D01}, {126, 0x6D9D00}, {128, 0x789D00},
        {131, 0x819B00}, {139, 0x9D9401}, {146, 0xB28B01}, {152, 0xBC8200}, {153, 0xBE8002},
        {154, 0xBF7E00}, {167, 0xCC6401}, {180, 0xD64600}, {191, 0xE42700}, {195, 0xEC1D00},
        {196, 0xEE1B21}, {198, 0xF11621}, {199, 0xF31414}, {201, 0xF61D1D}, {203, 0xFD2C2C},
        {204, 0xFE2F2F}, {208, 0xFF4444}, {214, 0xFF5F5F}, {221, 0xFF7676}, {224, 0xFF8282},
        {228, 0xFF9595}, {231, 0xFFA0A0}, {233, 0xFFAAAA}, {235, 0xFFB7B7}, {239, 0xFFC7C7},
        {242, 0xFFCFCF}, {252, 0xFFEDED}, {254, 0xFFF4F4}, {255, 0xFFFAFA},
    }},
};

// Pulls one 8-bit channel out of a packed colour: shift 16 gives red, 8 green and 0 blue. For
// example, Channel(0x3943A0, 8) is 0x43.
int Channel(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

TEST(Palette, EveryRampPassesThroughItsKnots) {
  // The loop below reads kRampCases by palette index, so the table must have exactly one case per
  // palette.
  ASSERT_EQ(kRampCases.size(), static_cast<std::size_t>(kPaletteCount));
  for (int index = 0; index < kPaletteCount; ++index) {
    const RampCase& ramp = kRampCases[static_cast<std::size_t>(index)];
    SCOPED_TRACE(ramp.name);
    Palette palette;
    // Entry 0 must end up 0 and every other entry must have 0xFF as its top byte, while this fill
    // has neither. Any entry BuildPalette leaves unwritten therefore fails one of the two checks
    // below.
    palette.fill(0x12345678u);  // every entry must be written
    BuildPalette(index, palette);
    EXPECT_EQ(palette[0], 0u);
    for (int k = 1; k < 256; ++k) {
      // The top byte of every shown entry is 0xFF, so only the low 24 bits carry the 0xRRGGBB
      // colour compared against the knots.
      EXPECT_EQ(palette[static_cast<std::size_t>(k)] >> 24, 0xFFu) << "entry " << k;
    }
    for (const KnotColour& knot : ramp.knots) {
      if (knot.entry == 0) continue;  // entry 0 is never shown and stays 0
      const std::uint32_t got = palette[static_cast<std::size_t>(knot.entry)];
      // The tolerance of 1 per channel lets the built ramp round differently from the published
      // values without failing.
      for (const int shift : {16, 8, 0}) {
        EXPECT_LE(std::abs(Channel(got, shift) - Channel(knot.rgb, shift)), 1)
            << "entry " << knot.entry << " channel shift " << shift << " got " << std::hex << got;
      }
    }
  }
}

// The expected entries hold the interpolated channels rounded to the nearest integer.
TEST(Palette, EntriesBetweenKnotsFollowStraightLines) {
  // Lumora 0 (0, 0, 0) … 9 (1, 4, 31): entry 5 = (5/9, 20/9, 155/9) = (0.56, 2.2, 17.2).
  // Tervik 57 (0, 61, 112) … 68 (1, 87, 114): entry 62 = (0.45, 72.8, 112.9).
  Palette lumora;
  Palette tervik;
  BuildPalette(0, lumora);
  BuildPalette(4, tervik);
  // 0.56, 2.2 and 17.2 round to 1, 2 and 17 (0x11), which packs to 0xFF010211.
  EXPECT_EQ(lumora[5], 0xFF010211u);
  // 0.45, 72.8 and 112.9 round to 0, 73 (0x49) and 113 (0x71).
  EXPECT_EQ(tervik[62], 0xFF004971u);
}

// A name's position in this list is its index, and PaletteIndex must return that same position for
// the exact name.
TEST(Palette, NamesAndIndicesMatchTheSelectionList) {
  const char* const names[] = {"Lumora", "Pelvo's", "Lumora Ext", "Dostel", "Tervik"};
  for (int i = 0; i < kPaletteCount; ++i) {
    ASSERT_NE(PaletteName(i), nullptr);
    EXPECT_STREQ(PaletteName(i), names[i]);
    EXPECT_EQ(PaletteIndex(names[i]), i);
  }
  // Indices just outside 0 … kPaletteCount − 1 give no name instead of a fallback.
  EXPECT_EQ(PaletteName(-1), nullptr);
  EXPECT_EQ(PaletteName(kPaletteCount), nullptr);
  // Matching is exact: a case change, a missing apostrophe, a trailing space, an empty string or
  // an extra suffix all give −1.
  for (const char* unknown : {"lumora", "Pelvos", "Lumora ", "", "Lumora Ext2"}) {
    EXPECT_EQ(PaletteIndex(unknown), -1) << '"' << unknown << '"';
  }
}

// BuildPalette does not reject an index one past the last palette. It builds palette 0 instead, so
// callers always get a filled table.
TEST(Palette, OutOfRangeIndexBuildsTheFirstPalette) {
  Palette first;
  Palette odd;
  BuildPalette(0, first);
  BuildPalette(kPaletteCount, odd);
  EXPECT_EQ(odd, first);
}

TEST(WaterfallCurve, SliderEndsGiveTheGainAndContrastRanges) {
  EXPECT_NEAR(WaterfallGainFromSlider(0), 0.1f, 1e-6f);
  EXPECT_NEAR(WaterfallGainFromSlider(200), 10.1f, 1e-5f);
  EXPECT_NEAR(WaterfallContrastFromSlider(0), 8.0f / 83.2f, 1e-6f);
  EXPECT_NEAR(WaterfallContrastFromSlider(200), 2.5f, 1e-6f);
}

// The expected indices follow round(255 × (gain × (level − floor) / (160 − floor))^contrast), kept
// within 1 … 255, with 160 as the top of the scale. For example, with a floor of 40 and a level of
// 120, gain 0.5 gives (0.5 × 80 / 120) × 255 = 85.
TEST(WaterfallCurve, IndexFollowsGainAndContrast) {
  struct Case {
    float level, floor, gain, contrast;
    int index;
  };
  const Case cases[] = {
      {120.0f, 40.0f, 1.0f, 1.0f, 170},    // 80 / 120 × 255
      {120.0f, 40.0f, 1.0f, 2.0f, 113},    // (2/3)² × 255 = 113.3
      {120.0f, 40.0f, 0.5f, 1.0f, 85},     // 40 / 120 × 255
      {120.0f, 40.0f, 10.1f, 1.0f, 255},   // far above the top: limited
      {160.0f, 40.0f, 1.0f, 0.096f, 255},  // the top of the scale
      {100.0f, 0.0f, 1.0f, 1.0f, 159},     // 100 / 160 × 255 = 159.4
      {40.1f, 40.0f, 1.0f, 1.0f, 1},       // 0.2 rounds to 0, shown as 1
      {10.0f, 40.0f, 10.1f, 0.096f, 1},    // below the floor
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaterfallIndex(c.level, c.floor, c.gain, c.contrast), c.index)
        << "L " << c.level << " F " << c.floor << " G " << c.gain << " C " << c.contrast;
  }
}

// At the floor the fraction is 0, and 0 raised to any positive contrast stays 0, so the index is
// lifted to 1 whatever the gain. Floors up to 159.9 check this close to the top of the scale too.
TEST(WaterfallCurve, PointsAtTheFloorAreDarkestForAnyGainAndContrast) {
  for (const float floor : {0.0f, 37.5f, 120.0f, 159.9f}) {
    for (const int gainPos : {0, 35, 200}) {
      for (const int contrastPos : {0, 49, 200}) {
        EXPECT_EQ(WaterfallIndex(floor, floor, WaterfallGainFromSlider(gainPos),
                                 WaterfallContrastFromSlider(contrastPos)),
                  1)
            << "F " << floor << " gain pos " << gainPos << " contrast pos " << contrastPos;
      }
    }
  }
}

// A NaN in any argument gives index 1. So does a floor at or above 160, where 160 − floor leaves
// no room for levels.
TEST(WaterfallCurve, NaNOrNoRoomAboveTheFloorGivesIndexOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(WaterfallIndex(nan, 40.0f, 1.0f, 1.0f), 1);
  EXPECT_EQ(WaterfallIndex(120.0f, nan, 1.0f, 1.0f), 1);
  EXPECT_EQ(WaterfallIndex(120.0f, 40.0f, nan, 1.0f), 1);
  EXPECT_EQ(WaterfallIndex(120.0f, 40.0f, 1.0f, nan), 1);
  EXPECT_EQ(WaterfallIndex(160.0f, 160.0f, 5.0f, 1.25f), 1);
  EXPECT_EQ(WaterfallIndex(160.0f, 170.0f, 5.0f, 1.25f), 1);
}

// A fixed seed keeps the random lines repeatable. Running n from 1 to 64 also covers n below 4,
// where n / 4 is 0 and the floor is the smallest level. For n = 10 it is element 2 of the sorted
// line, the third smallest.
TEST(WaterfallNoiseFloor, IsTheLowerQuartileOfTheSortedLine) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> level(0.0f, 160.0f);
  for (int n = 1; n <= 64; ++n) {
    std::vector<float> line(static_cast<std::size_t>(n));
    for (float& v : line) v = level(rng);
    const std::vector<float> before = line;
    // The caller supplies a scratch buffer of n floats; the function must do its reordering there
    // and leave the line it reads untouched.
    std::vector<float> scratch(line.size());
    std::vector<float> sorted = line;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(WaterfallNoiseFloor(line.data(), n, scratch.data()), sorted[static_cast<std::size_t>(n / 4)])
        << "n " << n;
    EXPECT_EQ(line, before) << "the level line itself must stay as it is";
  }
}

// NaN points are ordered after every number, so they only move the quartile when there are enough
// of them to reach it.
TEST(WaterfallNoiseFloor, NaNPointsSortAboveAllLevels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Numbers 1..5 and three NaN: element 8 / 4 = 2 of (1 2 3 4 5 NaN NaN NaN) is 3.
  const std::vector<float> line = {nan, 5.0f, 1.0f, 3.0f, nan, 2.0f, 4.0f, nan};
  std::vector<float> scratch(line.size());
  EXPECT_EQ(WaterfallNoiseFloor(line.data(), 8, scratch.data()), 3.0f);
  const std::vector<float> allNan(5, nan);
  // When every point is NaN, the quartile element is itself NaN, and the result keeps it rather
  // than substituting a level.
  EXPECT_TRUE(std::isnan(WaterfallNoiseFloor(allNan.data(), 5, scratch.data())));
}

}  // namespace
}  // namespace zv
