/*
 * Keeps one VRX's extended-panel state and forwards every change to that VRX. Each setter first
 * drops invalid input (slider position outside 0 … 200, bad notch index, non-finite value), clamps
 * frequencies into range and converts slider positions into DSP values before handing them to the
 * VRX. Slider positions are the only state kept here, in positions_. Every other getter reads the
 * VRX, so the VRX holds those values. Apply pushes a record's extended fields through the same
 * setters, and Capture reads them back.
 */
#include "app/rx_ex_control_model.h"

#include <algorithm>
#include <cmath>

#include "app/rx_ctrl_record.h"
#include "dsp/agc_settings.h"
#include "dsp/modes.h"
#include "dsp/noise_reducer.h"
#include "vrx/rx_base.h"
#include "engine/input_engine.h"
#include "platform/number_format.h"

namespace zv {
namespace {

// These asserts keep the panel's slider range and notch count in step with the record's stored
// ranges and the VRX's notch array, so Apply and Capture index the same four notches.
static_assert(kExSliderMax == RxCtrlRecord::kMaxExSliderPos);
static_assert(kExNotches == RxCtrlRecord::kNotches && kExNotches == RXbase::kNotches);

bool ValidPosition(int position) { return position >= 0 && position <= kExSliderMax; }

// Maps a position to u = position / 200; for example 50 gives 0.25.
double Fraction(int position) { return position / static_cast<double>(kExSliderMax); }

// The blanker's threshold on the magnitude's deviation from its average: −130 dB (blank
// nearly everything) at the left end to 0 dB (full scale) at the right.
float NbThresholdFromSlider(int position) {
  // Worked numbers: position 100 gives u = 0.5, so 10^((65 − 130) / 20) = 10^−3.25 ≈ 0.00056;
  // position 200 gives 10^0 = 1 and position 0 gives 10^−6.5.
  return static_cast<float>(std::pow(10.0, (130.0 * Fraction(position) - 130.0) / 20.0));
}

// Pole radius of the CW peak filter: 0.95 (broad) … 0.999 (a sharp ring).
float CwPeakRadiusFromSlider(int position) { return static_cast<float>(0.95 + 0.049 * Fraction(position)); }

// Strength of the stereo-difference noise subtraction, 0 … about 3.
float FmSnrLevelFromSlider(int position) { return static_cast<float>(position / 65.0); }

// ExSlider values 0 … 4 index positions_, whose size is kExSliders = 5.
int SliderIndex(ExSlider slider) { return static_cast<int>(slider); }

bool ValidNotch(int notch) { return notch >= 0 && notch < kExNotches; }

}  // namespace

// Seeds the slider positions from a default-constructed record (AGC 160, NB 190, NR 100, CW peak
// 50, FM SNR 40) without calling the VRX.
RxExControlModel::RxExControlModel(InputEngine& engine, int vrxIndex) : engine_(engine), index_(vrxIndex) {
  const RxCtrlRecord defaults;
  positions_[SliderIndex(ExSlider::kAgc)] = defaults.exAgcPos;
  positions_[SliderIndex(ExSlider::kNb)] = defaults.exNbPos;
  positions_[SliderIndex(ExSlider::kNr)] = defaults.exNrPos;
  positions_[SliderIndex(ExSlider::kCwPeak)] = defaults.exCwPeakPos;
  positions_[SliderIndex(ExSlider::kFmSnr)] = defaults.exFmSnrPos;
}

// Looks the VRX up through the engine on each call rather than keeping a reference to it.
RXbase& RxExControlModel::Vrx() const { return engine_.Vrx(index_); }

// --- Sliders ---

void RxExControlModel::SetAgcSlider(int position) {
  // An invalid position returns before either the stored position or the VRX changes, so
  // SliderPosition keeps the last valid value.
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kAgc)] = position;
  Vrx().SetAgcCeiling(AgcSliderExponent(position));
}

void RxExControlModel::SetNbSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kNb)] = position;
  Vrx().SetNbThreshold(NbThresholdFromSlider(position));
}

void RxExControlModel::SetNrSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kNr)] = position;
  Vrx().SetNrLevel(NoiseReducer::NrLevelFromSlider(position));
}

void RxExControlModel::SetCwPeakSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kCwPeak)] = position;
  Vrx().SetCwPeakRadius(CwPeakRadiusFromSlider(position));
}

void RxExControlModel::SetFmSnrSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kFmSnr)] = position;
  Vrx().SetFmSnrLevel(FmSnrLevelFromSlider(position));
}

int RxExControlModel::SliderPosition(ExSlider slider) const { return positions_[SliderIndex(slider)]; }

std::string RxExControlModel::SliderLabel(ExSlider slider) const {
  const int position = SliderPosition(slider);
  // With the header's x = 1 + 5u, the default position 160 gives u = 0.8 and x = 5, so the label
  // reads "100".
  if (slider == ExSlider::kAgc) return FormatFloat("##0.", AgcSliderExponent(position) * 20.0);
  return std::to_string(position);
}

// --- FM ---

void RxExControlModel::SetFmAfc(bool on) {
  // The chain forgets its AFC window in every block it sees AFC off, and takes a new one
  // around the VRX's frequency in the first block it sees it on again.
  Vrx().SetFmAfc(on);
}

void RxExControlModel::SetFmMono(bool on) { Vrx().SetFmMono(on); }

void RxExControlModel::SetFmSnr(bool on) { Vrx().SetFmSnr(on); }

void RxExControlModel::SetPdbpf(bool on) { Vrx().SetPdbpf(on); }

void RxExControlModel::SetDeemph(bool on) { Vrx().SetDeemph(on); }

void RxExControlModel::SetDeemphMode(int deemphMode) {
  // Only 0, 1 and 2 are passed on; any other value leaves the VRX's mode as it is.
  if (deemphMode < 0 || deemphMode > 2) return;
  Vrx().SetDeemphMode(deemphMode);
}

void RxExControlModel::SetPdbpfLow(float hz) {
  if (!std::isfinite(hz)) return;
  // The low edge's upper bound follows the current high edge; with high at 1000 Hz, a request for
  // 1200 Hz becomes 950 Hz. The high edge is resent unchanged.
  Vrx().SetPdbpfEdges(std::clamp(hz, kPdbpfLowMinHz, PdbpfLowMaxHz()), PdbpfHighHz());
}

void RxExControlModel::SetPdbpfHigh(float hz) {
  if (!std::isfinite(hz)) return;
  const float high = std::clamp(hz, kPdbpfHighMinHz, kPdbpfHighMaxHz);
  // A high edge that comes within the gap of the low edge pulls the low edge down with it.
  const float lowMax = std::min(kPdbpfLowMaxHz, high - kPdbpfGapHz);
  // Example: low 2000, then high set to 1500 gives lowMax 1450, so both edges move and the low
  // edge becomes 1450. A low edge already below lowMax stays where it is.
  Vrx().SetPdbpfEdges(std::min(PdbpfLowHz(), lowMax), high);
}

bool RxExControlModel::FmAfcOn() const { return Vrx().FmAfcOn(); }
bool RxExControlModel::FmMonoOn() const { return Vrx().FmMono(); }
bool RxExControlModel::FmSnrOn() const { return Vrx().FmSnrOn(); }
bool RxExControlModel::PdbpfOn() const { return Vrx().PdbpfOn(); }
bool RxExControlModel::DeemphOn() const { return Vrx().DeemphOn(); }
int RxExControlModel::DeemphMode() const { return Vrx().DeemphMode(); }
float RxExControlModel::PdbpfLowHz() const { return Vrx().PdbpfEdgesHz().lowHz; }
float RxExControlModel::PdbpfHighHz() const { return Vrx().PdbpfEdgesHz().highHz; }

// The smallest high edge, 100, gives 50, which is still above the 10 Hz floor, so std::clamp in
// SetPdbpfLow always gets a valid range.
float RxExControlModel::PdbpfLowMaxHz() const {
  // The high edge's minimum less the gap is still above the low edge's minimum.
  return std::min(kPdbpfLowMaxHz, PdbpfHighHz() - kPdbpfGapHz);
}

// --- AM soft filter ---

void RxExControlModel::SetAmSoft(bool on) { Vrx().SetAmSoft(on); }

void RxExControlModel::SetAmSoftCutoff(float hz) {
  if (!std::isfinite(hz)) return;
  Vrx().SetAmSoftCutoff(std::clamp(hz, kAmSoftMinHz, kAmSoftMaxHz));
}

bool RxExControlModel::AmSoftOn() const { return Vrx().AmSoftOn(); }
float RxExControlModel::AmSoftCutoffHz() const { return Vrx().AmSoftCutoffHz(); }

// --- Notches ---

void RxExControlModel::SetNotchFrequency(int notch, float hz) {
  if (!ValidNotch(notch) || !std::isfinite(hz)) return;
  const float limit = NotchFrequencyLimitHz();
  // The limit comes from the VRX's current rate; at 48000 sps it is ±24000 Hz. A stored frequency
  // beyond it is clamped, not dropped.
  Vrx().SetNotchFrequency(notch, std::clamp(hz, -limit, limit));
}

void RxExControlModel::SetNotchWidth(int notch, float hz) {
  if (!ValidNotch(notch) || !std::isfinite(hz)) return;
  Vrx().SetNotchWidth(notch, std::clamp(hz, kNotchWidthMinHz, kNotchWidthMaxHz));
}

float RxExControlModel::NotchFrequencyHz(int notch) const {
  // An invalid index reads as 0 instead of touching the VRX's notch array.
  return ValidNotch(notch) ? Vrx().Notch(notch).frequencyHz : 0.0f;
}

float RxExControlModel::NotchWidthHz(int notch) const { return ValidNotch(notch) ? Vrx().Notch(notch).widthHz : 0.0f; }

float RxExControlModel::NotchFrequencyLimitHz() const { return static_cast<float>(Vrx().VrxRateSps()) / 2.0f; }

// --- Stored settings ---

void RxExControlModel::Apply(const RxCtrlRecord& record) {
  // The on/off switches go first, then the sliders and the per-notch width and frequency. Each
  // value passes through its setter, so out-of-range record fields are ignored or clamped just as
  // the panel's own input would be.
  SetAmSoft(record.amSoftOn);
  SetDeemph(record.deemphOn);
  SetFmAfc(record.fmAfcOn);
  SetFmMono(record.fmMono);
  SetFmSnr(record.fmSnrOn);
  SetPdbpf(record.pdbpfOn);
  SetAgcSlider(record.exAgcPos);
  SetNbSlider(record.exNbPos);
  SetNrSlider(record.exNrPos);
  SetCwPeakSlider(record.exCwPeakPos);
  SetFmSnrSlider(record.exFmSnrPos);
  for (int n = 0; n < kExNotches; ++n) {
    SetNotchWidth(n, record.notchWidthHz[static_cast<std::size_t>(n)]);
    SetNotchFrequency(n, record.notchFreqHz[static_cast<std::size_t>(n)]);
  }
  SetAmSoftCutoff(record.amSoftCutoffHz);
  // The high edge first: it sets how high the low edge may go.
  SetPdbpfHigh(record.pdbpfHighHz);
  // With the record's defaults (high 3000), the low edge may reach 2950, so a stored low edge of
  // 300 is kept.
  SetPdbpfLow(record.pdbpfLowHz);
  SetDeemphMode(record.deemphMode);
}

void RxExControlModel::Capture(RxCtrlRecord& record) const {
  // Slider positions come from this model's own array and everything else from the VRX. The
  // record's control-window fields are left as they are.
  record.exAgcPos = SliderPosition(ExSlider::kAgc);
  record.exNbPos = SliderPosition(ExSlider::kNb);
  record.exNrPos = SliderPosition(ExSlider::kNr);
  record.exCwPeakPos = SliderPosition(ExSlider::kCwPeak);
  record.exFmSnrPos = SliderPosition(ExSlider::kFmSnr);
  for (int n = 0; n < kExNotches; ++n) {
    record.notchWidthHz[static_cast<std::size_t>(n)] = NotchWidthHz(n);
    record.notchFreqHz[static_cast<std::size_t>(n)] = NotchFrequencyHz(n);
  }
  record.amSoftCutoffHz = AmSoftCutoffHz();
  record.pdbpfLowHz = PdbpfLowHz();
  record.pdbpfHighHz = PdbpfHighHz();
  record.amSoftOn = AmSoftOn();
  record.deemphOn = DeemphOn();
  record.fmAfcOn = FmAfcOn();
  record.fmMono = FmMonoOn();
  record.fmSnrOn = FmSnrOn();
  record.pdbpfOn = PdbpfOn();
  record.deemphMode = DeemphMode();
}

}  // namespace zv
