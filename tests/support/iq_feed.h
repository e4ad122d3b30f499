#pragma once

// Turns test IQ at full scale ±1 into the 24-bit integers the chain's input carries.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace zv::test {

inline std::int32_t To24(float v) {
  const double s = std::nearbyint(static_cast<double>(v) * 8388608.0);
  return static_cast<std::int32_t>(std::clamp(s, -8388608.0, 8388607.0));
}

// Interleaved I/Q int32 pairs (the sound-card FIFO layout).
inline std::vector<std::int32_t> Interleave24(const std::vector<std::complex<float>>& x) {
  std::vector<std::int32_t> out(2 * x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    out[2 * i] = To24(x[i].real());
    out[2 * i + 1] = To24(x[i].imag());
  }
  return out;
}

}  // namespace zv::test
