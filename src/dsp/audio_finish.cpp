#include "dsp/audio_finish.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dsp/lowpass_design.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

constexpr int kAudioRate = 48000;  // rate between the two interpolation stages
constexpr double kFullScale = 8388607.0;
// 0.2 before the noise reducer, 4.9999999 after it: unity within 2e-8.
constexpr float kNrHeadroom = 0.2f;
constexpr double kNrMakeUp = 4.9999999;
constexpr double kNrLevel = 1.5;  // the noise reducer's output is this much quieter
constexpr float kSquelchFloor = 1e-6f;
// Below this the fade factor no longer changes 1 - fade in float; stopping there keeps the
// multiplications out of denormal numbers.
constexpr float kFadeEnd = 1e-8f;

void FillZero(float* dst, std::size_t n) noexcept { std::fill_n(dst, n, 0.0f); }

}  // namespace

void AudioFinisher::Chain::Reset() noexcept {
  if (first) first->Reset();
  if (second) second->Reset();
}

AudioFinisher::AudioFinisher(double fvSps, double foutSps)
    : limiter_(fvSps), leftWork_(kBlock), rightWork_(kBlock) {
  Setup(fvSps, foutSps);
}

void AudioFinisher::Setup(double fvSps, double foutSps) {
  if (fvSps == fvSps_ && foutSps == foutSps_) return;
  if (!(fvSps >= 8000.0 && fvSps <= kAudioRate) || !(foutSps >= kAudioRate)) {
    throw std::invalid_argument("finish needs 8000 <= Fv <= 48000 and Fout >= 48000");
  }
  const long fv = std::lround(fvSps);
  const long fout = std::lround(foutSps);
  const int a = static_cast<int>(kAudioRate / fv);
  const int c = static_cast<int>(fout / kAudioRate);
  if (a * c > kMaxUpFactor) throw std::invalid_argument("finish interpolates by at most 16");

  if (a != a_) {
    if (a > 1) {
      const AlignedVector<float> taps = EquirippleLowPassTaps(FirstStageMask(a));
      leftChain_.first.emplace(taps.span(), a, 0, 1, 0);
      rightChain_.first.emplace(taps.span(), a, 0, 1, 0);
    } else {
      leftChain_.first.reset();
      rightChain_.first.reset();
    }
    leftStage_ = AlignedVector<float>(kBlock * static_cast<std::size_t>(a));
    rightStage_ = AlignedVector<float>(kBlock * static_cast<std::size_t>(a));
  }
  if (c != c_) {
    if (c > 1) {
      const AlignedVector<float> taps = EquirippleLowPassTaps(SecondStageMask(c));
      leftChain_.second.emplace(taps.span(), c, 0, 1, 0);
      rightChain_.second.emplace(taps.span(), c, 0, 1, 0);
    } else {
      leftChain_.second.reset();
      rightChain_.second.reset();
    }
  }
  a_ = a;
  c_ = c;
  fvSps_ = fvSps;
  foutSps_ = foutSps;
  fadeDecay_ = static_cast<float>(std::pow(0.5, 1.0 / (0.1 * fvSps)));
  Reset();
}

void AudioFinisher::Reset() noexcept {
  limiter_.Reset(fvSps_);
  leftChain_.Reset();
  rightChain_.Reset();
  rightChainCurrent_ = true;
  limited_ = false;
  fade_ = 1.0f;
}

void AudioFinisher::RestartFade() noexcept { fade_ = 1.0f; }

void AudioFinisher::PreNoiseReduction(float* audio) noexcept {
  for (std::size_t i = 0; i < kBlock; ++i) {
    audio[i] *= (1.0f - fade_) * kNrHeadroom;
    fade_ *= fadeDecay_;
  }
  if (fade_ < kFadeEnd) fade_ = 0.0f;
}

void AudioFinisher::Interpolate(Chain& chain, float* src, float* stage, float* dst) noexcept {
  // The stuffed zeros lower the level by the up factors; the taps sum to one.
  MulConstInPlace(static_cast<float>(a_ * c_), src, kBlock);
  if (chain.first && chain.second) {
    const std::size_t n = chain.first->Filter(src, stage, kBlock);
    chain.second->Filter(stage, dst, n);
  } else if (chain.first) {
    chain.first->Filter(src, dst, kBlock);
  } else {
    chain.second->Filter(src, dst, kBlock);
  }
}

int AudioFinisher::Finish(const float* mono, const FinishSettings& settings, float* left,
                          float* right) noexcept {
  const double volume = settings.mute ? 0.0 : settings.volume;
  const double r = volume * settings.modeGain * kFullScale * (settings.nrOn ? kNrLevel : 1.0) *
                   kNrMakeUp;
  MulConst(mono, static_cast<float>(r), leftWork_.data(), kBlock);
  limited_ = limiter_.Process(leftWork_.data());
  rightChainCurrent_ = false;

  const auto routing = static_cast<OutRouting>(settings.routing);
  const std::size_t n = static_cast<std::size_t>(OutputCount());
  // Routing is a 0-or-1 gain per channel, so it commutes with the (linear) interpolation:
  // the mono signal is interpolated once, into whichever output carries it.
  float* target = routing == OutRouting::kRight ? right : left;
  if (n == kBlock) {
    Copy(leftWork_.data(), target, kBlock);
  } else {
    Interpolate(leftChain_, leftWork_.data(), leftStage_.data(), target);
  }
  if (routing == OutRouting::kLeft) {
    FillZero(right, n);
  } else if (routing == OutRouting::kRight) {
    FillZero(left, n);
  } else {
    Copy(left, right, n);
  }
  return static_cast<int>(n);
}

int AudioFinisher::FinishStereo(const float* l, const float* r, const FinishSettings& settings,
                                float squelchGainAfterBlock, float* left, float* right) noexcept {
  const double volume = settings.mute ? 0.0 : settings.volume;
  const double gain = kNrHeadroom * volume * settings.modeGain * kFullScale *
                      (squelchGainAfterBlock + kSquelchFloor) * kNrMakeUp;
  MulConst(l, static_cast<float>(gain), leftWork_.data(), kBlock);
  MulConst(r, static_cast<float>(gain), rightWork_.data(), kBlock);
  limited_ = false;
  if (!rightChainCurrent_) {
    // The right chain still holds the audio of the last stereo stretch.
    rightChain_.Reset();
    rightChainCurrent_ = true;
  }

  const std::size_t n = static_cast<std::size_t>(OutputCount());
  if (n == kBlock) {
    Copy(leftWork_.data(), left, kBlock);
    Copy(rightWork_.data(), right, kBlock);
  } else {
    // Both channels run even when one is routed off, so that switching the routing does
    // not replay stale filter history.
    Interpolate(leftChain_, leftWork_.data(), leftStage_.data(), left);
    Interpolate(rightChain_, rightWork_.data(), rightStage_.data(), right);
  }
  const auto routing = static_cast<OutRouting>(settings.routing);
  if (routing == OutRouting::kLeft) {
    FillZero(right, n);
  } else if (routing == OutRouting::kRight) {
    FillZero(left, n);
  }
  return static_cast<int>(n);
}

}  // namespace zv
