#pragma once

#include <cstddef>

#include "dsp/sample_types.h"

// Symmetric data windows for spectra and windowed-sinc filter design. All are the cosine sums
//   w(i) = a0 - a1 cos(2π i / (n-1)) + a2 cos(4π i / (n-1)),   i = 0 … n-1,
// so w(0) = w(n-1) and the peak sits in the middle. A one-point window is w = 1 (the formula
// would divide by zero; a single sample should pass unchanged).
//
// Coefficients are evaluated in double and each pair w(i), w(n-1-i) from the same value, so
// the float windows are exactly symmetric.

namespace zv {

enum class WindowKind {
  kHann,      // a0 = 0.5,  a1 = 0.5,  a2 = 0
  kBlackman,  // a0 = 0.42, a1 = 0.5,  a2 = 0.08
  kHamming,   // a0 = 0.54, a1 = 0.46, a2 = 0
};

// w(i) of an n-point window.
//   i : 0 ≤ i < n;  n ≥ 1
double WindowValue(WindowKind kind, std::size_t i, std::size_t n);

// srcDst[i] *= w(i) on both the real and the imaginary part.
//   srcDst : [n] complex, in place; n = 0 does nothing
void ApplyWindow(WindowKind kind, cf32* srcDst, std::size_t n);

// srcDst[i] *= w(i) with the one-parameter Blackman family
//   w(i) = (alpha + 1)/2 - 0.5 cos(2π i / (n-1)) - (alpha/2) cos(4π i / (n-1)).
// alpha = -0.16 is the classic Blackman window, alpha = 0 is Hann; more negative alpha widens
// the main lobe and lowers the side lobes.
//   alpha  : shape parameter, typically -0.25 … 0
//   srcDst : [n] real, in place; n = 0 does nothing
void ApplyBlackmanFamilyWindow(float alpha, float* srcDst, std::size_t n);

}  // namespace zv
