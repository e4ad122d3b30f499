#pragma once

// Power-of-two FFTs on FFTW3 (single precision) for block filtering and spectra.
//
// Every plan is made in a constructor and executed with FFTW's new-array interface, so a
// transform on the real-time path neither plans nor allocates. FFTW's planner is not
// thread-safe: all planning and plan destruction in the program goes through these classes,
// which serialise it on one process-wide mutex. Executing plans is thread-safe, so different
// plan objects may run on different threads at once; one object is used by one thread at a
// time (it owns its work buffer).
//
// Planning effort: orders 9 to 12 (512 to 4096 points, the transforms that run on every
// 512-sample block of every receiver) are planned with FFTW_MEASURE. On our 2-core build
// machines that makes them 1.3 to 2 times faster than FFTW_ESTIMATE plans; the measuring
// (under a second per size) is paid once per process and size, because FFTW keeps what it
// learned and later plans of the same size are instant. Orders 13 to 17 (spectrum display
// sizes, made when the user changes the resolution) use FFTW_ESTIMATE: measuring them
// would stall for 1 to 7 s for at most 1.3 times the speed.
//
// Buffers: any alignment works. 64-byte aligned buffers (zv::AlignedVector) go straight to
// FFTW; a buffer whose alignment differs from the planning buffers' is copied through the
// plan's work buffer (same result, one extra copy).
//
// Packed real spectrum ("perm" layout), shared by every real plan. A real signal of N
// points has Hermitian spectrum X[k] = conj(X[N-k]); X[0] (DC) and X[N/2] (Nyquist) are
// real, so the N/2 + 1 distinct bins fit in exactly N floats:
//
//   float:  0        1          2        3        4        5            N-2          N-1
//   value:  Re X[0]  Re X[N/2]  Re X[1]  Im X[1]  Re X[2]  Im X[2]  ...  Re X[N/2-1]  Im X[N/2-1]
//
// Read as N/2 complex values, element k (1 <= k < N/2) is bin k, and element 0 holds the
// two real bins (DC, Nyquist) side by side. The in-place real transform therefore fits its
// own N-float buffer.

#include <cstddef>
#include <memory>
#include <string>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

struct fftwf_plan_s;

namespace zv {

inline constexpr int kFftMinOrder = 9;   // 512 points
inline constexpr int kFftMaxOrder = 17;  // 131072 points

// FFTW's wisdom: what measuring plans taught the planner, as FFTW's own text. A process
// that adds the wisdom of an earlier run plans those sizes at once instead of measuring
// them again (the program keeps it in a file beside the settings store).
std::string FftWisdom();
// false when `text` is not wisdom FFTW can read.
bool AddFftWisdom(const std::string& text);

namespace detail {
// Destroys an FFTW plan under the planner mutex.
struct FftwPlanDeleter {
  void operator()(fftwf_plan_s* plan) const noexcept;
};
using FftwPlan = std::unique_ptr<fftwf_plan_s, FftwPlanDeleter>;
}  // namespace detail

// Complex FFT of N = 2^order points. Forward: X[k] = sum_n x[n] e^{-j 2 pi k n / N}
// (unscaled). Inverse: x[n] = (1/N) sum_k X[k] e^{+j 2 pi k n / N}, so Inverse(Forward(x)) = x.
class ComplexFft {
 public:
  // order : log2 of the size, kFftMinOrder <= order <= kFftMaxOrder; throws
  //         std::invalid_argument otherwise. Plans and allocates.
  explicit ComplexFft(int order);

  int Order() const noexcept { return order_; }
  std::size_t Size() const noexcept { return size_; }
  // Bytes of work memory the plan holds (N complex samples).
  std::size_t WorkBufferBytes() const noexcept { return work_.size() * sizeof(cf32); }

  // src : N samples, left unchanged (may equal dst, which then runs in place)
  // dst : N bins, bin k at dst[k] (k >= N/2 are the negative frequencies k - N)
  void Forward(const cf32* src, cf32* dst) noexcept;
  // srcDst : N samples in, N bins out.
  void Forward(cf32* srcDst) noexcept;
  // srcDst : N bins in, N samples out, scaled by 1/N.
  void Inverse(cf32* srcDst) noexcept;

 private:
  int order_;
  std::size_t size_;
  AlignedVector<cf32> work_;
  detail::FftwPlan forwardOut_;
  detail::FftwPlan forwardIn_;
  detail::FftwPlan inverseIn_;
};

// Real FFT of N = 2^order points to and from the packed spectrum described above.
// Inverse(Forward(x)) = x (the inverse scales by 1/N).
class RealFft {
 public:
  // order : log2 of the size, kFftMinOrder <= order <= kFftMaxOrder; throws
  //         std::invalid_argument otherwise. Plans and allocates.
  explicit RealFft(int order);

  int Order() const noexcept { return order_; }
  std::size_t Size() const noexcept { return size_; }
  // Bytes of work memory the plan holds (N/2 + 1 complex bins and N floats).
  std::size_t WorkBufferBytes() const noexcept {
    return spectrum_.size() * sizeof(cf32) + real_.size() * sizeof(float);
  }

  // src : N real samples, left unchanged (may equal dst)
  // dst : N floats, packed spectrum
  void Forward(const float* src, float* dst) noexcept;
  // srcDst : N real samples in, packed spectrum out.
  void Forward(float* srcDst) noexcept;
  // srcDst : packed spectrum in, N real samples out, scaled by 1/N.
  void Inverse(float* srcDst) noexcept;

 private:
  int order_;
  std::size_t size_;
  AlignedVector<cf32> spectrum_;  // N/2 + 1 bins in FFTW's order
  AlignedVector<float> real_;     // stands in for a caller's buffer of unusual alignment
  detail::FftwPlan forward_;      // real_ -> spectrum_
  detail::FftwPlan inverse_;      // spectrum_ -> real_
};

// Bin-by-bin product of two packed real spectra, the frequency-domain form of circular
// convolution: Inverse(MultiplyPackedSpectra(Forward(a), Forward(b))) = a (*) b.
// DC and Nyquist (floats 0 and 1) are multiplied as the real numbers they are.
// a, b : n floats each, packed spectra
// dst  : n floats; may equal a or b
// n    : spectrum length in floats (the transform size N), even
void MultiplyPackedSpectra(const float* a, const float* b, float* dst, std::size_t n) noexcept;
// srcDst = src * srcDst, n floats each.
void MultiplyPackedSpectra(const float* src, float* srcDst, std::size_t n) noexcept;

}  // namespace zv
