#include "dsp/squelch.h"

#include <cmath>

#include "dsp/modes.h"

namespace zv {
namespace {

// Open: w ← (79 w + 1) / 80, a one-pole rise towards 1 over about 80 samples.
constexpr float kOpenKeep = 79.0f * 0.0125f;
constexpr float kOpenAdd = 0.0125f;
// Closed: a slower fall, 0.995 per sample.
constexpr float kClosedKeep = 0.995f;
// rms → level: the 0.707945 (−3 dB) reads a full-scale sine at about −3 dB; the 1e-10 keeps
// silence finite (−200 dB).
constexpr double kRmsScale = 0.707945;
constexpr double kSilence = 1e-10;

}  // namespace

float Squelch::LevelFromSlider(int position) noexcept {
  return static_cast<float>(position / 218.0 * 100.0 - 130.0);
}

void Squelch::Reset() noexcept {
  closed_ = false;
  hang_ = 0;
  gain_ = 0.0f;
}

void Squelch::Decide(double blockPower, bool on, float levelDb, int mode) noexcept {
  if (!on) {
    closed_ = false;
    return;
  }
  const double rms = std::sqrt(blockPower / static_cast<double>(kBlock));
  const double rDb = 20.0 * std::log10(rms * kRmsScale + kSilence);
  if (rDb >= levelDb) {
    closed_ = false;
    hang_ = mode == kModeFm ? kHangBlocksFm : kHangBlocksOther;
  } else if (!closed_) {
    if (rDb < levelDb - kHysteresisDb && hang_ > 0) --hang_;
    if (hang_ == 0) closed_ = true;
  }
}

float Squelch::NextGain() noexcept {
  gain_ = closed_ ? kClosedKeep * gain_ : kOpenKeep * gain_ + kOpenAdd;
  return gain_;
}

void Squelch::ApplyGain(float* audio, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) audio[i] *= NextGain() + kGainFloor;
}

float Squelch::AdvanceGain(std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) NextGain();
  return gain_;
}

}  // namespace zv
