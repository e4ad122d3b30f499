#pragma once

#include <ostream>

namespace zv {

// Runs one receiver's whole chain (conversion, downconversion, channel processing,
// demodulation and the audio finish) on a noisy band with a carrier, for each of the
// modes AM, SAM, LSB, CW, NFM and MFM at input rates 48000, 192000 and 2048000, on the
// calling thread, and prints one JSON object per case with "x_realtime": seconds of
// input processed per second of CPU on one core.
void RunChainBench(double secondsPerCase, std::ostream& out);

}  // namespace zv
