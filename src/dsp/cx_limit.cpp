#include "dsp/cx_limit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dsp/vec_kernels.h"

namespace zv {
namespace {

constexpr std::size_t kDelayCapacity = 552;  // one block plus the look-ahead, with room
constexpr double kInverseThreshold = 0.70921987;  // 1 / 1.41

}  // namespace

CxLimit::CxLimit(double rateSps)
    : delay_(kDelayCapacity), work_(kBlock), magnitude_(kBlock) {
  SetRate(rateSps);
}

void CxLimit::SetRate(double rateSps) {
  if (!(rateSps > 0.0)) throw std::invalid_argument("limiter rate must be positive");
  // Half-life of 10 ms: after rate · 0.01 samples the excess divisor has halved.
  decay_.store(std::pow(0.5, 1.0 / (rateSps * 0.01)), std::memory_order_relaxed);
  holdSamples_.store(static_cast<int>(rateSps * 0.00725 + 0.5), std::memory_order_relaxed);
}

void CxLimit::Reset() noexcept {
  delay_.Reset();
  peak_ = 1.0;
  smoothed_ = 1.0;
  holdCount_ = 0;
}

void CxLimit::Process(cf32* block) noexcept {
  const double decay = decay_.load(std::memory_order_relaxed);
  const int holdSamples = holdSamples_.load(std::memory_order_relaxed);
  // The decision looks at the undelayed input, the division acts on the delayed copy: a
  // peak raises the divisor 40 samples before it comes out, by when the 10-sample
  // smoothing has covered 1 - 0.9^40 = 98.5 % of the step.
  Magnitude(block, magnitude_.data(), kBlock);
  delay_.Delay(block, work_.data(), kLookAhead);
  for (std::size_t i = 0; i < kBlock; ++i) {
    const float m = magnitude_[i];
    if (m > kThreshold) {
      const double over = m * kInverseThreshold;
      if (over > peak_) peak_ = over;
      holdCount_ = holdSamples;
    }
    smoothed_ = (9.0 * smoothed_ + peak_) * 0.1;
    block[i] = cf32(static_cast<float>(work_[i].real() / smoothed_),
                    static_cast<float>(work_[i].imag() / smoothed_));
    if (holdCount_ < 1) {
      peak_ = std::max(1.0, decay * peak_);
    } else {
      --holdCount_;
    }
  }
}

}  // namespace zv
