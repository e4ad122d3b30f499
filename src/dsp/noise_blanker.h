#pragma once

// Impulse noise blanker on the complex signal of a receiver.
//
// A running average of the magnitude follows the steady level of the band; a sample whose
// magnitude departs from it by more than the threshold is taken for an impulse (ignition,
// switching spikes, lightning crashes). The output runs 2 samples behind the input, so the
// gate can close on the 2 samples before the one that triggered it (the leading edge of
// the impulse, already under way when it crosses the threshold) and stays closed for 4
// samples: x[j-2] … x[j+1] become 0. Another trigger inside those 4 samples restarts the
// count, so a burst is blanked whole.
//
// One instance per place in the chain: wide band at the input rate before the mixer, or
// narrow band at the first decimated rate R1. Per-block calls never allocate or lock.

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

class NoiseBlanker {
 public:
  static constexpr std::size_t kBlock = 512;
  // Output delay in samples, which is also how far before a trigger blanking begins.
  static constexpr std::size_t kDelay = 2;
  // Samples blanked by one trigger.
  static constexpr int kBlankLength = 4;

  NoiseBlanker();

  // Clears the delay (the output starts with kDelay zeros), opens the gate and restarts
  // the average, which the next block seeds with its mean magnitude. No allocation.
  void Reset() noexcept;

  // Weight of the magnitude average for a blanker running at rateSps: 10 / rate, a time
  // constant of 0.1 s at any rate.
  //   rateSps : sample rate where Blank is called (Fin before the mixer, R1 after the first
  //             decimation), > 10
  static double AveragingWeight(double rateSps) noexcept { return 10.0 / rateSps; }

  // Blanks impulses in one block, in place; the block comes out delayed by kDelay samples.
  //   block512        : [kBlock] complex samples, in place
  //   averagingWeight : a, the weight of each new magnitude in the running average,
  //                     0 < a <= 1 (see AveragingWeight)
  //   threshold       : linear magnitude deviation from the average that marks an impulse,
  //                     >= 0, in the units of the samples (10^(dB / 20), -130 … 0 dB)
  // A non-finite sample always blanks and leaves the average as it was, so one NaN from
  // upstream cannot poison the average and switch the blanker off for good.
  void Blank(cf32* block512, double averagingWeight, float threshold) noexcept;

 private:
  AlignedVector<cf32> work_;       // kDelay held samples, then the new block
  AlignedVector<float> magnitude_;  // |x| of the new block
  double average_ = 0.0;
  bool averageStarted_ = false;
  bool gateOpen_ = true;
  int counter_ = kBlankLength;
};

}  // namespace zv
