/*
 * Works out a receiver's band-limiting edges from its mode and tuning, and runs its filter at R1.
 * The filter's response is redesigned only when the edges, taken as fractions of R1, move; Reset
 * forgets the design so the next Process designs again.
 */
#include "dsp/band_limiter.h"

#include <algorithm>

#include "dsp/modes.h"

namespace zv {

BandEdges BandLimitEdges(int mode, int fmSubMode, double vrxRateSps, double filterLowHz,
                         double filterHighHz, double offsetHz, double inputRateSps,
                         bool inputIsIq) noexcept {
  constexpr double kBroadcastEdgeHz = 92160.0;
  constexpr double kBandFraction = 0.48;
  if (IsBroadcastFm(mode, fmSubMode)) {
    return {std::max(filterLowHz, -kBroadcastEdgeHz), std::min(filterHighHz, kBroadcastEdgeHz)};
  }
  double edge = kBandFraction * vrxRateSps;
  if (mode != kModeFm) {
    double toBandEdge;
    if (mode == kModeLsb) {
      // Example: IQ input at 192000 S/s tuned to -90000 Hz gives -90000 + 96000 = 6000 Hz below
      // the receiver.
      toBandEdge = inputIsIq ? offsetHz + inputRateSps / 2.0 : offsetHz;
    } else {
      toBandEdge = inputRateSps / 2.0 - offsetHz;
    }
    // A receiver past the input band's edge gets 0 here; Fv 12000 caps it at 5760.
    edge = std::clamp(toBandEdge, 0.0, edge);
  }
  return {-edge, edge};
}

void BandLimiter::Process(cf32* block, double loEdgeHz, double hiEdgeHz, double r1Sps,
                          ChannelResponseDesigner& designer) noexcept {
  const double lo = loEdgeHz / r1Sps;
  const double hi = hiEdgeHz / r1Sps;
  // The NaN set by Reset compares unequal to every edge, so the first block always designs.
  if (lo != designedLo_ || hi != designedHi_) {
    designer.Design(lo, hi, kTaps, filter_.Response());
    designedLo_ = lo;
    designedHi_ = hi;
    ++designCount_;
  }
  filter_.Process(block);
}

void BandLimiter::Reset() noexcept {
  filter_.Reset();
  designedLo_ = kNoDesign;
  designedHi_ = kNoDesign;
}

}  // namespace zv
