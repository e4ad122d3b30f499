#include "dsp/cx_agc.h"

#include <cmath>

namespace zv {
namespace {

// Keeps log10 finite for a silent sample (-240 dB).
constexpr float kMagnitudeFloor = 1e-12f;

}  // namespace

CxAGC::CxAGC(double rateSps) : rateSps_(rateSps), target_(std::log10(0.95f)) { Recompute(); }

void CxAGC::SetRate(double rateSps) {
  rateSps_ = rateSps;
  Recompute();
}
void CxAGC::SetAttack(double ms) {
  attackMs_ = ms;
  Recompute();
}
void CxAGC::SetRelease(double ms) {
  releaseMs_ = ms;
  Recompute();
}
void CxAGC::SetHold(double ms) {
  holdMs_ = ms;
  Recompute();
}
void CxAGC::SetCeiling(double logGain) { ceiling_ = static_cast<float>(logGain); }
void CxAGC::SetFixedGain(double x) { fixedGain_ = static_cast<float>(std::pow(10.0, x)); }
void CxAGC::SetTarget(double level) { target_ = static_cast<float>(std::log10(level)); }

void CxAGC::SetOn(bool on) {
  if (on && !on_.load()) restart_ = true;
  on_ = on;
}

void CxAGC::Recompute() noexcept {
  const double period = 1.0 / rateSps_.load();
  // One-pole smoothing in the log domain with the given time constant.
  attackCoeff_ = static_cast<float>(1.0 - std::pow(10.0, -period / (attackMs_.load() * 0.001)));
  releaseCoeff_ = static_cast<float>(1.0 - std::pow(10.0, -period / (releaseMs_.load() * 0.001)));
  holdSamples_ = static_cast<int>(holdMs_.load() * 0.001 / period);
}

float CxAGC::CurrentGain() const noexcept { return std::pow(10.0f, logGain_); }

void CxAGC::Track(float magnitude) noexcept {
  const float error = target_.load(std::memory_order_relaxed) - std::log10(magnitude + kMagnitudeFloor);
  if (error <= 0.0f) {
    logGain_ += error * attackCoeff_.load(std::memory_order_relaxed);
    holdCount_ = holdSamples_.load(std::memory_order_relaxed);
  } else if (holdCount_ < 1) {
    logGain_ += error * releaseCoeff_.load(std::memory_order_relaxed);
  } else {
    --holdCount_;
  }
  const float ceiling = ceiling_.load(std::memory_order_relaxed);
  if (logGain_ > ceiling) logGain_ = ceiling;
}

bool CxAGC::BeginBlock(float& fixedGain) noexcept {
  if (!on_.load(std::memory_order_relaxed)) {
    fixedGain = fixedGain_.load(std::memory_order_relaxed);
    return false;
  }
  if (restart_.exchange(false)) {
    logGain_ = ceiling_.load();
    holdCount_ = 0;
  }
  return true;
}

void CxAGC::Process(cf32* block, std::size_t n) noexcept {
  float fixed = 1.0f;
  if (!BeginBlock(fixed)) {
    for (std::size_t i = 0; i < n; ++i) block[i] *= fixed;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    block[i] *= CurrentGain();
    Track(std::abs(block[i]));
  }
}

void CxAGC::ProcessPair(float* a, float* b, std::size_t n) noexcept {
  float fixed = 1.0f;
  const bool on = BeginBlock(fixed);
  for (std::size_t i = 0; i < n; ++i) {
    const float g = on ? CurrentGain() : fixed;
    a[i] *= g;
    b[i] *= g;
    if (on) Track(std::hypot(a[i], b[i]));
  }
}

}  // namespace zv
