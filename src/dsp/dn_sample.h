#pragma once

#include <cstddef>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

// Fractional decimator from R1 to the chain rate: r = R1 / Fc input samples per output.
// (TDnSample in the receiver's original design; the alias below keeps that name.)
//
// It interpolates, it does not filter: each output is the input stream evaluated between
// samples with a windowed-sinc kernel, so the input must already be limited to the output's
// band (the band-limiting filter at R1 does that). With an integer ratio it simply keeps
// every r-th sample (r = 1 passes the stream through unchanged).
//
// Fractional geometry. Output j sits at input time t_j = j·r - (H + 1), H = (N - 1) / 2,
// counted in input samples from the first sample after Setup()/Reset() (earlier samples are
// zero): a constant delay of H + 1 input samples. Its kernel has N taps centred on t_j:
//   N = 41 (most modes) or 35 (FM MFM): k(x) = sinc(x) · sin⁴(π (x + H) / (N - 1)), the
//     three-term window 0.375 - 0.5 cos φ + 0.125 cos 2φ, which equals sin⁴(φ/2);
//   N = 13 (FM WFM/SWFM, 192000 outputs/s): the shared interpolation table (sinc with a
//     ±7-sample window, 20000 points per sample), read at the nearest point.
// For N = 41 and 35 the kernel is recomputed for every output with three trigonometric
// calls instead of 3N: sin(π(u + m)) = ±sin(πu) for integer m, and the window's cosines come
// from one rotation by precomputed steps. The result equals the direct evaluation to float
// rounding (a few 1e-7 per tap).
//
// A stream cut into calls of any sizes gives the same output as one call (to the last bit
// of float rounding of the kernel positions).
class FractionalDecimator {
 public:
  static constexpr std::size_t kHistory = 576;   // N kept samples + one call's inputs
  static constexpr std::size_t kMaxChunk = 512;  // inputs taken into the history at a time

  // Builds the shared interpolation table if nobody has (a few ms, kept off the signal
  // thread), and sets up ratio 1.
  FractionalDecimator();

  // ratio : r = R1 / Fc, 1 <= r < 2^31, finite; throws std::invalid_argument otherwise
  // wfm   : FM WFM or SWFM (N = 13, table kernel);  mfm : FM MFM (N = 35);  else N = 41
  // Clears the history and restarts the output timing (no allocation).
  void Setup(double ratio, bool wfm, bool mfm);

  // in  : [n] samples at R1, any n
  // out : room for ⌈n / r⌉ + 1 samples at Fc (may not alias in): a call makes ⌈n / r⌉ or,
  //       when an output time falls within float rounding of the call's end, one more
  //       (the next call then makes one fewer)
  // returns the number of samples written
  std::size_t Run(const cf32* in, std::size_t n, cf32* out) noexcept;

  // Clears the history and restarts the output timing, keeping ratio and kernel.
  void Reset() noexcept;

  double Ratio() const noexcept { return ratio_; }
  int Taps() const noexcept { return taps_; }

  // The kernel loop runs over a fixed count >= the longest kernel, so it compiles to SIMD
  // code without a remainder loop; the entries past N are computed and ignored.
  static constexpr std::size_t kKernelLoop = 48;

 private:
  static constexpr std::size_t kWork = 64;

  std::size_t RunFractional(const cf32* in, std::size_t n, cf32* out) noexcept;
  // Fills kernel_[0 … N-1] for output position position_ (a = its integer part).
  void MakeKernel(double a) noexcept;

  double ratio_ = 1.0;
  bool integer_ = true;
  std::size_t factor_ = 1;     // r when integer
  std::size_t skip_ = 0;       // integer path: inputs to skip before the next kept one
  int taps_ = 41;              // N
  int half_ = 20;              // H
  bool tableMode_ = false;
  double position_ = 20.0;     // next output's position in history_
  AlignedVector<cf32> history_{kHistory};
  // Per-tap constants of the kernel, set by Setup: k - H, (-1)^(k - H), and the cosine and
  // sine of the window's phase step 2πk / (N - 1).
  AlignedVector<float> offset_{kWork};
  AlignedVector<float> sign_{kWork};
  AlignedVector<float> cosStep_{kWork};
  AlignedVector<float> sinStep_{kWork};
  AlignedVector<float> kernel_{kWork};
};

using TDnSample = FractionalDecimator;

}  // namespace zv
