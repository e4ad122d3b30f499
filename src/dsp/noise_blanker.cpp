#include "dsp/noise_blanker.h"

#include <cmath>

#include "dsp/vec_kernels.h"
#include "dsp/vec_ops.h"

namespace zv {

NoiseBlanker::NoiseBlanker() : work_(kDelay + kBlock), magnitude_(kBlock) { Reset(); }

void NoiseBlanker::Reset() noexcept {
  work_.Zero();
  average_ = 0.0;
  // Starting the average at 0 would read every sample as an impulse until it had climbed
  // to the signal level (about ln(level / threshold) / a samples, a second or more at low
  // thresholds): the receiver would come up muted. The first block seeds it instead; the
  // counter starts spent so nothing is blanked without a trigger.
  averageStarted_ = false;
  gateOpen_ = true;
  counter_ = kBlankLength;
}

void NoiseBlanker::Blank(cf32* block512, double averagingWeight, float threshold) noexcept {
  cf32* work = work_.data();
  Copy(work + kBlock, work, kDelay);
  Copy(block512, work + kDelay, kBlock);
  Magnitude(block512, magnitude_.data(), kBlock);

  const float* m = magnitude_.data();
  if (!averageStarted_) {
    // The block's mean magnitude: a few impulses in it move it little, where the first
    // sample alone could be an impulse and hold the gate shut for a long time.
    const double mean = Sum(m, kBlock) / static_cast<double>(kBlock);
    if (std::isfinite(mean)) {
      average_ = mean;
      averageStarted_ = true;
    }
  }

  const double a = averagingWeight;
  const double keep = 1.0 - a;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const double mi = m[i];
    if (std::isfinite(mi)) {
      average_ = a * mi + keep * average_;
      if (std::abs(mi - average_) > threshold) {
        gateOpen_ = false;
        counter_ = 0;
      }
    } else {
      gateOpen_ = false;
      counter_ = 0;
    }
    if (counter_ < kBlankLength) {
      ++counter_;
    } else {
      gateOpen_ = true;
    }
    // work[i] is the sample kDelay before m[i]. Cleared rather than multiplied by 0, which
    // would keep a NaN.
    if (!gateOpen_) work[i] = cf32(0.0f, 0.0f);
  }
  Copy(work, block512, kBlock);
}

}  // namespace zv
