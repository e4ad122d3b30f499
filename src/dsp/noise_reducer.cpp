#include "dsp/noise_reducer.h"

#include <cmath>
#include <span>

#include "dsp/modes.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

// Larger than any sane audio sample (nominal peaks 0.2), far below what overflows the taps.
constexpr float kInputLimit = 10.0f;
// A prediction this large can only come from runaway taps.
constexpr float kDivergenceLimit = 100.0f;
// Leakage amount used when the block maximum gives no usable one.
constexpr float kFallbackLeakage = 0.5f;

}  // namespace

const NoiseReducer::Constants& NoiseReducer::ConstantsFor(int mode) noexcept {
  // CW: the wanted signal is one slow tone, so a 2-sample delay decorrelates more of the
  // noise and a 5 times smaller step gives a narrower, deeper enhancement.
  static constexpr Constants kCw{2, 0.00001f, 0.0003f};
  static constexpr Constants kOther{1, 0.00005f, 0.0001f};
  return mode == kModeCw ? kCw : kOther;
}

NoiseReducer::NoiseReducer()
    : cwFilter_(std::span<const float>{}, kTaps, ConstantsFor(kModeCw).stepBase, 1.0f,
                ConstantsFor(kModeCw).delaySamples),
      otherFilter_(std::span<const float>{}, kTaps, ConstantsFor(kModeUsb).stepBase, 1.0f,
                   ConstantsFor(kModeUsb).delaySamples) {}

float NoiseReducer::NrLevelFromSlider(int position) noexcept {
  return static_cast<float>(1001.0 - 333.0 * std::log10(5.0 * position + 1.0));
}

void NoiseReducer::Reduce(float* audio512, bool nrOn, float nrLevel, int mode) noexcept {
  if (!built_) {
    constants_ = &ConstantsFor(mode);
    filter_ = mode == kModeCw ? &cwFilter_ : &otherFilter_;
    filter_->Reset();  // zero taps, empty delay line
    filter_->SetStep(constants_->stepBase * nrLevel);
    previousError_ = 0.0f;
    built_ = true;
    levelChanged_ = false;  // the step was just taken from the current level
  }

  // Clear what must not reach the filter first, so the block maximum below is that of
  // the audio the filter actually sees, and a block cut short by a divergence leaves no
  // NaN behind for the output.
  for (std::size_t i = 0; i < kBlock; ++i) {
    if (!(std::abs(audio512[i]) <= kInputLimit)) audio512[i] = 0.0f;
  }

  float leakage = Max(audio512, kBlock) * constants_->leakageFactor;
  if (!(leakage >= 0.0f && leakage <= 1.0f)) leakage = kFallbackLeakage;
  filter_->SetLeakage(1.0f - leakage);  // LmsFilter wants the factor that keeps the taps

  if (levelChanged_) {
    levelChanged_ = false;
    filter_->SetStep(constants_->stepBase * nrLevel);
  }

  for (std::size_t i = 0; i < kBlock; ++i) {
    const float x = audio512[i];
    const float y = filter_->Process(x, previousError_);
    if (!(std::abs(y) <= kDivergenceLimit)) {
      built_ = false;
      audio512[i] = 0.0f;
      return;
    }
    previousError_ = x - y;
    if (nrOn) audio512[i] = y;
  }
}

}  // namespace zv
