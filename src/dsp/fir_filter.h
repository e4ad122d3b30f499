#pragma once

// FIR filter states: single-rate and polyphase multirate, on real or complex samples.
//
// A state owns its taps and its delay line; the delay line runs on across calls, so a
// stream filtered in blocks of any sizes gives exactly (bit for bit) the output of one call
// over the whole stream. Filter calls never allocate or lock.
//
// Element kinds (Sample, Tap), one explicit instantiation each:
//   float, float : real signal, real taps
//   cf32,  float : complex signal, real taps (the usual channel low-pass and decimator:
//                  half the multiplications of complex taps)
//   cf32,  cf32  : complex signal, complex taps (frequency-shifted responses)
//
// Convention: y[n] = sum_k h[k] x[n - k], h[0] applied to the newest sample; samples before
// the first one after construction or Reset() are zero.

#include <cstddef>
#include <span>
#include <type_traits>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

template <typename Sample, typename Tap>
class FirFilter {
 public:
  // taps : at least one tap, h[0] first; throws std::invalid_argument when empty.
  explicit FirFilter(std::span<const Tap> taps);

  std::size_t TapCount() const noexcept { return taps_.size(); }

  // Replaces the taps. With the same count the delay line is kept, the call allocates
  // nothing and may run on the signal thread between blocks; with another count the
  // state is rebuilt (allocates) and the delay line starts from zero.
  void SetTaps(std::span<const Tap> taps);

  // src : n samples; dst : n samples (dst may equal src: in place)
  void Filter(const Sample* src, Sample* dst, std::size_t n) noexcept;
  void Filter(Sample* srcDst, std::size_t n) noexcept { Filter(srcDst, srcDst, n); }

  // Clears the delay line (no allocation).
  void Reset() noexcept;

 private:
  // Real signal and real taps filter a block at a time (vectorised across outputs); the
  // complex kinds take one dot product per output.
  static constexpr bool kBlockKernel = std::is_same_v<Sample, float> && std::is_same_v<Tap, float>;

  AlignedVector<Tap> taps_;
  // Complex kinds: the last taps_.size() samples, newest first from pos_, stored twice (at
  // p and p + size) so that the newest-first window is always contiguous for the dot
  // product. Real: the last taps_.size() − 1 samples, oldest first, then room for a block.
  AlignedVector<Sample> line_;
  AlignedVector<Sample> out_;  // real: one block's outputs
  std::size_t pos_ = 0;
};

// Rational-rate FIR: upsample by U (insert U - 1 zeros after each input sample, the sample
// itself at the given phase), filter with h, keep every D-th result at the given phase:
//
//   u[m U + upPhase] = x[m], other u[] = 0;   v = h * u;   y[j] = v[j D + downPhase]
//
// with indices counted from the first sample after construction or Reset(). Polyphase: each
// output is one dot product of the taps h[p], h[p + U], ... with the newest input samples,
// so no stuffed zero is multiplied and no discarded output is computed.
//
// Output count: after T input samples in total, the outputs produced so far are all y[j]
// with j D + downPhase < T U. A call therefore returns between floor(n U / D) and
// ceil(n U / D) samples for n inputs, exactly NextOutputCount(n).
template <typename Sample, typename Tap>
class FirMultirate {
 public:
  // taps       : at least one tap, h[0] first
  // upFactor   : U >= 1;  upPhase   : 0 <= upPhase < U
  // downFactor : D >= 1;  downPhase : 0 <= downPhase < D
  // Throws std::invalid_argument for parameters out of range.
  FirMultirate(std::span<const Tap> taps, int upFactor, int upPhase, int downFactor, int downPhase);

  std::size_t TapCount() const noexcept { return tapCount_; }
  std::size_t UpFactor() const noexcept { return up_; }
  std::size_t DownFactor() const noexcept { return down_; }

  // Same rules as FirFilter::SetTaps (same count: delay line kept, no allocation).
  void SetTaps(std::span<const Tap> taps);

  // Number of samples the next call with n input samples will return.
  std::size_t NextOutputCount(std::size_t n) const noexcept;
  // Upper bound of the output count of any call with n inputs: ceil(n U / D).
  std::size_t MaxOutputCount(std::size_t n) const noexcept;

  // src : n samples
  // dst : room for MaxOutputCount(n) samples; may equal src when U <= D (the output never
  //       overtakes the input), not otherwise
  // Returns the number of samples written.
  std::size_t Filter(const Sample* src, Sample* dst, std::size_t n) noexcept;
  std::size_t Filter(Sample* srcDst, std::size_t n) noexcept { return Filter(srcDst, srcDst, n); }

  // Clears the delay line and restarts the up/down phase count (no allocation).
  void Reset() noexcept;

 private:
  void Build(std::span<const Tap> taps);
  void LoadTaps(std::span<const Tap> taps) noexcept;

  std::size_t up_;
  std::size_t upPhase_;
  std::size_t down_;
  std::size_t downPhase_;
  std::size_t tapCount_ = 0;
  std::size_t phaseLength_ = 0;  // ceil(tapCount / U): taps of the longest phase
  std::size_t phaseStride_ = 0;  // phaseLength_ rounded up to whole 64-byte lines
  // Phase p holds h[p], h[p + U], ... at p * phaseStride_ (the rest of its stride is
  // zero and never read).
  AlignedVector<Tap> phaseTaps_;
  AlignedVector<std::size_t> phaseCount_;  // taps in phase p
  // The last phaseLength_ + 1 inputs, newest first, mirrored like FirFilter's line.
  AlignedVector<Sample> line_;
  std::size_t lineSize_ = 0;
  std::size_t pos_ = 0;
  // Upsampled index of the next output minus U times the number of inputs taken so far;
  // 0 <= due_ < D between calls.
  std::size_t due_ = 0;
};

using FirReal = FirFilter<float, float>;
using FirRealTapsComplex = FirFilter<cf32, float>;
using FirComplex = FirFilter<cf32, cf32>;

using FirMultirateReal = FirMultirate<float, float>;
using FirMultirateRealTapsComplex = FirMultirate<cf32, float>;
using FirMultirateComplex = FirMultirate<cf32, cf32>;

extern template class FirFilter<float, float>;
extern template class FirFilter<cf32, float>;
extern template class FirFilter<cf32, cf32>;
extern template class FirMultirate<float, float>;
extern template class FirMultirate<cf32, float>;
extern template class FirMultirate<cf32, cf32>;

}  // namespace zv
