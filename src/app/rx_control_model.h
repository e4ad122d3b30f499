#pragma once

// The front panel of one receiver (VRX) without its window: every control of the RX control
// panel is a method here, and every request from outside (CAT server, rig link, controllers,
// memory panel) reaches the VRX through this object, so the rules live in one place. The Qt
// window and the command-line front end are thin views that call these methods and show the
// display values.
//
// Tuning. Every frequency change ends in one of two operations: tune to an absolute
// frequency, or tune by a signed difference. Both first decide whether the request may move
// the centre frequency of the input band (the LO): only VRX 0 ever moves it, and not while
// the main window's LO lock is on, Shift is held in the main window, the input is a file, or
// the hardware driver holds its LO. When the LO may move, VRX 0 keeps its offset and the
// whole band moves; otherwise the VRX moves inside the band, refused outside ±Fin/2 around
// the LO.
//
// Threads: everything here runs on the control (GUI) thread, which owns the VRX's tuning.
// Other threads reach the VRX only by posting to RXbase::Requests(); ProcessRequests applies
// those posts in order.

#include <atomic>
#include <cstdint>
#include <string>

#include "dsp/modes.h"

namespace zv {

class InputEngine;
class RXbase;

// Highest frequency anything may be tuned to, Hz (and the highest LO).
inline constexpr double kMaxTuneFrequencyHz = 2000000000.0;

// Tuning-step menu: item indexes 2 … 15 ("1 Hz" … "100 KHz"); 6 is 500 Hz.
inline constexpr int kFirstStepItem = 2;
inline constexpr int kLastStepItem = 15;
inline constexpr int kDefaultStepItem = 6;
// Step of a menu item in Hz ("8.33 KHz" is 8330 Hz exactly), and its caption as the menu and
// the step label show it. Items outside 2 … 15 give the default item's values.
double TuningStepHz(int item) noexcept;
const char* TuningStepCaption(int item) noexcept;

// The band keys. Outside direct frequency entry each tunes to its band; during entry the
// twelve keys form a keypad and type a digit.
enum class BandKey : int { k160m, k80m, k40m, k30m, k20m, k17m, k15m, k12m, k10m, k2m };
inline constexpr int kBandKeys = 10;
double BandKeyFrequencyHz(BandKey key) noexcept;  // 1 800 000 … 144 000 000 Hz
char BandKeyDigit(BandKey key) noexcept;          // '0' … '9'

// Texts of the panel.
inline constexpr char kRfMuteText[] = "RF MUTE";
inline constexpr char kSMeterRmsCaption[] = "RMS";
inline constexpr char kSMeterPeakCaption[] = "PEAK";

// Colours of the squelch slider (ARGB, low end and high end of its track): while the
// squelch holds the audio closed, and in normal operation.
inline constexpr std::uint32_t kSquelchClosedLowColour = 0xFF778180;
inline constexpr std::uint32_t kSquelchClosedHighColour = 0xFFECFFFD;
inline constexpr std::uint32_t kSquelchOpenLowColour = 0xFF2B8657;
inline constexpr std::uint32_t kSquelchOpenHighColour = 0xFF48DD90;

// The S-meter read-out: 20·level − 12.18 dBm, not below −150 dBm, one decimal
// ("-73.2 dBm").
//   sMeterLevel : log10 units as the VRX publishes it
std::string LdbmText(double sMeterLevel);

// What the control panels of one program instance share; owned by the caller (the main
// window), which must keep it alive as long as any model using it.
class RxControlShared {
 public:
  // Shift is held in the main window: tuning steps move the VRX instead of the LO.
  std::atomic<bool> ShiftHeld{false};
  // VRX whose memory-control button (MCTR) is down, -1 for none: the memory panel acts on
  // that VRX. Control thread only.
  int MemoryControlVrx() const noexcept { return memoryControlVrx_; }

 private:
  friend class RxControlModel;
  int memoryControlVrx_ = -1;
};

// Outcome of a tuning request.
enum class TuneResult {
  kRefused,   // nothing changed (out of range, or an LO-only request where the LO is held)
  kLoMoved,   // VRX 0 moved the LO; every VRX kept its offset
  kVrxMoved,  // the VRX moved inside the band
};

// Display values the panel's 40 ms timer refreshes (Tick).
struct RxControlDisplay {
  double sMeterLevel = -15.0;   // S-meter level, log10 units (the meter's value)
  double fmTuningValue = 0.0;   // 64 × the FM discriminator's average (the tuning meter)
  std::string ldbmText;         // S-meter in dBm, refreshed every 8th tick
  bool samOffsetShown = false;  // SAM only
  std::string samOffsetText;    // "Offs 12.3 Hz", refreshed every 8th tick
  bool stereoShown = false;     // stereo pilot seen and mono not forced
  bool rdsShown = false;        // broadcast FM, RDS on and in block sync
  bool squelchClosed = false;   // the squelch holds the audio closed
};

class RxControlModel {
 public:
  // The panel of VRX `vrxIndex` (0 … VrxCount − 1) of `engine`. The engine and `shared`
  // must outlive the model; the VRX must exist as long as the model does.
  RxControlModel(InputEngine& engine, int vrxIndex, RxControlShared& shared);
  // A panel that goes away gives up the memory control.
  ~RxControlModel();
  RxControlModel(const RxControlModel&) = delete;
  RxControlModel& operator=(const RxControlModel&) = delete;

  int Index() const noexcept { return index_; }
  RXbase& Vrx() const;

  // --- Tuning ---
  // Tune to frequencyHz (finite; with the LO free 0 < f ≤ 2e9, and the new LO f − offset
  // must lie in 0 … 2e9). loOnly: act only where the LO may move (a rig that follows the
  // LO); elsewhere such a request changes nothing.
  TuneResult TuneTo(double frequencyHz, bool loOnly = false);
  // Tune by deltaHz (finite, either sign; 0 re-applies the tuning). With the LO free the LO
  // moves by deltaHz, refused when it would leave 0 … 2e9 (exactly 0 is accepted).
  TuneResult TuneBy(double deltaHz);
  // This VRX's tuning moves the LO now.
  bool LoMayMove() const;

  // --- Mode (mode buttons carry VrxMode values: AM 0, SAM 1, FM 2, LSB 3, USB 4, DSB 5,
  // CW 6, USER 7) ---
  // Presses a mode button. While in SAM, LSB/USB/DSB choose the SAM sideband; SAM pressed in
  // SAM returns to the sideband mode used before SAM. Values outside 0 … 7 and buttons
  // that are disabled (ModeEnabled) are ignored.
  void PressMode(int mode);
  // FM and USER need an input of at least 24000 samples/s.
  bool ModeEnabled(int mode) const;
  // The button shows down: the mode's own button, or in SAM both SAM and the button of the
  // SAM sideband.
  bool ModeButtonDown(int mode) const;
  // LSB, USB or DSB: the sideband mode SAM returns to (DSB until one was chosen).
  int LastSidebandMode() const noexcept { return lastSidebandMode_; }
  // FM submode buttons (NFM 0, MFM 1, WFM 2, SWFM 3). In FM the submode changes at once;
  // WFM and SWFM switch between each other only by turning stereo on or off, without
  // re-initialising the chain. Outside FM the submode is only stored. Disabled buttons
  // (FmSubModeEnabled) are ignored.
  void PressFmSubMode(int fmSubMode);
  // MFM needs an input of 48000 samples/s, WFM and SWFM 192000, every submode FM's 24000.
  bool FmSubModeEnabled(int fmSubMode) const;
  // The de-emphasis label: "DEEM 50u" / "DEEM 75u" in WFM and SWFM (empty, hidden, when
  // off), else "DEEMPH" while the narrow-band de-emphasis is on, else empty.
  std::string FmDeemphLabel() const;
  // Mode keys, either case: A AM, C CW, D DSB, E USER, F FM, L LSB, S SAM, U USB, N NFM,
  // M MFM, W WFM, O SWFM. False for any other key.
  bool ModeKey(char key);

  // --- Selectivity presets (0 … 3) ---
  // Applies preset i of the current mode: CW takes the preset as a width around the
  // current filter centre, the other modes take the preset's edges. Ignored without a mode.
  void SelectPreset(int preset);
  // The preset matching the current filter (0 … 3), or -1.
  int SelectedPreset() const;
  // The preset button's caption in the current mode ("" without a mode or preset).
  std::string PresetCaption(int preset) const;
  // Filter edges set directly (dragged, or given on the command line), Hz from the carrier;
  // ignored unless finite with low < high.
  void SetFilterEdges(float lowHz, float highHz);

  // --- Receiver buttons ---
  void PressAgc(int agcMode);        // 0 OFF, 1 FAST, 2 MED, 3 SLOW
  void PressNb(int nbMode);          // 0 off, 1 NBW, 2 NBN, 3 NBV
  void SetNotch(int notch, bool on); // notch 0 … 3
  // Notch lock: while on, every retune by Δ moves each enabled notch by −Δ so it stays on
  // its signal; the lock lets go when a notch would leave ±Fv/2.
  void SetNotchLock(bool on);
  bool NotchLockOn() const;
  void SetNr(bool on);
  void SetCwPeak(bool on);  // also fades the audio in again
  void SetSquelch(bool on);
  // Squelch slider 0 … 218: threshold position/218 × 100 − 130 dB. Others ignored.
  void SetSquelchSlider(int position);
  std::string SquelchLevelText() const;  // "-85 dB"
  void SetMute(bool on);
  // AF slider 0 … 218: Volume = (position/218)². Others ignored.
  void SetAfSlider(int position);
  // S-meter peak (PEAK) instead of RMS reading.
  void SetSMeterPeak(bool peak);
  const char* SMeterCaption() const;

  // --- VFOs and quick memory ---
  // Makes VFO 0 (A) or 1 (B) active and tunes to its frequency. Others ignored.
  void PressVfo(int vfo);
  void CopyVfoAToB();
  void CopyVfoBToA();
  void QuickMemorySave();      // QMS: the VRX's frequency
  void QuickMemoryRecall();    // QMR: tune to it (0 Hz until a save)
  double QuickMemoryHz() const noexcept { return quickMemoryHz_; }
  // Outside direct entry: tune to the band; during entry: type the key's digit.
  void PressBand(BandKey key);

  // --- Direct frequency entry (kilohertz, at most 2e9 Hz) ---
  // Space or a click on the frequency display: entry starts showing 0.
  void StartDirectEntry();
  bool DirectEntryActive() const noexcept { return entryActive_; }
  const std::string& DirectEntryText() const noexcept { return entryText_; }
  // A typed character during entry; '.' and ',' both stand for the decimal mark. Kept only
  // when the text stays a number of kilohertz giving 1 Hz … 2e9 Hz.
  void TypeEntryCharacter(char c);
  void EntryBackspace();
  void ConfirmEntry();  // Enter / BENTER: tune to the frequency shown
  void AbortEntry();    // Escape / BCLEAR: show the VRX's frequency again
  // The decimal separator chosen in the main settings ('\0': none, the locale's applies);
  // a typed '.' or ',' is replaced by it.
  void SetDecimalSeparator(char separator) noexcept { decimalSeparator_ = separator; }
  // A character key typed in the panel: during entry it goes to the entry; otherwise Space
  // starts entry and letters are mode keys. False when the key did nothing here.
  bool KeyTyped(char key);

  // --- Frequency display and wheel ---
  // The value the frequency display shows, Hz: the entry during direct entry, else the VRX.
  std::int64_t DisplayFrequencyHz() const;
  void SelectTuningStep(int item);  // menu item 2 … 15; others ignored
  int TuningStepItem() const noexcept { return stepItem_; }
  double StepHz() const noexcept { return TuningStepHz(stepItem_); }
  // Mouse wheel: `notches` wheel notches, positive away from the user (tunes down), each
  // one step. hoveredDigit 0 … 9: the main spectrum's frequency digit under the pointer,
  // whose place value 10^(9 − d) Hz is the step; -1 for none. The step lock stops the plain
  // wheel, not a hovered digit.
  void Wheel(int notches, int hoveredDigit = -1);
  // Wheel over digit place d (0 = 1 GHz … 9 = 1 Hz) of the frequency display: 10^(9 − d)
  // Hz a notch, positive notches away from the user tune down. Not during direct entry.
  void DialWheel(int digitPlace, int notches);
  void SetStepLock(bool on) noexcept { stepLock_ = on; }
  bool StepLockOn() const noexcept { return stepLock_; }

  // --- Transmit state (the rig transmits: the receiver is muted) ---
  // A change shows or hides "RF MUTE", sets TransmitMute and sets MUTE to the same state.
  void SetTransmitState(bool transmit);
  bool RfMuteShown() const;

  // --- Memory control (MCTR): at most one VRX of the instance has it down ---
  void PressMemoryControl(bool down);
  bool MemoryControlDown() const noexcept { return shared_.memoryControlVrx_ == index_; }

  // --- Requests and timer ---
  // Applies the posted requests in order (AF and squelch slider, tune to a VFO, press a
  // VFO, Kenwood mode key while CatRxModeControl is on, transmit state, set a VFO's
  // frequency); values out of range are ignored.
  void ProcessRequests();
  // The 40 ms timer: requests, the FM AFC's pending correction (moves the VRX inside the
  // band, then is cleared), and the display values. Call it whether or not the VRX runs;
  // a stopped VRX shows no stereo or RDS indication.
  void Tick();
  const RxControlDisplay& Display() const noexcept { return display_; }

 private:
  void ApplyRequest(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);
  void PressSam();
  TuneResult TuneInBand(double deltaHz);
  bool EntryValue(const std::string& text, std::int64_t& hz) const;
  void RefreshDisplay();

  InputEngine& engine_;
  RxControlShared& shared_;
  int index_;
  int lastSidebandMode_ = kModeDsb;
  int stepItem_ = kDefaultStepItem;
  bool stepLock_ = false;
  double quickMemoryHz_ = 0.0;
  bool entryActive_ = false;
  std::string entryText_;
  std::int64_t entryHz_ = 0;
  char decimalSeparator_ = '.';
  unsigned tickCount_ = 0;
  RxControlDisplay display_;
};

}  // namespace zv
