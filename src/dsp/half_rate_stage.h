#pragma once

// Decimate-by-2 low-pass stages of the downconverter (A to E of the decimation plan).
//
// Each stage filters a complex stream with a fixed symmetric low-pass of real taps and keeps
// every second result:
//
//   y[j] = Σ_k h[k] x[2j - k],   k = 0 … L - 1,
//
// with j and the input index counted from the first sample after construction or Reset()
// (earlier samples are zero), so output j lines up with input 2j; the group delay is
// (L - 1) / 2 input samples. The delay line runs on across calls: a stream cut into blocks of
// any even sizes gives bit for bit the output of one call.
//
// Stage A runs at the receiver's full input rate (MS/s for an SDR), so the filter is written
// for speed: the even and odd input samples are split into two contiguous histories
// (polyphase), the tap symmetry h[k] = h[L-1-k] pairs each even-phase tap with an odd-phase
// one (half the multiplies), and the outputs are accumulated eight at a time as plain
// element-wise loops over interleaved re/im floats, which the compiler turns into SIMD code.
// HalfRateStageReference is the same filter written as the textbook sum, kept for the tests
// and as the benchmark's yardstick.

#include <cstddef>
#include <span>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

enum class HalfRateFilter {
  kTaps34,  // stages A-D: -1 dB at 0.10 of the input rate, -60 dB from 0.22
  kTaps62,  // stage E:    -1 dB at 0.175 of the input rate, -60 dB from 0.234
};

// The full tap list h[0 … L-1] (L = 34 or 62), symmetric; DC gain 1.0071 (34) and 0.9917 (62).
std::span<const float> HalfRateTaps(HalfRateFilter filter) noexcept;

class HalfRateStage {
 public:
  explicit HalfRateStage(HalfRateFilter filter);

  HalfRateFilter Filter() const noexcept { return filter_; }

  // Filters and decimates in place.
  //   inOut : [n] complex input; on return its first n / 2 samples are the output
  //   n     : any even count (0 does nothing)
  //   returns n / 2
  std::size_t Process(cf32* inOut, std::size_t n) noexcept;

  // Clears the delay line (no allocation).
  void Reset() noexcept;

 private:
  // Inputs are taken in chunks of up to 512 (256 outputs), the size of the work buffers.
  static constexpr std::size_t kChunkOutputs = 256;

  HalfRateFilter filter_;
  std::size_t phaseTaps_;  // P = L / 2: taps per polyphase branch, also the history length
  AlignedVector<float> evenTaps_;  // h[0], h[2], … h[L-2]
  // Even and odd input samples, each as P history samples followed by the chunk's new ones.
  AlignedVector<cf32> even_;
  AlignedVector<cf32> odd_;
  AlignedVector<cf32> out_;  // outputs of one chunk, rounded up to whole groups of eight
};

// The same filter as the plain convolution sum over a contiguous delay line.
class HalfRateStageReference {
 public:
  explicit HalfRateStageReference(HalfRateFilter filter);

  // Same contract as HalfRateStage::Process.
  std::size_t Process(cf32* inOut, std::size_t n) noexcept;
  void Reset() noexcept;

 private:
  static constexpr std::size_t kChunkInputs = 512;

  std::span<const float> taps_;
  AlignedVector<cf32> line_;  // L - 1 older samples, then the chunk
};

}  // namespace zv
