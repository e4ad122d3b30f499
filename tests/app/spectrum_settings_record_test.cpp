/*
 * Tests how a spectrum settings record for the main and the aux window packs its fields into a
 * fixed-size "Config" byte image, and how Save and Load carry it through a registry kept in a
 * temporary settings store. Save writes a per-window "Version" string and the image, and for the
 * aux window also three booleans as values of their own; Load reads them back and answers with a
 * LoadResult. Most tests save a record with every field away from its default, then rewrite or
 * delete one stored value and check which fields Load keeps and which fall back.
 */
#include "app/spectrum_settings_record.h"
#include "support/record_fields.h"
#include "support/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv {
namespace {

constexpr SpectrumWindowKind kMain = SpectrumWindowKind::kMain;
constexpr SpectrumWindowKind kAux = SpectrumWindowKind::kAux;

class SpectrumSettingsRecordTest : public ::testing::Test {
 protected:
  // Opens the same key that Save and Load reach for app instance 0 and receiver 5, so a test can
  // read or overwrite single stored values behind the record's back.
  RegistryKey Key(SpectrumWindowKind kind) { return *reg_->OpenKey(SpectrumSettingsKeyPath(0, 5, kind), true); }

  test::TempSettingsStore store_{"zv_sp_record_"};
  // Members initialise in declaration order, so store_ exists before Open is called on it here;
  // placing reg_ above store_ would call Open on an unconstructed store.
  Registry* reg_ = &store_.Open();
};

using test::FieldLines;
using test::PutLe;
using test::SameFields;

// Every field the window stores away from its default, each to a different valid value.
SpectrumSettingsRecord NonDefaultRecord(SpectrumWindowKind kind) {
  SpectrumSettingsRecord r(kind);
  r.fftWindowIndex = 7;
  r.paletteIndex = 4;
  r.averagingIndex = 16;
  r.waterfallGainPos = 1;
  r.waterfallContrastPos = 2;
  r.spectrumRangePos = 200;
  r.spectrumBasePos = 0;
  r.refreshRatePos = 3;
  r.marksIntervalIndex = 11;
  r.segments = 4;
  r.fftOffWhenClosed = false;
  r.spectrumFill = true;
  r.waterfallAveraged = false;
  r.waterfallReversed = true;
  r.timesX100 = true;
  r.timeMarks = true;
  r.infoLineShown = false;
  r.cursorOsd = true;
  r.displayMode = 2;
  // Main accepts display mode 3 where aux falls back to 0, and the three aux-only flags live
  // outside the image, so each kind gets its own extras.
  if (kind == kMain) {
    r.comboTransparencyPos = 255;
    r.showSMeter = false;
    r.showFDial = false;
    // 0.3125 is 5/16, exact in a float, so the value survives the byte round trip and can be
    // compared with ==.
    r.splitRatio = 0.3125f;
    r.displayMode = 3;
  } else {
    r.cursorOsdAbsFreq = true;
    r.showFmBaseband = true;
    r.showPreFilterSpectrum = true;
  }
  return r;
}

TEST(SpectrumSettingsKeyPaths, MainIsSp1AndAuxIsSp2) {
  // The window kind picks the last segment, and the two numbers fill the AppInst_ and RXInst_
  // segments in that order.
  EXPECT_EQ(SpectrumSettingsKeyPath(0, 5, kMain), "Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\RXInst_5\\SP1");
  EXPECT_EQ(SpectrumSettingsKeyPath(3, 15, kAux), "Software\\Norvane\\Zelvar\\1.0\\AppInst_3\\RXInst_15\\SP2");
}

TEST(SpectrumSettingsConfig, DefaultImagesHaveEveryFieldAtItsOffset) {
  // Main image: eleven little-endian int32 fields at offsets 0 to 40, ten one-byte boxes at 44 to
  // 53, two zero bytes, the split ratio float at 56 and the display mode at 60, 64 bytes in all.
  std::vector<std::uint8_t> main(64, 0);
  // Sin^3, Lumora, "3", gain 35, contrast 49, range 44, base 20, refresh 90, transparency
  // 100, marks "5", MIX.
  const std::int32_t mainInts[] = {3, 0, 2, 35, 49, 44, 20, 90, 100, 2, 2};
  for (int i = 0; i < 11; ++i) PutLe<std::int32_t>(main, 4 * i, mainInts[i]);
  main[44] = 1;  // FFT off when closed
  main[46] = 1;  // Show Smeter
  main[47] = 1;  // Show F dial
  main[48] = 1;  // WF Avg
  main[52] = 1;  // information line
  PutLe<float>(main, 56, 0.5f);
  PutLe<std::int32_t>(main, 60, 0);  // SP+WF
  EXPECT_EQ(SpectrumSettingsRecord(kMain).ConfigBytes(), main);

  // Aux drops transparency, S meter and F dial: ten int32 at 0 to 36 (marks moves to 32, segments
  // to 36), eight box bytes at 40 to 47 and the display mode at 48, 52 bytes, no split ratio.
  std::vector<std::uint8_t> aux(52, 0);
  const std::int32_t auxInts[] = {3, 0, 1, 35, 49, 44, 20, 110, 2, 2};  // FFT Avg "2", refresh 110
  for (int i = 0; i < 10; ++i) PutLe<std::int32_t>(aux, 4 * i, auxInts[i]);
  aux[40] = 1;  // FFT off when closed
  aux[42] = 1;  // WF Avg
  aux[46] = 1;  // information line
  EXPECT_EQ(SpectrumSettingsRecord(kAux).ConfigBytes(), aux);
}

TEST(SpectrumSettingsConfig, CheckBoxesLandAtTheirOffsets) {
  struct FlagCase {
    SpectrumWindowKind kind;
    std::size_t offset;
    std::function<void(SpectrumSettingsRecord&)> set;
  };
  // Each box moved away from its default alone: the one byte at its offset flips.
  const std::vector<FlagCase> cases = {
      {kMain, 44, [](auto& r) { r.fftOffWhenClosed = false; }}, {kMain, 45, [](auto& r) { r.spectrumFill = true; }},
      {kMain, 46, [](auto& r) { r.showSMeter = false; }},       {kMain, 47, [](auto& r) { r.showFDial = false; }},
      {kMain, 48, [](auto& r) { r.waterfallAveraged = false; }}, {kMain, 49, [](auto& r) { r.waterfallReversed = true; }},
      {kMain, 50, [](auto& r) { r.timesX100 = true; }},         {kMain, 51, [](auto& r) { r.timeMarks = true; }},
      {kMain, 52, [](auto& r) { r.infoLineShown = false; }},    {kMain, 53, [](auto& r) { r.cursorOsd = true; }},
      {kAux, 40, [](auto& r) { r.fftOffWhenClosed = false; }},  {kAux, 41, [](auto& r) { r.spectrumFill = true; }},
      {kAux, 42, [](auto& r) { r.waterfallAveraged = false; }}, {kAux, 43, [](auto& r) { r.waterfallReversed = true; }},
      {kAux, 44, [](auto& r) { r.timesX100 = true; }},          {kAux, 45, [](auto& r) { r.timeMarks = true; }},
      {kAux, 46, [](auto& r) { r.infoLineShown = false; }},     {kAux, 47, [](auto& r) { r.cursorOsd = true; }},
  };
  for (const FlagCase& c : cases) {
    SpectrumSettingsRecord r(c.kind);
    std::vector<std::uint8_t> expected = r.ConfigBytes();
    // XOR with 1 flips the byte whichever way the default points, so one line covers boxes that
    // default on and boxes that default off.
    expected[c.offset] ^= 1;
    c.set(r);
    EXPECT_EQ(r.ConfigBytes(), expected) << (c.kind == kMain ? "main" : "aux") << " byte " << c.offset;
  }
  // The aux window stores neither main-only field, and its display mode sits at 48.
  SpectrumSettingsRecord aux(kAux);
  const std::vector<std::uint8_t> before = aux.ConfigBytes();
  aux.showSMeter = false;
  aux.comboTransparencyPos = 7;
  aux.splitRatio = 0.9f;
  // Main-only fields set on an aux record must leave its image byte for byte the same.
  EXPECT_EQ(aux.ConfigBytes(), before);
  aux.displayMode = 2;
  std::vector<std::uint8_t> expected = before;
  PutLe<std::int32_t>(expected, 48, 2);
  EXPECT_EQ(aux.ConfigBytes(), expected);
}

TEST_F(SpectrumSettingsRecordTest, SaveThenLoadReproducesEveryField) {
  for (SpectrumWindowKind kind : {kMain, kAux}) {
    SCOPED_TRACE(kind == kMain ? "main" : "aux");
    const SpectrumSettingsRecord saved = NonDefaultRecord(kind);
    ASSERT_TRUE(saved.Save(*reg_, 0, 5));
    std::string version;
    ASSERT_EQ(Key(kind).ReadString("Version", version), RegistryStatus::kOk);
    EXPECT_EQ(version, kind == kMain ? "SP1SettingsVersion 1.1.7" : "SP2SettingsVersion 1.1.1");
    std::vector<std::uint8_t> config;
    ASSERT_EQ(Key(kind).ReadBinary("Config", config), RegistryStatus::kOk);
    EXPECT_EQ(config, saved.ConfigBytes());

    SpectrumSettingsRecord loaded(kind);
    EXPECT_EQ(loaded.Load(*reg_, 0, 5), LoadResult::kLoaded);
    // Comparing Describe's name/value pairs as well as == lets a failure name the field that
    // differs.
    EXPECT_TRUE(SameFields(loaded.Describe(), saved.Describe()));
    EXPECT_TRUE(loaded == saved);
  }
  // The aux booleans are values of their own, not in the record.
  bool value = false;
  // The main key never gets this value, so reading it there reports kAbsent.
  EXPECT_EQ(Key(kAux).ReadBoolean("ShowPreFilterSp", value), RegistryStatus::kOk);
  EXPECT_TRUE(value);
  EXPECT_EQ(Key(kMain).ReadBoolean("ShowPreFilterSp", value), RegistryStatus::kAbsent);
}

TEST_F(SpectrumSettingsRecordTest, MissingOrOutdatedKeyGivesTheDefaults) {
  for (SpectrumWindowKind kind : {kMain, kAux}) {
    SpectrumSettingsRecord r = NonDefaultRecord(kind);
    // With no key saved, Load returns kNoKey and still resets every field, though r started away
    // from its defaults.
    EXPECT_EQ(r.Load(*reg_, 0, 5), LoadResult::kNoKey);
    EXPECT_TRUE(r == SpectrumSettingsRecord(kind));
  }
  // Each key must carry its own version: SP1's text in SP2 is another version.
  const std::vector<std::pair<SpectrumWindowKind, const char*>> stale = {
      {kMain, "SP1SettingsVersion 1.1.6"},
      {kMain, "SP2SettingsVersion 1.1.1"},
      {kAux, "SP1SettingsVersion 1.1.7"},
      {kAux, ""},
  };
  // Each case saves afresh because a mismatching version makes Load delete the whole key; the
  // stale texts are an older main version, the other window's version and an empty string.
  for (const auto& [kind, version] : stale) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(NonDefaultRecord(kind).Save(*reg_, 0, 5));
    Key(kind).WriteString("Version", version);
    SpectrumSettingsRecord r = NonDefaultRecord(kind);
    EXPECT_EQ(r.Load(*reg_, 0, 5), LoadResult::kVersionMismatch);
    EXPECT_TRUE(r == SpectrumSettingsRecord(kind));
    EXPECT_FALSE(reg_->KeyExists(SpectrumSettingsKeyPath(0, 5, kind)));
  }
}

TEST_F(SpectrumSettingsRecordTest, ConfigOfTheOtherWindowsSizeGivesAllDefaults) {
  // A record of the other window's size, or any other size: all defaults, and the aux
  // booleans are not taken either.
  const std::vector<std::pair<SpectrumWindowKind, std::size_t>> sizes = {
      {kMain, 52}, {kMain, 0}, {kMain, 65}, {kAux, 64}, {kAux, 51}};
  // 52 and 64 are the other window's image sizes; 0, 65 and 51 are sizes neither writes. Load
  // answers kBadConfig and resets every field, even the aux booleans Save wrote as true.
  for (const auto& [kind, size] : sizes) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(NonDefaultRecord(kind).Save(*reg_, 0, 5));
    Key(kind).WriteBinary("Config", std::vector<std::uint8_t>(size, 1));
    SpectrumSettingsRecord r = NonDefaultRecord(kind);
    EXPECT_EQ(r.Load(*reg_, 0, 5), LoadResult::kBadConfig);
    EXPECT_TRUE(r == SpectrumSettingsRecord(kind));
  }
}

TEST_F(SpectrumSettingsRecordTest, LoadingNotAskedForKeepsTheDefaults) {
  ASSERT_TRUE(NonDefaultRecord(kAux).Save(*reg_, 0, 5));
  SpectrumSettingsRecord r = NonDefaultRecord(kAux);
  // With loadValues false, Load returns kNotRequested and leaves the record at its defaults
  // although a full set of values is stored.
  EXPECT_EQ(r.Load(*reg_, 0, 5, /*loadValues=*/false), LoadResult::kNotRequested);
  EXPECT_TRUE(r == SpectrumSettingsRecord(kAux));
}

TEST_F(SpectrumSettingsRecordTest, AuxBooleansMissingOrUnreadableAreOff) {
  ASSERT_TRUE(NonDefaultRecord(kAux).Save(*reg_, 0, 5));
  RegistryKey key = Key(kAux);
  // One aux flag is deleted and another rewritten as an integer rather than a boolean; both read
  // as off while the image and the third flag still load.
  key.DeleteValue("CursOSDAbsFreq");
  key.WriteInteger("ShowFMbaseband", 1);
  SpectrumSettingsRecord expected = NonDefaultRecord(kAux);
  expected.cursorOsdAbsFreq = false;
  expected.showFmBaseband = false;
  SpectrumSettingsRecord r(kAux);
  EXPECT_EQ(r.Load(*reg_, 0, 5), LoadResult::kLoaded);
  EXPECT_TRUE(SameFields(r.Describe(), expected.Describe()));
}

TEST_F(SpectrumSettingsRecordTest, StoredFieldsOutOfRangeTakeTheirOwnDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    SpectrumWindowKind kind;
    std::function<void(std::vector<std::uint8_t>&)> poke;
    std::function<void(SpectrumSettingsRecord&)> expect;
  };
  // Defaults differ by window: averaging 17 falls back to 2 on main but 1 on aux, refresh 300 to
  // 90 on main but 110 on aux. Aux keeps segments 1 but not 8, and a NaN split ratio falls back to
  // 0.5 like 1.5.
  const std::vector<Case> cases = {
      {"window 8", kMain, [](auto& b) { PutLe<std::int32_t>(b, 0, 8); }, [](auto& r) { r.fftWindowIndex = 3; }},
      {"palette -1", kAux, [](auto& b) { PutLe<std::int32_t>(b, 4, -1); }, [](auto& r) { r.paletteIndex = 0; }},
      {"main averaging 17", kMain, [](auto& b) { PutLe<std::int32_t>(b, 8, 17); }, [](auto& r) { r.averagingIndex = 2; }},
      {"aux averaging 17", kAux, [](auto& b) { PutLe<std::int32_t>(b, 8, 17); }, [](auto& r) { r.averagingIndex = 1; }},
      {"gain 201", kMain, [](auto& b) { PutLe<std::int32_t>(b, 12, 201); }, [](auto& r) { r.waterfallGainPos = 35; }},
      {"base -5", kAux, [](auto& b) { PutLe<std::int32_t>(b, 24, -5); }, [](auto& r) { r.spectrumBasePos = 20; }},
      {"main refresh 300", kMain, [](auto& b) { PutLe<std::int32_t>(b, 28, 300); }, [](auto& r) { r.refreshRatePos = 90; }},
      {"aux refresh 300", kAux, [](auto& b) { PutLe<std::int32_t>(b, 28, 300); }, [](auto& r) { r.refreshRatePos = 110; }},
      {"transparency 256", kMain, [](auto& b) { PutLe<std::int32_t>(b, 32, 256); }, [](auto& r) { r.comboTransparencyPos = 100; }},
      {"main marks 12", kMain, [](auto& b) { PutLe<std::int32_t>(b, 36, 12); }, [](auto& r) { r.marksIntervalIndex = 2; }},
      {"aux marks 12", kAux, [](auto& b) { PutLe<std::int32_t>(b, 32, 12); }, [](auto& r) { r.marksIntervalIndex = 2; }},
      {"main segments 3", kMain, [](auto& b) { PutLe<std::int32_t>(b, 40, 3); }, [](auto& r) { r.segments = 2; }},
      {"aux segments 8", kAux, [](auto& b) { PutLe<std::int32_t>(b, 36, 8); }, [](auto& r) { r.segments = 2; }},
      {"aux segments 1", kAux, [](auto& b) { PutLe<std::int32_t>(b, 36, 1); }, [](auto& r) { r.segments = 1; }},
      {"split 1.5", kMain, [](auto& b) { PutLe<float>(b, 56, 1.5f); }, [](auto& r) { r.splitRatio = 0.5f; }},
      {"split NaN", kMain, [nan](auto& b) { PutLe<float>(b, 56, nan); }, [](auto& r) { r.splitRatio = 0.5f; }},
      {"main display 4", kMain, [](auto& b) { PutLe<std::int32_t>(b, 60, 4); }, [](auto& r) { r.displayMode = 0; }},
      {"aux display 3 (no combined mode)", kAux, [](auto& b) { PutLe<std::int32_t>(b, 48, 3); }, [](auto& r) { r.displayMode = 0; }},
  };
  // Each case saves the non-default record, rewrites its image with one field poked, and expects
  // Load to reset only that field while the rest keep their saved values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(NonDefaultRecord(c.kind).Save(*reg_, 0, 5));
    std::vector<std::uint8_t> image = NonDefaultRecord(c.kind).ConfigBytes();
    c.poke(image);
    Key(c.kind).WriteBinary("Config", image);
    SpectrumSettingsRecord expected = NonDefaultRecord(c.kind);
    c.expect(expected);
    SpectrumSettingsRecord r(c.kind);
    EXPECT_EQ(r.Load(*reg_, 0, 5), LoadResult::kLoaded);
    EXPECT_TRUE(SameFields(r.Describe(), expected.Describe()));
  }
}

TEST(SpectrumSettingsDescribe, ListsOnlyWhatTheWindowStores) {
  const auto names = [](SpectrumWindowKind kind) {
    std::vector<std::string> n;
    for (const auto& [name, value] : SpectrumSettingsRecord(kind).Describe()) n.push_back(name);
    return n;
  };
  const std::vector<std::string> main = names(kMain);
  const std::vector<std::string> aux = names(kAux);
  // Main: 11 int32 fields, 10 boxes, split ratio and display mode make 23; aux: 10 int32 fields, 8
  // boxes and display mode make 19.
  EXPECT_EQ(main.size(), 23u);  // 23 fields in "Config"
  EXPECT_EQ(aux.size(), 22u);   // 19 in "Config" and the three values
  EXPECT_NE(std::find(main.begin(), main.end(), "splitRatio"), main.end());
  EXPECT_EQ(std::find(aux.begin(), aux.end(), "splitRatio"), aux.end());
  EXPECT_NE(std::find(aux.begin(), aux.end(), "ShowFMbaseband"), aux.end());
}

}  // namespace
}  // namespace zv
