#pragma once

// Equiripple low-pass filters designed to a mask (-3 dB point and -60 dB stop edge), and the
// masks of the receiver's fixed low-passes.
//
// Interpolators at the end of a receiver's audio chain: the first stage raises the receiver
// rate Fv to 48000 (up factor a = 48000 / Fv), the second raises 48000 to the output device
// rate (up factor c = Fout / 48000).
//
// Each filter removes the images that zero-stuffing leaves at multiples of the input rate
// while keeping the input band. Its mask, as fractions of the stage's *output* rate:
//
//   stage   factor  taps   -3 dB at    -60 dB from   in Hz at the output rate
//   first   a = 2    114   0.23        0.249         11040 / 11952   (48000)
//   first   a = 4    228   0.115       0.1245         5520 /  5976   (48000)
//   first   a = 6    342   0.07667     0.083          3680 /  3984   (48000)
//   second  c = 2     44   0.178       0.241         17088 / 23136   (96000)
//   second  c = 4     88   0.089       0.1205        17088 / 23136   (192000)
//
// The rule behind the table, used for any factor: the first stage has 57 a taps, -3 dB at
// 0.46 / a and -60 dB from 0.498 / a (the input band to 92 % of its Nyquist frequency, and
// every image of it, which starts at 1 / a - 0.498 / a, at least 60 dB down); the second
// stage has 22 c taps, -3 dB at 0.356 / c and -60 dB from 0.482 / c (17 kHz of audio kept,
// everything from 23.1 kHz, where the first image of a 48000 stream begins, removed).
//
// Design method: equiripple (minimax) linear-phase low-pass by the Remez exchange
// (Parks-McClellan), written here: pass band 0 … fp with weight 1/3, stop band from the
// -60 dB frequency to half the rate with weight 1, so the pass-band ripple is three times
// the stop-band ripple. The pass edge fp is then moved (regula falsi) until the response is
// exactly at half power (-3.0103 dB) at the -3 dB frequency. A windowed sinc cannot do this
// at these lengths: its ripple is the same in both bands and its transition wider, so a
// Kaiser window of 114 taps with the best beta and the same -3 dB point reaches only
// -58 dB from 0.249, a Blackman window far less; the equiripple design reaches -65 dB.
//
// The taps are symmetric (linear phase, delay (taps - 1) / 2 output samples) and sum to
// exactly 1, so a stage loses its up factor in level (the stuffed zeros): the caller makes
// that up by multiplying by a · c.
//
// Achieved (float taps, measured by tests/dsp/interpolation_filters_test.cpp against each
// mask): -3.010 dB at the -3 dB frequency in every case, and
//
//   stage  pass edge (ripple p-p)        largest stop-band gain
//   a = 2  0.2196 (10540 Hz) 0.029 dB    -65.1 dB
//   a = 4  0.1098  (5270 Hz) 0.028 dB    -65.5 dB
//   a = 6  0.0732  (3513 Hz) 0.027 dB    -65.6 dB
//   c = 2  0.1406 (13500 Hz) 0.006 dB    -78.9 dB
//   c = 4  0.0702 (13477 Hz) 0.006 dB    -79.5 dB
//   FM composite  0.0716 (13753 Hz at 192000) 0.004 dB   -83.2 dB
//   FM RDS        0.0098  (1887 Hz at 192000) 0.003 dB   -86.1 dB
//   FM audio      0.3066 (14718 Hz at 48000)  0.005 dB   -81.3 dB
//
// with the gain falling monotonically from the pass edge to -3 dB. Every stated mask is
// met. Design time on one core: a = 6 about 30 ms, a = 4 12 ms, the others less.

#include <cstddef>

#include "dsp/aligned_vector.h"

namespace zv {

// The response a low-pass is designed to; frequencies are fractions of the rate the filter
// runs at (for an interpolator, the rate after up-sampling).
struct LowPassMask {
  std::size_t tapCount = 0;   // >= 8
  double halfPowerFreq = 0;   // -3 dB frequency, 0 < halfPowerFreq < stopFreq
  double stopFreq = 0;        // gain <= -60 dB from here to 0.5, stopFreq < 0.5
  bool operator==(const LowPassMask&) const = default;
};

// First stage, Fv -> 48000.   upFactor : a >= 2 (2 for Fv 24000, 4 for 12000 and 11025,
// 6 for 8000). Throws std::invalid_argument for a < 2.
LowPassMask FirstStageMask(int upFactor);

// Second stage, 48000 -> Fout.   upFactor : c >= 2 (2 for 96000, 4 for 192000). Throws
// std::invalid_argument for c < 2.
LowPassMask SecondStageMask(int upFactor);

// Broadcast FM at 192000 samples/s, decimated by 4 to 48000 (taps, -3 dB, -60 dB from):
//   composite (mono, both stereo products)   96 taps   17200 Hz   22900 Hz
//   RDS subcarrier at baseband                40 taps    8800 Hz   22200 Hz
// and the stereo audio low-pass at 48000:   103 taps   15500 Hz   16800 Hz
// The decimators keep 15 kHz of programme and stop everything that would fold back below
// 22.9 kHz (or, for RDS, far beyond its 2.4 kHz band); the audio low-pass removes what is left
// of the 19 kHz pilot and of the 23 … 53 kHz stereo sidebands' residue after decoding.
LowPassMask FmCompositeDecimatorMask();
LowPassMask FmRdsDecimatorMask();
LowPassMask FmAudioLowPassMask();

// What a design achieved.
struct LowPassDesign {
  double passEdge = 0;      // end of the equiripple pass band, fraction of the rate
  double passRippleDb = 0;  // largest pass-band deviation from the DC gain, ± dB
  double stopPeakDb = 0;    // largest gain from stopFreq to 0.5, dB relative to DC
};

// Designs the taps for a mask (see the method above): mask.tapCount symmetric taps summing
// to 1. Takes milliseconds (see above); call it where a stage is set up, never per block.
// Throws std::invalid_argument for a mask out of range (std::runtime_error if the exchange
// failed to converge, which the tested factors never do).
//   mask : the response;  taps : written, mask.tapCount floats
LowPassDesign DesignEquirippleLowPass(const LowPassMask& mask,
                                                    float* taps);

// The taps in a new vector. Every receiver asks for the same few masks (its audio stages,
// the FM decimators): each mask is designed once per process and its taps copied after
// that, so sixteen receivers starting together design each filter once. Thread-safe.
AlignedVector<float> EquirippleLowPassTaps(const LowPassMask& mask);

}  // namespace zv
