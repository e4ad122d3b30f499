/*
 * Checks the mode table's lookups and the per-mode filter-edge memory against fixed expected
 * values. The lookups (selectivity tap rounding, presets and captions, symmetry, audio gain, meter
 * decay, band-pass fractions) are called directly with mode, submode and sideband.
 * FilterEdgeMemory is driven only through Switch, which takes the mode being left with its current
 * edges, the mode being entered and the CW pitch, and returns the entered mode's edges. The tests
 * chain calls, so each call passes on the edges the previous one returned. Store and Restore move
 * the slots as a flat float array, with the CW width passed separately.
 */
#include "dsp/mode_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/fir_design.h"

namespace zv {
namespace {

// Typed counts come out odd and between 31 and 1537. An even value goes up to the next odd (1000 →
// 1001, 32 → 33, 1536 → 1537). Values outside the range, including negatives and both int
// extremes, are clamped (1538 → 1537, -8 → 31).
TEST(ModeTable, SelectivityTapsAreOddAndWithinRange) {
  const struct { int typed; int taps; } cases[] = {
      {1000, 1001}, {20, 31},     {5000, 1537}, {1600, 1537}, {1001, 1001}, {31, 31},
      {30, 31},     {32, 33},     {1536, 1537}, {1537, 1537}, {1538, 1537}, {0, 31},
      {-8, 31},     {std::numeric_limits<int>::max(), 1537}, {std::numeric_limits<int>::min(), 31},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseMfTaps(c.typed), c.taps) << "typed " << c.typed;
}

// Each row picks preset slot 0 to 3 of the returned arrays. The lo and hi edges are exact integer
// Hz, and the caption is compared as text. A caption is not always the width: SAM lower -4000 … 20
// is captioned 4000, and user 40 … 11950 is captioned 12K.
TEST(ModeTable, PresetsAndCaptionsSpotChecks) {
  const struct {
    int mode, sub, side, preset, lo, hi;
    const char* caption;
  } cases[] = {
      {kModeAm, 0, 0, 0, -2600, 2600, "5200"},
      {kModeAm, 0, 0, 3, -5500, 5500, "11K"},
      {kModeSam, 0, kSamBoth, 1, -3000, 3000, "6000"},
      {kModeSam, 0, kSamLower, 2, -4000, 20, "4000"},
      {kModeSam, 0, kSamUpper, 3, -20, 5500, "5500"},
      {kModeFm, kNfm, 0, 0, -5000, 5000, "10K"},
      {kModeFm, kNfm, 0, 2, -7500, 7500, "15K"},
      {kModeFm, kMfm, 0, 3, -21500, 21500, "43K"},
      {kModeFm, kWfm, 0, 1, -40000, 40000, "80K"},
      {kModeFm, kSwfm, 0, 3, -96000, 96000, "192K"},
      {kModeLsb, 0, 0, 0, -2000, -250, "2000"},
      {kModeLsb, 0, 0, 3, -2700, -50, "2700"},
      {kModeUsb, 0, 0, 1, 200, 2200, "2200"},
      {kModeDsb, 0, 0, 2, -2400, 2400, "4800"},
      {kModeDsb, 0, 0, 3, -2700, 2700, "5400"},
      {kModeUser, 0, 0, 0, 1000, 8000, "7000"},
      {kModeUser, 0, 0, 3, 40, 11950, "12K"},
  };
  for (const auto& c : cases) {
    // The trace shows the preset counted from 1, while the arrays are indexed from 0.
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sub " << c.sub << " side " << c.side
                                    << " preset " << c.preset + 1);
    const FilterPresets p = PresetsFor(c.mode, c.sub, c.side);
    EXPECT_EQ(p.lo[c.preset], c.lo);
    EXPECT_EQ(p.hi[c.preset], c.hi);
    EXPECT_EQ(std::string(p.captions[c.preset]), c.caption);
  }
  // Submode and sideband matter only in their own mode.
  EXPECT_EQ(PresetsFor(kModeUsb, 3, 2).lo[0], 250);
  // AM accepts submode 7 and sideband 9 without throwing, while out-of-range values in FM or SAM
  // throw in the next test.
  EXPECT_EQ(PresetsFor(kModeAm, 7, 9).hi[3], 5500);
}

TEST(ModeTable, CwPresetsAreWidthsAroundThePitch) {
  const FilterPresets p = PresetsFor(kModeCw, 0, 0);
  const int widths[4] = {150, 250, 500, 750};
  const char* captions[4] = {"150", "250", "500", "750"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.hi[k] - p.lo[k], widths[k]);
    // A zero sum means each CW preset is centred on 0 Hz.
    EXPECT_EQ(p.hi[k] + p.lo[k], 0);
    EXPECT_EQ(std::string(p.captions[k]), captions[k]);
  }
  // CwEdges places the width evenly around the pitch: 700 ± 250 gives 450 … 950.
  const FilterEdges e = CwEdges(700.0f, 500.0f);
  EXPECT_EQ(e.lowHz, 450.0f);
  EXPECT_EQ(e.highHz, 950.0f);
}

// The switching mode and a negative mode have no presets. An FM submode of 4 or a SAM sideband of
// 3 also has none, because only those modes read these fields.
TEST(ModeTable, NoPresetsOutsideTheModes) {
  EXPECT_THROW(PresetsFor(kModeSwitching, 0, 0), std::invalid_argument);
  EXPECT_THROW(PresetsFor(-1, 0, 0), std::invalid_argument);
  EXPECT_THROW(PresetsFor(kModeFm, 4, 0), std::invalid_argument);
  EXPECT_THROW(PresetsFor(kModeSam, 0, 3), std::invalid_argument);
}

// Only SAM with a single sideband gets gain 8.475 instead of 6. FM in every submode and the user
// mode decay the meter peak by 0.945, and the rest by 0.85.
TEST(ModeTable, SymmetryGainAndMeterDecayPerMode) {
  const struct {
    int mode, sub, side;
    bool symmetric;
    float gain, decay;
  } cases[] = {
      {kModeAm, 0, 0, true, 6.0f, 0.85f},
      {kModeSam, 0, kSamBoth, true, 6.0f, 0.85f},
      {kModeSam, 0, kSamLower, false, 8.475f, 0.85f},
      {kModeSam, 0, kSamUpper, false, 8.475f, 0.85f},
      {kModeFm, kNfm, 0, true, 3.0f, 0.945f},
      {kModeFm, kMfm, 0, true, 3.0f, 0.945f},
      {kModeFm, kWfm, 0, true, 3.0f, 0.945f},
      {kModeFm, kSwfm, 0, true, 3.0f, 0.945f},
      {kModeLsb, 0, 0, false, 3.0f, 0.85f},
      {kModeUsb, 0, 0, false, 3.0f, 0.85f},
      {kModeDsb, 0, 0, true, 3.0f, 0.85f},
      {kModeCw, 0, 0, false, 3.0f, 0.85f},
      {kModeUser, 0, 0, false, 3.0f, 0.945f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sub " << c.sub << " side " << c.side);
    EXPECT_EQ(IsSymmetricFilter(c.mode, c.sub, c.side), c.symmetric);
    EXPECT_EQ(ModeAudioGain(c.mode, c.side), c.gain);
    EXPECT_EQ(SMeterPeakDecay(c.mode), c.decay);
  }
}

TEST(ModeTable, PdbpfEdgesAreAlwaysAValidBand) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // The rows trace these rules. Fractions are Hz / rate. High is kept within 0.01 … 0.499, and low
  // is at least 0.001. A low that is not below high becomes 0.999 · high. For example, 2950 and
  // 100 Hz at 48000 give a high of 0.00208, which is raised to 0.01, and a low of 0.0615, which is
  // then above it and so moves to 0.00999.
  const struct { double lowHz, highHz, fvSps, low, high; } cases[] = {
      {300, 3000, 24000, 300.0 / 24000, 3000.0 / 24000},  // as given
      {2950, 2000, 24000, 0.999 * 2000 / 24000, 2000.0 / 24000},  // low above high
      {2000, 2000, 24000, 0.999 * 2000 / 24000, 2000.0 / 24000},  // low equal to high
      {300, 5950, 8000, 300.0 / 8000, 0.499},             // high beyond Nyquist
      {10, 100, 24000, 0.001, 0.01},                       // both raised
      {10, 3000, 48000, 0.001, 3000.0 / 48000},           // low raised
      {2950, 100, 48000, 0.999 * 0.01, 0.01},             // high raised, then low moved
      {kNan, kNan, 24000, 0.999 * 0.499, 0.499},          // unreadable: widest band
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lowHz << " … " << c.highHz << " Hz at " << c.fvSps);
    const BandFractions b = PdbpfEdges(c.lowHz, c.highHz, c.fvSps);
    EXPECT_DOUBLE_EQ(b.low, c.low);
    EXPECT_DOUBLE_EQ(b.high, c.high);
  }
  // Whatever the controls hold, the band-pass design accepts the result.
  std::mt19937 rng(5);
  // The fixed seed makes the 2000 pairs repeatable. The range runs below zero and past every
  // rate's Nyquist, so each clamp is reached.
  std::uniform_real_distribution<double> hz(-100.0, 30000.0);
  const double rates[] = {8000.0, 11025.0, 12000.0, 24000.0, 48000.0};
  std::vector<double> taps(64);
  for (int i = 0; i < 2000; ++i) {
    const BandFractions b = PdbpfEdges(hz(rng), hz(rng), rates[i % 5]);
    ASSERT_TRUE(b.low >= 0.001 && b.low < b.high && b.high <= 0.499) << b.low << " " << b.high;
    // The 64-tap band-pass design must accept every band that meets the invariant checked above.
    ASSERT_NO_THROW(DesignFirBandPass(b.low, b.high, taps.data(), taps.size()));
  }
}

// The defaults fill the fields a mode ignores, so a call names only what matters to it.
ModeKey Key(int mode, int sub = kNfm, int side = kSamBoth) { return {mode, sub, side}; }

// Edges are compared as exact floats. Every expected value here is an integer or a half, and both
// are exact in float.
void ExpectEdges(FilterEdges e, float lowHz, float highHz) {
  EXPECT_EQ(e.lowHz, lowHz);
  EXPECT_EQ(e.highHz, highHz);
}

TEST(FilterEdgeMemory, StartsFromTheFirstPresetAndStoresNothingBeforeAMode) {
  FilterEdgeMemory m;
  // Leaving the switching mode with ±6000 must store nothing, so each call returns the entered
  // mode's first preset. For CW, pitch 700 with the default width 400 gives 500 … 900.
  const ModeKey none = Key(kModeSwitching);
  // The "current" edges under no mode are the settings' defaults; they must not land in a slot.
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeAm), 700), -2600, 2600);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeLsb), 700), -2000, -250);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeUsb), 700), 250, 2000);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeSam, 0, kSamLower), 700), -2600, 20);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeSam, 0, kSamUpper), 700), -20, 2600);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeFm, kSwfm), 700), -30000, 30000);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeUser), 700), 1000, 8000);
  ExpectEdges(m.Switch(none, {-6000, 6000}, Key(kModeCw), 700), 500, 900);  // width 400
  // The switching mode has no edges to enter, so entering it throws.
  EXPECT_THROW(m.Switch(none, {0, 0}, Key(kModeSwitching), 700), std::invalid_argument);
}

TEST(FilterEdgeMemory, LsbUsbLsbKeepsTheLsbEdges) {
  FilterEdgeMemory m;
  // This first call only enters LSB. Later calls pass the edges the user is taken to have left
  // with.
  m.Switch(Key(kModeSwitching), {0, 0}, Key(kModeLsb), 700);
  // The shared slot mirrors: LSB -2600 … -300 is USB 300 … 2600.
  ExpectEdges(m.Switch(Key(kModeLsb), {-2600, -300}, Key(kModeUsb), 700), 300, 2600);
  ExpectEdges(m.Switch(Key(kModeUsb), {300, 2600}, Key(kModeLsb), 700), -2600, -300);
  // An edge moved in USB shows up mirrored in LSB.
  m.Switch(Key(kModeLsb), {-2600, -300}, Key(kModeUsb), 700);
  ExpectEdges(m.Switch(Key(kModeUsb), {150, 2900}, Key(kModeLsb), 700), -2900, -150);
  // The same rule for SAM's single sideband slot.
  m.Switch(Key(kModeLsb), {-2900, -150}, Key(kModeSam, 0, kSamLower), 700);
  // SAM lower -3300 … 40 becomes upper -40 … 3300, because (lo, hi) turns into (-hi, -lo).
  ExpectEdges(m.Switch(Key(kModeSam, 0, kSamLower), {-3300, 40}, Key(kModeSam, 0, kSamUpper), 700),
              -40, 3300);
  ExpectEdges(m.Switch(Key(kModeSam, 0, kSamUpper), {-40, 3300}, Key(kModeSam, 0, kSamLower), 700),
              -3300, 40);
}

// The test leaves each mode with its own edges and then goes through CW. It then revisits every
// mode in the same order and expects each mode's edges back unchanged.
TEST(FilterEdgeMemory, EachSlotKeepsItsOwnEdges) {
  struct Visit {
    ModeKey key;
    FilterEdges set;  // edges the user leaves this mode with
    FilterEdges back; // what returning to it must give
  };
  const Visit visits[] = {
      {Key(kModeAm), {-3100, 3100}, {-3100, 3100}},
      {Key(kModeSam, 0, kSamBoth), {-4200, 4200}, {-4200, 4200}},
      {Key(kModeSam, 0, kSamUpper), {-30, 2800}, {-30, 2800}},
      {Key(kModeUsb), {200, 2500}, {200, 2500}},
      {Key(kModeDsb), {-2300, 2300}, {-2300, 2300}},
      {Key(kModeFm, kNfm), {-5500, 5500}, {-5500, 5500}},
      {Key(kModeFm, kMfm), {-16000, 16000}, {-16000, 16000}},
      {Key(kModeFm, kWfm), {-50000, 50000}, {-50000, 50000}},
      {Key(kModeUser), {500, 9000}, {500, 9000}},
  };
  FilterEdgeMemory m;
  ModeKey current = Key(kModeSwitching);
  FilterEdges edges{0, 0};
  for (const Visit& v : visits) {
    m.Switch(current, edges, v.key, 700);
    current = v.key;
    edges = v.set;
  }
  m.Switch(current, edges, Key(kModeCw), 700);
  current = Key(kModeCw);
  // These CW edges keep the width at its default of 400 around pitch 700 for the next leave.
  edges = CwEdges(700, 400);
  for (const Visit& v : visits) {
    SCOPED_TRACE(testing::Message() << "mode " << v.key.mode << " sub " << v.key.fmSubMode
                                    << " side " << v.key.samSideband);
    const FilterEdges got = m.Switch(current, edges, v.key, 700);
    ExpectEdges(got, v.back.lowHz, v.back.highHz);
    current = v.key;
    edges = got;
  }
  // WFM and SWFM share a slot; SAM lower reads the single-sideband slot mirrored.
  ExpectEdges(m.Switch(current, edges, Key(kModeFm, kSwfm), 700), -50000, 50000);
  ExpectEdges(m.Switch(Key(kModeFm, kSwfm), {-50000, 50000}, Key(kModeSam, 0, kSamLower), 700),
              -2800, 30);

  std::array<float, FilterEdgeMemory::kSlotFloats> stored{};
  m.Store(stored);
  // There are nine slots of two floats, in this order: AM, SAM both, SAM single sideband, LSB/USB,
  // DSB, NFM, MFM, WFM/SWFM and user. The CW width is not part of the array.
  const std::array<float, FilterEdgeMemory::kSlotFloats> expected = {
      -3100, 3100, -4200, 4200, -30, 2800, 200, 2500, -2300, 2300,
      -5500, 5500, -16000, 16000, -50000, 50000, 500, 9000};
  EXPECT_EQ(stored, expected);
  FilterEdgeMemory restored;
  // The CW width comes only from Restore's second argument.
  restored.Restore(stored, 333.0f);
  EXPECT_EQ(restored.CwWidthHz(), 333.0f);
  // LSB reads the restored pair 200 … 2500 mirrored.
  ExpectEdges(restored.Switch(Key(kModeSwitching), {0, 0}, Key(kModeLsb), 700), -2500, -200);
  // Pitch 600 with the restored width 333 gives 600 ± 166.5.
  ExpectEdges(restored.Switch(Key(kModeLsb), {-2500, -200}, Key(kModeCw), 600), 433.5f, 766.5f);
}

TEST(FilterEdgeMemory, CwKeepsItsWidthAroundThePitch) {
  FilterEdgeMemory m;
  EXPECT_EQ(m.CwWidthHz(), FilterEdgeMemory::kDefaultCwWidthHz);
  // The default width is 400, so pitch 700 gives 700 ± 200.
  ExpectEdges(m.Switch(Key(kModeUsb), {250, 2000}, Key(kModeCw), 700), 500, 900);
  // Narrowed to 250 Hz in CW; the pitch changes while in USB.
  m.Switch(Key(kModeCw), {600, 850}, Key(kModeUsb), 700);
  EXPECT_EQ(m.CwWidthHz(), 250.0f);
  // Leaving CW at 600 … 850 stored a width of 250. The pitch passed on entry (800) then centres
  // it, which gives 675 … 925.
  ExpectEdges(m.Switch(Key(kModeUsb), {250, 2000}, Key(kModeCw), 800), 675, 925);
}

}  // namespace
}  // namespace zv
