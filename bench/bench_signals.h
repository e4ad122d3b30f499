#pragma once

// Inputs shared by the benchmarks.

#include <cstddef>
#include <random>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv::bench {

// n complex samples with both parts uniform in [-1, 1), 64-byte aligned.
inline AlignedVector<cf32> RandomBlock(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  AlignedVector<cf32> v(n);
  for (cf32& x : v) x = cf32(uniform(rng), uniform(rng));
  return v;
}

}  // namespace zv::bench
