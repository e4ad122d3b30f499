#pragma once

#include <ostream>

namespace zv {

// Runs one receiver's whole chain (conversion, downconversion, channel processing,
// demodulation and the audio finish) on a noisy band with a carrier, for each of the
// modes AM, SAM, LSB, CW, NFM and MFM at input rates 48000, 96000, 192000 and 2048000, and SWFM
// with RDS at 250000 and 2048000, on the calling thread, and prints one JSON object per case with "x_realtime": seconds of
// input processed per second of CPU on one core.
void RunChainBench(double secondsPerCase, std::ostream& out);

// Plays a generated band file through the input engine with 1, 4 and 16 USB receivers
// (each reading the file itself, no audio device: as fast as the machine allows) at
// 192000 and 2048000 samples/s, and prints per case "x_realtime" (seconds of file per
// second of wall time for all receivers together) and the process's peak memory so far
// ("peak_rss_mib").
void RunEngineBench(double secondsOfFile, std::ostream& out);

}  // namespace zv
