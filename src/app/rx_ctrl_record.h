#pragma once

// Stored state of one VRX's RX control window (key "...\RXInst_<m>\RXCtrl"): slider and
// button positions of the control and extended control windows, VFOs, mode choices, the
// per-mode filter memory, the VRX's window places in each workspace, the RDS info window's
// places and whether the VRX was coupled to a rig.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/rx_settings_record.h"
#include "platform/registry.h"

namespace zv {

// "Software\Norvane\Zelvar\1.0\AppInst_<instance>\RXInst_<vrx>\RXCtrl".
std::string RxCtrlKeyPath(int instance, int vrx);

// A channel filter's edges relative to the carrier, Hz.
struct StoredEdges {
  float lowHz = 0.0f;
  float highHz = 0.0f;
  bool operator==(const StoredEdges&) const = default;
};

// The channel filter each mode last used, restored when the mode is chosen again. Edges
// lie within ±96000 Hz (half the widest chain rate); the CW width is 0 < w ≤ 96000 Hz.
struct StoredFilterMemory {
  float cwWidthHz = 500.0f;
  StoredEdges am{-4000.0f, 4000.0f};
  StoredEdges samSingle{-20.0f, 4000.0f};  // SAM with one sideband
  StoredEdges samBoth{-4000.0f, 4000.0f};  // SAM with both sidebands
  StoredEdges ssb{50.0f, 2700.0f};
  StoredEdges dsb{-2700.0f, 2700.0f};
  StoredEdges nfm{-6000.0f, 6000.0f};
  StoredEdges mfm{-19000.0f, 19000.0f};
  StoredEdges wfm{-96000.0f, 96000.0f};
  StoredEdges user{40.0f, 11950.0f};
  bool operator==(const StoredFilterMemory&) const = default;
};

// Place of a fixed-size window in one workspace: only its corner is kept, pixels.
struct WindowPosition {
  std::int16_t left = 0;
  std::int16_t top = 0;
  bool visible = false;
  bool operator==(const WindowPosition&) const = default;
};

// Where the VRX's windows stand in one workspace.
struct VrxWorkspaceWindows {
  WindowPlacement mainSpectrum{0, 0, 1040, 678, false};
  WindowPlacement auxSpectrum{0, 0, 528, 300, false};
  WindowPosition rxControl;
  WindowPosition exControl;
  bool operator==(const VrxWorkspaceWindows&) const = default;
};

struct RxCtrlRecord {
  static constexpr const char* kVersion = "RXCtrSettingsVersion 1.1.17";
  static constexpr std::size_t kConfigBytes = 496;
  static constexpr std::size_t kWorkspaceBytes = 28;   // one VrxWorkspaceWindows
  static constexpr std::size_t kRdsPlacementBytes = kVrxWorkspaces * kWindowPlacementBytes;  // 100

  static constexpr std::int32_t kMaxLevelPos = 218;    // AF level and squelch sliders
  static constexpr std::int32_t kMaxExSliderPos = 200; // extended control sliders
  static constexpr std::int32_t kMinStepIndex = 2;     // tuning-step menu items 2 … 15
  static constexpr std::int32_t kMaxStepIndex = 15;
  static constexpr float kMaxNotchHz = 24000.0f;       // ±Fv / 2 at the highest VRX rate
  static constexpr float kMaxEdgeHz = 96000.0f;
  static constexpr int kNotches = 4;

  // --- "Config" ---
  std::int32_t afLevelPos = 50;    // SLAFLEV, 0 … 218
  std::int32_t squelchPos = 100;   // SLSQL, 0 … 218
  // Extended control sliders SLAGC, SLNB, SLNR, SLCWPK, SLFMSNR, 0 … 200 each.
  std::int32_t exAgcPos = 160;
  std::int32_t exNbPos = 190;
  std::int32_t exNrPos = 100;
  std::int32_t exCwPeakPos = 50;
  std::int32_t exFmSnrPos = 40;
  std::int32_t tuningStepIndex = 6;  // menu item 2 … 15 (6: 500 Hz)
  // Notch widths (DBNOTCH1 … 4), Hz, 1 … 3000, and frequencies (DFNOTCH1 … 4), Hz from the
  // carrier, within ±24000.
  std::array<float, kNotches> notchWidthHz{50.0f, 50.0f, 50.0f, 50.0f};
  std::array<float, kNotches> notchFreqHz{1000.0f, 1500.0f, 2000.0f, 2500.0f};
  float amSoftCutoffHz = 3800.0f;  // DFAMSOFT, 1000 … 5000
  float pdbpfLowHz = 300.0f;       // DFMBPLC, 10 … 2950
  float pdbpfHighHz = 3000.0f;     // DFMBPHC, 100 … 5950
  float cwPitchHz = 700.0f;        // `CwPitch`, finite
  double vfoAHz = 3500000.0;       // finite
  double vfoBHz = 7000000.0;
  // Control window buttons (true = down).
  bool sMeterPeak = false;  // BSMETER
  bool cwPeakOn = false;    // BCWPK
  bool cwAfcOn = false;     // BCWAFC
  bool nrOn = false;        // BNR1
  std::array<bool, kNotches> notchOn{};  // BNOTCH1 … 4
  bool squelchOn = false;   // BSQL
  bool muteOn = false;      // BMUTE
  // Extended control window buttons.
  bool amSoftOn = false;    // BAMSOFT
  bool deemphOn = true;     // BFMDEEM
  bool fmAfcOn = false;     // BFMAFC
  bool fmMono = false;      // BFMMONO
  bool fmSnrOn = false;     // BFMSNR
  bool pdbpfOn = false;     // BFMPDBP
  std::int32_t mode = 0;         // `Mode`, 0 … 7 (0 AM)
  std::int32_t samSideband = 2;  // 0 lower, 1 upper, 2 both
  std::int32_t activeVfo = 0;    // 0 A, 1 B
  std::int32_t fmSubMode = 0;    // 0 NFM, 1 MFM, 2 WFM, 3 SWFM
  std::int32_t nbMode = 0;       // 0 off, 1 NBW, 2 NBN, 3 NBV
  std::int32_t agcMode = 3;      // 0 off, 1 fast, 2 medium, 3 slow
  std::int32_t deemphMode = 1;   // 0 off, 1 50 µs, 2 75 µs
  StoredFilterMemory filterMemory;
  std::array<VrxWorkspaceWindows, kVrxWorkspaces> workspaces{};

  // --- "RDSWinWorkspData": the RDS info window in each workspace ---
  std::array<WindowPlacement, kVrxWorkspaces> rdsWindow = DefaultRdsWindow();

  // --- "Orig_EnableConnection": the VRX was coupled to a rig (BORIG down) ---
  bool origEnableConnection = false;

  bool operator==(const RxCtrlRecord&) const = default;

  static constexpr std::array<WindowPlacement, kVrxWorkspaces> DefaultRdsWindow() {
    std::array<WindowPlacement, kVrxWorkspaces> places{};
    for (WindowPlacement& p : places) p = {0, 0, 163, 240, false};
    return places;
  }

  // Version check (a key of another version is deleted), then with loadValues the
  // "Config" and, when it was read, "RDSWinWorkspData" and "Orig_EnableConnection". The
  // record takes its defaults first; a missing or unreadable value keeps its own defaults
  // (a "Config" without "RDSWinWorkspData" keeps the record and defaults only the RDS
  // window), a field out of its range takes its own default.
  LoadResult Load(Registry& reg, int instance, int vrx, bool loadValues = true);
  // Writes "Config" and "Version" (in one batch with the rest; true when both were
  // written), then "RDSWinWorkspData" and "Orig_EnableConnection", whose failure is
  // ignored.
  bool Save(Registry& reg, int instance, int vrx) const;

  // The 496-byte "Config" image, little-endian.
  std::vector<std::uint8_t> ConfigBytes() const;
  // False (record unchanged) unless exactly 496 bytes.
  bool ParseConfig(std::span<const std::uint8_t> bytes);
  // The 100-byte "RDSWinWorkspData" image, and its parsing (false, table unchanged,
  // unless exactly 100 bytes).
  std::vector<std::uint8_t> RdsPlacementBytes() const;
  bool ParseRdsPlacements(std::span<const std::uint8_t> bytes);

  // "name = value" pairs of every field, for the settings dump.
  std::vector<std::pair<std::string, std::string>> Describe() const;
};

}  // namespace zv
