#pragma once

// The last stages of a receiver's audio, once per channel block of 512 samples at the
// receiver rate Fv: fade-in, volume and mute, scaling to the 24-bit output
// scale, the output limiter, left/right routing and the integer interpolation to the
// output device rate Fout (first Fv -> 48000 by a = 48000 / Fv, then 48000 -> Fout by
// c = Fout / 48000, both integer divisions).
//
// Level: the interpolation filters have unity DC gain, so zero-stuffing by a · c loses that
// factor; the block is multiplied by a · c before interpolating, and a tone in the pass
// band comes out at the level it went in. For Fv = 11025 (a = 4, c = 1) the audio leaves at
// 44100 samples per second; NominalOutputStep() gives the fractional resampler the ratio
// that brings it to the device rate.
//
// One object per receiver, used by its processing thread. Setup allocates (and designs the
// interpolation filters when a or c change); every other call is allocation- and lock-free.

#include <cstddef>
#include <optional>

#include "dsp/aligned_vector.h"
#include "dsp/fir_filter.h"
#include "dsp/output_limiter.h"

namespace zv {

enum class OutRouting : int { kLeft = 0, kRight = 1, kBoth = 2 };

struct FinishSettings {
  float volume = 1.0f;    // linear gain, (AF level / 218)², 0 … 1
  bool mute = false;      // silences the output (volume taken as 0)
  float modeGain = 3.0f;  // audio gain of the demodulation mode (3 for FM, 6 for AM, …)
  bool nrOn = false;      // noise reduction on: its output is 1.5 times louder
  int routing = 2;        // 0 left only, 1 right only, 2 both (OutRouting); others as 2
};

class AudioFinisher {
 public:
  static constexpr std::size_t kBlock = 512;
  // Largest a · c accepted, and so the largest output block (Fv 12000 -> Fout 192000).
  static constexpr int kMaxUpFactor = 16;
  static constexpr std::size_t kMaxOutput = kBlock * kMaxUpFactor;

  // fvSps, foutSps : as for Setup.
  explicit AudioFinisher(double fvSps = 12000.0, double foutSps = 48000.0);

  // Takes the receiver rate and the output rate. Nothing happens when both are unchanged.
  // Otherwise the per-rate constants are set, the interpolators rebuilt (taps designed,
  // allocation) when a or c changed, and everything reset as by Reset().
  //   fvSps   : receiver rate, 8000 <= Fv <= 48000 (8000, 11025, 12000, 24000, 48000)
  //   foutSps : output rate, a multiple of 48000 in practice, >= 48000
  // Throws std::invalid_argument when a rate is out of range or a · c > kMaxUpFactor.
  void Setup(double fvSps, double foutSps);

  // Clears the limiter and interpolator states and restarts the fade-in (no allocation).
  void Reset() noexcept;

  // Starts the fade-in again from silence (after a mode, filter or option change).
  void RestartFade() noexcept;

  // The fade-in: audio[i] ×= (1 - fade) · 0.2 with fade falling from 1 by half every 0.1 s
  // (the squelch has applied its per-sample gain before). The 0.2 is the headroom the
  // noise reducer, which the owner runs between this call and Finish, works in.
  //   audio : 512 samples, in place, nominal full scale ±1
  void PreNoiseReduction(float* audio) noexcept;

  // Mono audio to the output: ×R = v · g · 8388607 · (1.5 with NR) · 4.9999999 (v the
  // volume, 0 when muted; the 4.9999999 undoes the 0.2 of PreNoiseReduction), output
  // limiter, routing, ×a·c and interpolation.
  //   mono        : 512 samples (left unchanged)
  //   left, right : room for OutputCount() samples each, written
  // Returns OutputCount() (512 · a · c).
  int Finish(const float* mono, const FinishSettings& settings, float* left,
             float* right) noexcept;

  // Stereo broadcast FM: ×0.2 · v · g · 8388607 · (squelchGainAfterBlock + 1e-6) · 4.9999999
  // on each channel (g is the FM gain 3), no fade-in and no limiter, then routing and
  // interpolation as Finish ("right only" takes the right channel).
  //   l, r        : 512 samples each (left unchanged)
  //   left, right : room for OutputCount() samples each, written
  // Returns OutputCount().
  int FinishStereo(const float* l, const float* r, const FinishSettings& settings,
                   float squelchGainAfterBlock, float* left, float* right) noexcept;

  // Whether the output limiter acted during the last Finish (the limiter indicator).
  bool Limited() const noexcept { return limited_; }

  int FirstUpFactor() const noexcept { return a_; }
  int SecondUpFactor() const noexcept { return c_; }
  int OutputCount() const noexcept { return static_cast<int>(kBlock) * a_ * c_; }
  // Input samples per device sample for the fractional resampler: Fv · a · c / Fout
  // (1 when the factors are exact, 44100 / 48000 for Fv 11025 on a 48000 device).
  double NominalOutputStep() const noexcept { return fvSps_ * a_ * c_ / foutSps_; }

 private:
  struct Chain {
    std::optional<FirMultirateReal> first;   // by a, when a > 1
    std::optional<FirMultirateReal> second;  // by c, when c > 1
    void Reset() noexcept;
  };

  // src (512 samples, scaled in place by a · c) through `chain` into dst (OutputCount()).
  void Interpolate(Chain& chain, float* src, float* stage, float* dst) noexcept;

  double fvSps_ = 0.0;
  double foutSps_ = 0.0;
  int a_ = 0;  // 0 until the first Setup
  int c_ = 0;
  float fade_ = 1.0f;
  float fadeDecay_ = 1.0f;
  bool limited_ = false;
  // The right chain carries stereo only; mono uses the left chain and routes afterwards.
  // When stereo resumes after mono, the right chain starts from silence.
  bool rightChainCurrent_ = false;

  OutputLimiter limiter_;
  Chain leftChain_;
  Chain rightChain_;
  AlignedVector<float> leftWork_;    // 512: the mono audio, or the left channel
  AlignedVector<float> rightWork_;   // 512
  AlignedVector<float> leftStage_;   // 512 · a, first-stage output when c > 1
  AlignedVector<float> rightStage_;  // 512 · a
};

}  // namespace zv
