/*
 * Tests the common settings of one program instance: a fixed 992-byte record that ConfigBytes
 * writes and ParseConfig reads back, plus named values that LoadCommon and SaveCommon keep beside
 * that record under the instance's Common key. Distinct sets the fields to values of their own so
 * a round trip shows whether each one came back. RecordPart picks out the fields a record alone
 * restores. The CommonStore fixture gives each test a fresh temporary store. The tests pin byte
 * offsets, the range checks that fall back to defaults, refusal of other record sizes, value names
 * and types, deletion of a key of another version, the used-VRX check value and a store that
 * cannot be opened.
 */
#include "app/common_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/byte_layout.h"
#include "support/settings_store.h"

namespace zv {
namespace {

// The folder the defaults are built from: the defaults tests expect the WAV and recording folders
// to be "/opt/zelvar/" and the memory bank path "/opt/zelvar/Mem_banks/".
constexpr const char* kProgramFolder = "/opt/zelvar";
// The same path CommonKeyPath gives for kInstance; CommonKeyPath(0) and CommonKeyPath(31) differ
// only in the AppInst number.
constexpr const char* kCommonKey = "Software\\Norvane\\Zelvar\\1.0\\AppInst_2\\Common";
constexpr int kInstance = 2;

// A store of its own in a fresh folder per test.
class CommonStore : public ::testing::Test {
 protected:
  Registry& Reg() { return *registry_; }
  RegistryKey Key() {
    // Throwing here, instead of dereferencing an empty optional, makes a missing key fail the test
    // at the call that needed it.
    std::optional<RegistryKey> key = registry_->OpenKey(kCommonKey, true);
    if (!key) throw std::runtime_error("the Common key cannot be opened");
    return *key;
  }
  // "LastUsed" is stored as the binary value "Config_LastUsed", following ConfigValueName.
  CommonSettings Load(std::string_view name = "LastUsed") {
    return LoadCommon(*registry_, kInstance, name, kProgramFolder);
  }

  // Declared before registry_ on purpose: members are initialised in declaration order, so the
  // store exists before registry_ takes the address of what it opens.
  test::TempSettingsStore store_{"zv_common_"};
  Registry* registry_ = &store_.Open();
};

// Every field away from its default, each with a value of its own.
CommonSettings Distinct() {
  // Starting from the defaults keeps the program folder in whatever this function does not set.
  CommonSettings s = CommonSettings::Defaults(kProgramFolder);
  s.inputRateHz = 192000;
  s.skew.qDelay = {1, 0, 3, 0};
  s.skew.iDelay = {0, 2, 0, 4};
  s.skew.currentSet = 2;
  s.skew.phaseK = {0.01f, -0.02f, 0.03f, -0.25f};
  s.skew.amplitudeG = {0.75f, 1.25f, 0.5f, 1.5f};
  s.skew.dcOffset = {0.001f, -0.002f, 0.003f, -0.004f};
  // Stored at offset 40 as two little-endian int32s: -7 is F9 FF FF FF and 123456 (0x0001E240) is
  // 40 E2 01 00, the eight bytes the layout test expects.
  s.reserved = {-7, 123456};
  s.selectedOffset = 3;
  s.converterOffsetsHz = {116000000.0, -9999999999.0, 0.5, 42.0};
  s.converterOffsetInverted = true;
  s.lowLatencyRateHz = 96000.0f;
  s.sMeterCalibrationDb = -12.5f;
  s.loCalibrationPpm = -3.125;
  s.loFreqHz = 7100000.0;
  s.autoHardwareSelect = false;
  s.wavFolder = "/home/op/wav/";
  // The non-ASCII "ø" puts multi-byte UTF-8 into a folder field, so the text fields are checked
  // byte for byte, not only for ASCII.
  s.recordingFolder = "/srv/rec/ørsted/";
  for (int w = 0; w < Workspaces::kCount; ++w) {
    // v = 10 * w gives each workspace values of its own: workspace 4 has mainTop -42 and workspace
    // 3 has mainLeft 31, and both are checked later.
    const auto v = static_cast<std::int16_t>(w * 10);
    WorkspaceWindows win;
    win.mainLeft = static_cast<std::int16_t>(v + 1);
    win.mainTop = static_cast<std::int16_t>(-v - 2);
    win.recorderLeft = static_cast<std::int16_t>(v + 3);
    win.recorderTop = static_cast<std::int16_t>(v + 4);
    win.recorderVisible = w % 2 == 1;
    // The memory window is not stored in the record but in the separate MemWinWorkspData value,
    // which is why RecordPart puts back the base's memory windows.
    win.memoryWindow = {static_cast<std::int16_t>(v + 5), static_cast<std::int16_t>(v + 6),
                        static_cast<std::int16_t>(500 + v), static_cast<std::int16_t>(300 + v), w % 3 == 0};
    s.workspaces.SetWindows(w, win);
    s.workspaces.SetName(w, "Layout #" + std::to_string(w));
  }
  // Stored as an int32 at offset 60; the layout test reads 6 there.
  s.workspaces.SetCurrent(6);
  s.swapIq = true;
  s.lockVolume = false;
  s.highPriority = true;
  s.lowLatencyMode = true;
  s.channelMode = IqChannelMode::kRightOnly;
  s.reverseMouseWheel = true;
  s.tmateIsType2 = true;
  s.tmate2UsesVrxColour = false;
  s.tmateServerEnabled = true;
  s.tmateAutoAssign = false;
  s.showUtcTime = true;
  s.waveFileUsesMultiRx = false;
  // SaveCommon stores this together with UsedVRXsCountCheckVal = 5 * 7919 + 104729 = 144324; a
  // count without a matching check loads as 1.
  s.usedVrxCount = 5;
  s.memPath = "/data/banks/";
  s.memColState = "0,80,1;1,120,1";
  s.memHideFilesPane = true;
  s.memLastUsedFile = "/data/banks/broadcast.csv";
  s.minMaxAll = true;
  s.iqWavFileMaxLenMib = 512;
  s.currentIdIn = 3;
  s.lowLatencyServerName = "system";
  s.lowLatencyServerId = 1;
  return s;
}

template <typename T>
std::vector<std::uint8_t> Le(T v) {
  std::vector<std::uint8_t> b(sizeof v);
  // A raw host-order copy, so these expected images only hold on a little-endian host.
  std::memcpy(b.data(), &v, sizeof v);  // these machines are little-endian, like the record
  return b;
}

// Precondition: offset + n must not pass the end of bytes, because the iterators are not checked.
std::vector<std::uint8_t> At(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t n) {
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// The fields a record gives back: everything but the LO and the automatic hardware
// selection (which are written, not read) and the named values stored beside the record.
CommonSettings RecordPart(CommonSettings s, const CommonSettings& base) {
  // Starts from base and copies only what the record carries; loFreqHz, autoHardwareSelect and the
  // named values stay as base has them.
  CommonSettings r = base;
  r.inputRateHz = s.inputRateHz;
  // The DC offsets are kept from base because they travel in InputOffsetValues, not in the record,
  // even though they sit inside skew.
  const auto dc = r.skew.dcOffset;
  r.skew = s.skew;
  r.skew.dcOffset = dc;
  r.reserved = s.reserved;
  r.selectedOffset = s.selectedOffset;
  r.converterOffsetsHz = s.converterOffsetsHz;
  r.converterOffsetInverted = s.converterOffsetInverted;
  r.lowLatencyRateHz = s.lowLatencyRateHz;
  r.sMeterCalibrationDb = s.sMeterCalibrationDb;
  r.loCalibrationPpm = s.loCalibrationPpm;
  r.wavFolder = s.wavFolder;
  r.recordingFolder = s.recordingFolder;
  const Workspaces memory = r.workspaces;
  r.workspaces = s.workspaces;
  for (int w = 0; w < Workspaces::kCount; ++w) {
    WorkspaceWindows win = r.workspaces.Slot(w).windows;
    win.memoryWindow = memory.Slot(w).windows.memoryWindow;
    r.workspaces.SetWindows(w, win);
  }
  r.swapIq = s.swapIq;
  r.lockVolume = s.lockVolume;
  r.highPriority = s.highPriority;
  r.lowLatencyMode = s.lowLatencyMode;
  r.channelMode = s.channelMode;
  return r;
}

TEST(CommonConfigRecord, LayoutAndByteExactRoundTrip) {
  const CommonSettings s = Distinct();
  const std::vector<std::uint8_t> bytes = s.ConfigBytes();
  // The size is fixed: RecordOfAnotherSizeIsRefused shows that 991 or 993 bytes are rejected
  // outright.
  ASSERT_EQ(bytes.size(), 992u);

  // A hand-built image of some fields, one of each kind.
  EXPECT_EQ(At(bytes, 0, 4), Le<std::int32_t>(192000));
  // The two delay arrays are four int32s each, at 4 and at 20: qDelay[2] = 3 sits at 4 + 8 and
  // iDelay[3] = 4 sits at 20 + 12.
  EXPECT_EQ(At(bytes, 4 + 4 * 2, 4), Le<std::int32_t>(3));   // right delay, set 2
  EXPECT_EQ(At(bytes, 20 + 4 * 3, 4), Le<std::int32_t>(4));  // left delay, set 3
  EXPECT_EQ(At(bytes, 36, 4), Le<std::int32_t>(2));
  EXPECT_EQ(At(bytes, 40, 8), (std::vector<std::uint8_t>{0xF9, 0xFF, 0xFF, 0xFF, 0x40, 0xE2, 0x01, 0x00}));
  EXPECT_EQ(At(bytes, 48, 12), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0}));
  EXPECT_EQ(At(bytes, 60, 4), Le<std::int32_t>(6));
  // The low-latency rate is stored as a float, not as an int like the input rate at offset 0.
  EXPECT_EQ(At(bytes, 68, 4), Le<float>(96000.0f));
  EXPECT_EQ(At(bytes, 88 + 4 * 1, 4), Le<float>(1.25f));
  // loFreqHz is written at 112 even though ParseConfig does not read it: the parsed copy has 0.0
  // there.
  EXPECT_EQ(At(bytes, 112, 8), Le<double>(7100000.0));
  // Four doubles start at 128, one per converter offset; index 1 holds -9999999999.0, a value no
  // int32 could hold.
  EXPECT_EQ(At(bytes, 128 + 8 * 1, 8), Le<double>(-9999999999.0));
  const std::string wav = "/home/op/wav/";
  // The WAV folder is NUL-terminated text in a 256-byte field at 160, which ends where the
  // recording folder's field starts, at 416.
  EXPECT_EQ(At(bytes, 160, wav.size() + 1), (std::vector<std::uint8_t>(wav.c_str(), wav.c_str() + wav.size() + 1)));
  const std::string name3 = "Layout #3";
  // The workspace names are ten 21-byte fields from 672 to 882, padded with zeros after the text.
  EXPECT_EQ(At(bytes, 672 + 21 * 3, 21), [&] {
    std::vector<std::uint8_t> field(21, 0);
    std::memcpy(field.data(), name3.data(), name3.size());
    return field;
  }());
  // The int16 main-window tops follow at 902, one per workspace; workspace 4 has -(4 * 10) - 2 =
  // -42.
  EXPECT_EQ(At(bytes, 902 + 2 * 4, 2), Le<std::int16_t>(-42));  // main top, workspace 4
  EXPECT_EQ(At(bytes, 962, 14), (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
  // At 976 the priority class is 0x80 for highPriority (the defaults have 0x20), at 980 the
  // low-latency mode is 1, and at 984 the channel mode kRightOnly is 1 (the default kIq is 3).
  EXPECT_EQ(At(bytes, 976, 16),
            (std::vector<std::uint8_t>{0x80, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

  CommonSettings back = CommonSettings::Defaults(kProgramFolder);
  ASSERT_TRUE(back.ParseConfig(bytes, kProgramFolder));
  // The LO and the automatic selection are not read from the record, so they keep the values of
  // the Defaults the record was parsed into.
  EXPECT_EQ(back.loFreqHz, 0.0);
  EXPECT_TRUE(back.autoHardwareSelect);
  EXPECT_EQ(back, RecordPart(s, CommonSettings::Defaults(kProgramFolder)));
  // Putting back the two written-only fields must reproduce the original bytes exactly, which
  // shows that no field moves or changes on a round trip.
  back.loFreqHz = s.loFreqHz;
  back.autoHardwareSelect = s.autoHardwareSelect;
  EXPECT_EQ(back.ConfigBytes(), bytes);
}

TEST(CommonConfigRecord, DefaultsImage) {
  const std::vector<std::uint8_t> bytes = CommonSettings::Defaults(kProgramFolder).ConfigBytes();
  EXPECT_EQ(At(bytes, 0, 4), Le<std::int32_t>(48000));
  EXPECT_EQ(At(bytes, 88, 4), Le<float>(1.0f));
  EXPECT_EQ(At(bytes, 104, 4), Le<float>(10.0f));
  EXPECT_EQ(At(bytes, 128, 8), Le<double>(100000000.0));
  EXPECT_EQ(ByteLayout(bytes).GetText(416, 256), "/opt/zelvar/");
  EXPECT_EQ(ByteLayout(bytes).GetText(672, 21), "Default Workspace");
  EXPECT_EQ(ByteLayout(bytes).GetText(672 + 21 * 9, 21), "Workspace 9");
  // With the defaults, lockVolume and autoHardwareSelect are both true, so both bytes are 1.
  EXPECT_EQ(At(bytes, 963, 2), (std::vector<std::uint8_t>{1, 1}));  // "Lock Volume", automatic selection
  EXPECT_EQ(At(bytes, 976, 4), Le<std::int32_t>(0x20));
  EXPECT_EQ(At(bytes, 984, 4), Le<std::int32_t>(3));
}

TEST(CommonConfigRecord, FieldsOutOfRangeTakeTheirDefaults) {
  const CommonSettings d = CommonSettings::Defaults(kProgramFolder);
  struct Case {
    const char* what;
    void (*corrupt)(ByteLayout&);
    bool (*holds)(const CommonSettings&);
  };
  // The cases trace the ranges: a delay of 4 is kept while 5 and -1 fall to 0, calibration set 4
  // and workspace 10 fall to 0, and a non-finite or 150 dB value takes its default.
  const Case cases[] = {
      {"right delay 5", [](ByteLayout& r) { r.Put<std::int32_t>(4, 5); },
       [](const CommonSettings& s) { return s.skew.qDelay[0] == 0; }},
      {"left delay -1", [](ByteLayout& r) { r.Put<std::int32_t>(20 + 12, -1); },
       [](const CommonSettings& s) { return s.skew.iDelay[3] == 0; }},
      {"left delay 4 kept", [](ByteLayout& r) { r.Put<std::int32_t>(20 + 4, 4); },
       [](const CommonSettings& s) { return s.skew.iDelay[1] == 4; }},
      {"calibration set 4", [](ByteLayout& r) { r.Put<std::int32_t>(36, 4); },
       [](const CommonSettings& s) { return s.skew.currentSet == 0; }},
      {"workspace 10", [](ByteLayout& r) { r.Put<std::int32_t>(60, 10); },
       [](const CommonSettings& s) { return s.workspaces.Current() == 0; }},
      {"offset selection 5", [](ByteLayout& r) { r.Put<std::int32_t>(64, 5); },
       [](const CommonSettings& s) { return s.selectedOffset == 0; }},
      {"NaN amplitude", [](ByteLayout& r) { r.Put<float>(88 + 8, std::numeric_limits<float>::quiet_NaN()); },
       [](const CommonSettings& s) { return s.skew.amplitudeG[2] == 1.0f; }},
      {"S-meter 150 dB", [](ByteLayout& r) { r.Put<float>(104, 150.0f); },
       [](const CommonSettings& s) { return s.sMeterCalibrationDb == 10.0f; }},
      {"infinite OFFS1", [](ByteLayout& r) { r.Put<double>(128, HUGE_VAL); },
       [](const CommonSettings& s) { return s.converterOffsetsHz[0] == 100000000.0; }},
      {"input rate 0", [](ByteLayout& r) { r.Put<std::int32_t>(0, 0); },
       [](const CommonSettings& s) { return s.inputRateHz == 48000; }},
      {"unterminated WAV folder",
       [](ByteLayout& r) {
         // All 256 bytes are non-zero, so there is no terminator and the folder falls back to the
         // program folder instead of being read past its field.
         for (std::size_t i = 0; i < 256; ++i) r.Put<std::uint8_t>(160 + i, 'a');
       },
       [](const CommonSettings& s) { return s.wavFolder == "/opt/zelvar/"; }},
      {"empty recording folder", [](ByteLayout& r) { r.PutText(416, 256, ""); },
       [](const CommonSettings& s) { return s.recordingFolder == "/opt/zelvar/"; }},
      {"unterminated name with a two-byte character at its end",
       [](ByteLayout& r) {
         // The 21-byte field has no terminator, and its last two bytes are the two UTF-8 bytes of
         // "é": the result is 19 'N's, so the character at the field's end is dropped as a whole
         // and not kept half-read.
         for (std::size_t i = 0; i < 19; ++i) r.Put<std::uint8_t>(672 + 21 + i, 'N');
         r.Put<std::uint8_t>(672 + 21 + 19, 0xC3);  // "é" over the field's last two bytes
         r.Put<std::uint8_t>(672 + 21 + 20, 0xA9);
       },
       [](const CommonSettings& s) { return s.workspaces.Slot(1).name == std::string(19, 'N'); }},
      {"priority class 0x40", [](ByteLayout& r) { r.Put<std::int32_t>(976, 0x40); },
       [](const CommonSettings& s) { return !s.highPriority; }},
      {"ASIO mode 2", [](ByteLayout& r) { r.Put<std::int32_t>(980, 2); },
       [](const CommonSettings& s) { return !s.lowLatencyMode; }},
      {"channel mode 4", [](ByteLayout& r) { r.Put<std::int32_t>(984, 4); },
       [](const CommonSettings& s) { return s.channelMode == IqChannelMode::kIq; }},
  };
  for (const Case& c : cases) {
    CommonSettings start = Distinct();
    // Distinct's iDelay[1] is 2; starting it at 0 instead means the "kept" case reads back 4, a
    // value neither the start nor the default has.
    start.skew.iDelay = {1, 0, 0, 2};  // the "kept" case starts from another value
    ByteLayout r(start.ConfigBytes());
    c.corrupt(r);
    // Parsing into the defaults means a field the parser rejects reads back as its default.
    CommonSettings s = d;
    ASSERT_TRUE(s.ParseConfig(r.Bytes(), kProgramFolder)) << c.what;
    EXPECT_TRUE(c.holds(s)) << c.what;
    // The rest of the record is taken as stored.
    EXPECT_EQ(s.swapIq, true) << c.what;
  }
}

TEST(CommonConfigRecord, RecordOfAnotherSizeIsRefused) {
  // Sizes around 992, plus empty and larger, each fill the buffer with 0x55.
  for (const std::size_t size : {0u, 991u, 993u, 1024u}) {
    CommonSettings s = CommonSettings::Defaults(kProgramFolder);
    EXPECT_FALSE(s.ParseConfig(std::vector<std::uint8_t>(size, 0x55), kProgramFolder)) << size;
    // A refused record leaves the object as it was; no field is half-taken.
    EXPECT_EQ(s, CommonSettings::Defaults(kProgramFolder)) << size;
  }
}

TEST(CommonConfigRecord, FolderThatDoesNotFitIsNeverCut) {
  // 255 bytes of text plus the NUL fill the 256-byte field exactly; 256 bytes do not fit, and an
  // embedded NUL would cut the text when it is read back.
  EXPECT_TRUE(CommonSettings::FolderFits(std::string(255, 'f')));
  EXPECT_FALSE(CommonSettings::FolderFits(std::string(256, 'f')));
  EXPECT_FALSE(CommonSettings::FolderFits(std::string("/a\0b", 4)));

  CommonSettings s = CommonSettings::Defaults(kProgramFolder);
  s.wavFolder = "/" + std::string(254, 'w');
  // 301 bytes do not fit: the field is not truncated, and on reading it comes back as the program
  // folder.
  s.recordingFolder = "/" + std::string(300, 'r');
  CommonSettings back = CommonSettings::Defaults(kProgramFolder);
  ASSERT_TRUE(back.ParseConfig(s.ConfigBytes(), kProgramFolder));
  EXPECT_EQ(back.wavFolder, s.wavFolder);
  EXPECT_EQ(back.recordingFolder, "/opt/zelvar/");
}

TEST(CommonConfigRecord, ValueNamesAndCheckValue) {
  EXPECT_EQ(ConfigValueName("LastUsed"), "Config_LastUsed");
  // A leading "$" names the stored value without the "Config_" prefix, and a name starting with
  // "*" has no record value at all.
  EXPECT_EQ(ConfigValueName("$Portable"), "Portable");
  EXPECT_EQ(ConfigValueName("*"), std::nullopt);
  EXPECT_EQ(ConfigValueName("*LastUsed"), std::nullopt);
  // The check is count * 7919 + 104729, for example 5 gives 144324 and 16 gives 231433.
  EXPECT_EQ(UsedVrxCountCheck(5), 5 * 7919 + 104729);
  EXPECT_EQ(UsedVrxCountCheck(16), 16 * 7919 + 104729);
  EXPECT_EQ(CommonKeyPath(0), "Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\Common");
  EXPECT_EQ(CommonKeyPath(31), "Software\\Norvane\\Zelvar\\1.0\\AppInst_31\\Common");
}

TEST(CommonConfigRecord, DescribeNamesEveryValue) {
  const auto pairs = CommonSettings::Defaults(kProgramFolder).Describe();
  const auto value = [&pairs](std::string_view name) -> std::string {
    for (const auto& [n, v] : pairs) {
      if (n == name) return v;
    }
    return "(missing)";
  };
  EXPECT_EQ(value("InputRate"), "48000");
  EXPECT_EQ(value("ChannelMode"), "3");
  // Doubles are written in the shortest scientific form, so 100000000.0 is "1e+08".
  EXPECT_EQ(value("OFFS1"), "1e+08");
  EXPECT_EQ(value("CalibrationSet3.Amplitude"), "1");
  EXPECT_EQ(value("Workspace0.Name"), "Default Workspace");
  EXPECT_EQ(value("Workspace9.Memory"), "0,0,430,240 hidden");
  EXPECT_EQ(value("PriorityClass"), "0x20");
  // The named values under their stored names.
  EXPECT_EQ(value("UsedVRXsCount"), "1");
  EXPECT_EQ(value("MemPath"), "/opt/zelvar/Mem_banks/");
  EXPECT_EQ(value("IQWavFileMaxLen"), "2048");
  EXPECT_EQ(value("CurrentIDIn"), "-1");
  EXPECT_EQ(value("Tmate2UsesVRXcolour"), "true");
  EXPECT_EQ(value("InputOffsetValues"), "0,0,0,0");
  EXPECT_EQ(value("ASIO_Name"), "");
}

TEST_F(CommonStore, AbsentKeyGivesDefaults) {
  const CommonSettings s = Load();
  EXPECT_EQ(s, CommonSettings::Defaults(kProgramFolder));
  EXPECT_EQ(s.channelMode, IqChannelMode::kIq);
  EXPECT_EQ(s.inputRateHz, 48000);
  EXPECT_EQ(s.converterOffsetsHz[0], 100000000.0);
  EXPECT_EQ(s.workspaces.Slot(0).name, "Default Workspace");
  EXPECT_EQ(s.workspaces.Slot(1).name, "Workspace 1");
  EXPECT_EQ(s.workspaces.Slot(9).name, "Workspace 9");
  EXPECT_EQ(s.workspaces.Slot(4).windows.memoryWindow, (WindowPlacement{0, 0, 430, 240, false}));
  EXPECT_EQ(s.memPath, "/opt/zelvar/Mem_banks/");
  EXPECT_EQ(s.wavFolder, "/opt/zelvar/");
  EXPECT_EQ(s.usedVrxCount, 1);
  EXPECT_EQ(s.iqWavFileMaxLenMib, 2048);
  EXPECT_EQ(s.currentIdIn, -1);
  EXPECT_TRUE(s.tmate2UsesVrxColour);
  EXPECT_TRUE(s.tmateAutoAssign);
  EXPECT_TRUE(s.waveFileUsesMultiRx);
  // Loading an absent key takes the defaults and does not create the key, so the store stays
  // empty.
  EXPECT_FALSE(Reg().KeyExists(kCommonKey));  // loading creates nothing
}

TEST_F(CommonStore, SavedStateLoadsBackWithEveryValue) {
  const CommonSettings s = Distinct();
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", s));

  RegistryKey key = Key();
  std::string version;
  ASSERT_EQ(key.ReadString("Version", version), RegistryStatus::kOk);
  // The version must match this string exactly; KeyOfAnotherVersionIsDeleted shows that any other
  // value, or none, wipes the key.
  EXPECT_EQ(version, "Version 1.1.1.39");
  std::vector<std::uint8_t> record;
  ASSERT_EQ(key.ReadBinary("Config_LastUsed", record), RegistryStatus::kOk);
  EXPECT_EQ(record, s.ConfigBytes());
  std::int32_t check = 0;
  ASSERT_EQ(key.ReadInteger("UsedVRXsCountCheckVal", check), RegistryStatus::kOk);
  EXPECT_EQ(check, 5 * 7919 + 104729);
  std::vector<std::uint8_t> offsets;
  ASSERT_EQ(key.ReadBinary("InputOffsetValues", offsets), RegistryStatus::kOk);
  std::vector<std::uint8_t> expectOffsets;
  for (float v : {0.001f, -0.002f, 0.003f, -0.004f}) {
    const auto b = Le(v);
    expectOffsets.insert(expectOffsets.end(), b.begin(), b.end());
  }
  EXPECT_EQ(offsets, expectOffsets);
  std::vector<std::uint8_t> memory;
  ASSERT_EQ(key.ReadBinary("MemWinWorkspData", memory), RegistryStatus::kOk);
  EXPECT_EQ(memory, s.workspaces.MemoryWindowBytes());
  bool flag = false;
  ASSERT_EQ(key.ReadBoolean("Tmate2UsesVRXcolour", flag), RegistryStatus::kOk);
  EXPECT_FALSE(flag);
  std::string text;
  ASSERT_EQ(key.ReadString("ASIO_Name", text), RegistryStatus::kOk);
  EXPECT_EQ(text, "system");

  CommonSettings back = Load();
  // The LO is only written, so a load always starts it at 0 and the automatic selection at its
  // default.
  EXPECT_EQ(back.loFreqHz, 0.0);  // the LO starts at 0
  EXPECT_TRUE(back.autoHardwareSelect);
  back.loFreqHz = s.loFreqHz;
  back.autoHardwareSelect = s.autoHardwareSelect;
  EXPECT_EQ(back, s);

  // Saved again unchanged, the store holds the same bytes.
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", back));
  std::vector<std::uint8_t> again;
  ASSERT_EQ(Key().ReadBinary("Config_LastUsed", again), RegistryStatus::kOk);
  EXPECT_EQ(again, record);
}

// The names and types are the stored format: a value saved under another spelling or type
// round-trips in this build but is lost to every store written before it.
TEST_F(CommonStore, EveryValueIsStoredUnderItsNameWithItsType) {
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", Distinct()));
  using T = RegistryType;
  // Values() sorts without regard to case: "InputOffsetValues" comes before "IQWavFileMaxLen"
  // because 'n' < 'q', although 'Q' < 'n' in byte order.
  const std::vector<std::pair<std::string, RegistryType>> expected = {  // sorted as Values() lists them
      {"ASIO_ID", T::kInteger},           {"ASIO_Name", T::kString},
      {"Config_LastUsed", T::kBinary},    {"CurrentIDIn", T::kInteger},
      {"InputOffsetValues", T::kBinary},  {"IQWavFileMaxLen", T::kInteger},
      {"MemColState", T::kString},        {"MemHideFilesPane", T::kBoolean},
      {"MemLastUsedFile", T::kString},    {"MemPath", T::kString},
      {"MemWinWorkspData", T::kBinary},   {"MinMaxAll", T::kBoolean},
      {"ReverseMouseWheel", T::kBoolean}, {"ShowUTCTime", T::kBoolean},
      {"Tmate2UsesVRXcolour", T::kBoolean}, {"TmateAutoAssign", T::kBoolean},
      {"TmateIsType2", T::kBoolean},      {"TmateServerEnabled", T::kBoolean},
      {"UsedVRXsCount", T::kInteger},     {"UsedVRXsCountCheckVal", T::kInteger},
      {"Version", T::kString},            {"WaveFileUsesMultiRx", T::kBoolean},
  };
  EXPECT_EQ(Key().Values(), expected);
}

TEST_F(CommonStore, KeyOfAnotherVersionIsDeleted) {
  enum class Version { kOther, kAbsent, kWrongType };
  for (const Version v : {Version::kOther, Version::kAbsent, Version::kWrongType}) {
    ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", Distinct()));
    // The subkey shows that the deletion removes the key together with everything below it.
    ASSERT_TRUE(Reg().OpenKey(std::string(kCommonKey) + "\\Extra", true).has_value());
    RegistryKey key = Key();
    switch (v) {
      // A neighbouring version string is treated the same as a missing one.
      case Version::kOther: key.WriteString("Version", "Version 1.1.1.38"); break;
      case Version::kAbsent: key.DeleteValue("Version"); break;
      case Version::kWrongType:
        key.DeleteValue("Version");
        // The right name with the wrong type counts as no version.
        key.WriteInteger("Version", 1);
        break;
    }
    const CommonSettings s = Load();
    EXPECT_EQ(s, CommonSettings::Defaults(kProgramFolder)) << static_cast<int>(v);
    EXPECT_EQ(s.channelMode, IqChannelMode::kIq);
    EXPECT_EQ(s.inputRateHz, 48000);
    EXPECT_EQ(s.converterOffsetsHz[0], 100000000.0);
    // After a mismatch, LoadCommon returns the defaults and removes the key rather than keeping it
    // for the next load.
    EXPECT_FALSE(Reg().KeyExists(kCommonKey)) << static_cast<int>(v);
    EXPECT_FALSE(Reg().KeyExists(std::string(kCommonKey) + "\\Extra")) << static_cast<int>(v);
  }
}

TEST_F(CommonStore, DollarAndStarNames) {
  const CommonSettings s = Distinct();
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "$Portable", s));
  std::vector<std::uint8_t> record;
  EXPECT_EQ(Key().ReadBinary("Portable", record), RegistryStatus::kOk);
  // With "$", neither the prefixed name nor "Config_" plus the bare name is written.
  EXPECT_EQ(Key().ReadBinary("Config_$Portable", record), RegistryStatus::kAbsent);
  EXPECT_EQ(Key().ReadBinary("Config_Portable", record), RegistryStatus::kAbsent);

  CommonSettings back = Load("$Portable");
  EXPECT_EQ(back.inputRateHz, 192000);
  EXPECT_TRUE(back.reverseMouseWheel);

  // No record under "Config_Portable", and "*" reads none: every default, the named values
  // included, although the key holds them.
  EXPECT_EQ(Load("Portable"), CommonSettings::Defaults(kProgramFolder));
  EXPECT_EQ(Load("*"), CommonSettings::Defaults(kProgramFolder));

  // Saving with "*" writes the named values and no record.
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "*", s));
  // After a "*" save the only binary values are the "$Portable" record from before and the two
  // named binary values; no new record appears.
  for (const auto& [name, type] : Key().Values()) {
    if (type == RegistryType::kBinary) {
      EXPECT_TRUE(name == "Portable" || name == "InputOffsetValues" || name == "MemWinWorkspData") << name;
    }
  }
}

TEST_F(CommonStore, UsedVrxCountNeedsItsCheckValue) {
  struct Case {
    std::int32_t count;
    std::optional<std::int32_t> check;
    std::int32_t expected;
  };
  // A count is taken only when its check matches and it lies within 1..16; 0, -3 and 40 fall to 1
  // even with a correct check.
  const Case cases[] = {
      {5, UsedVrxCountCheck(5), 5},
      {5, UsedVrxCountCheck(5) + 1, 1},
      {5, UsedVrxCountCheck(4), 1},
      {5, std::nullopt, 1},
      {16, UsedVrxCountCheck(16), 16},
      {40, UsedVrxCountCheck(40), 1},
      {0, UsedVrxCountCheck(0), 1},
      {-3, UsedVrxCountCheck(-3), 1},
  };
  // The save writes a current Version first, so the later loads do not delete the key as belonging
  // to another version.
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", CommonSettings::Defaults(kProgramFolder)));
  for (const Case& c : cases) {
    RegistryKey key = Key();
    key.WriteInteger("UsedVRXsCount", c.count);
    if (c.check) {
      key.WriteInteger("UsedVRXsCountCheckVal", *c.check);
    } else {
      key.DeleteValue("UsedVRXsCountCheckVal");
    }
    EXPECT_EQ(Load().usedVrxCount, c.expected) << c.count << (c.check ? " with check" : " without check");
  }
  // A missing count is 1 whatever the check value.
  Key().DeleteValue("UsedVRXsCount");
  Key().WriteInteger("UsedVRXsCountCheckVal", UsedVrxCountCheck(0));
  EXPECT_EQ(Load().usedVrxCount, 1);
}

TEST_F(CommonStore, ValuesMissingOrOfAnotherTypeTakeTheirDefaults) {
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", Distinct()));
  RegistryKey key = Key();
  key.DeleteValue("Tmate2UsesVRXcolour");
  key.DeleteValue("MemPath");
  // Only absent or wrongly typed values fall back; a stored 0 is kept even though it differs from
  // the default of -1.
  key.WriteInteger("CurrentIDIn", 0);  // present: taken as it is
  key.DeleteValue("ReverseMouseWheel");
  // Deleting first, then writing a string, changes the type; a string "true" is not taken as a
  // boolean.
  key.WriteString("ReverseMouseWheel", "true");  // another type
  key.DeleteValue("IQWavFileMaxLen");
  key.WriteBinary("IQWavFileMaxLen", Le<std::int32_t>(100));
  // 12 bytes are not the 16 bytes of four floats, so all four offsets take the default of 0.
  key.WriteBinary("InputOffsetValues", std::vector<std::uint8_t>(12, 0x3F));  // not four floats
  key.WriteBinary("MemWinWorkspData", std::vector<std::uint8_t>(90, 1));

  const CommonSettings s = Load();
  EXPECT_TRUE(s.tmate2UsesVrxColour);
  EXPECT_EQ(s.memPath, "/opt/zelvar/Mem_banks/");
  EXPECT_EQ(s.currentIdIn, 0);
  EXPECT_FALSE(s.reverseMouseWheel);
  EXPECT_EQ(s.iqWavFileMaxLenMib, 2048);
  EXPECT_EQ(s.skew.dcOffset, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(s.workspaces.Slot(3).windows.memoryWindow, (WindowPlacement{0, 0, 430, 240, false}));
  // The record and the values that were readable are taken.
  EXPECT_EQ(s.inputRateHz, 192000);
  EXPECT_EQ(s.workspaces.Slot(3).windows.mainLeft, 31);
  EXPECT_TRUE(s.tmateServerEnabled);
  EXPECT_EQ(s.memLastUsedFile, "/data/banks/broadcast.csv");
}

TEST_F(CommonStore, RecordOfAnotherSizeMeansEveryDefault) {
  for (const std::size_t size : {0u, 100u, 991u, 993u}) {
    ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", Distinct()));
    Key().WriteBinary("Config_LastUsed", std::vector<std::uint8_t>(size, 0));
    EXPECT_EQ(Load(), CommonSettings::Defaults(kProgramFolder)) << size;
  }
}

TEST_F(CommonStore, WorkspaceNamesAreStoredWithinTheirField) {
  CommonSettings s = CommonSettings::Defaults(kProgramFolder);
  s.workspaces.SetName(1, "12345678901234567890");
  // 24 characters are stored as their first 20 bytes, since the 21-byte field needs room for the
  // NUL.
  s.workspaces.SetName(2, "123456789012345678901234");
  s.workspaces.ApplySlot(3);
  s.workspaces.StartRename();
  // "Sändaren på kortvåg" is 21 bytes in UTF-8 (ä and both å take two each), and the 20-byte limit
  // falls inside the final "å".
  s.workspaces.FinishRename(RenameKey::kEnter, "Sändaren på kortvåg");
  ASSERT_TRUE(SaveCommon(Reg(), kInstance, "LastUsed", s));

  const CommonSettings back = Load();
  EXPECT_EQ(back.workspaces.Slot(1).name, "12345678901234567890");
  EXPECT_EQ(back.workspaces.Slot(2).name, "12345678901234567890");
  // 20 bytes end inside the second "å": the name stops before it.
  EXPECT_EQ(back.workspaces.Slot(3).name, "Sändaren på kortv");
  // ApplySlot(3) before the rename makes slot 3 current, and the rename applies to the current
  // slot, so the label follows the cut name.
  EXPECT_EQ(back.workspaces.Current(), 3);
  EXPECT_EQ(back.workspaces.Label(), "Sändaren på kortv");
}

TEST_F(CommonStore, DeviceChoiceIsCompletedAndSaved) {
  CommonSettings s = CommonSettings::Defaults(kProgramFolder);
  s.currentIdIn = 2;
  // With nothing stored, the state's device choice is written into the key: CurrentIDIn 2, ASIO_ID
  // -1 and an empty ASIO_Name.
  LoadDeviceChoice(Reg(), kInstance, s);  // nothing stored: the state's values are written
  EXPECT_EQ(s.currentIdIn, 2);
  std::int32_t id = 0;
  ASSERT_EQ(Key().ReadInteger("CurrentIDIn", id), RegistryStatus::kOk);
  EXPECT_EQ(id, 2);
  ASSERT_EQ(Key().ReadInteger("ASIO_ID", id), RegistryStatus::kOk);
  EXPECT_EQ(id, -1);
  std::string name = "x";
  ASSERT_EQ(Key().ReadString("ASIO_Name", name), RegistryStatus::kOk);
  EXPECT_EQ(name, "");

  s.currentIdIn = 4;
  s.lowLatencyServerName = "system";
  s.lowLatencyServerId = 0;
  // SaveDeviceChoice writes the ID and the server name and ID, and a fresh load with the defaults
  // picks all three up.
  ASSERT_TRUE(SaveDeviceChoice(Reg(), kInstance, s));
  CommonSettings t = CommonSettings::Defaults(kProgramFolder);
  LoadDeviceChoice(Reg(), kInstance, t);
  EXPECT_EQ(t.currentIdIn, 4);
  EXPECT_EQ(t.lowLatencyServerName, "system");
  EXPECT_EQ(t.lowLatencyServerId, 0);
}

TEST(CommonStoreUnavailable, DefaultsAndNoThrow) {
  // A store that could not be made: reads take the defaults, writes report failure.
  Registry registry("/proc/zv_no_such_folder/registry.sqlite3");
  ASSERT_FALSE(registry.IsOpen());
  EXPECT_EQ(LoadCommon(registry, 0, "LastUsed", kProgramFolder), CommonSettings::Defaults(kProgramFolder));
  // Saving to the closed store returns false instead of throwing.
  EXPECT_FALSE(SaveCommon(registry, 0, "LastUsed", Distinct()));
}

}  // namespace
}  // namespace zv
