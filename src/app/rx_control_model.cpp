#include "app/rx_control_model.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>

#include "dsp/fm_broadcast_chain.h"
#include "dsp/mode_table.h"
#include "dsp/s_meter.h"
#include "dsp/squelch.h"
#include "vrx/rx_base.h"
#include "vrx/rx_requests.h"
#include "vrx/vrx_rate.h"
#include "engine/input_engine.h"
#include "platform/number_format.h"
#include "riglink/cat_kw_decode.h"

namespace zv {
namespace {

struct StepItem {
  double stepHz;
  const char* caption;
};

// Menu items 2 … 15. The aviation channel step is 8330 Hz exactly, as the radios count it,
// not a third of 25 kHz.
constexpr std::array<StepItem, kLastStepItem - kFirstStepItem + 1> kStepItems = {{
    {1.0, "1 Hz"},
    {10.0, "10 Hz"},
    {50.0, "50 Hz"},
    {100.0, "100 Hz"},
    {500.0, "500 Hz"},
    {1000.0, "1 KHz"},
    {5000.0, "5 KHz"},
    {6250.0, "6.25 KHz"},
    {8330.0, "8.33 KHz"},
    {9000.0, "9 KHz"},
    {10000.0, "10 KHz"},
    {12500.0, "12.5 KHz"},
    {50000.0, "50 KHz"},
    {100000.0, "100 KHz"},
}};

struct BandItem {
  double frequencyHz;
  char digit;
};

// The ten keys in BandKey order; their digits make a 3 × 4 telephone-style keypad
// (7 8 9 / 4 5 6 / 1 2 3 / 0).
constexpr std::array<BandItem, kBandKeys> kBandItems = {{
    {1800000.0, '7'},
    {3500000.0, '8'},
    {7000000.0, '9'},
    {10100000.0, '4'},
    {14000000.0, '5'},
    {18068000.0, '6'},
    {21000000.0, '1'},
    {24890000.0, '2'},
    {28000000.0, '3'},
    {144000000.0, '0'},
}};

constexpr int kMaxSliderPosition = 218;
// The S-meter read-out does not go below this, dBm.
constexpr double kLdbmFloor = -150.0;
// The dBm and SAM offset labels change on every 8th timer tick (0.32 s): readable numbers.
constexpr unsigned kSlowLabelTicks = 8;
// A squelch gain below this at the end of a block means the squelch holds the audio closed
// (closing takes it to about 0.08 within one block, opening to above 0.99).
constexpr float kSquelchClosedGain = 0.5f;
// Highest entry in whole kilohertz that stays within kMaxTuneFrequencyHz.
constexpr std::int64_t kMaxEntryKhz = 2000000;

bool IsSidebandMode(int mode) { return mode == kModeLsb || mode == kModeUsb || mode == kModeDsb; }

int SamSidebandOf(int sidebandMode) {
  if (sidebandMode == kModeLsb) return kSamLower;
  if (sidebandMode == kModeUsb) return kSamUpper;
  return kSamBoth;
}

int SidebandModeOf(int samSideband) {
  if (samSideband == kSamLower) return kModeLsb;
  if (samSideband == kSamUpper) return kModeUsb;
  return kModeDsb;
}

bool IsValidMode(int mode) { return mode >= kModeAm && mode <= kModeUser; }

bool NearlyEqual(float a, float b) { return std::abs(a - b) < 0.5f; }

// Place value of digit place d of a ten-digit frequency (0 = 1 GHz … 9 = 1 Hz), Hz.
double DigitPlaceHz(int digitPlace) { return std::pow(10.0, 9 - digitPlace); }

}  // namespace

double TuningStepHz(int item) noexcept {
  if (item < kFirstStepItem || item > kLastStepItem) item = kDefaultStepItem;
  return kStepItems[static_cast<std::size_t>(item - kFirstStepItem)].stepHz;
}

const char* TuningStepCaption(int item) noexcept {
  if (item < kFirstStepItem || item > kLastStepItem) item = kDefaultStepItem;
  return kStepItems[static_cast<std::size_t>(item - kFirstStepItem)].caption;
}

double BandKeyFrequencyHz(BandKey key) noexcept { return kBandItems[static_cast<std::size_t>(key)].frequencyHz; }

char BandKeyDigit(BandKey key) noexcept { return kBandItems[static_cast<std::size_t>(key)].digit; }

std::string LdbmText(double sMeterLevel) {
  return FormatFloat("##0.0 dBm;-##0.0 dBm", std::max(SMeterDbm(sMeterLevel), kLdbmFloor));
}

RxControlModel::RxControlModel(InputEngine& engine, int vrxIndex, RxControlShared& shared)
    : engine_(engine), shared_(shared), index_(vrxIndex) {
  display_.ldbmText = LdbmText(display_.sMeterLevel);
}

RxControlModel::~RxControlModel() {
  if (MemoryControlDown()) shared_.memoryControlVrx_ = -1;
}

RXbase& RxControlModel::Vrx() const { return engine_.Vrx(index_); }

// --- Tuning ---

bool RxControlModel::LoMayMove() const {
  return index_ == 0 && !engine_.LoLock && !shared_.ShiftHeld.load() &&
         engine_.Source() != InputSource::kWavFile && !engine_.DriverLoLock.load();
}

TuneResult RxControlModel::TuneTo(double frequencyHz, bool loOnly) {
  if (!std::isfinite(frequencyHz)) return TuneResult::kRefused;
  if (LoMayMove()) {
    if (frequencyHz <= 0.0 || frequencyHz > kMaxTuneFrequencyHz) return TuneResult::kRefused;
    // The VRX keeps its place in the band; the band moves under it.
    const double loHz = frequencyHz - Vrx().TuneOffsetHz();
    if (loHz < 0.0 || loHz > kMaxTuneFrequencyHz) return TuneResult::kRefused;
    engine_.SetLo(loHz);
    return TuneResult::kLoMoved;
  }
  if (loOnly) return TuneResult::kRefused;
  return engine_.TuneVrxTo(index_, frequencyHz) ? TuneResult::kVrxMoved : TuneResult::kRefused;
}

TuneResult RxControlModel::TuneBy(double deltaHz) {
  if (!std::isfinite(deltaHz)) return TuneResult::kRefused;
  if (LoMayMove()) {
    // VRX 0 keeps its place in the band; the band moves under it.
    const double loHz = engine_.Lo() + deltaHz;
    if (loHz < 0.0 || loHz > kMaxTuneFrequencyHz) return TuneResult::kRefused;
    engine_.SetLo(loHz);
    return TuneResult::kLoMoved;
  }
  return TuneInBand(deltaHz);
}

TuneResult RxControlModel::TuneInBand(double deltaHz) {
  const double targetHz = engine_.Lo() + Vrx().TuneOffsetHz() + deltaHz;
  return engine_.TuneVrxTo(index_, targetHz) ? TuneResult::kVrxMoved : TuneResult::kRefused;
}

// --- Mode ---

bool RxControlModel::ModeEnabled(int mode) const {
  if (!IsValidMode(mode)) return false;
  if (mode != kModeFm && mode != kModeUser) return true;
  return ChooseVrxRate(engine_.InputRate(), false, mode, kNfm).modeAvailable;
}

bool RxControlModel::FmSubModeEnabled(int fmSubMode) const {
  if (fmSubMode < kNfm || fmSubMode > kSwfm) return false;
  const VrxRateChoice c = ChooseVrxRate(engine_.InputRate(), false, kModeFm, fmSubMode);
  return c.modeAvailable && c.fmSubMode == fmSubMode;
}

void RxControlModel::PressMode(int mode) {
  if (!ModeEnabled(mode)) return;
  if (mode == kModeSam) {
    PressSam();
    return;
  }
  RXbase& v = Vrx();
  const bool sideband = IsSidebandMode(mode);
  if (v.Mode() == kModeSam && sideband) {
    // In SAM the sideband buttons choose which sidebands SAM demodulates.
    v.ChangeMode(kModeSam, v.FmSubMode(), SamSidebandOf(mode));
    return;
  }
  v.ChangeMode(mode, v.FmSubMode(), v.SamSideband());
  if (sideband) lastSidebandMode_ = mode;
}

void RxControlModel::PressSam() {
  RXbase& v = Vrx();
  if (v.Mode() != kModeSam) {
    v.ChangeMode(kModeSam, v.FmSubMode(), v.SamSideband());
    return;
  }
  // SAM pressed again: back to the sideband mode used before SAM (SAM's filter edges are
  // kept in its memory slot like on any other mode change).
  v.ChangeMode(lastSidebandMode_, v.FmSubMode(), v.SamSideband());
}

bool RxControlModel::ModeButtonDown(int mode) const {
  const RXbase& v = Vrx();
  const int current = v.Mode();
  if (current == kModeSam) return mode == kModeSam || mode == SidebandModeOf(v.SamSideband());
  return mode == current;
}

void RxControlModel::PressFmSubMode(int fmSubMode) {
  if (!FmSubModeEnabled(fmSubMode)) return;
  RXbase& v = Vrx();
  const int current = v.FmSubMode();
  if (v.Mode() != kModeFm) {
    v.SetFmSubMode(fmSubMode);
    return;
  }
  // WFM and SWFM run the same chain; only the stereo decoding differs, so the chain keeps
  // running and picks the new submode up at its next block.
  const bool stereoToggle = (current == kWfm && fmSubMode == kSwfm) || (current == kSwfm && fmSubMode == kWfm);
  if (stereoToggle) {
    v.SetFmSubMode(fmSubMode);
    return;
  }
  if (fmSubMode != current) v.ChangeMode(kModeFm, fmSubMode, v.SamSideband());
}

std::string RxControlModel::FmDeemphLabel() const {
  const RXbase& v = Vrx();
  if (IsBroadcastFm(v.Mode(), v.FmSubMode())) {
    switch (v.DeemphMode()) {
      case 1: return "DEEM 50u";
      case 2: return "DEEM 75u";
      default: return "";
    }
  }
  return v.DeemphOn() ? "DEEMPH" : "";
}

bool RxControlModel::ModeKey(char key) {
  switch (key) {
    case 'A': case 'a': PressMode(kModeAm); return true;
    case 'C': case 'c': PressMode(kModeCw); return true;
    case 'D': case 'd': PressMode(kModeDsb); return true;
    case 'E': case 'e': PressMode(kModeUser); return true;
    case 'F': case 'f': PressMode(kModeFm); return true;
    case 'L': case 'l': PressMode(kModeLsb); return true;
    case 'S': case 's': PressMode(kModeSam); return true;
    case 'U': case 'u': PressMode(kModeUsb); return true;
    case 'N': case 'n': PressFmSubMode(kNfm); return true;
    case 'M': case 'm': PressFmSubMode(kMfm); return true;
    case 'W': case 'w': PressFmSubMode(kWfm); return true;
    case 'O': case 'o': PressFmSubMode(kSwfm); return true;
    default: return false;
  }
}

// --- Selectivity presets ---

void RxControlModel::SelectPreset(int preset) {
  RXbase& v = Vrx();
  const int mode = v.Mode();
  if (!IsValidMode(mode) || preset < 0 || preset > 3) return;
  const FilterPresets p = PresetsFor(mode, v.FmSubMode(), v.SamSideband());
  if (mode == kModeCw) {
    // CW presets are widths; the pass band stays centred where it is (on the pitch).
    const float widthHz = static_cast<float>(p.hi[preset] - p.lo[preset]);
    const FilterEdges edges = v.FilterEdgesHz();
    const float centreHz = (edges.lowHz + edges.highHz) / 2.0f;
    v.SetFilterEdges(centreHz - widthHz / 2.0f, centreHz + widthHz / 2.0f);
  } else {
    v.SetFilterEdges(static_cast<float>(p.lo[preset]), static_cast<float>(p.hi[preset]));
  }
  v.RestartFade();
}

int RxControlModel::SelectedPreset() const {
  const RXbase& v = Vrx();
  const int mode = v.Mode();
  if (!IsValidMode(mode)) return -1;
  const FilterPresets p = PresetsFor(mode, v.FmSubMode(), v.SamSideband());
  const float low = v.FilterEdgesHz().lowHz;
  const float high = v.FilterEdgesHz().highHz;
  for (int i = 0; i < 4; ++i) {
    const bool match = mode == kModeCw ? NearlyEqual(high - low, static_cast<float>(p.hi[i] - p.lo[i]))
                                       : NearlyEqual(low, static_cast<float>(p.lo[i])) &&
                                             NearlyEqual(high, static_cast<float>(p.hi[i]));
    if (match) return i;
  }
  return -1;
}

std::string RxControlModel::PresetCaption(int preset) const {
  const RXbase& v = Vrx();
  const int mode = v.Mode();
  if (!IsValidMode(mode) || preset < 0 || preset > 3) return "";
  return PresetsFor(mode, v.FmSubMode(), v.SamSideband()).captions[preset];
}

void RxControlModel::SetFilterEdges(float lowHz, float highHz) {
  if (!std::isfinite(lowHz) || !std::isfinite(highHz) || !(lowHz < highHz)) return;
  Vrx().SetFilterEdges(lowHz, highHz);
}

// --- Receiver buttons ---

void RxControlModel::PressAgc(int agcMode) {
  if (agcMode < 0 || agcMode > 3) return;
  Vrx().SetAgcMode(agcMode);
}

void RxControlModel::PressNb(int nbMode) {
  if (nbMode < kNbOff || nbMode > kNbV) return;
  Vrx().SetNbMode(nbMode);
}

void RxControlModel::SetNotch(int notch, bool on) {
  if (notch < 0 || notch >= RXbase::kNotches) return;
  Vrx().SetNotch(notch, on);
}

// The VRX's frequency is the lock's reference: SetTuning moves the notches by each change.
void RxControlModel::SetNotchLock(bool on) { Vrx().SetNotchLock(on); }

bool RxControlModel::NotchLockOn() const { return Vrx().NotchLock(); }

void RxControlModel::SetNr(bool on) { Vrx().SetNr(on); }

void RxControlModel::SetCwPeak(bool on) { Vrx().SetCwPeak(on); }

void RxControlModel::SetSquelch(bool on) { Vrx().SetSquelch(on); }

void RxControlModel::SetSquelchSlider(int position) {
  if (position < 0 || position > kMaxSliderPosition) return;
  Vrx().SetSquelchLevel(position, Squelch::LevelFromSlider(position));
}

std::string RxControlModel::SquelchLevelText() const {
  return FormatFloat("##0 dB;-##0 dB", Vrx().SquelchLevelDb());
}

void RxControlModel::SetMute(bool on) { Vrx().SetMute(on); }

void RxControlModel::SetAfSlider(int position) {
  if (position < 0 || position > kMaxSliderPosition) return;
  const float fraction = static_cast<float>(position) / kMaxSliderPosition;
  // Square law: the slider feels even to the ear over its whole travel.
  Vrx().SetAfLevel(position, fraction * fraction);
}

void RxControlModel::SetSMeterPeak(bool peak) { Vrx().SetSMeterRms(!peak); }

const char* RxControlModel::SMeterCaption() const {
  return Vrx().SMeterRms() ? kSMeterRmsCaption : kSMeterPeakCaption;
}

// --- VFOs and quick memory ---

void RxControlModel::PressVfo(int vfo) {
  if (vfo != 0 && vfo != 1) return;
  RXbase& v = Vrx();
  v.SelectVfo(vfo);
  TuneTo(v.VfoHz(vfo));
}

void RxControlModel::CopyVfoAToB() {
  RXbase& v = Vrx();
  v.SetVfoHz(1, v.VfoHz(0));
}

void RxControlModel::CopyVfoBToA() {
  RXbase& v = Vrx();
  v.SetVfoHz(0, v.VfoHz(1));
}

void RxControlModel::QuickMemorySave() { quickMemoryHz_ = static_cast<double>(Vrx().FrequencyHz()); }

void RxControlModel::QuickMemoryRecall() { TuneTo(quickMemoryHz_); }

void RxControlModel::PressBand(BandKey key) {
  const auto k = static_cast<std::size_t>(key);
  if (k >= kBandItems.size()) return;
  if (entryActive_) {
    TypeEntryCharacter(kBandItems[k].digit);
  } else {
    TuneTo(kBandItems[k].frequencyHz);
  }
}

// --- Direct frequency entry ---

void RxControlModel::StartDirectEntry() {
  if (entryActive_) return;
  entryActive_ = true;
  entryText_.clear();
  entryHz_ = 0;
}

// The text as kilohertz, converted to whole hertz exactly from its digits (a double product
// such as 14074.1 × 1000 could truncate to 14074099). True for 1 Hz … 2e9 Hz.
bool RxControlModel::EntryValue(const std::string& text, std::int64_t& hz) const {
  const char separator = decimalSeparator_ != '\0' ? decimalSeparator_ : std::localeconv()->decimal_point[0];
  std::int64_t khz = 0;
  std::int64_t fractionHz = 0;
  int fractionDigits = 0;
  bool inFraction = false;
  bool anyDigit = false;
  for (const char c : text) {
    if (c == separator && !inFraction) {
      inFraction = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    anyDigit = true;
    const int digit = c - '0';
    if (!inFraction) {
      khz = khz * 10 + digit;
      if (khz > kMaxEntryKhz) return false;
    } else if (fractionDigits < 3) {
      fractionHz = fractionHz * 10 + digit;
      ++fractionDigits;
    }
  }
  if (!anyDigit) return false;
  for (; fractionDigits < 3; ++fractionDigits) fractionHz *= 10;
  hz = khz * 1000 + fractionHz;
  return hz > 0 && hz <= static_cast<std::int64_t>(kMaxTuneFrequencyHz);
}

void RxControlModel::TypeEntryCharacter(char c) {
  if (!entryActive_) return;
  if ((c == '.' || c == ',') && decimalSeparator_ != '\0') c = decimalSeparator_;
  std::string candidate = entryText_ + c;
  std::int64_t hz = 0;
  if (!EntryValue(candidate, hz)) return;
  entryText_ = std::move(candidate);
  entryHz_ = hz;
}

void RxControlModel::EntryBackspace() {
  if (!entryActive_ || entryText_.empty()) return;
  entryText_.pop_back();
  std::int64_t hz = 0;
  entryHz_ = EntryValue(entryText_, hz) ? hz : 0;
}

void RxControlModel::ConfirmEntry() {
  if (!entryActive_) return;
  entryActive_ = false;
  // Enter on an empty entry means no frequency was given, not 0 Hz.
  if (entryHz_ > 0) TuneTo(static_cast<double>(entryHz_));
}

void RxControlModel::AbortEntry() { entryActive_ = false; }

bool RxControlModel::KeyTyped(char key) {
  if (entryActive_) {
    TypeEntryCharacter(key);
    return true;
  }
  if (key == ' ') {
    StartDirectEntry();
    return true;
  }
  return ModeKey(key);
}

// --- Frequency display and wheel ---

std::int64_t RxControlModel::DisplayFrequencyHz() const {
  return entryActive_ ? entryHz_ : Vrx().FrequencyHz();
}

void RxControlModel::SelectTuningStep(int item) {
  if (item < kFirstStepItem || item > kLastStepItem) return;
  stepItem_ = item;
}

void RxControlModel::Wheel(int notches, int hoveredDigit) {
  double stepHz = 0.0;
  if (hoveredDigit >= 0 && hoveredDigit <= 9) {
    stepHz = DigitPlaceHz(hoveredDigit);
  } else {
    if (stepLock_) return;
    stepHz = StepHz();
  }
  TuneBy(-static_cast<double>(notches) * stepHz);
}

void RxControlModel::DialWheel(int digitPlace, int notches) {
  if (entryActive_ || digitPlace < 0 || digitPlace > 9) return;
  TuneBy(-static_cast<double>(notches) * DigitPlaceHz(digitPlace));
}

// --- Transmit state ---

void RxControlModel::SetTransmitState(bool transmit) {
  RXbase& v = Vrx();
  if (v.TransmitMute() == transmit) return;
  v.SetTransmitMute(transmit);
  SetMute(transmit);
}

bool RxControlModel::RfMuteShown() const { return Vrx().TransmitMute(); }

// --- Memory control ---

void RxControlModel::PressMemoryControl(bool down) {
  if (down) {
    shared_.memoryControlVrx_ = index_;
  } else if (MemoryControlDown()) {
    shared_.memoryControlVrx_ = -1;
  }
}

// --- Requests and timer ---

void RxControlModel::ProcessRequests() {
  PostedRequest request;
  while (Vrx().Requests().Take(request)) ApplyRequest(request.message, request.wParam, request.lParam);
}

void RxControlModel::ApplyRequest(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  RXbase& v = Vrx();
  // VFO numbers and the transmit state are both 0 or 1.
  const bool zeroOrOne = wParam == 0 || wParam == 1;
  switch (message) {
    case kRequestAfLevel:
      if (wParam >= 0 && wParam <= kMaxSliderPosition) SetAfSlider(static_cast<int>(wParam));
      break;
    case kRequestSquelchLevel:
      if (wParam >= 0 && wParam <= kMaxSliderPosition) SetSquelchSlider(static_cast<int>(wParam));
      break;
    case kRequestTuneToVfo:
      if (zeroOrOne) TuneTo(v.VfoHz(static_cast<int>(wParam)));
      break;
    case kRequestPressVfo:
      if (zeroOrOne) PressVfo(static_cast<int>(wParam));
      break;
    case kRequestModeKey:
      if (v.CatRxModeControl() && wParam >= 0 && wParam <= 0xFF) {
        PressMode(ModeForKenwoodDigit(static_cast<char>(wParam)));
      }
      break;
    case kRequestTransmit:
      if (zeroOrOne) SetTransmitState(wParam == 1);
      break;
    case kRequestSetVfoFrequency: {
      const double frequencyHz = static_cast<double>(lParam);
      if (!zeroOrOne || lParam <= 0 || frequencyHz > kMaxTuneFrequencyHz) break;
      // The active VFO shows where the VRX is: a tune that takes effect stores it, a refused
      // one (outside the band of a file, say) leaves it where the VRX stayed.
      if (v.ActiveVfo() == wParam) {
        TuneTo(frequencyHz);
      } else {
        v.SetVfoHz(static_cast<int>(wParam), frequencyHz);
      }
      break;
    }
    default:
      break;
  }
}

void RxControlModel::Tick() {
  ProcessRequests();
  // The FM AFC pulls the VRX within the band around where it was switched on: its
  // correction moves the VRX, never the LO.
  const double correctionHz = Vrx().TakeTuneCorrection();
  if (correctionHz != 0.0) TuneInBand(correctionHz);
  RefreshDisplay();
}

void RxControlModel::RefreshDisplay() {
  const RXbase& v = Vrx();
  const RXbase::Measurements m = v.Measured();
  display_.sMeterLevel = m.sMeterLevel;
  display_.fmTuningValue = 64.0 * m.afcAverage;
  const int mode = v.Mode();
  if (tickCount_++ % kSlowLabelTicks == 0) {
    display_.ldbmText = LdbmText(m.sMeterLevel);
    display_.samOffsetShown = mode == kModeSam;
    if (display_.samOffsetShown) {
      display_.samOffsetText = FormatFloat("Offs ###0.0 Hz;Offs -###0.0 Hz", m.samOffsetHz);
    }
  }
  // The FM indications belong to a running receiver; a stopped one hides them.
  const bool running = v.Running();
  const RXbase::FmStatus fm = v.FmStatusNow();
  display_.stereoShown = running && FmStereoWanted(fm.pilotLevel, v.FmMono());
  display_.rdsShown = running && IsBroadcastFm(mode, v.FmSubMode()) && v.RdsMode() != 0 && fm.rdsSync;
  display_.squelchClosed = v.SquelchOn() && v.SquelchGain() < kSquelchClosedGain;
}

}  // namespace zv
