/*
 * Tests for RxSettingsRecord, the per-VRX settings kept in the settings store under a key for each
 * app instance and VRX. A "Version" string gates the whole key. Under it sit a 64-byte
 * little-endian "Config" image and a set of named values for CAT, routing, colour and rig
 * coupling. The tests check the byte layout written by ConfigBytes and read by ParseConfig, the
 * Save/Load round trip, and every outcome Load reports. They also cover the per-field fallbacks to
 * defaults or normalised values, Sanitise against the device count, and Describe's listing. Each
 * fixture test opens a fresh temporary store.
 */
#include "app/rx_settings_record.h"
#include "support/record_fields.h"
#include "support/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv {
namespace {

// A store of its own in a fresh folder, removed afterwards.
class RxSettingsRecordTest : public ::testing::Test {
 protected:
  // Opens, creating if needed, the key for instance 0 and VRX 3, the pair every fixture test uses.
  RegistryKey Key() { return *reg_->OpenKey(RxSettingsKeyPath(0, 3), true); }
  // A key as the program writes it, holding `config` as "Config".
  RegistryKey StoreConfig(const std::vector<std::uint8_t>& config) {
    // Writes the current version string, so Load gets past its version check and reaches the
    // config.
    RegistryKey key = Key();
    EXPECT_TRUE(key.WriteString("Version", RxSettingsRecord::kVersion));
    EXPECT_TRUE(key.WriteBinary("Config", config));
    return key;
  }

  // store_ must be declared before reg_, which points at the registry store_ opens.
  test::TempSettingsStore store_{"zv_rx_record_"};
  Registry* reg_ = &store_.Open();
};

using test::FieldLines;
using test::PutLe;
using test::SameFields;

// Every field away from its default, each to a different valid value.
RxSettingsRecord NonDefaultRecord() {
  // Each value must still pass Load's checks, or the round trip would come back normalised. For
  // example, mfTaps 1001 is odd and lies between 31 and 1537.
  RxSettingsRecord r;
  r.agcFast = {1, 2, 3};
  r.agcMed = {4, 5, 6};
  r.agcSlow = {7, 8, 150};
  r.outputDeviceIndex = 4;
  r.pllAgcReleasePos = 9;
  r.mfTaps = 1001;
  r.pllFilterHz = 1234.5f;
  r.hpCutoffHz = 321.25f;
  r.sMeterHold = false;
  r.pllFast = false;
  r.rdsMode = 2;
  r.catEnabled = true;
  r.catBaudRateIndex = 3;
  r.catDeviceName = "ttyUSB1";
  r.catRxModeControl = false;
  r.lockOutResampler = true;
  r.outRouting = 1;
  r.backgroundColourIndex = 5;
  r.origVrxToRig = false;
  r.origRigToVrx = true;
  r.origSyncLoFreq = true;
  r.origSyncDemodMode = false;
  r.origRigNumber = 2;
  return r;
}

TEST(RxSettingsKeyPaths, NameTheVrxUnderItsInstance) {
  // The RX key sits one level below the VRX key, and both carry the instance and VRX numbers in
  // decimal.
  EXPECT_EQ(RxSettingsKeyPath(0, 3), "Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\RXInst_3\\RX");
  EXPECT_EQ(RxSettingsKeyPath(12, 15), "Software\\Norvane\\Zelvar\\1.0\\AppInst_12\\RXInst_15\\RX");
  EXPECT_EQ(VrxKeyPath(1, 0), "Software\\Norvane\\Zelvar\\1.0\\AppInst_1\\RXInst_0");
}

TEST(RxSettingsConfig, DefaultImageHasEveryFieldAtItsOffset) {
  // Nine int32 positions at offsets 0..32, three for each AGC speed: FAST at 0/4/8, MED at
  // 12/16/20, SLOW at 24/28/32. Then come the device index (36), PLL AGC release (40) and MfTaps
  // (44), two floats (48, 52), two flag bytes (56, 57), reserved bytes 58..59, and the RDS mode
  // (60).
  std::vector<std::uint8_t> expected(64, 0);
  const std::int32_t positions[] = {35, 93, 19, 35, 0, 90, 35, 0, 100};
  for (int i = 0; i < 9; ++i) PutLe<std::int32_t>(expected, 4 * i, positions[i]);
  PutLe<std::int32_t>(expected, 36, -1);
  PutLe<std::int32_t>(expected, 40, 38);
  PutLe<std::int32_t>(expected, 44, 1537);
  PutLe<float>(expected, 48, 500.0f);
  PutLe<float>(expected, 52, 50.0f);
  expected[56] = 1;  // S-meter hold
  expected[57] = 1;  // PLL fast
  PutLe<std::int32_t>(expected, 60, 1);
  EXPECT_EQ(RxSettingsRecord{}.ConfigBytes(), expected);
}

TEST(RxSettingsConfig, FieldsLandAtTheirOffsetsAndReservedBytesStayZero) {
  RxSettingsRecord r = NonDefaultRecord();
  const std::vector<std::uint8_t> bytes = r.ConfigBytes();
  ASSERT_EQ(bytes.size(), 64u);
  std::vector<std::uint8_t> field(4);
  // Copies the four bytes at off. field is rebuilt with PutLe for each check below.
  const auto at = [&](std::size_t off) { return std::vector<std::uint8_t>(bytes.begin() + off, bytes.begin() + off + 4); };
  PutLe<std::int32_t>(field, 0, 6);  EXPECT_EQ(at(20), field);      // MED release
  PutLe<std::int32_t>(field, 0, 150); EXPECT_EQ(at(32), field);     // SLOW release
  PutLe<std::int32_t>(field, 0, 4);  EXPECT_EQ(at(36), field);      // device
  PutLe<std::int32_t>(field, 0, 1001); EXPECT_EQ(at(44), field);    // MfTaps
  PutLe<float>(field, 0, 321.25f);   EXPECT_EQ(at(52), field);      // HpCutoff
  PutLe<std::int32_t>(field, 0, 2);  EXPECT_EQ(at(60), field);      // RdsMode
  // Both flags are false in NonDefaultRecord, so both bytes are 0.
  EXPECT_EQ(bytes[56], 0);
  EXPECT_EQ(bytes[57], 0);
  // Reserved bytes are written as zero even when the image parsed had something there.
  std::vector<std::uint8_t> stored = bytes;
  // The reserved bytes are set to non-zero values. The parse still succeeds, and the image written
  // back has them as zero again.
  stored[58] = 0xAB;
  stored[59] = 0xCD;
  ASSERT_TRUE(r.ParseConfig(stored));
  EXPECT_EQ(r.ConfigBytes(), bytes);
}

TEST_F(RxSettingsRecordTest, SaveThenLoadReproducesEveryField) {
  const RxSettingsRecord saved = NonDefaultRecord();
  ASSERT_TRUE(saved.Save(*reg_, 0, 3));

  std::string version;
  ASSERT_EQ(Key().ReadString("Version", version), RegistryStatus::kOk);
  // The version string must match RxSettingsRecord::kVersion exactly, or the next Load deletes the
  // key.
  EXPECT_EQ(version, "RXSettingsVersion 1.1.5");
  std::vector<std::uint8_t> config;
  ASSERT_EQ(Key().ReadBinary("Config", config), RegistryStatus::kOk);
  EXPECT_EQ(config, saved.ConfigBytes());

  RxSettingsRecord loaded;
  EXPECT_EQ(loaded.Load(*reg_, 0, 3), LoadResult::kLoaded);
  // Compared both field by field through Describe and as whole records.
  EXPECT_TRUE(SameFields(loaded.Describe(), saved.Describe()));
  EXPECT_TRUE(loaded == saved);
  // Another VRX and another instance have keys of their own.
  EXPECT_EQ(loaded.Load(*reg_, 0, 4), LoadResult::kNoKey);
  EXPECT_EQ(loaded.Load(*reg_, 1, 3), LoadResult::kNoKey);
}

TEST_F(RxSettingsRecordTest, MissingKeyGivesTheDefaults) {
  // Load resets the record to defaults even though it started away from them.
  RxSettingsRecord r = NonDefaultRecord();
  EXPECT_EQ(r.Load(*reg_, 0, 3), LoadResult::kNoKey);
  EXPECT_TRUE(r == RxSettingsRecord{});
  EXPECT_EQ(r.catDeviceName, "COM10");
  EXPECT_EQ(r.catBaudRateIndex, 7);
  EXPECT_FALSE(reg_->KeyExists(RxSettingsKeyPath(0, 3)));  // loading creates nothing
}

TEST_F(RxSettingsRecordTest, KeyOfAnotherVersionIsDeletedAndDefaultsApply) {
  // An older version string, an empty string, an integer instead of text, and no value at all are
  // each a mismatch.
  const std::vector<std::function<void(RegistryKey&)>> versions = {
      [](RegistryKey& k) { k.WriteString("Version", "RXSettingsVersion 1.1.4"); },
      [](RegistryKey& k) { k.WriteString("Version", ""); },
      [](RegistryKey& k) { k.WriteInteger("Version", 115); },
      [](RegistryKey&) {},  // no version at all
  };
  for (std::size_t i = 0; i < versions.size(); ++i) {
    SCOPED_TRACE(i);
    RegistryKey key = Key();
    key.WriteBinary("Config", NonDefaultRecord().ConfigBytes());
    key.WriteBoolean("CAT_Enabled", true);
    // A subkey is created so the check below shows the whole key is deleted, subkeys included.
    reg_->OpenKey(RxSettingsKeyPath(0, 3) + "\\Extra", true);
    versions[i](key);

    RxSettingsRecord r = NonDefaultRecord();
    EXPECT_EQ(r.Load(*reg_, 0, 3), LoadResult::kVersionMismatch);
    EXPECT_TRUE(r == RxSettingsRecord{});
    EXPECT_FALSE(reg_->KeyExists(RxSettingsKeyPath(0, 3)));
    EXPECT_FALSE(reg_->KeyExists(RxSettingsKeyPath(0, 3) + "\\Extra"));
  }
}

TEST_F(RxSettingsRecordTest, ConfigOfTheWrongSizeOrTypeGivesAllDefaults) {
  // The named values are only taken along with a readable record.
  const std::vector<std::function<void(RegistryKey&)>> configs = {
      [](RegistryKey& k) { k.WriteBinary("Config", std::vector<std::uint8_t>(63, 1)); },
      [](RegistryKey& k) { k.WriteBinary("Config", std::vector<std::uint8_t>(65, 1)); },
      [](RegistryKey& k) { k.WriteBinary("Config", std::vector<std::uint8_t>{}); },
      [](RegistryKey& k) { k.WriteString("Config", "not a record"); },
  };
  // Config values of 63, 65 or 0 bytes, or one stored as text, are rejected. Load then also
  // ignores the named values written beside them.
  for (std::size_t i = 0; i < configs.size(); ++i) {
    SCOPED_TRACE(i);
    RegistryKey key = StoreConfig(NonDefaultRecord().ConfigBytes());
    key.WriteBoolean("CAT_Enabled", true);
    key.WriteInteger("Out_Routing", 0);
    configs[i](key);
    RxSettingsRecord r = NonDefaultRecord();
    EXPECT_EQ(r.Load(*reg_, 0, 3), LoadResult::kBadConfig);
    EXPECT_TRUE(r == RxSettingsRecord{});
  }
  // The key still holds a version and the last case's named values, yet without a Config the
  // record takes all its defaults.
  Key().DeleteValue("Config");
  RxSettingsRecord r = NonDefaultRecord();
  EXPECT_EQ(r.Load(*reg_, 0, 3), LoadResult::kNoConfig);
  EXPECT_TRUE(r == RxSettingsRecord{});
}

TEST_F(RxSettingsRecordTest, LoadingNotAskedForKeepsTheDefaults) {
  ASSERT_TRUE(NonDefaultRecord().Save(*reg_, 0, 3));
  RxSettingsRecord r = NonDefaultRecord();
  // With loadValues false, Load resets to defaults and leaves the stored key in place.
  EXPECT_EQ(r.Load(*reg_, 0, 3, /*loadValues=*/false), LoadResult::kNotRequested);
  EXPECT_TRUE(r == RxSettingsRecord{});
  EXPECT_TRUE(reg_->KeyExists(RxSettingsKeyPath(0, 3)));
}

// One stored field poked out of range (or onto a normalised value): only that field moves,
// to its default or its normalised value.
struct ConfigCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> poke;
  std::function<void(RxSettingsRecord&)> expect;
};

TEST_F(RxSettingsRecordTest, StoredFieldsOutOfRangeTakeTheirOwnDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // An out-of-range MfTaps value goes to the nearest valid value rather than always to its
  // default. 1600 becomes 1537. An even value moves up to the next odd, so 100 becomes 101 and
  // 1536 becomes 1537. Values below 31, negatives included, become 31. Any non-zero flag byte
  // reads as true.
  const std::vector<ConfigCase> cases = {
      {"FAST attack above 150", [](auto& b) { PutLe<std::int32_t>(b, 0, 151); }, [](auto& r) { r.agcFast.attackPos = 35; }},
      {"MED hold negative", [](auto& b) { PutLe<std::int32_t>(b, 16, -1); }, [](auto& r) { r.agcMed.holdPos = 0; }},
      {"SLOW release huge", [](auto& b) { PutLe<std::int32_t>(b, 32, 1 << 30); }, [](auto& r) { r.agcSlow.releasePos = 100; }},
      {"device below -1", [](auto& b) { PutLe<std::int32_t>(b, 36, -7); }, [](auto& r) { r.outputDeviceIndex = -1; }},
      {"PLL AGC 200", [](auto& b) { PutLe<std::int32_t>(b, 40, 200); }, [](auto& r) { r.pllAgcReleasePos = 38; }},
      {"MfTaps 1600", [](auto& b) { PutLe<std::int32_t>(b, 44, 1600); }, [](auto& r) { r.mfTaps = 1537; }},
      {"MfTaps even", [](auto& b) { PutLe<std::int32_t>(b, 44, 100); }, [](auto& r) { r.mfTaps = 101; }},
      {"MfTaps 1536", [](auto& b) { PutLe<std::int32_t>(b, 44, 1536); }, [](auto& r) { r.mfTaps = 1537; }},
      {"MfTaps short", [](auto& b) { PutLe<std::int32_t>(b, 44, 20); }, [](auto& r) { r.mfTaps = 31; }},
      {"MfTaps negative", [](auto& b) { PutLe<std::int32_t>(b, 44, -5); }, [](auto& r) { r.mfTaps = 31; }},
      {"PLL filter 49", [](auto& b) { PutLe<float>(b, 48, 49.0f); }, [](auto& r) { r.pllFilterHz = 500.0f; }},
      {"PLL filter NaN", [nan](auto& b) { PutLe<float>(b, 48, nan); }, [](auto& r) { r.pllFilterHz = 500.0f; }},
      {"high-pass 501", [](auto& b) { PutLe<float>(b, 52, 501.0f); }, [](auto& r) { r.hpCutoffHz = 50.0f; }},
      {"RDS mode 3", [](auto& b) { PutLe<std::int32_t>(b, 60, 3); }, [](auto& r) { r.rdsMode = 1; }},
      {"flag byte 7 is on", [](auto& b) { b[57] = 7; }, [](auto& r) { r.pllFast = true; }},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image = NonDefaultRecord().ConfigBytes();
    c.poke(image);
    // StoreConfig writes only Version and Config, so every named value is missing and keeps its
    // default, as reset below.
    StoreConfig(image);
    RxSettingsRecord expected = NonDefaultRecord();
    // Named values are not stored here: they keep their defaults.
    RxSettingsRecord defaults;
    expected.catEnabled = defaults.catEnabled;
    expected.catBaudRateIndex = defaults.catBaudRateIndex;
    expected.catDeviceName = defaults.catDeviceName;
    expected.catRxModeControl = defaults.catRxModeControl;
    expected.lockOutResampler = defaults.lockOutResampler;
    expected.outRouting = defaults.outRouting;
    expected.backgroundColourIndex = defaults.backgroundColourIndex;
    expected.origVrxToRig = defaults.origVrxToRig;
    expected.origRigToVrx = defaults.origRigToVrx;
    expected.origSyncLoFreq = defaults.origSyncLoFreq;
    expected.origSyncDemodMode = defaults.origSyncDemodMode;
    expected.origRigNumber = defaults.origRigNumber;
    c.expect(expected);

    RxSettingsRecord r;
    // A field out of range does not fail the load; only that field moves.
    EXPECT_EQ(r.Load(*reg_, 0, 3), LoadResult::kLoaded);
    EXPECT_TRUE(SameFields(r.Describe(), expected.Describe()));
  }
}

TEST_F(RxSettingsRecordTest, NamedValuesMissingWrongTypeOrOutOfRange) {
  struct NamedCase {
    const char* name;
    std::function<void(RegistryKey&)> store;
    std::function<void(RxSettingsRecord&)> expect;
  };
  // The baud index is clamped to 0..9, not defaulted. Routing 3, colour 6, and rig numbers 3 and 0
  // fall back to their defaults, as do values stored with the wrong type. The last case shows
  // valid values being read.
  const std::vector<NamedCase> cases = {
      {"baud index above the list", [](auto& k) { k.WriteInteger("CAT_BaudRateIdx", 12); }, [](auto& r) { r.catBaudRateIndex = 9; }},
      {"baud index negative", [](auto& k) { k.WriteInteger("CAT_BaudRateIdx", -3); }, [](auto& r) { r.catBaudRateIndex = 0; }},
      {"routing 3", [](auto& k) { k.WriteInteger("Out_Routing", 3); }, [](auto&) {}},
      {"colour 6", [](auto& k) { k.WriteInteger("VRX_BackgroundColour", 6); }, [](auto&) {}},
      {"rig 3", [](auto& k) { k.WriteInteger("Orig_RigN", 3); }, [](auto&) {}},
      {"rig 0", [](auto& k) { k.WriteInteger("Orig_RigN", 0); }, [](auto&) {}},
      {"flag stored as text", [](auto& k) { k.WriteString("Orig_VrxToRig", "false"); }, [](auto&) {}},
      {"device name stored as number", [](auto& k) { k.WriteInteger("CAT_DeviceName", 10); }, [](auto&) {}},
      {"each value read", [](auto& k) {
         k.WriteBoolean("Orig_VrxToRig", false);
         k.WriteString("CAT_DeviceName", "ttyS0");
         k.WriteInteger("Orig_RigN", 2);
       }, [](auto& r) {
         r.origVrxToRig = false;
         r.catDeviceName = "ttyS0";
         r.origRigNumber = 2;
       }},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is deleted each time so one case's named values do not carry into the next.
    reg_->DeleteKey(RxSettingsKeyPath(0, 3));
    RegistryKey key = StoreConfig(RxSettingsRecord{}.ConfigBytes());
    c.store(key);
    RxSettingsRecord expected;
    c.expect(expected);
    RxSettingsRecord r;
    EXPECT_EQ(r.Load(*reg_, 0, 3), LoadResult::kLoaded);
    EXPECT_TRUE(SameFields(r.Describe(), expected.Describe()));
  }
}

TEST(RxSettingsSanitise, DeviceIndexBeyondTheListBecomesTheDefaultDevice) {
  struct Case {
    std::int32_t stored;
    int deviceCount;
    std::int32_t expected;
  };
  // Indices are 0-based, so an index equal to the count (3 of 3) is already beyond the list. With
  // no devices at all, any index becomes −1.
  for (const Case& c : {Case{5, 3, -1}, Case{3, 3, -1}, Case{2, 3, 2}, Case{0, 0, -1}, Case{-1, 0, -1}}) {
    RxSettingsRecord r;
    r.outputDeviceIndex = c.stored;
    r.Sanitise(c.deviceCount);
    EXPECT_EQ(r.outputDeviceIndex, c.expected) << c.stored << " of " << c.deviceCount;
  }
}

TEST(RxSettingsConfig, ParseRejectsWrongSizesAndLeavesTheRecord) {
  RxSettingsRecord r = NonDefaultRecord();
  // Unlike Load, ParseConfig leaves the record untouched when the size is wrong.
  EXPECT_FALSE(r.ParseConfig(std::vector<std::uint8_t>(60, 0)));
  EXPECT_FALSE(r.ParseConfig(std::vector<std::uint8_t>(68, 0)));
  EXPECT_TRUE(r == NonDefaultRecord());
}

TEST(RxSettingsDescribe, NamesEveryFieldOnceWithItsValue) {
  const auto lines = RxSettingsRecord{}.Describe();
  std::vector<std::string> names;
  for (const auto& [name, value] : lines) names.push_back(name);
  std::sort(names.begin(), names.end());
  // Sorting first lets adjacent_find catch any name listed twice.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_EQ(lines.size(), 29u);  // 17 "Config" fields, 12 named values
  const auto has = [&](const std::string& n, const std::string& v) {
    return std::find(lines.begin(), lines.end(), std::pair{n, v}) != lines.end();
  };
  EXPECT_TRUE(has("fastHoldPos", "93"));
  EXPECT_TRUE(has("outputDeviceIndex", "-1"));
  EXPECT_TRUE(has("pllFilterHz", "500"));
  EXPECT_TRUE(has("CAT_DeviceName", "COM10"));
  EXPECT_TRUE(has("Orig_SyncDemodMode", "true"));
  RxSettingsRecord r;
  r.hpCutoffHz = 0.1f;  // a float shows as the float it is, not its double expansion
  // Describe follows the Config layout: nine positions, the device index, PLL AGC release, MfTaps
  // and the PLL filter come first, which puts hpCutoffHz at index 13.
  EXPECT_EQ(r.Describe()[13], (std::pair<std::string, std::string>{"hpCutoffHz", "0.1"}));
}

}  // namespace
}  // namespace zv
