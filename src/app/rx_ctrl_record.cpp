/*
 * Stores one VRX's RX control panel state as registry values under the VRX's key plus "\RXCtrl": a
 * fixed-size binary "Config" blob with a "Version" string, a separate binary table of RDS window
 * placements, and the boolean Orig_EnableConnection. ConfigBytes and ParseConfig walk the same
 * offset constants and the same ordered pointer lists, so each field's place in the blob is
 * defined once and used for both writing and reading. Load first resets the record to its
 * defaults, so anything that is not read, or is rejected, keeps its default. Save writes the blob
 * and the version before the two optional values. Describe turns the record into name/value text
 * pairs.
 */
#include "app/rx_ctrl_record.h"

#include <cmath>

namespace zv {

namespace {

// "Config" offsets.
constexpr std::size_t kAfLevelOffset = 0;
// Each field starts where the previous one ends. For example, the five extended sliders take bytes
// 8 … 27, so the step index sits at 28.
constexpr std::size_t kSquelchOffset = 4;
constexpr std::size_t kExSlidersOffset = 8;      // 5 × int32: AGC, NB, NR, CWPK, FM SNR
constexpr std::size_t kStepOffset = 28;
constexpr std::size_t kNotchWidthOffset = 32;    // 4 × float
constexpr std::size_t kNotchFreqOffset = 48;     // 4 × float
constexpr std::size_t kAmSoftOffset = 64;
constexpr std::size_t kPdbpfLowOffset = 68;
constexpr std::size_t kPdbpfHighOffset = 72;
constexpr std::size_t kCwPitchOffset = 76;
// The VFO frequencies are the only 8-byte fields in the blob.
constexpr std::size_t kVfoAOffset = 80;          // double
constexpr std::size_t kVfoBOffset = 88;          // double
constexpr std::size_t kRxButtonsOffset = 96;     // 10 bytes
constexpr std::size_t kExButtonsOffset = 106;    // 6 bytes
constexpr std::size_t kModeOffset = 112;
constexpr std::size_t kSamSidebandOffset = 116;
constexpr std::size_t kActiveVfoOffset = 120;
constexpr std::size_t kFmSubModeOffset = 124;
constexpr std::size_t kNbModeOffset = 128;
constexpr std::size_t kAgcModeOffset = 132;
constexpr std::size_t kDeemphModeOffset = 136;
// 19 floats × 4 bytes end at 140 + 76 = 216, exactly where the workspace table begins.
constexpr std::size_t kFilterMemoryOffset = 140;  // 19 floats
constexpr std::size_t kWorkspacesOffset = 216;    // 10 × 28 bytes
// Stops the build unless the workspace table ends exactly at the blob size. Any change to an
// offset, kVrxWorkspaces or kWorkspaceBytes must keep the layout closed.
static_assert(kWorkspacesOffset + kVrxWorkspaces * RxCtrlRecord::kWorkspaceBytes ==
              RxCtrlRecord::kConfigBytes);

// Within one workspace entry: twelve int16 (main spectrum left, top, width, height; aux
// spectrum the same; control window left, top; extended control window left, top), then
// the four windows' visibility bytes in the same order.
constexpr std::size_t kWsMainOffset = 0;
constexpr std::size_t kWsAuxOffset = 8;
constexpr std::size_t kWsRxOffset = 16;
constexpr std::size_t kWsExOffset = 20;
// The visibility bytes 24 … 27 close the 28-byte entry. Example: workspace 3 starts at 216 + 3 ×
// 28 = 300, so its aux rectangle is at 308, its control window position at 316 and its visibility
// bytes at 324 … 327.
constexpr std::size_t kWsVisibleOffset = 24;

// Ranges handed to WithinOr in ParseConfig, together with the default record's value, for the
// stored notch widths, AM soft cutoff and PDBPF edges.
constexpr float kMinNotchWidthHz = 1.0f;
constexpr float kMaxNotchWidthHz = 3000.0f;
constexpr float kMinAmSoftHz = 1000.0f;
constexpr float kMaxAmSoftHz = 5000.0f;
constexpr float kMinPdbpfLowHz = 10.0f;
constexpr float kMaxPdbpfLowHz = 2950.0f;
constexpr float kMinPdbpfHighHz = 100.0f;
constexpr float kMaxPdbpfHighHz = 5950.0f;

// Used for the CW pitch and both VFO frequencies, which get no range check. Any finite stored
// value is kept; NaN or infinity gives the fallback.
template <typename T>
T FiniteOr(T value, T fallback) noexcept {
  return std::isfinite(value) ? value : fallback;
}

// The edge memory's floats in their stored order, so that writing and reading walk the
// same list.
template <typename Memory>
auto FilterMemoryFloats(Memory& m) {
  // Pointers let one list serve both ConfigBytes, through a const record, and ParseConfig, through
  // a mutable one. The 19 entries are what fill bytes 140 … 215, so adding one moves the workspace
  // table.
  return std::array{&m.cwWidthHz,     &m.am.lowHz,        &m.am.highHz,   &m.samSingle.lowHz,
                    &m.samSingle.highHz, &m.samBoth.lowHz, &m.samBoth.highHz, &m.ssb.lowHz,
                    &m.ssb.highHz,    &m.dsb.lowHz,       &m.dsb.highHz,  &m.nfm.lowHz,
                    &m.nfm.highHz,    &m.mfm.lowHz,       &m.mfm.highHz,  &m.wfm.lowHz,
                    &m.wfm.highHz,    &m.user.lowHz,      &m.user.highHz};
}

// The byte flags in their stored order.
template <typename Record>
auto ButtonFlags(Record& r) {
  // Sixteen one-byte flags from kRxButtonsOffset. A flag is written as 1 or 0, and on reading any
  // nonzero byte counts as on.
  return std::array{&r.sMeterPeak, &r.cwPeakOn,   &r.cwAfcOn,    &r.nrOn,     &r.notchOn[0],
                    &r.notchOn[1], &r.notchOn[2], &r.notchOn[3], &r.squelchOn, &r.muteOn,
                    &r.amSoftOn,   &r.deemphOn,   &r.fmAfcOn,    &r.fmMono,   &r.fmSnrOn,
                    &r.pdbpfOn};
}
// Checks that the 10 receiver-button bytes and the 6 extended-button bytes form one run of 96 …
// 111 that ends where the mode field starts.
static_assert(kExButtonsOffset + 6 == kModeOffset && kRxButtonsOffset + 10 == kExButtonsOffset);

template <typename Record>
auto ExSliders(Record& r) {
  // Five slider positions stored as int32 from kExSlidersOffset. On load each is checked against 0
  // … kMaxExSliderPos.
  return std::array{&r.exAgcPos, &r.exNbPos, &r.exNrPos, &r.exCwPeakPos, &r.exFmSnrPos};
}

// Describes one int32 selector in the blob: its offset, the record member it fills and its largest
// accepted value. The smallest accepted value is 0 for every entry.
struct ModeField {
  std::size_t offset;
  std::int32_t RxCtrlRecord::*field;
  std::int32_t max;
};
// ConfigBytes and ParseConfig both loop over this table, so a new selector needs only one entry
// here. Example: a stored mode of 9 is passed to WithinOr with the range 0 … 7 and the default
// record's mode.
constexpr ModeField kModeFields[] = {
    {kModeOffset, &RxCtrlRecord::mode, 7},
    {kSamSidebandOffset, &RxCtrlRecord::samSideband, 2},
    {kActiveVfoOffset, &RxCtrlRecord::activeVfo, 1},
    {kFmSubModeOffset, &RxCtrlRecord::fmSubMode, 3},
    {kNbModeOffset, &RxCtrlRecord::nbMode, 3},
    {kAgcModeOffset, &RxCtrlRecord::agcMode, 3},
    {kDeemphModeOffset, &RxCtrlRecord::deemphMode, 2},
};

// Only left and top are stored, as int16 in four bytes. Visibility goes into the entry's separate
// visibility bytes.
void PutPosition(ByteLayout& r, std::size_t offset, const WindowPosition& p) {
  r.Put<std::int16_t>(offset + 0, p.left);
  r.Put<std::int16_t>(offset + 2, p.top);
}

WindowPosition GetPosition(const ByteLayout& r, std::size_t offset) {
  // The visible flag starts false here, and ParseConfig then sets it from the visibility byte.
  return {r.Get<std::int16_t>(offset + 0), r.Get<std::int16_t>(offset + 2), false};
}

// The 16-bit rectangle of a placement (its visibility is stored apart in this record).
void PutRect(ByteLayout& r, std::size_t offset, const WindowPlacement& p) {
  r.Put<std::int16_t>(offset + 0, p.left);
  r.Put<std::int16_t>(offset + 2, p.top);
  r.Put<std::int16_t>(offset + 4, p.width);
  r.Put<std::int16_t>(offset + 6, p.height);
}

WindowPlacement GetRect(const ByteLayout& r, std::size_t offset) {
  return {r.Get<std::int16_t>(offset + 0), r.Get<std::int16_t>(offset + 2),
          r.Get<std::int16_t>(offset + 4), r.Get<std::int16_t>(offset + 6), false};
}

// Example: left 10 and top 20, visible, give "10,20 shown".
std::string DescribePosition(const WindowPosition& p) {
  return std::to_string(p.left) + "," + std::to_string(p.top) + (p.visible ? " shown" : " hidden");
}

}  // namespace

// Load and Save both build the key path here, so for a given instance and VRX they address the
// same key.
std::string RxCtrlKeyPath(int instance, int vrx) { return VrxKeyPath(instance, vrx) + "\\RXCtrl"; }

// Resetting to the defaults first matters because ParseConfig rejects a wrong-size blob before
// touching any member, which leaves every field at its default. The versioned load receives the
// parser as a callback. Any result other than kLoaded is returned before the optional values are
// read.
LoadResult RxCtrlRecord::Load(Registry& reg, int instance, int vrx, bool loadValues) {
  *this = RxCtrlRecord{};
  const VersionedConfig stored =
      LoadVersionedConfig(reg, RxCtrlKeyPath(instance, vrx), kVersion, "Config", loadValues,
                          [this](std::span<const std::uint8_t> bytes) { return ParseConfig(bytes); });
  if (stored.result != LoadResult::kLoaded) return stored.result;
  // A kLoaded result comes with the opened key, from which the two optional values below are read.
  const RegistryKey& key = *stored.key;

  // The RDS window's table and the rig coupling are separate values: each one that is
  // missing or unreadable keeps its own default without touching the record.
  std::vector<std::uint8_t> bytes;
  if (key.ReadBinary("RDSWinWorkspData", bytes) == RegistryStatus::kOk) ParseRdsPlacements(bytes);
  bool coupled = false;
  // Reading into a local first means a failed read never changes origEnableConnection.
  if (key.ReadBoolean("Orig_EnableConnection", coupled) == RegistryStatus::kOk) {
    origEnableConnection = coupled;
  }
  return LoadResult::kLoaded;
}

// Returns false only when the key cannot be opened, or the Config blob or the Version string
// cannot be written; Config is written first. Failures writing the RDS table or the coupling flag
// do not change the result.
bool RxCtrlRecord::Save(Registry& reg, int instance, int vrx) const {
  // The batch object lives for the whole save, so it spans all four writes.
  Registry::Batch batch(reg);
  std::optional<RegistryKey> key = reg.OpenKey(RxCtrlKeyPath(instance, vrx), true);
  if (!key) return false;
  if (!key->WriteBinary("Config", ConfigBytes())) return false;
  if (!key->WriteString("Version", kVersion)) return false;
  key->WriteBinary("RDSWinWorkspData", RdsPlacementBytes());
  key->WriteBoolean("Orig_EnableConnection", origEnableConnection);
  return true;
}

// Builds a buffer of kConfigBytes; the offsets below cover it from 0 to the end without gaps.
std::vector<std::uint8_t> RxCtrlRecord::ConfigBytes() const {
  ByteLayout r(kConfigBytes);
  r.Put<std::int32_t>(kAfLevelOffset, afLevelPos);
  r.Put<std::int32_t>(kSquelchOffset, squelchPos);
  const auto sliders = ExSliders(*this);
  for (std::size_t i = 0; i < sliders.size(); ++i) r.Put<std::int32_t>(kExSlidersOffset + 4 * i, *sliders[i]);
  r.Put<std::int32_t>(kStepOffset, tuningStepIndex);
  for (int i = 0; i < kNotches; ++i) {
    r.Put<float>(kNotchWidthOffset + 4 * i, notchWidthHz[i]);
    r.Put<float>(kNotchFreqOffset + 4 * i, notchFreqHz[i]);
  }
  r.Put<float>(kAmSoftOffset, amSoftCutoffHz);
  r.Put<float>(kPdbpfLowOffset, pdbpfLowHz);
  r.Put<float>(kPdbpfHighOffset, pdbpfHighHz);
  r.Put<float>(kCwPitchOffset, cwPitchHz);
  r.Put<double>(kVfoAOffset, vfoAHz);
  r.Put<double>(kVfoBOffset, vfoBHz);
  const auto flags = ButtonFlags(*this);
  for (std::size_t i = 0; i < flags.size(); ++i) r.Put<std::uint8_t>(kRxButtonsOffset + i, *flags[i] ? 1 : 0);
  // Member pointers let one loop write all seven selectors at their offsets.
  for (const ModeField& f : kModeFields) r.Put<std::int32_t>(f.offset, this->*f.field);
  const auto edges = FilterMemoryFloats(filterMemory);
  for (std::size_t i = 0; i < edges.size(); ++i) r.Put<float>(kFilterMemoryOffset + 4 * i, *edges[i]);
  for (std::size_t w = 0; w < kVrxWorkspaces; ++w) {
    const std::size_t base = kWorkspacesOffset + w * kWorkspaceBytes;
    const VrxWorkspaceWindows& ws = workspaces[w];
    PutRect(r, base + kWsMainOffset, ws.mainSpectrum);
    PutRect(r, base + kWsAuxOffset, ws.auxSpectrum);
    PutPosition(r, base + kWsRxOffset, ws.rxControl);
    PutPosition(r, base + kWsExOffset, ws.exControl);
    // The four visibility bytes follow the rectangles and positions in the same order: main, aux,
    // control, extended control.
    r.Put<std::uint8_t>(base + kWsVisibleOffset + 0, ws.mainSpectrum.visible ? 1 : 0);
    r.Put<std::uint8_t>(base + kWsVisibleOffset + 1, ws.auxSpectrum.visible ? 1 : 0);
    r.Put<std::uint8_t>(base + kWsVisibleOffset + 2, ws.rxControl.visible ? 1 : 0);
    r.Put<std::uint8_t>(base + kWsVisibleOffset + 3, ws.exControl.visible ? 1 : 0);
  }
  return r.Bytes();
}

bool RxCtrlRecord::ParseConfig(std::span<const std::uint8_t> bytes) {
  // Only a blob of the exact size is accepted. A longer or shorter one returns false with no
  // member changed.
  if (bytes.size() != kConfigBytes) return false;
  const ByteLayout r(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // A default-constructed record supplies every field's fallback, so the defaults are defined in
  // one place.
  const RxCtrlRecord d;
  afLevelPos = WithinOr(r.Get<std::int32_t>(kAfLevelOffset), 0, kMaxLevelPos, d.afLevelPos);
  squelchPos = WithinOr(r.Get<std::int32_t>(kSquelchOffset), 0, kMaxLevelPos, d.squelchPos);
  const auto sliders = ExSliders(*this);
  const auto sliderDefaults = ExSliders(d);
  for (std::size_t i = 0; i < sliders.size(); ++i) {
    *sliders[i] = WithinOr(r.Get<std::int32_t>(kExSlidersOffset + 4 * i), 0, kMaxExSliderPos,
                           *sliderDefaults[i]);
  }
  tuningStepIndex = WithinOr(r.Get<std::int32_t>(kStepOffset), kMinStepIndex, kMaxStepIndex,
                             d.tuningStepIndex);
  for (int i = 0; i < kNotches; ++i) {
    notchWidthHz[i] = WithinOr(r.Get<float>(kNotchWidthOffset + 4 * i), kMinNotchWidthHz,
                               kMaxNotchWidthHz, d.notchWidthHz[i]);
    notchFreqHz[i] = WithinOr(r.Get<float>(kNotchFreqOffset + 4 * i), -kMaxNotchHz, kMaxNotchHz,
                              d.notchFreqHz[i]);
  }
  amSoftCutoffHz = WithinOr(r.Get<float>(kAmSoftOffset), kMinAmSoftHz, kMaxAmSoftHz, d.amSoftCutoffHz);
  pdbpfLowHz = WithinOr(r.Get<float>(kPdbpfLowOffset), kMinPdbpfLowHz, kMaxPdbpfLowHz, d.pdbpfLowHz);
  pdbpfHighHz = WithinOr(r.Get<float>(kPdbpfHighOffset), kMinPdbpfHighHz, kMaxPdbpfHighHz, d.pdbpfHighHz);
  cwPitchHz = FiniteOr(r.Get<float>(kCwPitchOffset), d.cwPitchHz);
  vfoAHz = FiniteOr(r.Get<double>(kVfoAOffset), d.vfoAHz);
  vfoBHz = FiniteOr(r.Get<double>(kVfoBOffset), d.vfoBHz);
  const auto flags = ButtonFlags(*this);
  // Flags get no range check: any nonzero byte reads as on.
  for (std::size_t i = 0; i < flags.size(); ++i) *flags[i] = r.Get<std::uint8_t>(kRxButtonsOffset + i) != 0;
  for (const ModeField& f : kModeFields) {
    this->*f.field = WithinOr(r.Get<std::int32_t>(f.offset), 0, f.max, d.*f.field);
  }
  const auto edges = FilterMemoryFloats(filterMemory);
  const auto edgeDefaults = FilterMemoryFloats(d.filterMemory);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    *edges[i] = WithinOr(r.Get<float>(kFilterMemoryOffset + 4 * i), -kMaxEdgeHz, kMaxEdgeHz,
                         *edgeDefaults[i]);
  }
  // A width is a size, not an edge.
  if (!(filterMemory.cwWidthHz > 0.0f)) filterMemory.cwWidthHz = d.filterMemory.cwWidthHz;
  // Workspace rectangles and positions are taken as stored, with no range check. The visibility
  // bytes then replace the false that GetRect and GetPosition set.
  for (std::size_t w = 0; w < kVrxWorkspaces; ++w) {
    const std::size_t base = kWorkspacesOffset + w * kWorkspaceBytes;
    VrxWorkspaceWindows& ws = workspaces[w];
    ws.mainSpectrum = GetRect(r, base + kWsMainOffset);
    ws.auxSpectrum = GetRect(r, base + kWsAuxOffset);
    ws.rxControl = GetPosition(r, base + kWsRxOffset);
    ws.exControl = GetPosition(r, base + kWsExOffset);
    ws.mainSpectrum.visible = r.Get<std::uint8_t>(base + kWsVisibleOffset + 0) != 0;
    ws.auxSpectrum.visible = r.Get<std::uint8_t>(base + kWsVisibleOffset + 1) != 0;
    ws.rxControl.visible = r.Get<std::uint8_t>(base + kWsVisibleOffset + 2) != 0;
    ws.exControl.visible = r.Get<std::uint8_t>(base + kWsVisibleOffset + 3) != 0;
  }
  return true;
}

// One fixed-size placement per workspace, entry w at w × kWindowPlacementBytes. The RDS window has
// its own registry value instead of a place in Config.
std::vector<std::uint8_t> RxCtrlRecord::RdsPlacementBytes() const {
  ByteLayout r(kRdsPlacementBytes);
  for (std::size_t w = 0; w < kVrxWorkspaces; ++w) PutWindowPlacement(r, w * kWindowPlacementBytes, rdsWindow[w]);
  return r.Bytes();
}

bool RxCtrlRecord::ParseRdsPlacements(std::span<const std::uint8_t> bytes) {
  // A table of any other size returns false and leaves every rdsWindow entry as it was. Load does
  // not check the result.
  if (bytes.size() != kRdsPlacementBytes) return false;
  const ByteLayout r(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  for (std::size_t w = 0; w < kVrxWorkspaces; ++w) rdsWindow[w] = GetWindowPlacement(r, w * kWindowPlacementBytes);
  return true;
}

// Produces name/value pairs in the blob's field order. After them come one "low,high" line for
// each filter slot, five lines for each workspace including its RDS window, and finally the rig
// coupling flag.
std::vector<std::pair<std::string, std::string>> RxCtrlRecord::Describe() const {
  const auto n = [](auto v) { return DescribeNumber(v); };
  const auto f = [](bool v) { return DescribeFlag(v); };
  std::vector<std::pair<std::string, std::string>> lines = {
      {"afLevelPos", n(afLevelPos)},
      {"squelchPos", n(squelchPos)},
      {"exAgcPos", n(exAgcPos)},
      {"exNbPos", n(exNbPos)},
      {"exNrPos", n(exNrPos)},
      {"exCwPeakPos", n(exCwPeakPos)},
      {"exFmSnrPos", n(exFmSnrPos)},
      {"tuningStepIndex", n(tuningStepIndex)},
  };
  // All four widths come before the four frequencies, as in the blob. Names count from 1, so index
  // 0 is notch1.
  for (int i = 0; i < kNotches; ++i) {
    lines.emplace_back("notch" + std::to_string(i + 1) + "WidthHz", n(notchWidthHz[i]));
  }
  for (int i = 0; i < kNotches; ++i) {
    lines.emplace_back("notch" + std::to_string(i + 1) + "FreqHz", n(notchFreqHz[i]));
  }
  const std::vector<std::pair<std::string, std::string>> middle = {
      {"amSoftCutoffHz", n(amSoftCutoffHz)},
      {"pdbpfLowHz", n(pdbpfLowHz)},
      {"pdbpfHighHz", n(pdbpfHighHz)},
      {"cwPitchHz", n(cwPitchHz)},
      {"vfoAHz", n(vfoAHz)},
      {"vfoBHz", n(vfoBHz)},
      {"sMeterPeak", f(sMeterPeak)},
      {"cwPeakOn", f(cwPeakOn)},
      {"cwAfcOn", f(cwAfcOn)},
      {"nrOn", f(nrOn)},
      {"notch1On", f(notchOn[0])},
      {"notch2On", f(notchOn[1])},
      {"notch3On", f(notchOn[2])},
      {"notch4On", f(notchOn[3])},
      {"squelchOn", f(squelchOn)},
      {"muteOn", f(muteOn)},
      {"amSoftOn", f(amSoftOn)},
      {"deemphOn", f(deemphOn)},
      {"fmAfcOn", f(fmAfcOn)},
      {"fmMono", f(fmMono)},
      {"fmSnrOn", f(fmSnrOn)},
      {"pdbpfOn", f(pdbpfOn)},
      {"mode", n(mode)},
      {"samSideband", n(samSideband)},
      {"activeVfo", n(activeVfo)},
      {"fmSubMode", n(fmSubMode)},
      {"nbMode", n(nbMode)},
      {"agcMode", n(agcMode)},
      {"deemphMode", n(deemphMode)},
      {"filter.cwWidthHz", n(filterMemory.cwWidthHz)},
  };
  lines.insert(lines.end(), middle.begin(), middle.end());
  // Same slot order as FilterMemoryFloats after cwWidthHz, which is listed on its own above.
  const std::pair<const char*, const StoredEdges*> slots[] = {
      {"am", &filterMemory.am},   {"samSingle", &filterMemory.samSingle},
      {"samBoth", &filterMemory.samBoth}, {"ssb", &filterMemory.ssb},
      {"dsb", &filterMemory.dsb}, {"nfm", &filterMemory.nfm},
      {"mfm", &filterMemory.mfm}, {"wfm", &filterMemory.wfm},
      {"user", &filterMemory.user}};
  for (const auto& [name, e] : slots) {
    lines.emplace_back(std::string("filter.") + name + "Hz", n(e->lowHz) + "," + n(e->highHz));
  }
  for (std::size_t w = 0; w < kVrxWorkspaces; ++w) {
    const std::string prefix = "workspace" + std::to_string(w) + ".";
    const VrxWorkspaceWindows& ws = workspaces[w];
    lines.emplace_back(prefix + "mainSpectrum", DescribePlacement(ws.mainSpectrum));
    lines.emplace_back(prefix + "auxSpectrum", DescribePlacement(ws.auxSpectrum));
    lines.emplace_back(prefix + "rxControl", DescribePosition(ws.rxControl));
    lines.emplace_back(prefix + "exControl", DescribePosition(ws.exControl));
    // The RDS placement is listed with its workspace, although it is stored in RDSWinWorkspData
    // and not in Config.
    lines.emplace_back(prefix + "rdsWindow", DescribePlacement(rdsWindow[w]));
  }
  lines.emplace_back("Orig_EnableConnection", f(origEnableConnection));
  return lines;
}

}  // namespace zv
