#include "dsp/fft.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace zv {
namespace {

// FFTW's planner keeps global state (wisdom, twiddle tables); only execution is re-entrant.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr int kLastMeasuredOrder = 12;

unsigned PlannerFlags(int order) {
  return order <= kLastMeasuredOrder ? FFTW_MEASURE : FFTW_ESTIMATE;
}

int ValidOrder(int order) {
  if (order < kFftMinOrder || order > kFftMaxOrder) {
    throw std::invalid_argument("FFT order " + std::to_string(order) + " outside " +
                                std::to_string(kFftMinOrder) + "..." +
                                std::to_string(kFftMaxOrder));
  }
  return order;
}

detail::FftwPlan Checked(fftwf_plan plan) {
  if (plan == nullptr) throw std::bad_alloc();
  return detail::FftwPlan(plan);
}

fftwf_complex* Fftw(cf32* p) noexcept { return reinterpret_cast<fftwf_complex*>(p); }
fftwf_complex* Fftw(const cf32* p) noexcept {
  // FFTW takes non-const arrays; out-of-place complex and real-to-complex plans keep their
  // input (FFTW_PRESERVE_INPUT is their default), so the const promise holds.
  return reinterpret_cast<fftwf_complex*>(const_cast<cf32*>(p));
}

// New-array execution is only valid for arrays aligned like the planning arrays, which
// come from AlignedVector (alignment 0 in FFTW's SIMD sense).
bool FftwAligned(const void* p) noexcept {
  return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0;
}

}  // namespace

std::string FftWisdom() {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  char* text = fftwf_export_wisdom_to_string();
  if (text == nullptr) return {};
  std::string wisdom(text);
  std::free(text);  // FFTW hands it over from malloc
  return wisdom;
}

bool AddFftWisdom(const std::string& text) {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  return fftwf_import_wisdom_from_string(text.c_str()) != 0;
}

void detail::FftwPlanDeleter::operator()(fftwf_plan_s* plan) const noexcept {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  fftwf_destroy_plan(plan);
}

// ---------------------------------------------------------------------------------------

ComplexFft::ComplexFft(int order)
    : order_(ValidOrder(order)), size_(std::size_t{1} << order), work_(size_) {
  // FFTW_MEASURE overwrites the planning arrays: plan on our own buffers only.
  AlignedVector<cf32> other(size_);
  const int n = static_cast<int>(size_);
  const unsigned flags = PlannerFlags(order);
  std::lock_guard<std::mutex> lock(PlannerMutex());
  forwardOut_ =
      Checked(fftwf_plan_dft_1d(n, Fftw(work_.data()), Fftw(other.data()), FFTW_FORWARD, flags));
  forwardIn_ =
      Checked(fftwf_plan_dft_1d(n, Fftw(work_.data()), Fftw(work_.data()), FFTW_FORWARD, flags));
  inverseIn_ =
      Checked(fftwf_plan_dft_1d(n, Fftw(work_.data()), Fftw(work_.data()), FFTW_BACKWARD, flags));
}

void ComplexFft::Forward(const cf32* src, cf32* dst) noexcept {
  if (src == dst) {
    Forward(dst);
    return;
  }
  if (FftwAligned(src) && FftwAligned(dst)) {
    fftwf_execute_dft(forwardOut_.get(), Fftw(src), Fftw(dst));
    return;
  }
  std::memcpy(work_.data(), src, size_ * sizeof(cf32));
  fftwf_execute_dft(forwardIn_.get(), Fftw(work_.data()), Fftw(work_.data()));
  std::memcpy(dst, work_.data(), size_ * sizeof(cf32));
}

void ComplexFft::Forward(cf32* srcDst) noexcept {
  if (FftwAligned(srcDst)) {
    fftwf_execute_dft(forwardIn_.get(), Fftw(srcDst), Fftw(srcDst));
    return;
  }
  std::memcpy(work_.data(), srcDst, size_ * sizeof(cf32));
  fftwf_execute_dft(forwardIn_.get(), Fftw(work_.data()), Fftw(work_.data()));
  std::memcpy(srcDst, work_.data(), size_ * sizeof(cf32));
}

void ComplexFft::Inverse(cf32* srcDst) noexcept {
  cf32* buffer = FftwAligned(srcDst) ? srcDst : work_.data();
  if (buffer != srcDst) std::memcpy(buffer, srcDst, size_ * sizeof(cf32));
  fftwf_execute_dft(inverseIn_.get(), Fftw(buffer), Fftw(buffer));
  // FFTW's backward transform is unnormalised; 1/N is a power of two, so this is exact.
  const float scale = 1.0f / static_cast<float>(size_);
  float* out = reinterpret_cast<float*>(srcDst);
  const float* in = reinterpret_cast<const float*>(buffer);
  for (std::size_t i = 0; i < 2 * size_; ++i) out[i] = in[i] * scale;
}

// ---------------------------------------------------------------------------------------

RealFft::RealFft(int order)
    : order_(ValidOrder(order)),
      size_(std::size_t{1} << order),
      spectrum_(size_ / 2 + 1),
      real_(size_) {
  const int n = static_cast<int>(size_);
  const unsigned flags = PlannerFlags(order);
  std::lock_guard<std::mutex> lock(PlannerMutex());
  forward_ = Checked(fftwf_plan_dft_r2c_1d(n, real_.data(), Fftw(spectrum_.data()), flags));
  inverse_ = Checked(fftwf_plan_dft_c2r_1d(n, Fftw(spectrum_.data()), real_.data(), flags));
}

void RealFft::Forward(const float* src, float* dst) noexcept {
  // Always out of place into the bin buffer: the N/2 + 1 bins need two floats more than
  // the signal, and the repacking below makes src == dst safe.
  const float* in = src;
  if (!FftwAligned(src)) {
    std::memcpy(real_.data(), src, size_ * sizeof(float));
    in = real_.data();
  }
  fftwf_execute_dft_r2c(forward_.get(), const_cast<float*>(in), Fftw(spectrum_.data()));
  const std::size_t half = size_ / 2;
  dst[0] = spectrum_[0].real();
  dst[1] = spectrum_[half].real();
  std::memcpy(dst + 2, spectrum_.data() + 1, (half - 1) * sizeof(cf32));
}

void RealFft::Forward(float* srcDst) noexcept { Forward(srcDst, srcDst); }

void RealFft::Inverse(float* srcDst) noexcept {
  // Unpack into FFTW's N/2 + 1 bins and apply 1/N on the way (exact: a power of two).
  const float scale = 1.0f / static_cast<float>(size_);
  const std::size_t half = size_ / 2;
  spectrum_[0] = cf32(srcDst[0] * scale, 0.0f);
  spectrum_[half] = cf32(srcDst[1] * scale, 0.0f);
  float* bins = reinterpret_cast<float*>(spectrum_.data());
  for (std::size_t i = 2; i < size_; ++i) bins[i] = srcDst[i] * scale;
  // Complex-to-real transforms destroy their input; that is our bin buffer, not the caller's.
  float* out = FftwAligned(srcDst) ? srcDst : real_.data();
  fftwf_execute_dft_c2r(inverse_.get(), Fftw(spectrum_.data()), out);
  if (out != srcDst) std::memcpy(srcDst, out, size_ * sizeof(float));
}

// ---------------------------------------------------------------------------------------

void MultiplyPackedSpectra(const float* a, const float* b, float* dst, std::size_t n) noexcept {
  if (n < 2) return;
  dst[0] = a[0] * b[0];  // DC
  dst[1] = a[1] * b[1];  // Nyquist
  for (std::size_t i = 2; i + 1 < n; i += 2) {
    const float re = a[i] * b[i] - a[i + 1] * b[i + 1];
    const float im = a[i] * b[i + 1] + a[i + 1] * b[i];
    dst[i] = re;
    dst[i + 1] = im;
  }
}

void MultiplyPackedSpectra(const float* src, float* srcDst, std::size_t n) noexcept {
  MultiplyPackedSpectra(src, srcDst, srcDst, n);
}

}  // namespace zv
