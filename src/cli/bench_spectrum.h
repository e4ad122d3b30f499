#pragma once

#include <iosfwd>

namespace zv {

// Spectrum figures, one JSON object per line: one pass (engine, display mapping and a
// waterfall line) at N = 32768 with 4 segments, and the load of 16 VRXs' main and aux
// spectra at the default settings (N = 1024, 2 segments, Hann, 1024 px, refresh every 59 ms
// and 94 ms), as a fraction of one core.
//   secondsPerCase : measuring time of each case, > 0
void RunSpectrumBench(double secondsPerCase, std::ostream& out);

}  // namespace zv
