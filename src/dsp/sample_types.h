#pragma once

#include <complex>

namespace zv {

// Complex sample of the chain: two 32-bit floats, real (I) first. std::complex<float>
// has exactly this layout, so vectors of it can be handed to FFTW and VOLK unchanged.
using cf32 = std::complex<float>;

// Double-precision complex, used where long recursions need the extra mantissa
// (notch and DC-blocking biquad cascades).
using cf64 = std::complex<double>;

}  // namespace zv
