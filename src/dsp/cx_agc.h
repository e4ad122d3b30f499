#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "dsp/sample_types.h"

namespace zv {

// Automatic gain control working in log10 units: the gain chases the level that would
// bring the output magnitude to the target, fast (attack) when the output is too loud,
// slowly (release) when it is too quiet, and only after the hold time has passed since
// the last loud sample. One instance per signal (main channel, SAM carrier, RDS).
//
// Settings are written by the control thread and read per block by the signal thread:
// each setter recomputes its coefficients at once and stores them as atomics, so a
// block may see a mix of old and new values for one block, never a torn value.
class CxAGC {
 public:
  // rateSps : samples per second of the signal it runs on, > 0
  explicit CxAGC(double rateSps = 12000.0);

  void SetRate(double rateSps);
  void SetAttack(double ms);   // > 0
  void SetRelease(double ms);  // > 0
  void SetHold(double ms);     // >= 0
  // Largest gain, log10 units (5.5 = 110 dB).
  void SetCeiling(double logGain);
  // Gain while off: 10^x.
  void SetFixedGain(double x);
  // Output magnitude to aim for (linear, > 0).
  void SetTarget(double level);
  // Switching on starts from the ceiling gain with no hold.
  void SetOn(bool on);

  // block : n complex samples, in place.
  void Process(cf32* block, std::size_t n) noexcept;
  // a, b : n samples each, in place; the gain follows the magnitude of (a[i], b[i]).
  void ProcessPair(float* a, float* b, std::size_t n) noexcept;

  // Current gain, log10 units.
  float LogGain() const noexcept { return logGain_; }
  bool On() const noexcept { return on_.load(std::memory_order_relaxed); }

 private:
  void Recompute() noexcept;
  // Runs the gain over n ≤ kChunk input levels (log10 |x|) and leaves the linear gain for
  // each sample in gains_. Only this loop is sequential (each step needs the last gain);
  // the logarithms before it and the exponentials after it run free of that chain.
  void Track(const float* level, std::size_t n) noexcept;
  // Applies a pending switch-on; false (with the fixed gain) when the AGC is off.
  bool BeginBlock(float& fixedGain) noexcept;

  // Settings (control thread).
  std::atomic<double> rateSps_;
  std::atomic<double> attackMs_{2.0};
  std::atomic<double> releaseMs_{4000.0};
  std::atomic<double> holdMs_{0.0};
  std::atomic<float> ceiling_{5.5f};
  std::atomic<float> fixedGain_{1.0f};
  std::atomic<float> target_;
  std::atomic<bool> on_{true};
  std::atomic<bool> restart_{false};  // switched on: start from the ceiling
  // Derived coefficients.
  std::atomic<float> attackCoeff_{0.0f};
  std::atomic<float> releaseCoeff_{0.0f};
  std::atomic<int> holdSamples_{0};

  // Signal state (signal thread).
  static constexpr std::size_t kChunk = 256;
  float logGain_ = 0.0f;
  int holdCount_ = 0;
  std::array<float, kChunk> levels_{};  // log10 |x| of the input samples
  std::array<float, kChunk> gains_{};   // log gain, then the linear gain, per sample
};

}  // namespace zv
