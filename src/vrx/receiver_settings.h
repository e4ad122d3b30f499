#pragma once

#include <atomic>

#include "dsp/iq_input_converter.h"
#include "dsp/iq_skew.h"

namespace zv {

// Settings of the whole receiver that every VRX's chain reads once per block (the main
// settings window writes them).
struct ReceiverSettings {
  // Correction of the input's local oscillator, parts per million, -999.999 … 999.999.
  std::atomic<double> LoCalibrationPpm{0.0};
  // S-meter calibration, dB, -100 … 100.
  std::atomic<double> SMeterCalibrationDb{10.0};
  // How the two input channels make the complex signal (IqChannelMode; anything but I/Q is
  // one real channel, so only positive offsets exist), and I/Q swapped.
  std::atomic<int> ChannelMode{static_cast<int>(IqChannelMode::kIq)};
  std::atomic<bool> SwapIq{false};
  // Channel skew calibration, shared by every VRX (the calibration panel edits it).
  SkewModel Skew;
};

}  // namespace zv
