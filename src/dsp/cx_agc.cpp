#include "dsp/cx_agc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/approx_math.h"

namespace zv {
namespace {

// The lowest output level the gain reacts to, log10 units (−240 dB): silence reads as this.
constexpr float kLevelFloor = -12.0f;
constexpr double kLog10Of2 = 0.30102999566398120;
constexpr double kLog2Of10 = 3.3219280948873623;

// log10 |x| = ½ log10 |x|² of an input sample (no square root); −inf for silence, which
// the floor then catches. A sample beyond 1.8e19 squares to +inf: held at the largest
// float it still reads as far too loud, and the gain stays finite.
float Level(float power) noexcept {
  constexpr float kPowerCeiling = std::numeric_limits<float>::max();
  const float p = power < kPowerCeiling ? power : (power == power ? kPowerCeiling : power);
  return static_cast<float>(0.5 * kLog10Of2 * ApproxLog2(p));
}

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

void CxAGC::Track(const float* level, std::size_t n) noexcept {
  const float target = target_.load(std::memory_order_relaxed);
  const float attack = attackCoeff_.load(std::memory_order_relaxed);
  const float release = releaseCoeff_.load(std::memory_order_relaxed);
  const int hold = holdSamples_.load(std::memory_order_relaxed);
  const float ceiling = ceiling_.load(std::memory_order_relaxed);
  float logGain = logGain_;
  int holdCount = holdCount_;
  for (std::size_t i = 0; i < n; ++i) {
    gains_[i] = logGain;
    // The output's level, log10 |x·g| = log10 |x| + log g, held at the floor.
    const float out = level[i] + logGain;
    const float error = target - (out > kLevelFloor ? out : kLevelFloor);
    if (error <= 0.0f) {
      logGain += error * attack;
      holdCount = hold;
    } else if (holdCount < 1) {
      logGain += error * release;
    } else {
      --holdCount;
    }
    if (logGain > ceiling) logGain = ceiling;
  }
  logGain_ = logGain;
  holdCount_ = holdCount;
  // 10^g through exp2 (see approx_math.h), a gain per sample.
  for (std::size_t i = 0; i < n; ++i) gains_[i] = static_cast<float>(ApproxExp2(gains_[i] * kLog2Of10));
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
  for (std::size_t done = 0; done < n; done += kChunk) {
    const std::size_t count = std::min(kChunk, n - done);
    cf32* x = block + done;
    // Not std::norm: libstdc++ computes it as |x|² through hypot.
    for (std::size_t i = 0; i < count; ++i) levels_[i] = Level(x[i].real() * x[i].real() + x[i].imag() * x[i].imag());
    Track(levels_.data(), count);
    for (std::size_t i = 0; i < count; ++i) x[i] *= gains_[i];
  }
}

void CxAGC::ProcessPair(float* a, float* b, std::size_t n) noexcept {
  float fixed = 1.0f;
  if (!BeginBlock(fixed)) {
    for (std::size_t i = 0; i < n; ++i) {
      a[i] *= fixed;
      b[i] *= fixed;
    }
    return;
  }
  for (std::size_t done = 0; done < n; done += kChunk) {
    const std::size_t count = std::min(kChunk, n - done);
    float* x = a + done;
    float* y = b + done;
    for (std::size_t i = 0; i < count; ++i) levels_[i] = Level(x[i] * x[i] + y[i] * y[i]);
    Track(levels_.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      x[i] *= gains_[i];
      y[i] *= gains_[i];
    }
  }
}

}  // namespace zv
