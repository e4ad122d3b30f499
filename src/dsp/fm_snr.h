#pragma once

// Noise reduction of the FM stereo difference signal (L−R) by spectral subtraction.
//
// Stereo FM is much noisier than mono because the difference signal sits on the 38 kHz
// subcarrier, where the discriminator's noise is strongest. The stereo decoder multiplies
// the multiplex signal by the 38 kHz reference (sine) to recover L−R, and by the quadrature
// reference (cosine) as well: that second product carries no programme, only noise of the
// same spectrum and level. It is therefore a running, per-bin measure of the noise in the
// difference signal, and its smoothed magnitude is subtracted from the difference
// signal's magnitude spectrum.
//
// Per 512-sample block, two passes of 256 new samples each: the newest 512 samples of both
// signals are Hann-windowed and transformed (512-point complex FFT, the real signal placed
// in both the real and the imaginary part); per bin
//   estimate  = (9 · estimate + |N|) · 0.1            (time constant 9.5 passes ≈ 51 ms)
//   magnitude = max(|S| − level · estimate, 0.08 · estimate)
// keeps the phase of S, transforms back and overlap-adds with a hop of 256. The floor
// 0.08 · estimate keeps a faint, steady noise bed instead of the "musical" bursts that full
// subtraction to zero leaves behind; note that it also applies at level 0, so bins of S
// weaker than 0.08 · estimate are raised to it even then.
//
// Window: the periodic Hann window (0.5 − 0.5 cos(2π i / 512)), whose copies shifted by 256
// add up to exactly 1, so the analysis window alone reconstructs the input at unity gain
// when no bin is changed.
//
// Delay: kDelaySamples = 256. The output of a pass is the half of the overlap-add buffer
// that both overlapping frames have completed, i.e. the older half of the newest frame.
// The mono (L+R) signal must be delayed by the same amount to stay aligned.
//
// Memory: the constructor plans the FFT and allocates every buffer; Reset() and Process()
// allocate nothing.

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/fft.h"
#include "dsp/sample_types.h"

namespace zv {

class FmSnrReducer {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kDelaySamples = 256;

  FmSnrReducer();

  // Clears the signal histories, the noise estimate and the overlap-add buffer.
  void Reset() noexcept;

  // One block at 48000 samples/s.
  //   s     : [kBlock] stereo difference (L−R), replaced by the noise-reduced difference,
  //           delayed by kDelaySamples
  //   n     : [kBlock] quadrature product of the stereo decoder (noise reference), same
  //           scaling as s
  //   level : subtraction strength, slider position 0 … 200 / 65, so 0 … about 3.1 (0 subtracts
  //           nothing; 1 subtracts the mean noise magnitude)
  void Process(float* s, const float* n, float level) noexcept;

 private:
  static constexpr int kFftOrder = 9;
  static constexpr std::size_t kFftSize = std::size_t{1} << kFftOrder;  // 512
  static constexpr std::size_t kHop = kFftSize / 2;                     // 256
  static constexpr std::size_t kHistory = kHop + kBlock;                // 768

  // One pass: frames sHistory_/nHistory_ from `offset` (kFftSize samples), writes kHop
  // finished output samples to out.
  void Pass(std::size_t offset, float level, float* out) noexcept;

  ComplexFft fft_{kFftOrder};
  AlignedVector<float> window_{kFftSize};
  // Oldest kHop samples carried from the previous block, then the kBlock new ones.
  AlignedVector<float> sHistory_{kHistory};
  AlignedVector<float> nHistory_{kHistory};
  AlignedVector<cf32> sSpectrum_{kFftSize};
  AlignedVector<cf32> nSpectrum_{kFftSize};
  AlignedVector<float> noiseEstimate_{kFftSize};  // per bin, magnitude of the N transform
  // Overlap-add accumulator: [0, kHop) holds the previous frame's newer half, [kHop,
  // kFftSize) is empty between passes.
  AlignedVector<float> overlap_{kFftSize};
};

}  // namespace zv
