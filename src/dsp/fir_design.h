#pragma once

// Windowed-sinc FIR designs (Blackman window) with double-precision taps.
//
// Both designs write into a caller-owned buffer and allocate nothing, so a filter can be
// redesigned on the signal thread when its rebuild flag is seen. The taps are symmetric
// (linear phase, group delay (tapCount - 1) / 2 samples); odd and even counts both work.
//
// Window: the Blackman window 0.42 - 0.5 cos(2 pi m / (N + 1)) + 0.08 cos(4 pi m / (N + 1)),
// m = 1 ... N for N taps, i.e. the symmetric Blackman window of N + 2 points without its two
// zero end points, so no tap is wasted on a zero. Expected performance of the design: first
// stop-band side lobes near -74 dB, pass-band ripple below 0.002 dB, transition band
// (pass edge to stop edge) about 5.5 / N of the rate wide, centred on the cutoff, where the
// gain is 1/2 (-6 dB).

#include <cstddef>
#include <span>

#include "dsp/aligned_vector.h"

namespace zv {

// Low-pass with unity gain at DC (the taps sum to 1).
// cutoff   : -6 dB frequency as a fraction of the sample rate, 0 < cutoff < 0.5
// taps     : tapCount doubles, written
// tapCount : number of taps, >= 1
// Throws std::invalid_argument for parameters out of range.
void DesignFirLowPass(double cutoff, double* taps, std::size_t tapCount);

// Band-pass with unity gain at the band centre (lowEdge + highEdge) / 2: the low-pass of
// half the band width shifted up by the centre frequency (a cosine modulation), then
// scaled so that the centre gain is exactly 1.
// lowEdge  : lower -6 dB edge as a fraction of the sample rate, 0 <= lowEdge < highEdge
// highEdge : upper -6 dB edge as a fraction of the sample rate, highEdge <= 0.5
// taps     : tapCount doubles, written
// tapCount : number of taps, >= 1
// Throws std::invalid_argument for parameters out of range.
void DesignFirBandPass(double lowEdge, double highEdge, double* taps, std::size_t tapCount);

// An antisymmetric (odd-length, type III) FIR from its first half: taps[k] = firstHalf[k],
// taps[half] = 0, taps[2 half - k] = -firstHalf[k]. Such a filter shifts every frequency by
// exactly 90° against its delay of `half` samples; the phase shifters of the stereo and RDS
// decoders are built this way from fixed tables.
//   firstHalf : the first half of the taps (half >= 1); returns 2 half + 1 float taps
AlignedVector<float> MirrorAntisymmetric(std::span<const double> firstHalf);

}  // namespace zv
