/*
 * Loads and saves a program instance's common settings in two forms. One is a fixed-size binary
 * configuration record, laid out with ByteLayout at the offsets below. The other is a set of named
 * registry values listed in kNamedValues, a table that drives reading, writing and the settings
 * dump in one order. LoadCommon starts from Defaults, lets LoadVersionedConfig check the key's
 * version and hand the record to ParseConfig, and reads the named values only when that succeeds.
 * Parsing checks each stored field against its range with WithinOr and falls back to the default
 * value. The device-choice values are also read and written on their own by LoadDeviceChoice and
 * SaveDeviceChoice.
 */
#include "app/common_settings.h"

#include <limits>

#include "app/byte_layout.h"
#include "app/rx_settings_record.h"
#include "app/versioned_key.h"

namespace zv {

namespace {

// Offsets of the configuration record.
constexpr std::size_t kInputRateAt = 0;
constexpr std::size_t kQDelayAt = 4;      // right channel, int32 × 4 sets
constexpr std::size_t kIDelayAt = 20;     // left channel, int32 × 4 sets
constexpr std::size_t kCurrentSetAt = 36;
constexpr std::size_t kReservedAt = 40;   // int32 × 2, kept as read
constexpr std::size_t kFixedWordsAt = 48;  // int32 × 3, always 0, 0, 100
constexpr std::size_t kCurrentWorkspaceAt = 60;
constexpr std::size_t kSelectedOffsetAt = 64;
constexpr std::size_t kLowLatencyRateAt = 68;
constexpr std::size_t kPhaseAt = 72;      // float × 4 sets
constexpr std::size_t kAmplitudeAt = 88;  // float × 4 sets
// Four bytes at 108 through 111 lie between this float and the LO double; ConfigBytes never writes
// them, so they stay zero.
constexpr std::size_t kSMeterAt = 104;
constexpr std::size_t kLoAt = 112;
constexpr std::size_t kPpmAt = 120;
constexpr std::size_t kOffsetsAt = 128;   // double × 4
constexpr std::size_t kWavFolderAt = 160;
constexpr std::size_t kRecordingFolderAt = 416;
constexpr std::size_t kFolderField = 256;
constexpr std::size_t kNamesAt = 672;
constexpr std::size_t kNameField = Workspaces::kNameMaxBytes + 1;
// These offsets are fixed numbers, not computed from kNameField, so they hold only while ten name
// fields of 21 bytes end here (672 + 210 = 882).
constexpr std::size_t kMainLeftAt = 882;  // int16 × 10 workspaces, likewise the next three
constexpr std::size_t kMainTopAt = 902;
constexpr std::size_t kRecorderLeftAt = 922;
constexpr std::size_t kRecorderTopAt = 942;
constexpr std::size_t kSwapIqAt = 962;
constexpr std::size_t kLockVolumeAt = 963;
constexpr std::size_t kAutoHardwareAt = 964;
constexpr std::size_t kInvertedAt = 965;
constexpr std::size_t kRecorderVisibleAt = 966;  // byte × 10 workspaces
constexpr std::size_t kPriorityAt = 976;
constexpr std::size_t kLowLatencyModeAt = 980;
constexpr std::size_t kChannelModeAt = 984;

constexpr std::int32_t kPriorityNormal = 0x20;
constexpr std::int32_t kPriorityHigh = 0x80;
// The lowest input rate the engine accepts.
constexpr std::int32_t kMinRateHz = 8000;
// Ranges of the main settings window's numeric edits: a stored value outside them could
// not have been entered.
constexpr float kMaxSMeterDb = 100.0f;
constexpr double kMaxPpm = 999.999;
constexpr double kMaxConverterOffsetHz = 9999999999.0;
constexpr std::size_t kInputOffsetBytes = 16;

constexpr std::string_view kKeyRoot = "Software\\Norvane\\Zelvar\\1.0\\AppInst_";

// Value names used outside the table below too.
constexpr std::string_view kVersionName = "Version";
constexpr std::string_view kUsedVrxCountCheck = "UsedVRXsCountCheckVal";
constexpr std::string_view kCurrentIdIn = "CurrentIDIn";
constexpr std::string_view kLowLatencyServerName = "ASIO_Name";
constexpr std::string_view kLowLatencyServerId = "ASIO_ID";

// Appends '/' only to a non-empty folder that lacks one: "/opt/x" becomes "/opt/x/", while an
// empty folder stays empty, so Defaults("") gives memPath "Mem_banks/".
std::string WithSlash(std::string_view folder) {
  std::string s(folder);
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// A stored folder: an empty or unterminated field (one that filled all its bytes) is no
// folder of ours.
std::string FolderOr(const ByteLayout& r, std::size_t at, const std::string& fallback) {
  std::string folder = r.GetText(at, kFolderField);
  // GetText returns kFolderField bytes only when it found no terminator in the field, so a size of
  // 256 means an unterminated field.
  return folder.empty() || folder.size() >= kFolderField ? fallback : folder;
}

std::vector<std::uint8_t> InputOffsetBytes(const SkewRecord& skew) {
  ByteLayout r(kInputOffsetBytes);
  // Four floats at bytes 0, 4, 8 and 12 make the 16-byte value that ParseInputOffsets expects.
  for (std::size_t i = 0; i < 4; ++i) r.Put<float>(i * 4, skew.dcOffset[i]);
  return r.Bytes();
}

void ParseInputOffsets(const std::vector<std::uint8_t>& bytes, SkewRecord& skew) {
  skew.dcOffset = {};
  // dcOffset was zeroed just above, so a value of any other size leaves all four offsets at 0.
  if (bytes.size() != kInputOffsetBytes) return;
  const ByteLayout r(bytes);
  for (std::size_t i = 0; i < 4; ++i) {
    const float v = r.Get<float>(i * 4);
    // Each offset outside plus or minus kMaxDcOffset becomes 0, not the others' default.
    skew.dcOffset[i] = static_cast<float>(WithinOr<double>(v, -SkewModel::kMaxDcOffset, SkewModel::kMaxDcOffset, 0.0));
  }
}

// Readers that leave the default in place when the value is missing or of another type.
void Read(const RegistryKey& key, std::string_view name, bool& v) {
  // The read goes into a temporary, so a failed read leaves the caller's default untouched.
  bool x = false;
  if (key.ReadBoolean(name, x) == RegistryStatus::kOk) v = x;
}
void Read(const RegistryKey& key, std::string_view name, std::int32_t& v) {
  std::int32_t x = 0;
  if (key.ReadInteger(name, x) == RegistryStatus::kOk) v = x;
}
void Read(const RegistryKey& key, std::string_view name, std::string& v) {
  std::string x;
  if (key.ReadString(name, x) == RegistryStatus::kOk) v = std::move(x);
}

bool Write(RegistryKey& key, std::string_view name, bool v) { return key.WriteBoolean(name, v); }
bool Write(RegistryKey& key, std::string_view name, std::int32_t v) { return key.WriteInteger(name, v); }
bool Write(RegistryKey& key, std::string_view name, const std::string& v) { return key.WriteString(name, v); }

std::string Describe(bool v) { return DescribeFlag(v); }
std::string Describe(std::int32_t v) { return DescribeNumber(v); }
std::string Describe(const std::string& v) { return v; }

// A named value of the key: how it is read (whatever is missing or unreadable keeps the
// default already in the state), written (false when it was not), and shown in the
// settings dump (describe null: shown elsewhere).
struct NamedValue {
  std::string_view name;
  void (*read)(const RegistryKey& key, std::string_view name, CommonSettings& s);
  bool (*write)(RegistryKey& key, std::string_view name, const CommonSettings& s);
  std::string (*describe)(const CommonSettings& s);
};

// A value that is a member of the state as it is (a flag, a number or a text).
template <auto Member>
constexpr NamedValue Field(std::string_view name) {
  // Member is a template argument, so the lambdas capture nothing and convert to plain function
  // pointers. Overload resolution on the member's type picks Read, Write and Describe, so a member
  // of a type without such overloads does not compile.
  return {name, [](const RegistryKey& key, std::string_view n, CommonSettings& s) { Read(key, n, s.*Member); },
          [](RegistryKey& key, std::string_view n, const CommonSettings& s) { return Write(key, n, s.*Member); },
          [](const CommonSettings& s) { return Describe(s.*Member); }};
}

// "InputOffsetValues": the four DC offsets (skew.dcOffset) as four floats; a value of
// another size means no offsets.
void ReadInputOffsets(const RegistryKey& key, std::string_view name, CommonSettings& s) {
  std::vector<std::uint8_t> bytes;
  if (key.ReadBinary(name, bytes) != RegistryStatus::kOk) bytes.clear();
  ParseInputOffsets(bytes, s.skew);
}
bool WriteInputOffsets(RegistryKey& key, std::string_view name, const CommonSettings& s) {
  return key.WriteBinary(name, InputOffsetBytes(s.skew));
}
std::string DescribeInputOffsets(const CommonSettings& s) {
  const auto& dc = s.skew.dcOffset;
  return DescribeNumber(dc[0]) + "," + DescribeNumber(dc[1]) + "," + DescribeNumber(dc[2]) + "," +
         DescribeNumber(dc[3]);
}

// "UsedVRXsCount" with its check value beside it: a count without the right check value,
// or outside 1 … 16, is 1.
void ReadUsedVrxCount(const RegistryKey& key, std::string_view name, CommonSettings& s) {
  std::int32_t count = 0;
  std::int32_t check = 0;
  // The count is accepted only with its check value. For example, a count of 3 needs check 3 ×
  // 7919 + 104729 = 128486; a count of 20 with the right check still becomes 1, being out of
  // range.
  const bool checked = key.ReadInteger(name, count) == RegistryStatus::kOk &&
                       key.ReadInteger(kUsedVrxCountCheck, check) == RegistryStatus::kOk &&
                       check == UsedVrxCountCheck(count);
  s.usedVrxCount = checked ? WithinOr<std::int32_t>(count, 1, CommonSettings::kMaxVrxCount, 1) : 1;
}
bool WriteUsedVrxCount(RegistryKey& key, std::string_view name, const CommonSettings& s) {
  // Both writes are attempted before combining, so a failed count write does not skip the check
  // value.
  const bool count = key.WriteInteger(name, s.usedVrxCount);
  const bool check = key.WriteInteger(kUsedVrxCountCheck, UsedVrxCountCheck(s.usedVrxCount));
  return count && check;
}
std::string DescribeUsedVrxCount(const CommonSettings& s) { return DescribeNumber(s.usedVrxCount); }

// "MemWinWorkspData": the memory window's placement in each workspace (the dump shows it
// with the workspaces).
void ReadMemoryWindows(const RegistryKey& key, std::string_view name, CommonSettings& s) {
  std::vector<std::uint8_t> bytes;
  if (key.ReadBinary(name, bytes) != RegistryStatus::kOk) bytes.clear();
  s.workspaces.ParseMemoryWindowBytes(bytes);
}
bool WriteMemoryWindows(RegistryKey& key, std::string_view name, const CommonSettings& s) {
  return key.WriteBinary(name, s.workspaces.MemoryWindowBytes());
}

// Every named value of the key beside the record and "Version", in the order they are
// written and listed.
constexpr NamedValue kNamedValues[] = {
    Field<&CommonSettings::reverseMouseWheel>("ReverseMouseWheel"),
    Field<&CommonSettings::tmateIsType2>("TmateIsType2"),
    Field<&CommonSettings::tmate2UsesVrxColour>("Tmate2UsesVRXcolour"),
    Field<&CommonSettings::tmateServerEnabled>("TmateServerEnabled"),
    Field<&CommonSettings::tmateAutoAssign>("TmateAutoAssign"),
    Field<&CommonSettings::showUtcTime>("ShowUTCTime"),
    Field<&CommonSettings::waveFileUsesMultiRx>("WaveFileUsesMultiRx"),
    {"InputOffsetValues", ReadInputOffsets, WriteInputOffsets, DescribeInputOffsets},
    {"UsedVRXsCount", ReadUsedVrxCount, WriteUsedVrxCount, DescribeUsedVrxCount},
    {"MemWinWorkspData", ReadMemoryWindows, WriteMemoryWindows, nullptr},
    Field<&CommonSettings::memPath>("MemPath"),
    Field<&CommonSettings::memColState>("MemColState"),
    Field<&CommonSettings::memHideFilesPane>("MemHideFilesPane"),
    Field<&CommonSettings::memLastUsedFile>("MemLastUsedFile"),
    Field<&CommonSettings::minMaxAll>("MinMaxAll"),
    Field<&CommonSettings::iqWavFileMaxLenMib>("IQWavFileMaxLen"),
    Field<&CommonSettings::currentIdIn>(kCurrentIdIn),
    Field<&CommonSettings::lowLatencyServerName>(kLowLatencyServerName),
    Field<&CommonSettings::lowLatencyServerId>(kLowLatencyServerId),
};

std::string Position(std::int16_t left, std::int16_t top) {
  return DescribeNumber(left) + "," + DescribeNumber(top);
}

}  // namespace

CommonSettings CommonSettings::Defaults(std::string_view programFolder) {
  CommonSettings s;
  // The program folder, with a trailing slash, is the default for the wave and recording folders
  // and the parent of memPath.
  const std::string folder = WithSlash(programFolder);
  s.wavFolder = folder;
  s.recordingFolder = folder;
  // The memory banks live in a folder of their own next to the program.
  s.memPath = folder + "Mem_banks/";
  return s;
}

bool CommonSettings::FolderFits(std::string_view folder) {
  // A zero inside the text would be stored, and on reading GetText would stop at it, cutting the
  // folder short.
  return folder.size() <= kFolderMaxBytes && folder.find('\0') == std::string_view::npos;
}

std::vector<std::uint8_t> CommonSettings::ConfigBytes() const {
  // The record starts all zero, so any byte not put below is stored as zero.
  ByteLayout r(kConfigBytes);
  r.Put<std::int32_t>(kInputRateAt, inputRateHz);
  for (std::size_t i = 0; i < 4; ++i) {
    r.Put<std::int32_t>(kQDelayAt + 4 * i, skew.qDelay[i]);
    r.Put<std::int32_t>(kIDelayAt + 4 * i, skew.iDelay[i]);
    r.Put<float>(kPhaseAt + 4 * i, skew.phaseK[i]);
    r.Put<float>(kAmplitudeAt + 4 * i, skew.amplitudeG[i]);
    r.Put<double>(kOffsetsAt + 8 * i, converterOffsetsHz[i]);
  }
  r.Put<std::int32_t>(kCurrentSetAt, skew.currentSet);
  r.Put<std::int32_t>(kReservedAt, reserved[0]);
  r.Put<std::int32_t>(kReservedAt + 4, reserved[1]);
  r.Put<std::int32_t>(kFixedWordsAt, 0);
  r.Put<std::int32_t>(kFixedWordsAt + 4, 0);
  r.Put<std::int32_t>(kFixedWordsAt + 8, 100);
  r.Put<std::int32_t>(kCurrentWorkspaceAt, workspaces.Current());
  r.Put<std::int32_t>(kSelectedOffsetAt, selectedOffset);
  r.Put<float>(kLowLatencyRateAt, lowLatencyRateHz);
  r.Put<float>(kSMeterAt, sMeterCalibrationDb);
  r.Put<double>(kLoAt, loFreqHz);
  r.Put<double>(kPpmAt, loCalibrationPpm);
  // A folder that does not fit is stored empty; on reading, FolderOr turns an empty field back
  // into the default folder.
  r.PutText(kWavFolderAt, kFolderField, FolderFits(wavFolder) ? std::string_view(wavFolder) : std::string_view());
  r.PutText(kRecordingFolderAt, kFolderField,
            FolderFits(recordingFolder) ? std::string_view(recordingFolder) : std::string_view());
  for (int w = 0; w < Workspaces::kCount; ++w) {
    const auto i = static_cast<std::size_t>(w);
    const WorkspaceSlot& slot = workspaces.Slot(w);
    // PutText cuts a longer name to kNameField − 1 bytes and zero-fills the rest of the field.
    r.PutText(kNamesAt + kNameField * i, kNameField, slot.name);
    r.Put<std::int16_t>(kMainLeftAt + 2 * i, slot.windows.mainLeft);
    r.Put<std::int16_t>(kMainTopAt + 2 * i, slot.windows.mainTop);
    r.Put<std::int16_t>(kRecorderLeftAt + 2 * i, slot.windows.recorderLeft);
    r.Put<std::int16_t>(kRecorderTopAt + 2 * i, slot.windows.recorderTop);
    r.Put<std::uint8_t>(kRecorderVisibleAt + i, slot.windows.recorderVisible ? 1 : 0);
  }
  r.Put<std::uint8_t>(kSwapIqAt, swapIq ? 1 : 0);
  r.Put<std::uint8_t>(kLockVolumeAt, lockVolume ? 1 : 0);
  r.Put<std::uint8_t>(kAutoHardwareAt, autoHardwareSelect ? 1 : 0);
  r.Put<std::uint8_t>(kInvertedAt, converterOffsetInverted ? 1 : 0);
  r.Put<std::int32_t>(kPriorityAt, highPriority ? kPriorityHigh : kPriorityNormal);
  r.Put<std::int32_t>(kLowLatencyModeAt, lowLatencyMode ? 1 : 0);
  r.Put<std::int32_t>(kChannelModeAt, static_cast<std::int32_t>(channelMode));
  return r.Bytes();
}

bool CommonSettings::ParseConfig(std::span<const std::uint8_t> record, std::string_view programFolder) {
  // A record of the wrong size changes nothing and reports false; any record of the right size is
  // accepted field by field and reports true.
  if (record.size() != kConfigBytes) return false;
  // ByteLayout owns its bytes, so the span is copied into a vector.
  const ByteLayout r(std::vector<std::uint8_t>(record.begin(), record.end()));
  // d supplies the fallback for fields that name one; others fall back to 0.
  const CommonSettings d = Defaults(programFolder);

  // A rate below 8000 Hz, including zero or a negative number, gives the default rate.
  inputRateHz = WithinOr<std::int32_t>(r.Get<std::int32_t>(kInputRateAt), kMinRateHz,
                                       std::numeric_limits<std::int32_t>::max(), d.inputRateHz);
  for (std::size_t i = 0; i < 4; ++i) {
    skew.qDelay[i] = WithinOr<std::int32_t>(r.Get<std::int32_t>(kQDelayAt + 4 * i), 0, SkewModel::kMaxDelay, 0);
    skew.iDelay[i] = WithinOr<std::int32_t>(r.Get<std::int32_t>(kIDelayAt + 4 * i), 0, SkewModel::kMaxDelay, 0);
    const float k = r.Get<float>(kPhaseAt + 4 * i);
    skew.phaseK[i] =
        static_cast<float>(WithinOr<double>(k, -SkewModel::kMaxPhaseK, SkewModel::kMaxPhaseK, d.skew.phaseK[i]));
    const float g = r.Get<float>(kAmplitudeAt + 4 * i);
    skew.amplitudeG[i] = static_cast<float>(
        WithinOr<double>(g, SkewModel::kMinAmplitudeG, SkewModel::kMaxAmplitudeG, d.skew.amplitudeG[i]));
    const double offsetHz = r.Get<double>(kOffsetsAt + 8 * i);
    converterOffsetsHz[i] =
        WithinOr(offsetHz, -kMaxConverterOffsetHz, kMaxConverterOffsetHz, d.converterOffsetsHz[i]);
  }
  skew.currentSet = WithinOr<std::int32_t>(r.Get<std::int32_t>(kCurrentSetAt), 0, SkewModel::kSetCount - 1, 0);
  // The reserved words are not checked; they are kept as read so ConfigBytes writes them back
  // unchanged.
  reserved = {r.Get<std::int32_t>(kReservedAt), r.Get<std::int32_t>(kReservedAt + 4)};
  // The accepted range runs from 0 to 4 inclusive; any other stored value gives the default
  // selectedOffset.
  selectedOffset = WithinOr<std::int32_t>(r.Get<std::int32_t>(kSelectedOffsetAt), 0, 4, d.selectedOffset);
  const float lowLatencyRate = r.Get<float>(kLowLatencyRateAt);
  lowLatencyRateHz = WithinOr<float>(lowLatencyRate, static_cast<float>(kMinRateHz), std::numeric_limits<float>::max(), d.lowLatencyRateHz);
  const float sMeter = r.Get<float>(kSMeterAt);
  sMeterCalibrationDb = WithinOr<float>(sMeter, -kMaxSMeterDb, kMaxSMeterDb, d.sMeterCalibrationDb);
  const double ppm = r.Get<double>(kPpmAt);
  loCalibrationPpm = WithinOr(ppm, -kMaxPpm, kMaxPpm, d.loCalibrationPpm);
  wavFolder = FolderOr(r, kWavFolderAt, d.wavFolder);
  recordingFolder = FolderOr(r, kRecordingFolderAt, d.recordingFolder);

  for (int w = 0; w < Workspaces::kCount; ++w) {
    const auto i = static_cast<std::size_t>(w);
    // A name field without its terminator is cut like a rename would be.
    workspaces.SetName(w, r.GetText(kNamesAt + kNameField * i, kNameField));
    // The slot is copied first, so fields the record does not hold, such as the memory window's
    // placement, survive SetWindows. LoadCommon reads that placement later from MemWinWorkspData.
    WorkspaceWindows windows = workspaces.Slot(w).windows;  // keeps the memory window's placement
    windows.mainLeft = r.Get<std::int16_t>(kMainLeftAt + 2 * i);
    windows.mainTop = r.Get<std::int16_t>(kMainTopAt + 2 * i);
    windows.recorderLeft = r.Get<std::int16_t>(kRecorderLeftAt + 2 * i);
    windows.recorderTop = r.Get<std::int16_t>(kRecorderTopAt + 2 * i);
    windows.recorderVisible = r.Get<std::uint8_t>(kRecorderVisibleAt + i) != 0;
    workspaces.SetWindows(w, windows);
  }
  // The current workspace is set after all ten slots are filled; an index outside 0 … kCount − 1
  // selects workspace 0.
  workspaces.SetCurrent(WithinOr<std::int32_t>(r.Get<std::int32_t>(kCurrentWorkspaceAt), 0, Workspaces::kCount - 1, 0));

  swapIq = r.Get<std::uint8_t>(kSwapIqAt) != 0;
  lockVolume = r.Get<std::uint8_t>(kLockVolumeAt) != 0;
  converterOffsetInverted = r.Get<std::uint8_t>(kInvertedAt) != 0;
  const std::int32_t priority = r.Get<std::int32_t>(kPriorityAt);
  // Only the two exact values count; any other number keeps the default priority.
  highPriority = priority == kPriorityHigh ? true : priority == kPriorityNormal ? false : d.highPriority;
  // A stored 1 is on and 0 is off; any other number is clamped to the fallback 0, so a stored 5
  // turns the mode off.
  lowLatencyMode = WithinOr<std::int32_t>(r.Get<std::int32_t>(kLowLatencyModeAt), 0, 1, 0) == 1;
  // Stored numbers from kLeftOnly's value up to kIq's value are taken as they are; anything else
  // gives the default mode.
  channelMode = static_cast<IqChannelMode>(WithinOr<std::int32_t>(r.Get<std::int32_t>(kChannelModeAt),
                                                 static_cast<std::int32_t>(IqChannelMode::kLeftOnly),
                                                 static_cast<std::int32_t>(IqChannelMode::kIq),
                                                 static_cast<std::int32_t>(d.channelMode)));
  return true;
}

// The dump's names are its own, not the registry's. The record's fields come first in a fixed
// order, then each named value that has a describer, in table order.
std::vector<std::pair<std::string, std::string>> CommonSettings::Describe() const {
  std::vector<std::pair<std::string, std::string>> out;
  const auto add = [&out](std::string name, std::string value) { out.emplace_back(std::move(name), std::move(value)); };
  add("InputRate", DescribeNumber(inputRateHz));
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string set = "CalibrationSet" + std::to_string(i) + ".";
    add(set + "LeftDelay", DescribeNumber(skew.iDelay[i]));
    add(set + "RightDelay", DescribeNumber(skew.qDelay[i]));
    add(set + "Phase", DescribeNumber(skew.phaseK[i]));
    add(set + "Amplitude", DescribeNumber(skew.amplitudeG[i]));
  }
  add("SelectedCalibrationSet", DescribeNumber(skew.currentSet));
  add("Reserved", DescribeNumber(reserved[0]) + "," + DescribeNumber(reserved[1]));
  add("CurrentWorkspace", DescribeNumber(workspaces.Current()));
  add("SelectedOffset", DescribeNumber(selectedOffset));
  add("AsioRate", DescribeNumber(lowLatencyRateHz));
  add("SMeterCalibration", DescribeNumber(sMeterCalibrationDb));
  add("LO", DescribeNumber(loFreqHz));
  add("LOCalibrationPPM", DescribeNumber(loCalibrationPpm));
  for (std::size_t i = 0; i < 4; ++i) add("OFFS" + std::to_string(i + 1), DescribeNumber(converterOffsetsHz[i]));
  add("INV", DescribeFlag(converterOffsetInverted));
  add("WavFolder", wavFolder);
  add("RecordingFolder", recordingFolder);
  for (int w = 0; w < Workspaces::kCount; ++w) {
    const WorkspaceSlot& slot = workspaces.Slot(w);
    const WorkspaceWindows& win = slot.windows;
    const std::string ws = "Workspace" + std::to_string(w) + ".";
    add(ws + "Name", slot.name);
    add(ws + "Main", Position(win.mainLeft, win.mainTop));
    add(ws + "Recorder", Position(win.recorderLeft, win.recorderTop) + (win.recorderVisible ? " shown" : " hidden"));
    add(ws + "Memory", DescribePlacement(win.memoryWindow));
  }
  add("SwapIQ", DescribeFlag(swapIq));
  add("LockVolume", DescribeFlag(lockVolume));
  add("AutoHardwareSelect", DescribeFlag(autoHardwareSelect));
  add("PriorityClass", highPriority ? "0x80" : "0x20");
  add("AsioMode", DescribeFlag(lowLatencyMode));
  add("ChannelMode", DescribeNumber(static_cast<int>(channelMode)));
  for (const NamedValue& v : kNamedValues) {
    if (v.describe != nullptr) add(std::string(v.name), v.describe(*this));
  }
  return out;
}

// For example, instance 2 gives the root followed by "2\Common".
std::string CommonKeyPath(int instance) { return std::string(kKeyRoot) + std::to_string(instance) + "\\Common"; }

std::int32_t UsedVrxCountCheck(std::int32_t count) noexcept {
  constexpr std::uint32_t kMultiplier = 7919;
  constexpr std::uint32_t kConstant = 104729;
  // The product is computed in unsigned arithmetic, which wraps modulo 2^32 instead of overflowing
  // a signed int. For example, a count of 1 gives 7919 + 104729 = 112648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) * kMultiplier + kConstant);
}

// A name starting with '*' has no record value; "$X" is stored as "X"; any other name, such as
// "Main", is stored as "Config_Main".
std::optional<std::string> ConfigValueName(std::string_view name) {
  if (name.starts_with('*')) return std::nullopt;
  if (name.starts_with('$')) return std::string(name.substr(1));
  return "Config_" + std::string(name);
}

CommonSettings LoadCommon(Registry& registry, int instance, std::string_view name, std::string_view programFolder) {
  CommonSettings s = CommonSettings::Defaults(programFolder);
  // A name without a record still has the key's version checked; nothing is read then.
  const std::optional<std::string> valueName = ConfigValueName(name);
  // With no record value the name passed is empty and the flag false, so only the version is
  // checked.
  const VersionedConfig stored =
      LoadVersionedConfig(registry, CommonKeyPath(instance), CommonSettings::kVersion, valueName.value_or(""),
                          valueName.has_value(),
                          [&](std::span<const std::uint8_t> record) { return s.ParseConfig(record, programFolder); });
  // The named values are read only when the load reports kLoaded; otherwise s is returned as it
  // stands.
  if (stored.result != LoadResult::kLoaded) return s;
  for (const NamedValue& v : kNamedValues) v.read(*stored.key, v.name, s);
  return s;
}

bool SaveCommon(Registry& registry, int instance, std::string_view name, const CommonSettings& s) {
  // The batch is held for the whole save, so the record, the version and every named value are
  // written within one batch of the registry.
  Registry::Batch batch(registry);
  std::optional<RegistryKey> key = registry.OpenKey(CommonKeyPath(instance), true);
  if (!key) return false;
  bool all = true;
  // Every write is still attempted after a failure; all records only whether any write failed.
  const auto note = [&all](bool written) { all = all && written; };

  if (const std::optional<std::string> valueName = ConfigValueName(name)) {
    note(key->WriteBinary(*valueName, s.ConfigBytes()));
  }
  note(key->WriteString(kVersionName, CommonSettings::kVersion));
  for (const NamedValue& v : kNamedValues) note(v.write(*key, v.name, s));
  return all;
}

void LoadDeviceChoice(Registry& registry, int instance, CommonSettings& s) {
  std::optional<RegistryKey> key = registry.OpenKey(CommonKeyPath(instance), true);
  if (!key) return;
  // A value that is absent or of the wrong type is created from what s already holds. Other
  // failing statuses neither change s nor write anything.
  const auto missing = [](RegistryStatus status) {
    return status == RegistryStatus::kAbsent || status == RegistryStatus::kWrongType;
  };
  std::int32_t id = 0;
  RegistryStatus status = key->ReadInteger(kCurrentIdIn, id);
  if (status == RegistryStatus::kOk) s.currentIdIn = id;
  if (missing(status)) key->WriteInteger(kCurrentIdIn, s.currentIdIn);
  std::string text;
  status = key->ReadString(kLowLatencyServerName, text);
  if (status == RegistryStatus::kOk) s.lowLatencyServerName = text;
  if (missing(status)) key->WriteString(kLowLatencyServerName, s.lowLatencyServerName);
  status = key->ReadInteger(kLowLatencyServerId, id);
  if (status == RegistryStatus::kOk) s.lowLatencyServerId = id;
  if (missing(status)) key->WriteInteger(kLowLatencyServerId, s.lowLatencyServerId);
}

bool SaveDeviceChoice(Registry& registry, int instance, const CommonSettings& s) {
  Registry::Batch batch(registry);
  std::optional<RegistryKey> key = registry.OpenKey(CommonKeyPath(instance), true);
  if (!key) return false;
  bool all = key->WriteInteger(kCurrentIdIn, s.currentIdIn);
  // The write comes first in each expression, so it runs even after an earlier write has failed.
  all = key->WriteString(kLowLatencyServerName, s.lowLatencyServerName) && all;
  all = key->WriteInteger(kLowLatencyServerId, s.lowLatencyServerId) && all;
  return all;
}

}  // namespace zv
