#pragma once

// The extended control panel of one receiver (VRX) without its window: the less used DSP
// settings the RX control panel has no room for. Every control of the panel is a method
// here; the Qt window calls them and shows what the getters return.
//
// Sliders run 0 … 200 (u = position / 200):
//   AGC   x = 1 + 5u is the main AGC's ceiling (log10 units) and its fixed gain 10^x while
//         the AGC is off; the label shows x × 20 (dB).
//   NB    NbThreshold = 10^((130u − 130) / 20): −130 … 0 dB.
//   NR    NrLevel = 1001 − 333 · log10(5 · position + 1), with the level-changed flag.
//   CWPK  CwPeakRadius = 0.95 + 0.049u (the peak filter's pole radius), filter-changed flag.
//   SNR   FmSnrLevel = position / 65.
// The other sliders' labels show the position.
//
// Out-of-range input: a slider position outside 0 … 200, a notch index outside 0 … 3, a
// de-emphasis mode outside 0 … 2 and a frequency that is not a finite number are ignored
// (nothing changes). A finite frequency or width outside its range is clamped into it, as
// the panel's frequency fields clamp what they are given.
//
// Threads: control (GUI) thread only. The panel changes the VRX through its setters, which
// hand the chain each value before asking it to act on it.

#include <cstdint>
#include <string>

namespace zv {

class InputEngine;
class RXbase;
struct RxCtrlRecord;

enum class ExSlider : int { kAgc, kNb, kNr, kCwPeak, kFmSnr };
inline constexpr int kExSliders = 5;
inline constexpr int kExSliderMax = 200;

// Post-detection band-pass edges (FM), Hz; the low edge stays at least kPdbpfGapHz below
// the high edge.
inline constexpr float kPdbpfLowMinHz = 10.0f;
inline constexpr float kPdbpfLowMaxHz = 2950.0f;
inline constexpr float kPdbpfHighMinHz = 100.0f;
inline constexpr float kPdbpfHighMaxHz = 5950.0f;
inline constexpr float kPdbpfGapHz = 50.0f;
inline constexpr float kPdbpfStepHz = 50.0f;
// AM soft (audio low-pass) cutoff, Hz.
inline constexpr float kAmSoftMinHz = 1000.0f;
inline constexpr float kAmSoftMaxHz = 5000.0f;
inline constexpr float kAmSoftStepHz = 100.0f;
// Notches: centre frequency from the carrier within ±Fv/2 (Fv the VRX rate), width in Hz.
inline constexpr float kNotchWidthMinHz = 1.0f;
inline constexpr float kNotchWidthMaxHz = 3000.0f;
inline constexpr int kExNotches = 4;

class RxExControlModel {
 public:
  // The panel of VRX `vrxIndex` of `engine`; both must outlive the model. Making the panel
  // changes nothing in the VRX: the sliders start at the stored defaults and the VRX keeps
  // its values until Apply or a control sets them.
  RxExControlModel(InputEngine& engine, int vrxIndex);
  RxExControlModel(const RxExControlModel&) = delete;
  RxExControlModel& operator=(const RxExControlModel&) = delete;

  int Index() const noexcept { return index_; }

  // --- Sliders (0 … 200) ---
  void SetAgcSlider(int position);
  void SetNbSlider(int position);
  void SetNrSlider(int position);
  void SetCwPeakSlider(int position);
  void SetFmSnrSlider(int position);
  int SliderPosition(ExSlider slider) const;
  // The text beside the slider: the AGC's x × 20 ("##0."), the others' position.
  std::string SliderLabel(ExSlider slider) const;

  // --- FM ---
  // Switching AFC on makes the chain take a new window around the frequency it is on now.
  void SetFmAfc(bool on);
  void SetFmMono(bool on);
  void SetFmSnr(bool on);
  // Post-detection band-pass on/off; the audio fades in again.
  void SetPdbpf(bool on);
  // Narrow-band (NFM, MFM) de-emphasis on/off; the audio fades in again.
  void SetDeemph(bool on);
  // Broadcast FM de-emphasis: 0 off, 1 50 µs, 2 75 µs; in WFM and SWFM the IIR filters are
  // rebuilt.
  void SetDeemphMode(int deemphMode);
  // Band-pass edges, Hz. Low: 10 … min(2950, high − 50). High: 100 … 5950; a high edge
  // that comes within 50 Hz of the low edge pulls the low edge down with it.
  void SetPdbpfLow(float hz);
  void SetPdbpfHigh(float hz);
  bool FmAfcOn() const;
  bool FmMonoOn() const;
  bool FmSnrOn() const;
  bool PdbpfOn() const;
  bool DeemphOn() const;
  int DeemphMode() const;
  float PdbpfLowHz() const;
  float PdbpfHighHz() const;
  // Highest low edge the current high edge allows, Hz.
  float PdbpfLowMaxHz() const;

  // --- AM soft filter ---
  void SetAmSoft(bool on);           // the audio fades in again
  void SetAmSoftCutoff(float hz);    // 1000 … 5000
  bool AmSoftOn() const;
  float AmSoftCutoffHz() const;

  // --- Notches (0 … 3) ---
  void SetNotchFrequency(int notch, float hz);  // within ±NotchFrequencyLimitHz()
  void SetNotchWidth(int notch, float hz);      // 1 … 3000
  // The VRX's notch frequency (the notch lock moves it as the VRX is retuned), Hz.
  float NotchFrequencyHz(int notch) const;
  float NotchWidthHz(int notch) const;
  // Fv / 2 of the VRX's current rate, Hz.
  float NotchFrequencyLimitHz() const;

  // --- Stored settings: exactly the extended panel's fields of the record ---
  // Sets every control from the record (positions and values out of range as above).
  void Apply(const RxCtrlRecord& record);
  void Capture(RxCtrlRecord& record) const;

 private:
  RXbase& Vrx() const;

  InputEngine& engine_;
  int index_;
  int positions_[kExSliders];
};

}  // namespace zv
