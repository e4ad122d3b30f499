#pragma once

#include <ostream>

namespace zv {

// Measures the primitives the receiver chain leans on hardest and prints one JSON
// object per case and input rate: the mixer with the first 34-tap decimate-by-2 stage,
// one 512-sample hop of the 2048-point overlap-save channel filter, and complex
// FFTs of 512 to 32768 points. "x_realtime" is how many times faster than real time one
// receiver runs that step at "input_rate"; "ns_per_op" is the time of one call.
void RunPrimitivesBench(double secondsPerCase, std::ostream& out);

}  // namespace zv
