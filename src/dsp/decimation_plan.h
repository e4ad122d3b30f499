#pragma once

namespace zv {

// How a receiver's downconverter gets from the input rate Fin to its chain rate Fc:
// k decimate-by-2 stages bring the stream to R1 = Fin / 2^k, a 1537-tap FFT filter at R1
// limits it to the wanted band, and a windowed-sinc fractional decimator takes R1 to Fc
// (ratio r = R1 / Fc >= 1).
//
// The stages exist in a fixed order A, B, C, D, E. A to D use the 34-tap low-pass
// (-1 dB at 0.10 of its input rate, -60 dB from 0.22), E the sharper 62-tap one (-1 dB at
// 0.175, -60 dB from 0.234).
//
// What the stages must guarantee. The channel never uses more than B = ±0.48·Fc around
// 0 Hz (the band-limiting filter after the stages cuts there), so a stage with input rate
// Fs only has to
//   - pass B:                 B <= pass edge · Fs        (0.10 Fs, or 0.175 Fs for E), and
//   - not alias into B:       everything that folds onto B comes from |f| >= Fs/2 - B,
//                             which must lie in the stop band: B <= (0.5 - stop edge) · Fs
//                             (0.28 Fs, or 0.266 Fs for E).
// The pass-band condition is the stricter one for both filters. What a stage folds onto
// the rest of its output band (between B and Fs/4) is removed by the band-limiting filter,
// so the stages need no guard band beyond B.
//
// The rule. The last stage to run has the lowest input rate, so it gets the sharp filter:
// whenever any stage runs, E runs last; the k - 1 stages before it are A, B, C, D in that
// order from the top (k = 1: E; 2: A E; 3: A B E; 4: A B C E; 5: all). E's input rate is
// 2·R1, so k is the largest number of stages, at most 5, with
//       0.48·Fc <= 0.175 · 2·R1,  i.e.  R1 >= (48/35)·Fc ≈ 1.371·Fc.
// The 34-tap stage before E then sees at least 5.49·Fc, above the 4.8·Fc it needs. With no
// stage running R1 = Fin (then r may be anything >= 1). Running as many stages as the rule
// allows minimises the work, which is paid per input sample. A side effect worth keeping:
// whenever a stage runs, r >= 1.371, so the wanted band sits below 0.35 of R1, well inside
// the flat part of the fractional decimator's interpolation kernel.
//
// Five stages are all there are: for Fin above 2^5 · 1.371·Fc (526.6 kS/s for Fc = 12000)
// R1 stays above the minimum, which costs only work at R1 (band-limiting FFT, fractional
// decimator with r up to 39 at 10 MS/s).
//
// The plan for the standard rates and some receiver rates (k, stages, R1 in samples/s, r):
//
//    Fin      Fc      k  stages     R1        r
//    8000     8000    0  -          8000      1
//    11025    8000    0  -          11025     1.378125
//    11025    11025   0  -          11025     1
//    16000    8000    0  -          16000     2
//    16000    11025   0  -          16000     1.451247
//    16000    12000   0  -          16000     1.333333
//    22050    8000    1  E          11025     1.378125
//    22050    11025   0  -          22050     2
//    22050    12000   0  -          22050     1.8375
//    24000    8000    1  E          12000     1.5
//    24000    11025   0  -          24000     2.176871
//    24000    12000   0  -          24000     2
//    24000    24000   0  -          24000     1
//    32000    8000    1  E          16000     2
//    32000    11025   1  E          16000     1.451247
//    32000    12000   0  -          32000     2.666667
//    32000    24000   0  -          32000     1.333333
//    44100    8000    2  A E        11025     1.378125
//    44100    11025   1  E          22050     2
//    44100    12000   1  E          22050     1.8375
//    44100    24000   0  -          44100     1.8375
//    48000    8000    2  A E        12000     1.5
//    48000    11025   1  E          24000     2.176871
//    48000    12000   1  E          24000     2
//    48000    24000   0  -          48000     2
//    48000    48000   0  -          48000     1
//    88200    8000    3  A B E      11025     1.378125
//    88200    11025   2  A E        22050     2
//    88200    12000   2  A E        22050     1.8375
//    88200    24000   1  E          44100     1.8375
//    88200    48000   0  -          88200     1.8375
//    96000    8000    3  A B E      12000     1.5
//    96000    11025   2  A E        24000     2.176871
//    96000    12000   2  A E        24000     2
//    96000    24000   1  E          48000     2
//    96000    48000   0  -          96000     2
//    176400   8000    4  A B C E    11025     1.378125
//    176400   11025   3  A B E      22050     2
//    176400   12000   3  A B E      22050     1.8375
//    176400   24000   2  A E        44100     1.8375
//    176400   48000   1  E          88200     1.8375
//    192000   8000    4  A B C E    12000     1.5
//    192000   11025   3  A B E      24000     2.176871
//    192000   12000   3  A B E      24000     2
//    192000   24000   2  A E        48000     2
//    192000   48000   1  E          96000     2
//    192000   192000  0  -          192000    1
//    250000   8000    4  A B C E    15625     1.953125
//    250000   11025   4  A B C E    15625     1.417234
//    250000   12000   3  A B E      31250     2.604167
//    250000   24000   2  A E        62500     2.604167
//    250000   48000   1  E          125000    2.604167
//    250000   192000  0  -          250000    1.302083
//    1024000  8000    5  A B C D E  32000     4
//    1024000  11025   5  A B C D E  32000     2.902494
//    1024000  12000   5  A B C D E  32000     2.666667
//    1024000  24000   4  A B C E    64000     2.666667
//    1024000  48000   3  A B E      128000    2.666667
//    1024000  192000  1  E          512000    2.666667
//    2048000  8000    5  A B C D E  64000     8
//    2048000  11025   5  A B C D E  64000     5.804989
//    2048000  12000   5  A B C D E  64000     5.333333
//    2048000  24000   5  A B C D E  64000     2.666667
//    2048000  48000   4  A B C E    128000    2.666667
//    2048000  192000  2  A E        512000    2.666667
//    2400000  8000    5  A B C D E  75000     9.375
//    2400000  11025   5  A B C D E  75000     6.802721
//    2400000  12000   5  A B C D E  75000     6.25
//    2400000  24000   5  A B C D E  75000     3.125
//    2400000  48000   5  A B C D E  75000     1.5625
//    2400000  192000  3  A B E      300000    1.5625
//    10000000 8000    5  A B C D E  312500    39.0625
//    10000000 11025   5  A B C D E  312500    28.344671
//    10000000 12000   5  A B C D E  312500    26.041667
//    10000000 24000   5  A B C D E  312500    13.020833
//    10000000 48000   5  A B C D E  312500    6.510417
//    10000000 192000  5  A B C D E  312500    1.627604

inline constexpr int kDecimationStages = 5;  // A, B, C, D, E

struct DecimationPlan {
  int stageCount;                     // k, 0 … 5
  bool stageOn[kDecimationStages];    // A, B, C, D, E: whether each stage runs
  double r1Sps;                       // R1 = Fin / 2^k, samples/s
  double ratio;                       // r = R1 / Fc >= 1
};

// Input-rate fraction up to which stage E's 62-tap low-pass is within 1 dB.
inline constexpr double kLongStagePassEdge = 0.175;
// The part of the chain rate the receiver keeps: the band-limiting filter's edge, ±0.48·Fc.
inline constexpr double kWantedBandFraction = 0.48;

// inputRateSps : Fin, samples/s, finite, > 0
// chainRateSps : Fc, samples/s, finite, 0 < Fc <= Fin
// Throws std::invalid_argument otherwise (a chain rate above the input rate is refused by
// the caller: the modes that need it are unavailable at that input rate).
DecimationPlan PlanDecimation(double inputRateSps, double chainRateSps);

}  // namespace zv
