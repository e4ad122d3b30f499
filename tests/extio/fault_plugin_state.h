#pragma once

// What the fault-injecting test driver does and what it saw, shared between the driver
// (tests/extio/fault_plugin.cpp) and the tests, which reach it through the driver's
// exported FaultPluginState().

#include <atomic>

#include "extio/extio_abi.h"

struct FaultPluginState {
  // Set by the test before the host loads or starts the driver.
  std::atomic<int> type{6};
  std::atomic<bool> initResult{true};
  std::atomic<bool> openResult{true};
  std::atomic<int> startResult{1024};  // pairs per callback; < 1: the start fails
  std::atomic<long> rate{96000};
  std::atomic<long> reportedLo{0};     // GetHWLO
  std::atomic<long> reportedTune{0};   // GetTune
  std::atomic<int> filterLow{0}, filterHigh{0}, filterPitch{0};  // GetFilters

  // What the host did.
  std::atomic<ExtIoCallback> callback{nullptr};
  std::atomic<int> initCalls{0}, openCalls{0}, closeCalls{0}, startCalls{0}, stopCalls{0};
  std::atomic<long> startFreq{-1}, hwLo{-1}, tune{-1}, ifLow{0}, ifHigh{0};
  std::atomic<int> setHwLoCalls{0}, rawDataCalls{0}, getModeCalls{0};
  std::atomic<int> sentFilterLow{0}, sentFilterHigh{0}, sentPitch{0}, filtersCalls{0};
};

extern "C" {
typedef FaultPluginState* (*FaultPluginStateFn)();
}
