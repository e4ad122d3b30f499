#pragma once

// Stored settings of a VRX's two spectrum windows: the main spectrum (key
// "...\RXInst_<m>\SP1") and the aux spectrum ("...\SP2"). One record type serves both; the
// fields only one window has are ignored (and keep their defaults) for the other.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/rx_settings_record.h"
#include "platform/registry.h"

namespace zv {

enum class SpectrumWindowKind { kMain, kAux };

// "Software\Norvane\Zelvar\1.0\AppInst_<instance>\RXInst_<vrx>\SP1" (main) or "\SP2" (aux).
std::string SpectrumSettingsKeyPath(int instance, int vrx, SpectrumWindowKind kind);

struct SpectrumSettingsRecord {
  static constexpr const char* kMainVersion = "SP1SettingsVersion 1.1.7";
  static constexpr const char* kAuxVersion = "SP2SettingsVersion 1.1.1";
  static constexpr std::size_t kMainConfigBytes = 64;
  static constexpr std::size_t kAuxConfigBytes = 52;

  // Sizes of the choice lists the indexes point into.
  static constexpr std::int32_t kFftWindows = 8;     // "Hann" … "Rectangular"
  static constexpr std::int32_t kPalettes = 5;       // "Lumora" … "Tervik"
  static constexpr std::int32_t kAveragings = 17;    // "1" … "4096"
  static constexpr std::int32_t kMarkIntervals = 12; // "1" … "1800" s
  static constexpr std::int32_t kMaxSliderPos = 200;        // the 202-pixel sliders
  static constexpr std::int32_t kMaxTransparencyPos = 255;  // "Combo Transparency"

  // Takes the window's defaults.
  explicit SpectrumSettingsRecord(SpectrumWindowKind kind = SpectrumWindowKind::kMain);

  SpectrumWindowKind kind;

  // --- "Config" (both windows) ---
  std::int32_t fftWindowIndex = 3;       // `FFTWinCombo`, 0 … 7 (3: "Sin^3")
  std::int32_t paletteIndex = 0;         // `PaletteCombo`, 0 … 4 ("Lumora")
  std::int32_t averagingIndex = 2;       // `AvgSp`, 0 … 16 (main "3", aux "2")
  std::int32_t waterfallGainPos = 35;    // `SLWFGain`, 0 … 200
  std::int32_t waterfallContrastPos = 49;  // `SLWFContr`, 0 … 200
  std::int32_t spectrumRangePos = 44;    // `SLSPGain`, 0 … 200
  std::int32_t spectrumBasePos = 20;     // `SLSPBase`, 0 … 200
  std::int32_t refreshRatePos = 90;      // `SLWFSpeed`, 0 … 200 (main 90, aux 110)
  std::int32_t marksIntervalIndex = 2;   // `TimeTickCombo`, 0 … 11 ("5")
  std::int32_t segments = 2;             // `MainSpecSegments` / `AuxSpecSegments`: 1, 2 or 4
  bool fftOffWhenClosed = true;          // "FFT off when closed"
  bool spectrumFill = false;             // "SP Fill"
  bool waterfallAveraged = true;         // "WF Avg"
  bool waterfallReversed = false;        // "WF Rev"
  bool timesX100 = false;                // "T x100"
  bool timeMarks = false;                // "T Marks"
  bool infoLineShown = true;             // `BINF2` pushed
  bool cursorOsd = false;                // "Show curs. OSD" / "Curs. OSD"
  // Display mode: 0 "SP+WF", 1 "SP", 2 "WF", 3 "COMBO" (main only).
  std::int32_t displayMode = 0;

  // --- main window only ---
  std::int32_t comboTransparencyPos = 100;  // `SLCMBTrans`, 0 … 255
  bool showSMeter = true;                // "Show Smeter"
  bool showFDial = true;                 // "Show F dial"
  float splitRatio = 0.5f;               // spectrum share of the height in "SP+WF", 0 … 1

  // --- aux window only, separate values ---
  bool cursorOsdAbsFreq = false;         // "CursOSDAbsFreq" ("OSD Abs. Freq.")
  bool showFmBaseband = false;           // "ShowFMbaseband" (`BFMAF`)
  bool showPreFilterSpectrum = false;    // "ShowPreFilterSp" (`BFULL`)

  bool operator==(const SpectrumSettingsRecord&) const = default;

  const char* Version() const noexcept;
  std::size_t ConfigSize() const noexcept;

  // Version check (a key of another version is deleted), then with loadValues the
  // "Config" and, for the aux window when it was read, the three separate booleans (each
  // false when missing or unreadable). The record takes its window's defaults first;
  // a field out of its range takes its own default.
  LoadResult Load(Registry& reg, int instance, int vrx, bool loadValues = true);
  // Writes "Config" and "Version" in one batch (true when both were written); aux: the
  // three booleans too, whose failure is ignored.
  bool Save(Registry& reg, int instance, int vrx) const;

  // The "Config" image of this window (64 or 52 bytes, little-endian; the main window's
  // bytes 54 … 55 are padding, written as 0).
  std::vector<std::uint8_t> ConfigBytes() const;
  // False (record unchanged) unless the image has exactly this window's size.
  bool ParseConfig(std::span<const std::uint8_t> bytes);

  // "name = value" pairs of every field this window stores, for the settings dump.
  std::vector<std::pair<std::string, std::string>> Describe() const;
};

// What the settings' list and slider positions stand for.
// "FFT Avg" list entry 0 … 16: 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24, 32, 64, 128, 256, 1024,
// 4096 (outside: 1).
float SpectrumAveragingCount(std::int32_t index) noexcept;
// Levels shown, dB: bottom = round(0.8 × base) − 160 from "Spectrum Base"; range =
// 170 − round(0.75 × range + 10) from "Spectrum Range" (160 dB at 0, 10 dB at 200); top =
// bottom + range (above 0 dB when both are high; positions clamped to 0 … 200).
struct SpectrumLevelRange {
  int bottomDb = -160;
  int topDb = 0;
};
SpectrumLevelRange SpectrumLevelRangeFromSliders(std::int32_t rangePos, std::int32_t basePos) noexcept;

}  // namespace zv
