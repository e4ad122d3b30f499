/*
 * Tests for RxCtrlRecord, which turns one receiver window's controls into a 496-byte little-endian
 * Config image and a 100-byte RDS window placement table, and saves them with a version string and
 * a coupling flag under a settings key. The layout tests build expected byte images with PutLe and
 * check each field's offset. The fixture tests write a record into a temporary settings store,
 * then spoil single values and check what Load returns and which fields fall back to defaults.
 * Each fixture test saves first, so only the spoiled value differs from a valid key.
 */
#include "app/rx_ctrl_record.h"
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

// Gives each test its own temporary settings store, so keys written by one test are not seen by
// another.
class RxCtrlRecordTest : public ::testing::Test {
 protected:
  // Reopens the key for instance 2 and VRX 7 on each call, the same pair every Save and Load below
  // uses, so reads see what the latest Save wrote.
  RegistryKey Key() { return *reg_->OpenKey(RxCtrlKeyPath(2, 7), true); }

  // Declared before reg_ because members are built in declaration order and reg_ is taken from
  // this store's Open().
  test::TempSettingsStore store_{"zv_rxctrl_record_"};
  Registry* reg_ = &store_.Open();
};

using test::FieldLines;
using test::PutLe;
using test::SameFields;

// Every field away from its default, each to a different valid value, including every
// workspace entry and the RDS window's table.
RxCtrlRecord NonDefaultRecord() {
  // Values sit at the ends of their ranges where the out-of-range test shows the next value is
  // rejected: AF 218, squelch 0, step 15, notch width 3000, PD BPF high 5950 and mode 7.
  RxCtrlRecord r;
  r.afLevelPos = 218;
  r.squelchPos = 0;
  r.exAgcPos = 1;
  r.exNbPos = 2;
  r.exNrPos = 3;
  r.exCwPeakPos = 4;
  r.exFmSnrPos = 200;
  r.tuningStepIndex = 15;
  r.notchWidthHz = {1.0f, 2.5f, 2999.0f, 3000.0f};
  r.notchFreqHz = {-6000.0f, -1.5f, 250.0f, 5999.0f};
  r.amSoftCutoffHz = 1100.0f;
  r.pdbpfLowHz = 450.0f;
  r.pdbpfHighHz = 5950.0f;
  r.cwPitchHz = 612.5f;
  r.vfoAHz = 14074000.25;
  r.vfoBHz = 1999999999.0;
  r.sMeterPeak = r.cwPeakOn = r.cwAfcOn = r.nrOn = true;
  r.notchOn = {true, true, true, true};
  r.squelchOn = r.muteOn = true;
  r.amSoftOn = true;
  // Set false because the default image already has this button down at byte 107.
  r.deemphOn = false;
  r.fmAfcOn = r.fmMono = r.fmSnrOn = r.pdbpfOn = true;
  r.mode = 7;
  r.samSideband = 1;
  r.activeVfo = 1;
  r.fmSubMode = 3;
  r.nbMode = 2;
  r.agcMode = 1;
  r.deemphMode = 2;
  // CW width first, then nine low and high pairs, matching the 19 floats the default image holds
  // from offset 140.
  r.filterMemory = {150.0f,    {-1.0f, 2.0f},   {-3.0f, 4.0f},     {-5.0f, 6.0f},
                    {7.0f, 8.0f}, {-9.0f, 10.0f}, {-11.0f, 12.0f}, {-13.0f, 14.0f},
                    {-15.0f, 16.0f}, {17.0f, 18.0f}};
  // Offsetting by 100 per workspace keeps every entry distinct, so a value written to the wrong
  // workspace changes the bytes.
  for (std::size_t w = 0; w < kVrxWorkspaces; ++w) {
    const auto v = static_cast<std::int16_t>(100 * w);
    const bool odd = w % 2 == 1;
    r.workspaces[w].mainSpectrum = {static_cast<std::int16_t>(-v - 1), static_cast<std::int16_t>(v + 2),
                                    static_cast<std::int16_t>(v + 3), static_cast<std::int16_t>(v + 4), odd};
    r.workspaces[w].auxSpectrum = {static_cast<std::int16_t>(v + 5), static_cast<std::int16_t>(v + 6),
                                   static_cast<std::int16_t>(v + 7), static_cast<std::int16_t>(v + 8), !odd};
    r.workspaces[w].rxControl = {static_cast<std::int16_t>(v + 9), static_cast<std::int16_t>(v + 10), true};
    // The int16 extremes -32768 and 32767 check that the placements are stored as signed 16-bit
    // values.
    r.workspaces[w].exControl = {static_cast<std::int16_t>(v + 11), static_cast<std::int16_t>(-32768), odd};
    r.rdsWindow[w] = {static_cast<std::int16_t>(v + 12), static_cast<std::int16_t>(v + 13),
                      static_cast<std::int16_t>(v + 14), static_cast<std::int16_t>(32767), !odd};
  }
  r.origEnableConnection = true;
  return r;
}

// The key path places the VRX's key under its application instance, with both numbers taken from
// the arguments.
TEST(RxCtrlKeyPaths, NameTheVrxUnderItsInstance) {
  EXPECT_EQ(RxCtrlKeyPath(2, 7), "Software\\Norvane\\Zelvar\\1.0\\AppInst_2\\RXInst_7\\RXCtrl");
}

TEST(RxCtrlConfig, DefaultImageHasEveryFieldAtItsOffset) {
  // Fields left at zero here are defaults of zero: mode, active VFO, FM submode, NB mode, all
  // window positions and every button except byte 107.
  std::vector<std::uint8_t> expected(496, 0);
  PutLe<std::int32_t>(expected, 0, 50);
  PutLe<std::int32_t>(expected, 4, 100);
  const std::int32_t exSliders[] = {160, 190, 100, 50, 40};
  for (int i = 0; i < 5; ++i) PutLe<std::int32_t>(expected, 8 + 4 * i, exSliders[i]);
  PutLe<std::int32_t>(expected, 28, 6);
  const float frequencyControls[] = {50, 50, 50, 50, 1000, 1500, 2000, 2500, 3800, 300, 3000};
  for (int i = 0; i < 11; ++i) PutLe<float>(expected, 32 + 4 * i, frequencyControls[i]);
  PutLe<float>(expected, 76, 700.0f);
  // Doubles take 8 bytes each, so VFO A fills 80 to 87 and VFO B fills 88 to 95, just before the
  // one-byte buttons at 96.
  PutLe<double>(expected, 80, 3500000.0);
  PutLe<double>(expected, 88, 7000000.0);
  expected[107] = 1;  // BFMDEEM down
  PutLe<std::int32_t>(expected, 116, 2);
  PutLe<std::int32_t>(expected, 132, 3);
  PutLe<std::int32_t>(expected, 136, 1);
  const float edges[] = {500,   -4000, 4000,   -20,    4000,   -4000, 4000,  50,     2700, -2700,
                         2700, -6000, 6000, -19000, 19000, -96000, 96000, 40, 11950};
  for (int i = 0; i < 19; ++i) PutLe<float>(expected, 140 + 4 * i, edges[i]);
  // Each of the 10 workspaces takes 28 bytes from 216, so 216 + 280 ends at exactly 496. Only the
  // two spectrum sizes are nonzero by default: main at +4 and +6, aux at +12 and +14.
  for (int w = 0; w < 10; ++w) {
    PutLe<std::int16_t>(expected, 216 + 28 * w + 4, 1040);
    PutLe<std::int16_t>(expected, 216 + 28 * w + 6, 678);
    PutLe<std::int16_t>(expected, 216 + 28 * w + 12, 528);
    PutLe<std::int16_t>(expected, 216 + 28 * w + 14, 300);
  }
  EXPECT_EQ(RxCtrlRecord{}.ConfigBytes(), expected);

  // Ten placements of 10 bytes each. By default only width 163 and height 240 are set.
  std::vector<std::uint8_t> rds(100, 0);
  for (int w = 0; w < 10; ++w) {
    PutLe<std::int16_t>(rds, 10 * w + 4, 163);
    PutLe<std::int16_t>(rds, 10 * w + 6, 240);
  }
  EXPECT_EQ(RxCtrlRecord{}.RdsPlacementBytes(), rds);
}

// Byte 107 is left out because it is already 1 in the default image, so setting it would not
// change the bytes.
TEST(RxCtrlConfig, ButtonsAndWorkspaceEntriesLandAtTheirOffsets) {
  // One flag at a time, so two swapped flags cannot hide each other.
  const std::vector<std::pair<std::size_t, std::function<void(RxCtrlRecord&)>>> flags = {
      {96, [](auto& r) { r.sMeterPeak = true; }},  {97, [](auto& r) { r.cwPeakOn = true; }},
      {98, [](auto& r) { r.cwAfcOn = true; }},     {99, [](auto& r) { r.nrOn = true; }},
      {100, [](auto& r) { r.notchOn[0] = true; }}, {103, [](auto& r) { r.notchOn[3] = true; }},
      {104, [](auto& r) { r.squelchOn = true; }},  {105, [](auto& r) { r.muteOn = true; }},
      {106, [](auto& r) { r.amSoftOn = true; }},   {108, [](auto& r) { r.fmAfcOn = true; }},
      {109, [](auto& r) { r.fmMono = true; }},     {110, [](auto& r) { r.fmSnrOn = true; }},
      {111, [](auto& r) { r.pdbpfOn = true; }},
  };
  // Every expectation starts from the default image, so any byte a setter changes besides its own
  // offset fails the comparison.
  const std::vector<std::uint8_t> base = RxCtrlRecord{}.ConfigBytes();
  for (const auto& [offset, set] : flags) {
    RxCtrlRecord r;
    set(r);
    std::vector<std::uint8_t> expected = base;
    expected[offset] = 1;
    EXPECT_EQ(r.ConfigBytes(), expected) << "flag at " << offset;
  }

  RxCtrlRecord r;
  r.mode = 5;
  r.fmSubMode = 2;
  r.workspaces[3].auxSpectrum.width = 777;
  r.workspaces[3].exControl = {-2, 33, true};
  r.workspaces[9].mainSpectrum.visible = true;
  r.rdsWindow[2] = {-5, 10, 300, 200, true};
  std::vector<std::uint8_t> expected = base;
  PutLe<std::int32_t>(expected, 112, 5);
  PutLe<std::int32_t>(expected, 124, 2);
  // Workspace 3 starts at 216 + 84 = 300, and the aux width sits at +12, so it lands at 312.
  PutLe<std::int16_t>(expected, 216 + 3 * 28 + 12, 777);
  PutLe<std::int16_t>(expected, 216 + 3 * 28 + 20, -2);
  PutLe<std::int16_t>(expected, 216 + 3 * 28 + 22, 33);
  // In each workspace, the four int16 pairs and quads end at +23 and the visibility bytes follow:
  // main at +24 and exControl at +27.
  expected[216 + 3 * 28 + 27] = 1;
  expected[216 + 9 * 28 + 24] = 1;
  EXPECT_EQ(r.ConfigBytes(), expected);
  const std::vector<std::uint8_t> rds = r.RdsPlacementBytes();
  // Entry 2 takes bytes 20 to 29.
  const std::vector<std::uint8_t> rdsEntry(rds.begin() + 20, rds.begin() + 30);
  // Worked example: -5 is 0xFFFB, stored low byte first as FB FF; 300 is 0x012C, stored as 2C 01;
  // the visible flag is one byte followed by a zero byte.
  EXPECT_EQ(rdsEntry, (std::vector<std::uint8_t>{0xFB, 0xFF, 0x0A, 0x00, 0x2C, 0x01, 0xC8, 0x00, 0x01, 0x00}));
}

TEST_F(RxCtrlRecordTest, SaveThenLoadReproducesEveryField) {
  const RxCtrlRecord saved = NonDefaultRecord();
  ASSERT_TRUE(saved.Save(*reg_, 2, 7));

  std::string version;
  ASSERT_EQ(Key().ReadString("Version", version), RegistryStatus::kOk);
  EXPECT_EQ(version, "RXCtrSettingsVersion 1.1.17");
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(Key().ReadBinary("Config", bytes), RegistryStatus::kOk);
  // Both values are checked for their exact sizes, since Load rejects a Config of any other
  // length.
  EXPECT_EQ(bytes.size(), 496u);
  ASSERT_EQ(Key().ReadBinary("RDSWinWorkspData", bytes), RegistryStatus::kOk);
  EXPECT_EQ(bytes.size(), 100u);
  bool coupled = false;
  ASSERT_EQ(Key().ReadBoolean("Orig_EnableConnection", coupled), RegistryStatus::kOk);
  EXPECT_TRUE(coupled);

  RxCtrlRecord loaded;
  EXPECT_EQ(loaded.Load(*reg_, 2, 7), LoadResult::kLoaded);
  // Describe with SameFields compares field by field. The == check then confirms the record as a
  // whole.
  EXPECT_TRUE(SameFields(loaded.Describe(), saved.Describe()));
  EXPECT_TRUE(loaded == saved);
  // Saving what was loaded writes the same bytes again.
  ASSERT_TRUE(loaded.Save(*reg_, 2, 7));
  ASSERT_EQ(Key().ReadBinary("Config", bytes), RegistryStatus::kOk);
  EXPECT_EQ(bytes, saved.ConfigBytes());
}

TEST_F(RxCtrlRecordTest, MissingOrOutdatedKeyStartsWithTheDefaults) {
  RxCtrlRecord r = NonDefaultRecord();
  // With no key, Load still resets the record it is given to the defaults, and does not keep the
  // earlier values.
  EXPECT_EQ(r.Load(*reg_, 2, 7), LoadResult::kNoKey);
  EXPECT_TRUE(r == RxCtrlRecord{});

  // An older version and the right version in lower case are both rejected, so the version must
  // match exactly, case included.
  for (const char* version : {"RXCtrSettingsVersion 1.1.16", "rxctrsettingsversion 1.1.17"}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(NonDefaultRecord().Save(*reg_, 2, 7));
    Key().WriteString("Version", version);
    r = NonDefaultRecord();
    EXPECT_EQ(r.Load(*reg_, 2, 7), LoadResult::kVersionMismatch);
    // A version mismatch deletes the whole key, as well as resetting the record.
    EXPECT_FALSE(reg_->KeyExists(RxCtrlKeyPath(2, 7)));
    EXPECT_TRUE(r == RxCtrlRecord{});
    // The window starts in AM on VFO A at 3.5 MHz (B at 7 MHz), AGC slow, AF 50,
    // squelch 100, step 500 Hz.
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.activeVfo, 0);
    EXPECT_EQ(r.vfoAHz, 3500000.0);
    EXPECT_EQ(r.vfoBHz, 7000000.0);
    EXPECT_EQ(r.agcMode, 3);
    EXPECT_EQ(r.afLevelPos, 50);
    EXPECT_EQ(r.squelchPos, 100);
    EXPECT_EQ(r.tuningStepIndex, 6);
  }
}

// A bad RDS table resets only rdsWindow and Load still reports kLoaded. The short and long sizes
// sit next to 100, and one case stores the value with the wrong type.
TEST_F(RxCtrlRecordTest, ConfigWithoutReadableRdsTableKeepsTheRecord) {
  const std::vector<std::pair<const char*, std::function<void(RegistryKey&)>>> cases = {
      {"missing", [](RegistryKey& k) { k.DeleteValue("RDSWinWorkspData"); }},
      {"short", [](RegistryKey& k) { k.WriteBinary("RDSWinWorkspData", std::vector<std::uint8_t>(99, 1)); }},
      {"long", [](RegistryKey& k) { k.WriteBinary("RDSWinWorkspData", std::vector<std::uint8_t>(110, 1)); }},
      {"wrong type", [](RegistryKey& k) { k.WriteInteger("RDSWinWorkspData", 1); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(NonDefaultRecord().Save(*reg_, 2, 7));
    RegistryKey key = Key();
    spoil(key);
    RxCtrlRecord expected = NonDefaultRecord();
    expected.rdsWindow = RxCtrlRecord::DefaultRdsWindow();
    RxCtrlRecord r;
    EXPECT_EQ(r.Load(*reg_, 2, 7), LoadResult::kLoaded);
    EXPECT_TRUE(r == expected);
    for (const WindowPlacement& p : r.rdsWindow) EXPECT_EQ(p, (WindowPlacement{0, 0, 163, 240, false}));
  }

  // The coupling flag alone: missing or of another type reads as not coupled.
  for (bool asText : {false, true}) {
    ASSERT_TRUE(NonDefaultRecord().Save(*reg_, 2, 7));
    RegistryKey key = Key();
    if (asText) {
      key.WriteString("Orig_EnableConnection", "1");
    } else {
      key.DeleteValue("Orig_EnableConnection");
    }
    RxCtrlRecord expected = NonDefaultRecord();
    expected.origEnableConnection = false;
    RxCtrlRecord r;
    EXPECT_EQ(r.Load(*reg_, 2, 7), LoadResult::kLoaded);
    EXPECT_TRUE(r == expected) << "as text " << asText;
  }
}

TEST_F(RxCtrlRecordTest, UnreadableConfigGivesAllDefaultsEvenWithTheOtherValues) {
  // The sizes are empty, one byte short, one byte long, and 280, which is the size of the
  // workspace block alone.
  for (const std::size_t size : {0u, 495u, 497u, 280u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(NonDefaultRecord().Save(*reg_, 2, 7));
    Key().WriteBinary("Config", std::vector<std::uint8_t>(size, 0x11));
    RxCtrlRecord r = NonDefaultRecord();
    EXPECT_EQ(r.Load(*reg_, 2, 7), LoadResult::kBadConfig);
    // A bad Config resets every field, even though the version, RDS table and coupling flag in the
    // key are still valid.
    EXPECT_TRUE(r == RxCtrlRecord{});
  }
}

// Each case spoils one field in an otherwise valid image. Only that field goes back to its
// default, and the result is still kLoaded.
TEST_F(RxCtrlRecordTest, StoredFieldsOutOfRangeTakeTheirOwnDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> poke;
    std::function<void(RxCtrlRecord&)> expect;
  };
  const std::vector<Case> cases = {
      {"AF level 219", [](auto& b) { PutLe<std::int32_t>(b, 0, 219); }, [](auto& r) { r.afLevelPos = 50; }},
      {"squelch -1", [](auto& b) { PutLe<std::int32_t>(b, 4, -1); }, [](auto& r) { r.squelchPos = 100; }},
      {"NR slider 201", [](auto& b) { PutLe<std::int32_t>(b, 16, 201); }, [](auto& r) { r.exNrPos = 100; }},
      {"FM SNR slider -3", [](auto& b) { PutLe<std::int32_t>(b, 24, -3); }, [](auto& r) { r.exFmSnrPos = 40; }},
      {"step 1", [](auto& b) { PutLe<std::int32_t>(b, 28, 1); }, [](auto& r) { r.tuningStepIndex = 6; }},
      {"step 16", [](auto& b) { PutLe<std::int32_t>(b, 28, 16); }, [](auto& r) { r.tuningStepIndex = 6; }},
      {"notch 2 width 0", [](auto& b) { PutLe<float>(b, 36, 0.0f); }, [](auto& r) { r.notchWidthHz[1] = 50.0f; }},
      {"notch 4 width 3001", [](auto& b) { PutLe<float>(b, 44, 3001.0f); }, [](auto& r) { r.notchWidthHz[3] = 50.0f; }},
      {"notch 1 beyond the band", [](auto& b) { PutLe<float>(b, 48, -30000.0f); }, [](auto& r) { r.notchFreqHz[0] = 1000.0f; }},
      {"notch 3 NaN", [nan](auto& b) { PutLe<float>(b, 56, nan); }, [](auto& r) { r.notchFreqHz[2] = 2000.0f; }},
      {"AM soft 999", [](auto& b) { PutLe<float>(b, 64, 999.0f); }, [](auto& r) { r.amSoftCutoffHz = 3800.0f; }},
      {"PD BPF low 5", [](auto& b) { PutLe<float>(b, 68, 5.0f); }, [](auto& r) { r.pdbpfLowHz = 300.0f; }},
      {"PD BPF high 6000", [](auto& b) { PutLe<float>(b, 72, 6000.0f); }, [](auto& r) { r.pdbpfHighHz = 3000.0f; }},
      {"CW pitch infinite", [inf](auto& b) { PutLe<float>(b, 76, inf); }, [](auto& r) { r.cwPitchHz = 700.0f; }},
      {"VFO A NaN", [](auto& b) { PutLe<double>(b, 80, std::numeric_limits<double>::quiet_NaN()); }, [](auto& r) { r.vfoAHz = 3500000.0; }},
      {"mode 8", [](auto& b) { PutLe<std::int32_t>(b, 112, 8); }, [](auto& r) { r.mode = 0; }},
      {"sideband 3", [](auto& b) { PutLe<std::int32_t>(b, 116, 3); }, [](auto& r) { r.samSideband = 2; }},
      {"VFO 2", [](auto& b) { PutLe<std::int32_t>(b, 120, 2); }, [](auto& r) { r.activeVfo = 0; }},
      {"submode 4", [](auto& b) { PutLe<std::int32_t>(b, 124, 4); }, [](auto& r) { r.fmSubMode = 0; }},
      {"NB -1", [](auto& b) { PutLe<std::int32_t>(b, 128, -1); }, [](auto& r) { r.nbMode = 0; }},
      {"AGC 4", [](auto& b) { PutLe<std::int32_t>(b, 132, 4); }, [](auto& r) { r.agcMode = 3; }},
      {"de-emphasis 3", [](auto& b) { PutLe<std::int32_t>(b, 136, 3); }, [](auto& r) { r.deemphMode = 1; }},
      {"CW width 0", [](auto& b) { PutLe<float>(b, 140, 0.0f); }, [](auto& r) { r.filterMemory.cwWidthHz = 500.0f; }},
      {"WFM low edge beyond the chain", [](auto& b) { PutLe<float>(b, 200, -100000.0f); }, [](auto& r) { r.filterMemory.wfm.lowHz = -96000.0f; }},
      {"USER high NaN", [nan](auto& b) { PutLe<float>(b, 212, nan); }, [](auto& r) { r.filterMemory.user.highHz = 11950.0f; }},
      {"button byte 9 is down", [](auto& b) { b[107] = 9; }, [](auto& r) { r.deemphOn = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving first keeps a valid version, RDS table and coupling flag, so only the rewritten
    // Config decides the outcome.
    ASSERT_TRUE(NonDefaultRecord().Save(*reg_, 2, 7));
    std::vector<std::uint8_t> image = NonDefaultRecord().ConfigBytes();
    c.poke(image);
    Key().WriteBinary("Config", image);
    RxCtrlRecord expected = NonDefaultRecord();
    c.expect(expected);
    RxCtrlRecord r;
    EXPECT_EQ(r.Load(*reg_, 2, 7), LoadResult::kLoaded);
    EXPECT_TRUE(SameFields(r.Describe(), expected.Describe()));
  }
}

TEST(RxCtrlConfig, ParseRejectsWrongSizesAndLeavesTheRecord) {
  RxCtrlRecord r = NonDefaultRecord();
  // Unlike Load, the parse methods return false on a wrong size and leave the record as it was,
  // without resetting it.
  EXPECT_FALSE(r.ParseConfig(std::vector<std::uint8_t>(500, 0)));
  EXPECT_FALSE(r.ParseRdsPlacements(std::vector<std::uint8_t>(90, 0)));
  EXPECT_TRUE(r == NonDefaultRecord());
}

}  // namespace
}  // namespace zv
