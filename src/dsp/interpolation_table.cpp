/*
 * Builds the shared windowed-sinc table once, then a second copy regrouped so the 13 taps of each
 * fractional centre sit side by side in a 16-float row. Both live in function-local statics, so
 * each is built only on its first call and later calls return the same storage.
 * InterpolationKernel reads its values from SharedInterpolationTable.
 */
#include "dsp/interpolation_table.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/aligned_vector.h"

namespace zv {

const float* SharedInterpolationTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(kInterpTableSize);
    const double pi = std::numbers::pi;
    const double span = static_cast<double>(kInterpTableSize - 1);
    for (std::size_t j = 0; j < kInterpTableSize; ++j) {
      // x runs from -7 in steps of 1/20000: j = 0 gives -7, j = 140000 gives 0 and j = 280000
      // gives +7.
      const double x = static_cast<double>(j) * 0.00005 - 7.0;
      // At the centre x is 0, so sinc takes its limit 1 instead of dividing by zero.
      const double sinc = j == kInterpTableCentre ? 1.0 : std::sin(pi * x) / (pi * x);
      const double w = 0.375 - 0.5 * std::cos(2.0 * pi * j / span) + 0.125 * std::cos(4.0 * pi * j / span);
      t[j] = static_cast<float>(sinc * w);
    }
    return t;
  }();
  return table.data();
}

const float* InterpolationKernel(std::size_t centre) {
  constexpr std::size_t kFirst = kInterpTableCentre - kInterpTablePointsPerSample;
  constexpr std::size_t kHalf = kInterpKernelTaps / 2;
  static const AlignedVector<float> kernels = [] {
    const float* table = SharedInterpolationTable();
    AlignedVector<float> k((kInterpTablePointsPerSample + 1) * kInterpKernelStride);
    for (std::size_t c = 0; c <= kInterpTablePointsPerSample; ++c) {
      for (std::size_t tap = 0; tap < kInterpKernelTaps; ++tap) {
        // The index reduces to c + 20000·tap, so row c is the kernel centred at kFirst + c. For
        // example, row 0 reads table[0 … 240000] and row 20000 reads table[20000 … 260000], all
        // inside the 280001 points.
        k[c * kInterpKernelStride + tap] = table[kFirst + c + kInterpTablePointsPerSample * tap -
                                                 kInterpTablePointsPerSample * kHalf];
      }
    }
    return k;
  }();
  // The centre must lie in kFirst … kInterpTableCentre. For example, centre 140000 gives row
  // 20000, the last one.
  return kernels.data() + (centre - kFirst) * kInterpKernelStride;
}

}  // namespace zv
