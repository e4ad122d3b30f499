/*
 * Stores one VRX's main or aux spectrum window settings, with the record's `kind` choosing the
 * key, version string, image size and byte layout throughout. ConfigBytes and ParseConfig share
 * the eight int32 fields at 0 … 31, then follow kMainLayout or kAuxLayout, walking the check boxes
 * through Flags so writing and reading use one byte order. Load resets the record to its kind's
 * defaults before parsing; the aux window's three extra booleans are separate named values. The
 * free functions at the end turn list indexes and slider positions into averaging counts and dB
 * levels.
 */
#include "app/spectrum_settings_record.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// Offsets shared by both layouts.
constexpr std::size_t kWindowOffset = 0;
constexpr std::size_t kPaletteOffset = 4;
constexpr std::size_t kAveragingOffset = 8;
constexpr std::size_t kGainOffset = 12;
constexpr std::size_t kContrastOffset = 16;
constexpr std::size_t kRangeOffset = 20;
constexpr std::size_t kBaseOffset = 24;
constexpr std::size_t kSpeedOffset = 28;

// The two layouts differ from offset 32 on: the main window has the combo transparency
// there and two more check boxes, the split ratio and a padded display mode.
struct Layout {
  std::size_t transparency;  // main only
  std::size_t marks;
  std::size_t segments;
  std::size_t flags;         // first of the check-box bytes
  std::size_t splitRatio;    // main only
  std::size_t displayMode;
  std::size_t padding;       // main only: 2 bytes written as 0
  std::int32_t maxDisplayMode;
};
// Main: marks 36, segments 40, ten flag bytes 44 … 53, padding 54 … 55, split float 56, display
// mode 60 … 63, ending at 64.
constexpr Layout kMainLayout{32, 36, 40, 44, 56, 60, 54, 3};
// Aux: marks 32, segments 36, eight flag bytes 40 … 47, display mode 48 … 51, ending at 52; its
// zero transparency, split and padding offsets are never used, because those fields are touched
// only for the main kind.
constexpr Layout kAuxLayout{0, 32, 36, 40, 0, 48, 0, 2};

const Layout& LayoutOf(SpectrumWindowKind kind) {
  return kind == SpectrumWindowKind::kMain ? kMainLayout : kAuxLayout;
}

// The check-box bytes in their stored order; "Show Smeter" and "Show F dial" are stored by
// the main window only, between "SP Fill" and "WF Avg".
template <typename Record>
std::vector<decltype(&std::declval<Record&>().fftOffWhenClosed)> Flags(Record& r) {
  // The pointers point into `r`: const bool* for a const record (ConfigBytes reads them), bool*
  // otherwise (ParseConfig writes through them), so the vector must not outlive the record.
  if (r.kind == SpectrumWindowKind::kMain) {
    return {&r.fftOffWhenClosed, &r.spectrumFill, &r.showSMeter, &r.showFDial,
            &r.waterfallAveraged, &r.waterfallReversed, &r.timesX100, &r.timeMarks,
            &r.infoLineShown, &r.cursorOsd};
  }
  return {&r.fftOffWhenClosed, &r.spectrumFill, &r.waterfallAveraged, &r.waterfallReversed,
          &r.timesX100, &r.timeMarks, &r.infoLineShown, &r.cursorOsd};
}

// Any other stored count, such as 3, takes the default.
constexpr bool ValidSegments(std::int32_t s) noexcept { return s == 1 || s == 2 || s == 4; }

}  // namespace

std::string SpectrumSettingsKeyPath(int instance, int vrx, SpectrumWindowKind kind) {
  return VrxKeyPath(instance, vrx) + (kind == SpectrumWindowKind::kMain ? "\\SP1" : "\\SP2");
}

// `kind` has no default initialiser and is set only here; the aux window starts at averaging entry
// 1 and refresh position 110 instead of the main defaults.
SpectrumSettingsRecord::SpectrumSettingsRecord(SpectrumWindowKind windowKind) : kind(windowKind) {
  if (kind == SpectrumWindowKind::kAux) {
    averagingIndex = 1;   // "2"
    refreshRatePos = 110;
  }
}

const char* SpectrumSettingsRecord::Version() const noexcept {
  return kind == SpectrumWindowKind::kMain ? kMainVersion : kAuxVersion;
}

std::size_t SpectrumSettingsRecord::ConfigSize() const noexcept {
  return kind == SpectrumWindowKind::kMain ? kMainConfigBytes : kAuxConfigBytes;
}

LoadResult SpectrumSettingsRecord::Load(Registry& reg, int instance, int vrx, bool loadValues) {
  *this = SpectrumSettingsRecord(kind);
  // The reset above passes `kind`, so ParseConfig uses this window's size, layout and fallbacks.
  const VersionedConfig stored =
      LoadVersionedConfig(reg, SpectrumSettingsKeyPath(instance, vrx, kind), Version(), "Config", loadValues,
                          [this](std::span<const std::uint8_t> bytes) { return ParseConfig(bytes); });
  if (stored.result != LoadResult::kLoaded) return stored.result;

  // The booleans are read only after kLoaded, and each is set only on kOk, so a missing one keeps
  // its default false.
  if (kind == SpectrumWindowKind::kAux) {
    for (auto [name, field] : {std::pair{"CursOSDAbsFreq", &cursorOsdAbsFreq},
                               std::pair{"ShowFMbaseband", &showFmBaseband},
                               std::pair{"ShowPreFilterSp", &showPreFilterSpectrum}}) {
      bool flag = false;
      if (stored.key->ReadBoolean(name, flag) == RegistryStatus::kOk) *field = flag;
    }
  }
  return LoadResult::kLoaded;
}

bool SpectrumSettingsRecord::Save(Registry& reg, int instance, int vrx) const {
  Registry::Batch batch(reg);
  std::optional<RegistryKey> key = reg.OpenKey(SpectrumSettingsKeyPath(instance, vrx, kind), true);
  if (!key) return false;
  bool ok = key->WriteBinary("Config", ConfigBytes());
  ok &= key->WriteString("Version", Version());
  // These results are not folded into `ok`, so the return value covers only "Config" and
  // "Version".
  if (kind == SpectrumWindowKind::kAux) {
    key->WriteBoolean("CursOSDAbsFreq", cursorOsdAbsFreq);
    key->WriteBoolean("ShowFMbaseband", showFmBaseband);
    key->WriteBoolean("ShowPreFilterSp", showPreFilterSpectrum);
  }
  return ok;
}

std::vector<std::uint8_t> SpectrumSettingsRecord::ConfigBytes() const {
  const Layout& l = LayoutOf(kind);
  const bool main = kind == SpectrumWindowKind::kMain;
  ByteLayout r(ConfigSize());
  r.Put<std::int32_t>(kWindowOffset, fftWindowIndex);
  r.Put<std::int32_t>(kPaletteOffset, paletteIndex);
  r.Put<std::int32_t>(kAveragingOffset, averagingIndex);
  r.Put<std::int32_t>(kGainOffset, waterfallGainPos);
  r.Put<std::int32_t>(kContrastOffset, waterfallContrastPos);
  r.Put<std::int32_t>(kRangeOffset, spectrumRangePos);
  r.Put<std::int32_t>(kBaseOffset, spectrumBasePos);
  r.Put<std::int32_t>(kSpeedOffset, refreshRatePos);
  if (main) r.Put<std::int32_t>(l.transparency, comboTransparencyPos);
  r.Put<std::int32_t>(l.marks, marksIntervalIndex);
  r.Put<std::int32_t>(l.segments, segments);
  const auto flags = Flags(*this);
  // The count comes from Flags: the main window writes 10 bytes from 44, the aux window 8 bytes
  // from 40.
  for (std::size_t i = 0; i < flags.size(); ++i) r.Put<std::uint8_t>(l.flags + i, *flags[i] ? 1 : 0);
  if (main) {
    // Bytes 54 … 55 lie between the last main flag (53) and the split ratio at 56.
    r.Put<std::uint16_t>(l.padding, 0);
    r.Put<float>(l.splitRatio, splitRatio);
  }
  r.Put<std::int32_t>(l.displayMode, displayMode);
  return r.Bytes();
}

bool SpectrumSettingsRecord::ParseConfig(std::span<const std::uint8_t> bytes) {
  // A 52-byte image offered to a main record returns false with no field changed.
  if (bytes.size() != ConfigSize()) return false;
  const Layout& l = LayoutOf(kind);
  const bool main = kind == SpectrumWindowKind::kMain;
  const ByteLayout r(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // Defaults of the same kind, so a bad aux averaging index falls back to 1, not 2.
  const SpectrumSettingsRecord d(kind);
  // Accepts 0 … count − 1; sliders pass kMaxSliderPos + 1 = 201 to allow 0 … 200.
  const auto index = [&r](std::size_t offset, std::int32_t count, std::int32_t fallback) {
    return WithinOr(r.Get<std::int32_t>(offset), 0, count - 1, fallback);
  };
  fftWindowIndex = index(kWindowOffset, kFftWindows, d.fftWindowIndex);
  paletteIndex = index(kPaletteOffset, kPalettes, d.paletteIndex);
  averagingIndex = index(kAveragingOffset, kAveragings, d.averagingIndex);
  waterfallGainPos = index(kGainOffset, kMaxSliderPos + 1, d.waterfallGainPos);
  waterfallContrastPos = index(kContrastOffset, kMaxSliderPos + 1, d.waterfallContrastPos);
  spectrumRangePos = index(kRangeOffset, kMaxSliderPos + 1, d.spectrumRangePos);
  spectrumBasePos = index(kBaseOffset, kMaxSliderPos + 1, d.spectrumBasePos);
  refreshRatePos = index(kSpeedOffset, kMaxSliderPos + 1, d.refreshRatePos);
  if (main) comboTransparencyPos = index(l.transparency, kMaxTransparencyPos + 1, d.comboTransparencyPos);
  marksIntervalIndex = index(l.marks, kMarkIntervals, d.marksIntervalIndex);
  const std::int32_t storedSegments = r.Get<std::int32_t>(l.segments);
  segments = ValidSegments(storedSegments) ? storedSegments : d.segments;
  const auto flags = Flags(*this);
  for (std::size_t i = 0; i < flags.size(); ++i) *flags[i] = r.Get<std::uint8_t>(l.flags + i) != 0;
  // NaN or a ratio outside 0 … 1 gives 0.5.
  if (main) splitRatio = WithinOr(r.Get<float>(l.splitRatio), 0.0f, 1.0f, d.splitRatio);
  // maxDisplayMode gives main 0 … 3 and aux 0 … 2, so a stored 3 in an aux image loads as 0.
  displayMode = index(l.displayMode, l.maxDisplayMode + 1, d.displayMode);
  return true;
}

std::vector<std::pair<std::string, std::string>> SpectrumSettingsRecord::Describe() const {
  // Lines follow the image order, main-only fields inserted where they are stored and the aux-only
  // named values appended last.
  const bool main = kind == SpectrumWindowKind::kMain;
  const auto n = [](auto v) { return DescribeNumber(v); };
  const auto f = [](bool v) { return DescribeFlag(v); };
  std::vector<std::pair<std::string, std::string>> lines = {
      {"fftWindowIndex", n(fftWindowIndex)},
      {"paletteIndex", n(paletteIndex)},
      {"averagingIndex", n(averagingIndex)},
      {"waterfallGainPos", n(waterfallGainPos)},
      {"waterfallContrastPos", n(waterfallContrastPos)},
      {"spectrumRangePos", n(spectrumRangePos)},
      {"spectrumBasePos", n(spectrumBasePos)},
      {"refreshRatePos", n(refreshRatePos)},
  };
  if (main) lines.emplace_back("comboTransparencyPos", n(comboTransparencyPos));
  lines.emplace_back("marksIntervalIndex", n(marksIntervalIndex));
  lines.emplace_back("segments", n(segments));
  lines.emplace_back("fftOffWhenClosed", f(fftOffWhenClosed));
  lines.emplace_back("spectrumFill", f(spectrumFill));
  if (main) {
    lines.emplace_back("showSMeter", f(showSMeter));
    lines.emplace_back("showFDial", f(showFDial));
  }
  lines.emplace_back("waterfallAveraged", f(waterfallAveraged));
  lines.emplace_back("waterfallReversed", f(waterfallReversed));
  lines.emplace_back("timesX100", f(timesX100));
  lines.emplace_back("timeMarks", f(timeMarks));
  lines.emplace_back("infoLineShown", f(infoLineShown));
  lines.emplace_back("cursorOsd", f(cursorOsd));
  if (main) lines.emplace_back("splitRatio", n(splitRatio));
  lines.emplace_back("displayMode", n(displayMode));
  if (!main) {
    lines.emplace_back("CursOSDAbsFreq", f(cursorOsdAbsFreq));
    lines.emplace_back("ShowFMbaseband", f(showFmBaseband));
    lines.emplace_back("ShowPreFilterSp", f(showPreFilterSpectrum));
  }
  return lines;
}

float SpectrumAveragingCount(std::int32_t index) noexcept {
  static constexpr float kCounts[SpectrumSettingsRecord::kAveragings] = {1,  2,  3,  4,   5,   6,    8,   10,  12,
                                                                          16, 24, 32, 64, 128, 256, 1024, 4096};
  // Entry 2 gives 3 and entry 16 gives 4096; any index outside the table gives 1.
  return index >= 0 && index < SpectrumSettingsRecord::kAveragings ? kCounts[index] : 1.0f;
}

SpectrumLevelRange SpectrumLevelRangeFromSliders(std::int32_t rangePos, std::int32_t basePos) noexcept {
  // Out-of-range positions act as the nearest end of 0 … 200.
  const std::int32_t r = std::clamp(rangePos, 0, SpectrumSettingsRecord::kMaxSliderPos);
  const std::int32_t b = std::clamp(basePos, 0, SpectrumSettingsRecord::kMaxSliderPos);
  // Default range position 44: 170 − round(33 + 10) = 127 dB; at 200 it is 170 − 160 = 10 dB.
  const int range = 170 - static_cast<int>(std::lround(0.75 * r + 10.0));
  SpectrumLevelRange levels;
  // Default base position 20: round(16) − 160 = −144 dB, so the top is −144 + 127 = −17 dB.
  levels.bottomDb = static_cast<int>(std::lround(0.8 * b)) - 160;
  levels.topDb = levels.bottomDb + range;
  return levels;
}

}  // namespace zv
