#pragma once

#include <cstddef>

#include "dsp/sample_types.h"

namespace zv {

// Signal-strength measurement of a receiver: the channel-filtered complex signal (before
// the AGC), one block of 512 samples at a time, as a peak value with hold and decay and as
// a running RMS. The level is in log10 units of amplitude relative to full scale (the chain
// scales the 24-bit input to ±1) plus the user's calibration; 20 × level - 12.18 reads in
// dBm (SMeterDbm).
//
// Runs on the processing thread only; the owner publishes Level() under its own lock.
class SMeter {
 public:
  static constexpr std::size_t kBlock = 512;

  // fvSps : receiver rate, > 0
  explicit SMeter(double fvSps = 12000.0);

  // Clears the held peak, hold count and average; sets the rate-dependent constants: hold
  // round(Fv / 1000) blocks (0.51 s at any rate), average over Fv / 12000 × 8.688 blocks
  // (0.37 s). No allocation.
  void Reset(double fvSps) noexcept;

  // block       : 512 complex samples, unchanged
  // peakDecay   : factor the held peak falls by per block once the hold is over, 0 < d < 1
  //               (0.945 for FM and USER, 0.85 for the other modes)
  // holdInPkMode: hold the peak for the hold time before it decays
  void Measure(const cf32* block, float peakDecay, bool holdInPkMode) noexcept;

  // Level in log10 units: log10(0.8912505 · v) + calibrationDb · 0.05, with v the held peak
  // (pkMode) or the RMS; silence reads -15 + calibrationDb · 0.05.
  //   calibrationDb : -100 … 100 (default 10)
  double Level(bool pkMode, double calibrationDb) const noexcept;

  double HeldPeak() const noexcept { return held_; }
  // Σ|x|² of the block measured last (the squelch decides on it too).
  double BlockPower() const noexcept { return blockPower_; }

 private:
  double held_ = 0.0;
  double blockPower_ = 0.0;
  int holdCount_ = 0;
  double average_ = 0.0;
  int holdBlocks_ = 0;
  double averageBlocks_ = 1.0;
};

// dBm reading of an S-meter level.
inline double SMeterDbm(double level) { return 20.0 * level - 12.18; }

}  // namespace zv
