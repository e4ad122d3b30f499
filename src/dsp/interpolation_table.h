#pragma once

#include <cstddef>

namespace zv {

// Windowed-sinc values for fractional interpolation, shared by every resampler of the
// program and built once: 280001 points covering t = -7 … +7 input samples in steps of
// 1/20000 sample, value j = sinc(t) · w(j) with t = j / 20000 - 7 and w the three-term
// window 0.375 - 0.5 cos(2πj/280000) + 0.125 cos(4πj/280000). A 13-tap kernel at
// fractional offset f reads table[c + 20000 k], k = -6 … 6, c = kInterpTableCentre - f·20000.
inline constexpr std::size_t kInterpTableSize = 280001;
inline constexpr std::size_t kInterpTableCentre = 140000;
inline constexpr std::size_t kInterpTablePointsPerSample = 20000;

// The table; built on the first call (thread-safe), so constructors of its users call it
// to keep the one-time cost (a few ms) off the signal thread.
const float* SharedInterpolationTable();

// The same values kernel by kernel: the 13 taps table[c + 20000 k], k = -6 … 6, of the
// kernel at centre c (kInterpTableCentre - 20000 ≤ c ≤ kInterpTableCentre, fractional
// offsets 1 … 0) side by side, so an output reads one or two cache lines instead of 13
// lines 80 KB apart. Built on the first call, like the table.
inline constexpr std::size_t kInterpKernelTaps = 13;
inline constexpr std::size_t kInterpKernelStride = 16;  // floats per kernel (64 bytes)
const float* InterpolationKernel(std::size_t centre);

}  // namespace zv
