#pragma once

namespace zv {

// Automatic frequency control of FM: nudges the VRX towards the station once per block, by
// a step proportional to the demodulator's frequency-error average, within a window around
// the frequency where AFC was switched on (so it cannot wander off to a neighbour).
//
// Per block: n = a · S with a the frequency-error average in radians per sample and
// S = 75 (NFM), 150 (MFM) or 400 (WFM, SWFM), so n is a fraction of the error in hertz
// (about 2 % at 24000 samples/s); the correction is the running weighted mean
// (correction · w + n) / (w + 1), with w = 1 while |n| >= 0.32 (pulling in) and heavier
// smoothing near lock: w = Fv · 0.000208333 (5 at 24000, 10 at 48000) in NFM and MFM, 10 in
// WFM and SWFM.
//
// Window: [F0 + 0.9 FilterLow, F0 + 0.9 FilterHigh] around the start frequency F0. A
// correction never takes the VRX past a window edge: upwards it is limited to the room left
// below the upper edge (none when the VRX is at or above it), downwards likewise, while a
// VRX outside the window may always move back towards it.
//
// The owner adds the returned correction to the VRX tuning at the end of the block.
class FmAfc {
 public:
  static constexpr double kPullInThreshold = 0.32;

  // Not started, correction 0 (AFC off, mode not FM, chain re-initialised).
  void Reset() noexcept;

  // First block after AFC is switched on: notes the window.
  //   vrxFrequencyHz : VRX frequency F0, Hz
  //   filterLowHz, filterHighHz : channel filter edges relative to the carrier, Hz
  void Start(double vrxFrequencyHz, double filterLowHz, double filterHighHz) noexcept;
  bool Started() const noexcept { return started_; }

  // One block's correction, Hz (0 before Start()).
  //   afcAverage     : Demodulator::AfcAverage(), radians per sample
  //   fmSubMode      : FmSubModeKind of the chain
  //   fvSps          : VRX rate, samples/s
  //   vrxFrequencyHz : the VRX frequency now, Hz
  double Update(double afcAverage, int fmSubMode, double fvSps, double vrxFrequencyHz) noexcept;

  double CorrectionHz() const noexcept { return correctionHz_; }
  double WindowLowHz() const noexcept { return windowLowHz_; }
  double WindowHighHz() const noexcept { return windowHighHz_; }

 private:
  bool started_ = false;
  double correctionHz_ = 0.0;
  double windowLowHz_ = 0.0;
  double windowHighHz_ = 0.0;
};

}  // namespace zv
