#include "dsp/fir_filter.h"

#include <volk/volk.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace zv {
namespace {

// The FIR inner products, one per element kind: sum_i x[i] h[i] over n > 0 terms. VOLK
// picks the widest SIMD kernel the CPU has. Their rounding error is bounded by
// n * 2^-24 * sum |x[i] h[i]| whatever order the kernel adds in. They call VOLK directly
// rather than through vec_kernels' DotProduct: that one checks the taps' alignment on every
// call (taps here always sit in aligned storage), and the extra call measured 30 % slower
// for the short per-output products of these filters.
float Dot(const float* x, const float* h, std::size_t n) noexcept {
  float result = 0.0f;
  volk_32f_x2_dot_prod_32f(&result, x, h, static_cast<unsigned>(n));
  return result;
}

cf32 Dot(const cf32* x, const float* h, std::size_t n) noexcept {
  cf32 result;
  volk_32fc_32f_dot_prod_32fc(&result, x, h, static_cast<unsigned>(n));
  return result;
}

cf32 Dot(const cf32* x, const cf32* h, std::size_t n) noexcept {
  cf32 result;
  volk_32fc_x2_dot_prod_32fc(&result, x, h, static_cast<unsigned>(n));
  return result;
}

// VOLK chooses a kernel on its first call and reads its preference file to do so; calling
// each kernel once while a state is built keeps that file access off the signal thread.
void PrepareDotKernels() {
  static std::once_flag once;
  std::call_once(once, [] {
    const float real[1] = {0.0f};
    const cf32 complex[1] = {cf32(0.0f, 0.0f)};
    Dot(real, real, 1);
    Dot(complex, real, 1);
    Dot(complex, complex, 1);
  });
}

// Delay line of `size` samples kept newest first from `pos`, each sample stored at p and
// p + size, so any window of up to `size` consecutive samples starting at an age below
// `size` is contiguous. Pushing writes backwards, which keeps the taps in natural order.
template <typename Sample>
inline void Push(Sample* line, std::size_t size, std::size_t& pos, Sample x) noexcept {
  pos = (pos == 0 ? size : pos) - 1;
  line[pos] = x;
  line[pos + size] = x;
}

// y[i] = Σ_k h[k] x[L − 1 + i − k] for i < 32·groups, k < L = length: a real FIR over a
// block whose L − 1 older samples sit before it in x (oldest first). Vectorised across
// outputs, not taps: four accumulators of eight outputs each take one broadcast tap per
// step, so there is no horizontal sum per output (the per-output dot product's cost for
// the short filters of the FM chain) and the four chains hide the adds' latency. Every
// output sums its terms in the same order whatever the block, so chunked and whole-stream
// filtering agree bit for bit.
using Float8 = float __attribute__((vector_size(32)));

__attribute__((always_inline)) inline void RealFirGroupsBody(const float* x, const float* h, std::size_t length,
                                                             float* y, std::size_t groups) noexcept {
  for (std::size_t g = 0; g < groups; ++g) {
    const float* newest = x + length - 1 + 32 * g;
    Float8 a0{}, a1{}, a2{}, a3{};
    for (std::size_t k = 0; k < length; ++k) {
      const float* at = newest - k;
      Float8 v0, v1, v2, v3;
      std::memcpy(&v0, at, sizeof v0);
      std::memcpy(&v1, at + 8, sizeof v1);
      std::memcpy(&v2, at + 16, sizeof v2);
      std::memcpy(&v3, at + 24, sizeof v3);
      const float tap = h[k];
      a0 += tap * v0;
      a1 += tap * v1;
      a2 += tap * v2;
      a3 += tap * v3;
    }
    std::memcpy(y + 32 * g, &a0, sizeof a0);
    std::memcpy(y + 32 * g + 8, &a1, sizeof a1);
    std::memcpy(y + 32 * g + 16, &a2, sizeof a2);
    std::memcpy(y + 32 * g + 24, &a3, sizeof a3);
  }
}

// Built twice, for CPUs with AVX2 and FMA and for the baseline; the choice is made once,
// on the first call, by asking the CPU (not by an ifunc resolver, which runs before the
// sanitizers' runtimes are up and crashed the ThreadSanitizer build).
__attribute__((target("arch=x86-64-v3"))) void RealFirGroupsV3(const float* x, const float* h, std::size_t length,
                                                               float* y, std::size_t groups) noexcept {
  RealFirGroupsBody(x, h, length, y, groups);
}
void RealFirGroupsBaseline(const float* x, const float* h, std::size_t length, float* y,
                           std::size_t groups) noexcept {
  RealFirGroupsBody(x, h, length, y, groups);
}
void RealFirGroups(const float* x, const float* h, std::size_t length, float* y, std::size_t groups) noexcept {
  using Kernel = void (*)(const float*, const float*, std::size_t, float*, std::size_t) noexcept;
  static const Kernel kernel = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &RealFirGroupsV3
                                                                           : &RealFirGroupsBaseline;
  }();
  kernel(x, h, length, y, groups);
}

// The real filter's block: inputs per pass, and the zeroed room after them that the last
// group of 32 outputs reads.
constexpr std::size_t kRealBlock = 128;
constexpr std::size_t kRealGroup = 32;

}  // namespace

// ---------------------------------------------------------------------------------------

template <typename Sample, typename Tap>
FirFilter<Sample, Tap>::FirFilter(std::span<const Tap> taps) {
  PrepareDotKernels();
  SetTaps(taps);
}

template <typename Sample, typename Tap>
void FirFilter<Sample, Tap>::SetTaps(std::span<const Tap> taps) {
  if (taps.empty()) throw std::invalid_argument("FIR filter needs at least one tap");
  if (taps.size() != taps_.size()) {
    taps_ = AlignedVector<Tap>(taps.size());
    if constexpr (kBlockKernel) {
      line_ = AlignedVector<Sample>(taps.size() - 1 + kRealBlock + kRealGroup);
      out_ = AlignedVector<Sample>(kRealBlock + kRealGroup);
    } else {
      line_ = AlignedVector<Sample>(2 * taps.size());
    }
    pos_ = 0;
  }
  std::copy(taps.begin(), taps.end(), taps_.begin());
}

template <typename Sample, typename Tap>
void FirFilter<Sample, Tap>::Filter(const Sample* src, Sample* dst, std::size_t n) noexcept {
  const std::size_t length = taps_.size();
  if constexpr (kBlockKernel) {
    // line_: the last L − 1 inputs, oldest first, then this pass's inputs and zeros.
    Sample* line = line_.data();
    for (std::size_t done = 0; done < n;) {
      const std::size_t count = std::min(kRealBlock, n - done);
      const std::size_t groups = (count + kRealGroup - 1) / kRealGroup;
      std::copy(src + done, src + done + count, line + length - 1);
      std::fill(line + length - 1 + count, line + length - 1 + groups * kRealGroup, Sample{});
      RealFirGroups(line, taps_.data(), length, out_.data(), groups);
      // src is copied before dst is written: in place is safe.
      std::copy(out_.data(), out_.data() + count, dst + done);
      std::copy(line + count, line + count + length - 1, line);
      done += count;
    }
    return;
  }
  Sample* line = line_.data();
  const Tap* taps = taps_.data();
  for (std::size_t i = 0; i < n; ++i) {
    // src[i] is read before dst[i] is written: in place is safe.
    Push(line, length, pos_, src[i]);
    dst[i] = Dot(line + pos_, taps, length);
  }
}

template <typename Sample, typename Tap>
void FirFilter<Sample, Tap>::Reset() noexcept {
  line_.Zero();
  pos_ = 0;
}

// ---------------------------------------------------------------------------------------

template <typename Sample, typename Tap>
FirMultirate<Sample, Tap>::FirMultirate(std::span<const Tap> taps, int upFactor, int upPhase,
                                        int downFactor, int downPhase) {
  if (upFactor < 1 || upPhase < 0 || upPhase >= upFactor || downFactor < 1 || downPhase < 0 ||
      downPhase >= downFactor) {
    throw std::invalid_argument("multirate FIR needs factors >= 1 and 0 <= phase < factor");
  }
  up_ = static_cast<std::size_t>(upFactor);
  upPhase_ = static_cast<std::size_t>(upPhase);
  down_ = static_cast<std::size_t>(downFactor);
  downPhase_ = static_cast<std::size_t>(downPhase);
  PrepareDotKernels();
  Build(taps);
}

template <typename Sample, typename Tap>
void FirMultirate<Sample, Tap>::Build(std::span<const Tap> taps) {
  if (taps.empty()) throw std::invalid_argument("multirate FIR needs at least one tap");
  tapCount_ = taps.size();
  phaseLength_ = (tapCount_ + up_ - 1) / up_;
  // Every phase starts on a vector boundary. Besides helping the SIMD loads, VOLK 2.5.2's
  // unaligned AVX2 complex-by-real dot product still loads its taps with aligned loads
  // and faults on taps that are not 32-byte aligned.
  constexpr std::size_t kTapsPerLine = kVectorAlignment / sizeof(Tap);
  phaseStride_ = (phaseLength_ + kTapsPerLine - 1) / kTapsPerLine * kTapsPerLine;
  phaseTaps_ = AlignedVector<Tap>(up_ * phaseStride_);
  phaseCount_ = AlignedVector<std::size_t>(up_);
  // One sample more than the longest phase: an output just before the newest sample's
  // upsampled position reaches back from the previous sample.
  lineSize_ = phaseLength_ + 1;
  line_ = AlignedVector<Sample>(2 * lineSize_);
  LoadTaps(taps);
  Reset();
}

template <typename Sample, typename Tap>
void FirMultirate<Sample, Tap>::LoadTaps(std::span<const Tap> taps) noexcept {
  for (std::size_t p = 0; p < up_; ++p) {
    std::size_t count = 0;
    for (std::size_t k = p; k < tapCount_; k += up_)
      phaseTaps_[p * phaseStride_ + count++] = taps[k];
    phaseCount_[p] = count;
  }
}

template <typename Sample, typename Tap>
void FirMultirate<Sample, Tap>::SetTaps(std::span<const Tap> taps) {
  if (!taps.empty() && taps.size() == tapCount_) {
    LoadTaps(taps);
  } else {
    Build(taps);
  }
}

template <typename Sample, typename Tap>
std::size_t FirMultirate<Sample, Tap>::NextOutputCount(std::size_t n) const noexcept {
  const std::size_t span = n * up_;
  return span <= due_ ? 0 : (span - due_ - 1) / down_ + 1;
}

template <typename Sample, typename Tap>
std::size_t FirMultirate<Sample, Tap>::MaxOutputCount(std::size_t n) const noexcept {
  return (n * up_ + down_ - 1) / down_;
}

template <typename Sample, typename Tap>
std::size_t FirMultirate<Sample, Tap>::Filter(const Sample* src, Sample* dst,
                                              std::size_t n) noexcept {
  Sample* line = line_.data();
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Push(line, lineSize_, pos_, src[i]);
    // Outputs whose upsampled index lies in this sample's span [0, U). One at or after the
    // sample's own position (upPhase) starts its taps on this sample; one before it ends
    // the previous sample's zeros and starts on the previous sample.
    while (due_ < up_) {
      std::size_t age = 0;
      std::size_t phase = 0;
      if (due_ >= upPhase_) {
        phase = due_ - upPhase_;
      } else {
        age = 1;
        phase = due_ + up_ - upPhase_;
      }
      const std::size_t count = phaseCount_[phase];
      // With fewer taps than U some phases are empty: their outputs see only stuffed zeros.
      dst[out++] = count == 0
                       ? Sample{}
                       : Dot(line + pos_ + age, phaseTaps_.data() + phase * phaseStride_, count);
      due_ += down_;
    }
    due_ -= up_;
  }
  return out;
}

template <typename Sample, typename Tap>
void FirMultirate<Sample, Tap>::Reset() noexcept {
  line_.Zero();
  pos_ = 0;
  due_ = downPhase_;
}

template class FirFilter<float, float>;
template class FirFilter<cf32, float>;
template class FirFilter<cf32, cf32>;
template class FirMultirate<float, float>;
template class FirMultirate<cf32, float>;
template class FirMultirate<cf32, cf32>;

}  // namespace zv
