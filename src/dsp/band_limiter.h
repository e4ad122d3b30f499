#pragma once

#include <cstdint>
#include <limits>

#include "dsp/overlap_save_filter.h"
#include "dsp/sample_types.h"

namespace zv {

// Pass-band edges of a receiver's band-limiting filter, Hz relative to the receiver
// frequency (which the mixer has moved to 0 Hz).
struct BandEdges {
  double loHz;
  double hiHz;
};

// The band a receiver may use at R1, before the fractional decimation to its chain rate:
//  - FM broadcast (mode FM, submode WFM or SWFM): the channel filter's own edges, each
//    limited to ±92160 Hz (0.48 of the 192 kS/s broadcast chain);
//  - other FM submodes: ±0.48·Fv;
//  - every other mode: ±e, e = the smaller of 0.48·Fv and the distance from the receiver
//    frequency to the input band's edge on the side the mode listens to: for LSB the lower
//    edge (offset + Fin / 2 for IQ input; offset itself for a real input, whose band starts
//    at 0 Hz), for the others the upper edge Fin / 2 - offset. A receiver tuned outside the
//    input band gets e = 0 (nothing passes) rather than a negative width.
// The 0.48 keeps the filter's transition band inside the chain's Nyquist band, so the
// fractional decimator after it has nothing to fold back.
//
//   mode          : VrxMode value 0 … 7 (dsp/modes.h)
//   fmSubMode     : FmSubModeKind 0 … 3, read in FM only
//   vrxRateSps    : Fv, samples/s, > 0
//   filterLowHz, filterHighHz : channel filter edges, Hz (used in WFM/SWFM only)
//   offsetHz      : tuning offset from the centre of the input band, Hz, less the CW pitch in CW
//   inputRateSps  : Fin, samples/s, > 0
//   inputIsIq     : true for a complex (IQ) input, false for a real one
BandEdges BandLimitEdges(int mode, int fmSubMode, double vrxRateSps, double filterLowHz,
                         double filterHighHz, double offsetHz, double inputRateSps,
                         bool inputIsIq) noexcept;

// The band-limiting filter at R1: a 1537-tap complex FIR run by overlap-save on 512-sample
// blocks, removing everything outside the receiver's band before the fractional decimator.
// Its response is redesigned only when an edge, as a fraction of R1, differs from the last
// design (a retune near the band edge, a filter or mode change), so the per-block cost is
// normally just the two FFTs.
class BandLimiter {
 public:
  static constexpr int kTaps = 1537;
  static constexpr std::size_t kBlock = OverlapSaveFilter::kBlock;

  // block     : [512] samples at R1, filtered in place
  // loEdgeHz, hiEdgeHz : pass-band edges (-6 dB), Hz; |edge| / R1 is limited to 0.49999
  // r1Sps     : R1, samples/s, > 0
  // designer  : the receiver's response designer (designs allocate nothing)
  void Process(cf32* block, double loEdgeHz, double hiEdgeHz, double r1Sps,
               ChannelResponseDesigner& designer) noexcept;

  // Clears the history and forgets the last design, so the next block designs afresh (no
  // allocation).
  void Reset() noexcept;

  // Responses designed so far.
  std::uint64_t DesignCount() const noexcept { return designCount_; }

 private:
  static constexpr double kNoDesign = std::numeric_limits<double>::quiet_NaN();

  OverlapSaveFilter filter_;
  // Normalised edges of the current response; NaN until the first design.
  double designedLo_ = kNoDesign;
  double designedHi_ = kNoDesign;
  std::uint64_t designCount_ = 0;
};

}  // namespace zv
