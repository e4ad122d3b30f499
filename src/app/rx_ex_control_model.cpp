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

static_assert(kExSliderMax == RxCtrlRecord::kMaxExSliderPos);
static_assert(kExNotches == RxCtrlRecord::kNotches && kExNotches == RXbase::kNotches);

bool ValidPosition(int position) { return position >= 0 && position <= kExSliderMax; }

double Fraction(int position) { return position / static_cast<double>(kExSliderMax); }

// The blanker's threshold on the magnitude's deviation from its average: −130 dB (blank
// nearly everything) at the left end to 0 dB (full scale) at the right.
float NbThresholdFromSlider(int position) {
  return static_cast<float>(std::pow(10.0, (130.0 * Fraction(position) - 130.0) / 20.0));
}

// Pole radius of the CW peak filter: 0.95 (broad) … 0.999 (a sharp ring).
float CwPeakRadiusFromSlider(int position) { return static_cast<float>(0.95 + 0.049 * Fraction(position)); }

// Strength of the stereo-difference noise subtraction, 0 … about 3.
float FmSnrLevelFromSlider(int position) { return static_cast<float>(position / 65.0); }

int SliderIndex(ExSlider slider) { return static_cast<int>(slider); }

bool ValidNotch(int notch) { return notch >= 0 && notch < kExNotches; }

}  // namespace

RxExControlModel::RxExControlModel(InputEngine& engine, int vrxIndex) : engine_(engine), index_(vrxIndex) {
  const RxCtrlRecord defaults;
  positions_[SliderIndex(ExSlider::kAgc)] = defaults.exAgcPos;
  positions_[SliderIndex(ExSlider::kNb)] = defaults.exNbPos;
  positions_[SliderIndex(ExSlider::kNr)] = defaults.exNrPos;
  positions_[SliderIndex(ExSlider::kCwPeak)] = defaults.exCwPeakPos;
  positions_[SliderIndex(ExSlider::kFmSnr)] = defaults.exFmSnrPos;
}

RXbase& RxExControlModel::Vrx() const { return engine_.Vrx(index_); }

// --- Sliders ---

void RxExControlModel::SetAgcSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kAgc)] = position;
  const double x = AgcSliderExponent(position);
  RXbase& v = Vrx();
  v.MainAgc.SetCeiling(x);
  v.MainAgc.SetFixedGain(x);
}

void RxExControlModel::SetNbSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kNb)] = position;
  Vrx().NbThreshold.store(NbThresholdFromSlider(position));
}

void RxExControlModel::SetNrSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kNr)] = position;
  RXbase& v = Vrx();
  v.NrLevel.store(NoiseReducer::NrLevelFromSlider(position));
  v.NrLevelChanged.store(true, std::memory_order_release);
}

void RxExControlModel::SetCwPeakSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kCwPeak)] = position;
  RXbase& v = Vrx();
  v.CwPeakRadius.store(CwPeakRadiusFromSlider(position));
  v.FilterChanged.store(true, std::memory_order_release);
}

void RxExControlModel::SetFmSnrSlider(int position) {
  if (!ValidPosition(position)) return;
  positions_[SliderIndex(ExSlider::kFmSnr)] = position;
  Vrx().FmSnrLevel.store(FmSnrLevelFromSlider(position));
}

int RxExControlModel::SliderPosition(ExSlider slider) const { return positions_[SliderIndex(slider)]; }

std::string RxExControlModel::SliderLabel(ExSlider slider) const {
  const int position = SliderPosition(slider);
  if (slider == ExSlider::kAgc) return FormatFloat("##0.", AgcSliderExponent(position) * 20.0);
  return std::to_string(position);
}

// --- FM ---

void RxExControlModel::SetFmAfc(bool on) {
  // The chain forgets its AFC window in every block it sees AFC off, and takes a new one
  // around the VRX's frequency in the first block it sees it on again.
  Vrx().FmAfcOn.store(on);
}

void RxExControlModel::SetFmMono(bool on) { Vrx().FmMono.store(on); }

void RxExControlModel::SetFmSnr(bool on) { Vrx().FmSnrOn.store(on); }

void RxExControlModel::SetPdbpf(bool on) {
  RXbase& v = Vrx();
  v.PdbpfOn.store(on);
  v.FadeRestart.store(true);
}

void RxExControlModel::SetDeemph(bool on) {
  RXbase& v = Vrx();
  v.DeemphOn.store(on);
  v.FadeRestart.store(true);
}

void RxExControlModel::SetDeemphMode(int deemphMode) {
  if (deemphMode < 0 || deemphMode > 2) return;
  RXbase& v = Vrx();
  v.DeemphMode.store(deemphMode);
  if (IsBroadcastFm(v.Mode.load(), v.FmSubMode.load())) v.IirFiltersChanged.store(true, std::memory_order_release);
}

void RxExControlModel::SetPdbpfLow(float hz) {
  if (!std::isfinite(hz)) return;
  RXbase& v = Vrx();
  v.PdbpfLow.store(std::clamp(hz, kPdbpfLowMinHz, PdbpfLowMaxHz()));
  v.PdbpfChanged.store(true, std::memory_order_release);
}

void RxExControlModel::SetPdbpfHigh(float hz) {
  if (!std::isfinite(hz)) return;
  RXbase& v = Vrx();
  const float high = std::clamp(hz, kPdbpfHighMinHz, kPdbpfHighMaxHz);
  v.PdbpfHigh.store(high);
  const float lowMax = PdbpfLowMaxHz();
  if (v.PdbpfLow.load() > lowMax) v.PdbpfLow.store(lowMax);
  v.PdbpfChanged.store(true, std::memory_order_release);
}

bool RxExControlModel::FmAfcOn() const { return Vrx().FmAfcOn.load(); }
bool RxExControlModel::FmMonoOn() const { return Vrx().FmMono.load(); }
bool RxExControlModel::FmSnrOn() const { return Vrx().FmSnrOn.load(); }
bool RxExControlModel::PdbpfOn() const { return Vrx().PdbpfOn.load(); }
bool RxExControlModel::DeemphOn() const { return Vrx().DeemphOn.load(); }
int RxExControlModel::DeemphMode() const { return Vrx().DeemphMode.load(); }
float RxExControlModel::PdbpfLowHz() const { return Vrx().PdbpfLow.load(); }
float RxExControlModel::PdbpfHighHz() const { return Vrx().PdbpfHigh.load(); }

float RxExControlModel::PdbpfLowMaxHz() const {
  // The high edge's minimum less the gap is still above the low edge's minimum.
  return std::min(kPdbpfLowMaxHz, Vrx().PdbpfHigh.load() - kPdbpfGapHz);
}

// --- AM soft filter ---

void RxExControlModel::SetAmSoft(bool on) {
  RXbase& v = Vrx();
  v.AmSoftOn.store(on);
  v.FadeRestart.store(true);
}

void RxExControlModel::SetAmSoftCutoff(float hz) {
  if (!std::isfinite(hz)) return;
  RXbase& v = Vrx();
  v.AmSoftCutoff.store(std::clamp(hz, kAmSoftMinHz, kAmSoftMaxHz));
  v.AmSoftChanged.store(true, std::memory_order_release);
}

bool RxExControlModel::AmSoftOn() const { return Vrx().AmSoftOn.load(); }
float RxExControlModel::AmSoftCutoffHz() const { return Vrx().AmSoftCutoff.load(); }

// --- Notches ---

void RxExControlModel::SetNotchFrequency(int notch, float hz) {
  if (!ValidNotch(notch) || !std::isfinite(hz)) return;
  const float limit = NotchFrequencyLimitHz();
  Vrx().NotchFrequency[notch].store(std::clamp(hz, -limit, limit));
}

void RxExControlModel::SetNotchWidth(int notch, float hz) {
  if (!ValidNotch(notch) || !std::isfinite(hz)) return;
  Vrx().NotchWidth[notch].store(std::clamp(hz, kNotchWidthMinHz, kNotchWidthMaxHz));
}

float RxExControlModel::NotchFrequencyHz(int notch) const {
  return ValidNotch(notch) ? Vrx().NotchFrequency[notch].load() : 0.0f;
}

float RxExControlModel::NotchWidthHz(int notch) const {
  return ValidNotch(notch) ? Vrx().NotchWidth[notch].load() : 0.0f;
}

float RxExControlModel::NotchFrequencyLimitHz() const { return static_cast<float>(Vrx().VrxRate.load()) / 2.0f; }

// --- Stored settings ---

void RxExControlModel::Apply(const RxCtrlRecord& record) {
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
  SetPdbpfLow(record.pdbpfLowHz);
  SetDeemphMode(record.deemphMode);
}

void RxExControlModel::Capture(RxCtrlRecord& record) const {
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
