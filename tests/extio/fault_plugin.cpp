// A hardware driver for the tests: it does nothing by itself. The test sets what each call
// answers and fires callbacks through the registered function whenever and from whichever
// thread it likes, so the host can be shown surviving drivers that misbehave.
//
// Built three times: complete, without StopHW (a required name missing) and without
// GetHWSR (a sample-delivering driver that cannot tell its rate).

#include <cstring>

#include "fault_plugin_state.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FaultPluginState state;
}

DRIVER_EXPORT FaultPluginState* FaultPluginState() { return &state; }

DRIVER_EXPORT bool InitHW(char* name, char* model, int& type) {
  ++state.initCalls;
  std::strcpy(name, "Fault driver 1");
  std::strcpy(model, "F-1");
  type = state.type.load();
  return state.initResult.load();
}
DRIVER_EXPORT bool OpenHW() {
  ++state.openCalls;
  return state.openResult.load();
}
DRIVER_EXPORT void CloseHW() { ++state.closeCalls; }
DRIVER_EXPORT int StartHW(long freq) {
  ++state.startCalls;
  state.startFreq = freq;
  return state.startResult.load();
}
#ifndef FAULT_WITHOUT_STOPHW
DRIVER_EXPORT void StopHW() { ++state.stopCalls; }
#endif
DRIVER_EXPORT void SetCallback(ExtIoCallback callback) { state.callback = callback; }
DRIVER_EXPORT int SetHWLO(long freq) {
  ++state.setHwLoCalls;
  state.hwLo = freq;
  return 0;
}
DRIVER_EXPORT int GetStatus() { return 0; }
DRIVER_EXPORT long GetHWLO() { return state.reportedLo.load(); }
#ifndef FAULT_WITHOUT_GETHWSR
DRIVER_EXPORT long GetHWSR() { return state.rate.load(); }
#endif
DRIVER_EXPORT void RawDataReady(long, int*, int*, int) { ++state.rawDataCalls; }
DRIVER_EXPORT void TuneChanged(long freq) { state.tune = freq; }
DRIVER_EXPORT long GetTune() { return state.reportedTune.load(); }
DRIVER_EXPORT char GetMode() {
  ++state.getModeCalls;
  return 'U';
}
DRIVER_EXPORT void IFLimitsChanged(long low, long high) {
  state.ifLow = low;
  state.ifHigh = high;
}
DRIVER_EXPORT void FiltersChanged(int loCut, int hiCut, int pitch) {
  ++state.filtersCalls;
  state.sentFilterLow = loCut;
  state.sentFilterHigh = hiCut;
  state.sentPitch = pitch;
}
DRIVER_EXPORT void GetFilters(int& loCut, int& hiCut, int& pitch) {
  loCut = state.filterLow.load();
  hiCut = state.filterHigh.load();
  pitch = state.filterPitch.load();
}
