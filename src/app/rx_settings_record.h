#pragma once

// Stored settings of one VRX's RX settings window (key "...\RXInst_<m>\RX"), and the pieces
// the stored records share: the VRX's key path, the stored form of a window placement, and
// the text of a record for the settings dump (the version check that discards a key
// written by another release is in versioned_key.h).
//
// A record is a plain value: Load fills it from the store (defaults for whatever is
// missing, unreadable, of the wrong size or out of range), Save writes it back. Nothing
// here touches a window or a VRX; the caller copies the fields in and out.

#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/byte_layout.h"
#include "app/versioned_key.h"
#include "platform/registry.h"

namespace zv {

// ---------------------------------------------------------------------------------------
// Shared by the stored records

// The key of VRX `vrx` (0 … 15) of program copy `instance` (0 …):
// "Software\Norvane\Zelvar\1.0\AppInst_<instance>\RXInst_<vrx>", decimal, no padding.
std::string VrxKeyPath(int instance, int vrx);

// The stored value when lo ≤ value ≤ hi, else `fallback` (NaN always takes the fallback).
template <typename T>
constexpr T WithinOr(T value, T lo, T hi, T fallback) noexcept {
  return (value >= lo && value <= hi) ? value : fallback;
}

// Place of a resizable window on the screen in one workspace, pixels.
struct WindowPlacement {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  bool visible = false;
  bool operator==(const WindowPlacement&) const = default;
};

// Number of workspaces whose window places each VRX keeps.
inline constexpr std::size_t kVrxWorkspaces = 10;

// The 10-byte stored form of a window placement: left, top, width, height (int16 each), a
// visibility byte (1 shown) and a padding byte written as 0.
inline constexpr std::size_t kWindowPlacementBytes = 10;
void PutWindowPlacement(ByteLayout& record, std::size_t offset, const WindowPlacement& place);
WindowPlacement GetWindowPlacement(const ByteLayout& record, std::size_t offset);

// Dump texts: "12", "0.5", "true", "-20,4,1040,678 shown". Numbers are written in their
// shortest exact form, so the dump shows exactly what is stored.
template <typename T>
std::string DescribeNumber(T value) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc{} ? std::string(text, end) : std::string("?");
}
std::string DescribeFlag(bool value);
std::string DescribePlacement(const WindowPlacement& place);

// ---------------------------------------------------------------------------------------
// The RX settings record

// "Software\Norvane\Zelvar\1.0\AppInst_<instance>\RXInst_<vrx>\RX".
std::string RxSettingsKeyPath(int instance, int vrx);

// Positions of one AGC mode's attack, hold and release sliders (0 … 150 each; the AGC
// timing follows from them, attack 1 + 39u ms, hold 800u ms, u = position / 150).
struct AgcSliderPositions {
  std::int32_t attackPos = 35;
  std::int32_t holdPos = 0;
  std::int32_t releasePos = 0;
  bool operator==(const AgcSliderPositions&) const = default;
};

struct RxSettingsRecord {
  static constexpr const char* kVersion = "RXSettingsVersion 1.1.5";
  static constexpr std::size_t kConfigBytes = 64;

  static constexpr std::int32_t kMaxSliderPos = 150;
  static constexpr std::int32_t kBaudRates = 10;         // CAT rate list 1200 … 128000
  static constexpr std::int32_t kBackgroundColours = 6;  // "Zelvar blue (default)" … "Dark amber"

  // --- "Config" ---
  AgcSliderPositions agcFast{35, 93, 19};
  AgcSliderPositions agcMed{35, 0, 90};
  AgcSliderPositions agcSlow{35, 0, 100};
  // Wave-out device, index into the device list; -1 the default device.
  std::int32_t outputDeviceIndex = -1;
  // "PLL AGC" release slider, 0 … 150 (release 300 + 1200u ms).
  std::int32_t pllAgcReleasePos = 38;
  // Selectivity filter taps (`MfTaps`), odd, 31 … 1537.
  std::int32_t mfTaps = 1537;
  // SAM carrier filter half width (`PllFilterHz`), Hz, 50 … 5900.
  float pllFilterHz = 500.0f;
  // Audio high-pass corner (`HpCutoff`), Hz, 10 … 500.
  float hpCutoffHz = 50.0f;
  bool sMeterHold = true;  // hold peaks in PK mode
  bool pllFast = true;     // "PLL T.C." FAST
  std::int32_t rdsMode = 1;  // `RdsMode`: 0 OFF, 1 MD1, 2 MD2

  // --- Named values ---
  bool catEnabled = false;              // "CAT_Enabled"
  std::int32_t catBaudRateIndex = 7;    // "CAT_BaudRateIdx", 0 … 9 (7: 57600)
  std::string catDeviceName = "COM10";  // "CAT_DeviceName"
  bool catRxModeControl = true;         // "CAT_RxModeControl"
  bool lockOutResampler = false;        // "LockOutFractResamp"
  std::int32_t outRouting = 2;          // "Out_Routing": 0 LEFT, 1 RIGHT, 2 BOTH
  std::int32_t backgroundColourIndex = 0;  // "VRX_BackgroundColour", 0 … 5
  bool origVrxToRig = true;             // "Orig_VrxToRig"
  bool origRigToVrx = false;            // "Orig_RigToVrx"
  bool origSyncLoFreq = false;          // "Orig_SyncLOfreq"
  bool origSyncDemodMode = true;        // "Orig_SyncDemodMode"
  std::int32_t origRigNumber = 1;       // "Orig_RigN": rig slot 1 or 2

  bool operator==(const RxSettingsRecord&) const = default;

  // Version check (a key of another version is deleted), then with loadValues the
  // "Config" and, when it was read, the named values. The record takes its defaults first,
  // so whatever is missing, of the wrong size or type, or out of range keeps its default;
  // `MfTaps` is normalised (even → next odd, then 31 … 1537) and the baud index limited to
  // 0 … 9 instead.
  LoadResult Load(Registry& reg, int instance, int vrx, bool loadValues = true);
  // A stored device index beyond the devices present (deviceCount of them) becomes -1.
  void Sanitise(int deviceCount) noexcept;
  // Writes "Config", "Version" and every named value in one batch; true when all were
  // written.
  bool Save(Registry& reg, int instance, int vrx) const;

  // The 64-byte "Config" image (little-endian; bytes 58 … 59 reserved, written as 0).
  std::vector<std::uint8_t> ConfigBytes() const;
  // Takes the "Config" fields from a stored image. False (record unchanged) unless it is
  // exactly 64 bytes; a field out of its range takes its own default.
  bool ParseConfig(std::span<const std::uint8_t> bytes);

  // "name = value" pairs of every field, for the settings dump.
  std::vector<std::pair<std::string, std::string>> Describe() const;
};

}  // namespace zv
