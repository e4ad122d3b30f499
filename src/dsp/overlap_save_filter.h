#pragma once

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/sample_types.h"

namespace zv {

// Fast convolution of a complex stream with a long FIR (up to 1537 taps) by overlap-save:
// each 512-sample block is appended to a 2048-sample history, the history is transformed,
// multiplied by the filter's 2048-point frequency response, transformed back, and the
// last 512 samples are the filtered block. With taps ≤ 1537 = 2048 - 512 + 1 those 512
// outputs are free of circular wrap-around.
class OverlapSaveFilter {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kFftSize = 2048;

  OverlapSaveFilter();

  // The 2048-point response (FFT of the zero-padded taps, unscaled), written by a
  // ChannelResponseDesigner between blocks; starts all zero (the filter mutes).
  cf32* Response() noexcept { return response_.data(); }
  const cf32* Response() const noexcept { return response_.data(); }

  // src : 512 samples; dst : 512 filtered samples (may equal src).
  void Process(const cf32* src, cf32* dst) noexcept;
  void Process(cf32* srcDst) noexcept { Process(srcDst, srcDst); }

  // Clears the history (no allocation); the response is kept.
  void Reset() noexcept;

 private:
  ComplexFft fft_{11};
  AlignedVector<cf32> history_{kFftSize};
  AlignedVector<cf32> work_{kFftSize};
  AlignedVector<cf32> response_{kFftSize};
};

// Designs the 2048-point responses of the channel, band-limiting and SAM carrier filters:
// a windowed-sinc low-pass of half the pass width, shifted to the centre of the pass band
// by complex modulation, zero-filled to 2048 and transformed. The pass band may be
// asymmetric about 0 Hz (an SSB filter). Owns its work buffers: Design() allocates
// nothing and may run on the signal thread when a rebuild flag is seen.
class ChannelResponseDesigner {
 public:
  static constexpr int kMaxTaps = 1537;

  ChannelResponseDesigner();

  // lo, hi     : pass-band edges as fractions of the sample rate (-6 dB points), each
  //              limited to ±0.49999; their order does not matter
  // taps       : FIR length, 1 … 1537 (odd keeps the filter centred on a sample)
  // response   : 2048 bins, written (OverlapSaveFilter::Response())
  void Design(double lo, double hi, int taps, cf32* response) noexcept;

 private:
  ComplexFft fft_{11};
  AlignedVector<double> lowPass_{kMaxTaps};
};

}  // namespace zv
