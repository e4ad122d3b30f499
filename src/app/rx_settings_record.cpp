/*
 * Converts the RX settings window's record between its registry form and its fields, and holds the
 * helpers the other per-VRX records share. Load resets the record to its defaults, has
 * LoadVersionedConfig hand the binary "Config" image to ParseConfig, then reads the named values
 * from the same key. Save writes the image from ConfigBytes and every named value inside one
 * registry batch. Each value read is checked on its own, so one bad field falls back alone (a few
 * are clamped or normalised instead) without discarding its neighbours.
 */
#include "app/rx_settings_record.h"

#include <algorithm>

#include "dsp/mode_table.h"

namespace zv {

// ---------------------------------------------------------------------------------------
// Shared by the per-VRX records

std::string VrxKeyPath(int instance, int vrx) {
  // std::to_string gives plain decimal, so instance 0 and VRX 3 end in "\AppInst_0\RXInst_3"; the
  // records append their own subkey to this path.
  return "Software\\Norvane\\Zelvar\\1.0\\AppInst_" + std::to_string(instance) + "\\RXInst_" +
         std::to_string(vrx);
}

// Fills the 10-byte block at `offset`: int16 fields at +0, +2, +4 and +6, the visibility byte at
// +8 and a zero byte at +9, so a block placed at 20 covers bytes 20 … 29.
void PutWindowPlacement(ByteLayout& record, std::size_t offset, const WindowPlacement& place) {
  record.Put<std::int16_t>(offset + 0, place.left);
  record.Put<std::int16_t>(offset + 2, place.top);
  record.Put<std::int16_t>(offset + 4, place.width);
  record.Put<std::int16_t>(offset + 6, place.height);
  record.Put<std::uint8_t>(offset + 8, place.visible ? 1 : 0);
  record.Put<std::uint8_t>(offset + 9, 0);
}

// The byte at +9 is not read, and any nonzero visibility byte counts as shown.
WindowPlacement GetWindowPlacement(const ByteLayout& record, std::size_t offset) {
  WindowPlacement place;
  place.left = record.Get<std::int16_t>(offset + 0);
  place.top = record.Get<std::int16_t>(offset + 2);
  place.width = record.Get<std::int16_t>(offset + 4);
  place.height = record.Get<std::int16_t>(offset + 6);
  place.visible = record.Get<std::uint8_t>(offset + 8) != 0;
  return place;
}

std::string DescribeFlag(bool value) { return value ? "true" : "false"; }

std::string DescribePlacement(const WindowPlacement& place) {
  return std::to_string(place.left) + "," + std::to_string(place.top) + "," +
         std::to_string(place.width) + "," + std::to_string(place.height) +
         (place.visible ? " shown" : " hidden");
}

// ---------------------------------------------------------------------------------------
// The RX settings record

namespace {

// "Config" offsets.
constexpr std::size_t kFastOffset = 0;   // attack, hold, release: 3 × int32
// Each AGC block is three int32 positions (12 bytes), so the three blocks fill bytes 0 … 35 and
// the scalar fields start at 36; the int32 at 60 ends exactly at kConfigBytes (64).
constexpr std::size_t kMedOffset = 12;
constexpr std::size_t kSlowOffset = 24;
constexpr std::size_t kDeviceOffset = 36;
constexpr std::size_t kPllAgcOffset = 40;
constexpr std::size_t kMfTapsOffset = 44;
constexpr std::size_t kPllFilterOffset = 48;
constexpr std::size_t kHpCutoffOffset = 52;
constexpr std::size_t kSMeterHoldOffset = 56;
constexpr std::size_t kPllFastOffset = 57;
constexpr std::size_t kReservedOffset = 58;  // 2 bytes, written as 0
constexpr std::size_t kRdsModeOffset = 60;

// A stored float outside these limits, or NaN (all comparisons false in WithinOr), takes the
// default in ParseConfig.
constexpr float kMinPllFilterHz = 50.0f;
constexpr float kMaxPllFilterHz = 5900.0f;
constexpr float kMinHpCutoffHz = 10.0f;
constexpr float kMaxHpCutoffHz = 500.0f;

void PutAgc(ByteLayout& r, std::size_t offset, const AgcSliderPositions& p) {
  r.Put<std::int32_t>(offset + 0, p.attackPos);
  r.Put<std::int32_t>(offset + 4, p.holdPos);
  r.Put<std::int32_t>(offset + 8, p.releasePos);
}

// Each position is checked alone against 0 … kMaxSliderPos, so a stored fast block {200, 50, 19}
// loads as {35, 50, 19}.
AgcSliderPositions GetAgc(const ByteLayout& r, std::size_t offset, const AgcSliderPositions& d) {
  constexpr std::int32_t kMax = RxSettingsRecord::kMaxSliderPos;
  return {WithinOr(r.Get<std::int32_t>(offset + 0), 0, kMax, d.attackPos),
          WithinOr(r.Get<std::int32_t>(offset + 4), 0, kMax, d.holdPos),
          WithinOr(r.Get<std::int32_t>(offset + 8), 0, kMax, d.releasePos)};
}

// Named values: each missing or unreadable one keeps the default already in `value`.
void ReadFlag(const RegistryKey& key, std::string_view name, bool& value) {
  bool stored = false;
  if (key.ReadBoolean(name, stored) == RegistryStatus::kOk) value = stored;
}

void ReadNumber(const RegistryKey& key, std::string_view name, std::int32_t lo, std::int32_t hi,
                std::int32_t& value) {
  std::int32_t stored = 0;
  // The fallback is the current value, which Load has just reset to the default, so "Out_Routing"
  // stored as 5 keeps 2.
  if (key.ReadInteger(name, stored) == RegistryStatus::kOk) value = WithinOr(stored, lo, hi, value);
}

}  // namespace

std::string RxSettingsKeyPath(int instance, int vrx) { return VrxKeyPath(instance, vrx) + "\\RX"; }

LoadResult RxSettingsRecord::Load(Registry& reg, int instance, int vrx, bool loadValues) {
  *this = RxSettingsRecord{};
  // The lambda parses into this record after the reset, so a missing or wrong-sized image leaves
  // every "Config" field at its default.
  const VersionedConfig stored =
      LoadVersionedConfig(reg, RxSettingsKeyPath(instance, vrx), kVersion, "Config", loadValues,
                          [this](std::span<const std::uint8_t> bytes) { return ParseConfig(bytes); });
  // Any other result is returned at once and the named values are skipped; stored.key is
  // dereferenced only after kLoaded.
  if (stored.result != LoadResult::kLoaded) return stored.result;
  const RegistryKey& key = *stored.key;

  ReadFlag(key, "CAT_Enabled", catEnabled);
  {
    // The rate list has ten entries; an index beyond it is pulled to the nearest end.
    std::int32_t index = 0;
    if (key.ReadInteger("CAT_BaudRateIdx", index) == RegistryStatus::kOk) {
      // Unlike the other numbers, which fall back to their default, this index is clamped: a
      // stored 12 becomes 9 and -3 becomes 0.
      catBaudRateIndex = std::clamp(index, 0, kBaudRates - 1);
    }
  }
  {
    std::string name;
    if (key.ReadString("CAT_DeviceName", name) == RegistryStatus::kOk) catDeviceName = name;
  }
  ReadFlag(key, "CAT_RxModeControl", catRxModeControl);
  ReadFlag(key, "LockOutFractResamp", lockOutResampler);
  ReadNumber(key, "Out_Routing", 0, 2, outRouting);
  ReadNumber(key, "VRX_BackgroundColour", 0, kBackgroundColours - 1, backgroundColourIndex);
  ReadFlag(key, "Orig_VrxToRig", origVrxToRig);
  ReadFlag(key, "Orig_RigToVrx", origRigToVrx);
  ReadFlag(key, "Orig_SyncLOfreq", origSyncLoFreq);
  ReadFlag(key, "Orig_SyncDemodMode", origSyncDemodMode);
  ReadNumber(key, "Orig_RigN", 1, 2, origRigNumber);
  return LoadResult::kLoaded;
}

void RxSettingsRecord::Sanitise(int deviceCount) noexcept {
  // The device count is only known to the caller, hence this separate step; with three devices a
  // stored index 3 becomes -1, while -1 stays.
  if (outputDeviceIndex >= deviceCount) outputDeviceIndex = -1;
}

bool RxSettingsRecord::Save(Registry& reg, int instance, int vrx) const {
  // The batch lives until the function returns, so every write below falls inside it.
  Registry::Batch batch(reg);
  std::optional<RegistryKey> key = reg.OpenKey(RxSettingsKeyPath(instance, vrx), true);
  if (!key) return false;
  // Every value is attempted even after a failure, so one bad write costs only itself.
  bool ok = key->WriteBinary("Config", ConfigBytes());
  ok &= key->WriteString("Version", kVersion);
  ok &= key->WriteBoolean("CAT_Enabled", catEnabled);
  ok &= key->WriteInteger("CAT_BaudRateIdx", catBaudRateIndex);
  ok &= key->WriteString("CAT_DeviceName", catDeviceName);
  ok &= key->WriteBoolean("CAT_RxModeControl", catRxModeControl);
  ok &= key->WriteBoolean("LockOutFractResamp", lockOutResampler);
  ok &= key->WriteInteger("Out_Routing", outRouting);
  ok &= key->WriteInteger("VRX_BackgroundColour", backgroundColourIndex);
  ok &= key->WriteBoolean("Orig_VrxToRig", origVrxToRig);
  ok &= key->WriteBoolean("Orig_RigToVrx", origRigToVrx);
  ok &= key->WriteBoolean("Orig_SyncLOfreq", origSyncLoFreq);
  ok &= key->WriteBoolean("Orig_SyncDemodMode", origSyncDemodMode);
  ok &= key->WriteInteger("Orig_RigN", origRigNumber);
  return ok;
}

std::vector<std::uint8_t> RxSettingsRecord::ConfigBytes() const {
  // Fields go to the fixed offsets in the same order ParseConfig reads them back; each bool
  // becomes a single 0 or 1 byte.
  ByteLayout r(kConfigBytes);
  PutAgc(r, kFastOffset, agcFast);
  PutAgc(r, kMedOffset, agcMed);
  PutAgc(r, kSlowOffset, agcSlow);
  r.Put<std::int32_t>(kDeviceOffset, outputDeviceIndex);
  r.Put<std::int32_t>(kPllAgcOffset, pllAgcReleasePos);
  r.Put<std::int32_t>(kMfTapsOffset, mfTaps);
  r.Put<float>(kPllFilterOffset, pllFilterHz);
  r.Put<float>(kHpCutoffOffset, hpCutoffHz);
  r.Put<std::uint8_t>(kSMeterHoldOffset, sMeterHold ? 1 : 0);
  r.Put<std::uint8_t>(kPllFastOffset, pllFast ? 1 : 0);
  // The reserved bytes are written explicitly, so the image does not depend on what ByteLayout
  // starts with.
  r.Put<std::uint16_t>(kReservedOffset, 0);
  r.Put<std::int32_t>(kRdsModeOffset, rdsMode);
  return r.Bytes();
}

bool RxSettingsRecord::ParseConfig(std::span<const std::uint8_t> bytes) {
  // The size test precedes any assignment, so a wrong-sized image changes nothing.
  if (bytes.size() != kConfigBytes) return false;
  const ByteLayout r(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  const RxSettingsRecord d;
  agcFast = GetAgc(r, kFastOffset, d.agcFast);
  agcMed = GetAgc(r, kMedOffset, d.agcMed);
  agcSlow = GetAgc(r, kSlowOffset, d.agcSlow);
  // Indexes below -1 mean nothing; the device count is checked by Sanitise.
  outputDeviceIndex = std::max(r.Get<std::int32_t>(kDeviceOffset), d.outputDeviceIndex);
  pllAgcReleasePos = WithinOr(r.Get<std::int32_t>(kPllAgcOffset), 0, kMaxSliderPos, d.pllAgcReleasePos);
  // The taps count is passed through NormaliseMfTaps, which adjusts it instead of replacing it
  // with the default.
  mfTaps = NormaliseMfTaps(r.Get<std::int32_t>(kMfTapsOffset));
  pllFilterHz = WithinOr(r.Get<float>(kPllFilterOffset), kMinPllFilterHz, kMaxPllFilterHz, d.pllFilterHz);
  hpCutoffHz = WithinOr(r.Get<float>(kHpCutoffOffset), kMinHpCutoffHz, kMaxHpCutoffHz, d.hpCutoffHz);
  // Any nonzero byte reads as true.
  sMeterHold = r.Get<std::uint8_t>(kSMeterHoldOffset) != 0;
  pllFast = r.Get<std::uint8_t>(kPllFastOffset) != 0;
  rdsMode = WithinOr(r.Get<std::int32_t>(kRdsModeOffset), 0, 2, d.rdsMode);
  return true;
}

// Pairs follow the "Config" layout first, then the named values under their stored names;
// DescribeNumber's shortest form shows 500.0f as "500".
std::vector<std::pair<std::string, std::string>> RxSettingsRecord::Describe() const {
  const auto n = [](auto v) { return DescribeNumber(v); };
  return {
      {"fastAttackPos", n(agcFast.attackPos)},
      {"fastHoldPos", n(agcFast.holdPos)},
      {"fastReleasePos", n(agcFast.releasePos)},
      {"medAttackPos", n(agcMed.attackPos)},
      {"medHoldPos", n(agcMed.holdPos)},
      {"medReleasePos", n(agcMed.releasePos)},
      {"slowAttackPos", n(agcSlow.attackPos)},
      {"slowHoldPos", n(agcSlow.holdPos)},
      {"slowReleasePos", n(agcSlow.releasePos)},
      {"outputDeviceIndex", n(outputDeviceIndex)},
      {"pllAgcReleasePos", n(pllAgcReleasePos)},
      {"mfTaps", n(mfTaps)},
      {"pllFilterHz", n(pllFilterHz)},
      {"hpCutoffHz", n(hpCutoffHz)},
      {"sMeterHold", DescribeFlag(sMeterHold)},
      {"pllFast", DescribeFlag(pllFast)},
      {"rdsMode", n(rdsMode)},
      {"CAT_Enabled", DescribeFlag(catEnabled)},
      {"CAT_BaudRateIdx", n(catBaudRateIndex)},
      {"CAT_DeviceName", catDeviceName},
      {"CAT_RxModeControl", DescribeFlag(catRxModeControl)},
      {"LockOutFractResamp", DescribeFlag(lockOutResampler)},
      {"Out_Routing", n(outRouting)},
      {"VRX_BackgroundColour", n(backgroundColourIndex)},
      {"Orig_VrxToRig", DescribeFlag(origVrxToRig)},
      {"Orig_RigToVrx", DescribeFlag(origRigToVrx)},
      {"Orig_SyncLOfreq", DescribeFlag(origSyncLoFreq)},
      {"Orig_SyncDemodMode", DescribeFlag(origSyncDemodMode)},
      {"Orig_RigN", n(origRigNumber)},
  };
}

}  // namespace zv
