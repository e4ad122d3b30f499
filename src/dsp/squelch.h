#pragma once

// Carrier squelch of a receiver: decides once per block from the channel signal's power
// whether the audio is gated, and gates it with a smooth gain so opening and closing make
// no click.
//
// Decision (per block of 512 samples): the level R = 20 log10(0.707945 · rms + 1e-10) dB
// (rms of the channel-filtered complex signal, full scale 1) against the threshold L:
//  - R >= L opens the squelch and reloads the hang count (3 blocks, 1 in FM);
//  - R < L − 3 dB counts the hang down; the squelch closes when it reaches 0;
//  - L − 3 <= R < L keeps the present state (hysteresis: a signal hovering at the
//    threshold does not chatter).
// Off, it is always open.
//
// Gain (per audio sample at the receiver rate): open, w ← 0.9875 w + 0.0125 (rises to 1
// with a time constant of 80 samples); closed, w ← 0.995 w (falls by 1/e in 200 samples).
// The audio is multiplied by w + 1e-6, so a closed squelch leaves a floor of −120 dB.
//
// Call sequence per block: Decide(...) after the S-meter measurement, then ApplyGain on
// the 512 mono audio samples (or AdvanceGain(512) for stereo, which uses the gain after
// the block for the whole block). Nothing allocates.

#include <cstddef>

namespace zv {

class Squelch {
 public:
  static constexpr std::size_t kBlock = 512;
  // Closing hysteresis: the level must fall this far below the threshold to count down.
  static constexpr double kHysteresisDb = 3.0;
  // Blocks below the hysteresis band before the squelch closes.
  static constexpr int kHangBlocksFm = 1;
  static constexpr int kHangBlocksOther = 3;
  // Added to the gain so a closed squelch never multiplies by exactly 0.
  static constexpr float kGainFloor = 1e-6f;

  // Threshold from the squelch slider: position / 218 · 100 − 130 dB.
  //   position : 0 … 218 → −130 … −30 dB
  static float LevelFromSlider(int position) noexcept;

  // Open, hang count and gain 0 (the audio rises from silence once open).
  void Reset() noexcept;

  // Once per block.
  //   blockPower : Σ |x|² over the block's 512 complex channel samples, >= 0
  //   on         : the squelch is switched on ("SQLC")
  //   levelDb    : threshold L in dB relative to full scale, −130 … −30
  //   mode       : VrxMode (kModeFm hangs 1 block, the others 3)
  void Decide(double blockPower, bool on, float levelDb, int mode) noexcept;

  bool Closed() const noexcept { return closed_; }

  // Advances the gain over n samples and multiplies audio[i] by (w + kGainFloor), w taken
  // after its update for sample i.
  //   audio : [n] samples, in place;  n : samples, normally kBlock
  void ApplyGain(float* audio, std::size_t n) noexcept;

  // Advances the gain over n samples without audio; returns w after the last one.
  //   n : samples, normally kBlock
  float AdvanceGain(std::size_t n) noexcept;

  // The gain w after the last sample processed, 0 … 1 (without the floor).
  float Gain() const noexcept { return gain_; }

 private:
  float NextGain() noexcept;

  bool closed_ = false;
  int hang_ = 0;
  float gain_ = 0.0f;
};

}  // namespace zv
