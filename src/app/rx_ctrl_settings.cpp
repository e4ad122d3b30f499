#include "app/rx_ctrl_settings.h"

#include <array>
#include <cmath>

#include "app/rx_control_model.h"
#include "app/rx_ctrl_record.h"
#include "dsp/mode_table.h"
#include "dsp/modes.h"
#include "vrx/rx_base.h"

namespace zv {
namespace {

// The record's filter memory in the slot order of FilterEdgeMemory (AM; SAM both; SAM one
// sideband; LSB/USB; DSB; NFM; MFM; WFM and SWFM; USER).
std::array<StoredEdges*, FilterEdgeMemory::kSlotFloats / 2> SlotsOf(StoredFilterMemory& m) {
  return {&m.am, &m.samBoth, &m.samSingle, &m.ssb, &m.dsb, &m.nfm, &m.mfm, &m.wfm, &m.user};
}

FilterEdgeMemory ToEdgeMemory(StoredFilterMemory stored) {
  std::array<float, FilterEdgeMemory::kSlotFloats> floats{};
  const auto slots = SlotsOf(stored);
  for (std::size_t s = 0; s < slots.size(); ++s) {
    floats[2 * s] = slots[s]->lowHz;
    floats[2 * s + 1] = slots[s]->highHz;
  }
  FilterEdgeMemory memory;
  memory.Restore(floats, stored.cwWidthHz);
  return memory;
}

StoredFilterMemory FromEdgeMemory(const FilterEdgeMemory& memory) {
  std::array<float, FilterEdgeMemory::kSlotFloats> floats{};
  memory.Store(floats);
  StoredFilterMemory stored;
  stored.cwWidthHz = memory.CwWidthHz();
  const auto slots = SlotsOf(stored);
  for (std::size_t s = 0; s < slots.size(); ++s) *slots[s] = {floats[2 * s], floats[2 * s + 1]};
  return stored;
}

bool IsMode(int mode) { return mode >= kModeAm && mode <= kModeUser; }

// Presses the mode button of a stored mode as if no mode had been chosen yet, so the mode
// takes its slot of the (just loaded) filter memory instead of filing the edges in force
// into it. The chain starts afresh, as the submode may have been stored under it.
void PressStoredMode(RxControlModel& model, int mode) {
  if (!model.ModeEnabled(mode)) mode = kModeLsb;
  RXbase& v = model.Vrx();
  v.ForgetMode();
  model.PressMode(mode);
  v.RequestReinit();
}

}  // namespace

void ApplyRxCtrlRecord(RxControlModel& model, const RxCtrlRecord& record) {
  RXbase& v = model.Vrx();
  // Pitch and filter memory first: the mode pressed below builds its edges from them.
  if (std::isfinite(record.cwPitchHz) && record.cwPitchHz > 0.0f) v.SetCwPitch(record.cwPitchHz);
  v.SetEdgeMemory(ToEdgeMemory(record.filterMemory));
  if (std::isfinite(record.vfoAHz)) v.SetVfoHz(0, record.vfoAHz);
  if (std::isfinite(record.vfoBHz)) v.SetVfoHz(1, record.vfoBHz);

  model.SetAfSlider(record.afLevelPos);
  model.SetSquelchSlider(record.squelchPos);
  model.SetSMeterPeak(record.sMeterPeak);
  model.SetCwPeak(record.cwPeakOn);
  model.SetNr(record.nrOn);
  for (int n = 0; n < RxCtrlRecord::kNotches; ++n) model.SetNotch(n, record.notchOn[static_cast<std::size_t>(n)]);
  model.SetSquelch(record.squelchOn);
  model.SetMute(record.muteOn);
  model.SelectTuningStep(record.tuningStepIndex);

  // Submode and sideband are stored first: the mode press applies them with the mode.
  if (record.fmSubMode >= kNfm && record.fmSubMode <= kSwfm) v.SetFmSubMode(record.fmSubMode);
  if (record.samSideband >= kSamLower && record.samSideband <= kSamBoth) v.SetSamSideband(record.samSideband);
  PressStoredMode(model, record.mode);
  model.PressVfo(record.activeVfo);
  model.PressNb(record.nbMode);
  model.PressAgc(record.agcMode);
}

void CaptureRxCtrlRecord(const RxControlModel& model, RxCtrlRecord& record) {
  const RXbase& v = model.Vrx();
  record.afLevelPos = v.AfLevelPosition();
  record.squelchPos = v.SquelchPosition();
  record.tuningStepIndex = model.TuningStepItem();
  record.cwPitchHz = v.CwPitchHz();
  record.vfoAHz = v.VfoHz(0);
  record.vfoBHz = v.VfoHz(1);
  record.sMeterPeak = !v.SMeterRms();
  record.cwPeakOn = v.CwPeakOn();
  record.nrOn = v.NrOn();
  for (int n = 0; n < RxCtrlRecord::kNotches; ++n) record.notchOn[static_cast<std::size_t>(n)] = v.Notch(n).enabled;
  record.squelchOn = v.SquelchOn();
  record.muteOn = v.Muted();
  record.activeVfo = v.ActiveVfo();
  record.nbMode = v.NbMode();
  record.agcMode = v.AgcMode();

  FilterEdgeMemory memory = v.EdgeMemory();
  const int mode = v.Mode();
  if (IsMode(mode)) {
    record.mode = mode;
    record.fmSubMode = v.FmSubMode();
    record.samSideband = v.SamSideband();
    // The edges in force belong to the current mode's slot; filing them in a copy keeps
    // the receiver's own memory as it is.
    const ModeKey current{mode, record.fmSubMode, record.samSideband};
    memory.Switch(current, v.FilterEdgesHz(), current, v.CwPitchHz());
  }
  record.filterMemory = FromEdgeMemory(memory);
}

}  // namespace zv
