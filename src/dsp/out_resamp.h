#pragma once

#include <atomic>
#include <cstddef>

#include "dsp/aligned_vector.h"

namespace zv {

// Fractional resampler between a receiver's audio and a sound card whose clock is not the
// receiver's (COutResamp in the receiver's original design; the alias below keeps that
// name): the sound card plays 48000 samples per second by its own crystal while the
// audio arrives at 48000 by the input's crystal, so the output queue would slowly fill or
// drain. Each output sample is interpolated at a fractional position of the input stream
// with a 13-tap windowed-sinc kernel read from the shared interpolation table (no
// trigonometry per sample), and the position advances by `step` input samples per output
// sample. Control() steers the step once per receiver block so that the sound card's queue
// stays at 20 buffers of 512: a fuller queue makes the step larger (fewer samples).
//
// Nominal step: 1 when the interpolation factors are exact; for the 11025 family on a
// 48000 device the audio arrives at 44100 and the nominal step is 44100 / 48000. The
// control acts around it multiplicatively: step = nominal · (1 + b · 0.001041666), so the
// correction is the same relative range (±1 % for |b| <= 10) whatever the nominal.
//
// Delay: 7 input samples (6 for the kernel's half length, 1 for the kept history).
//
// Used by the receiver's processing thread only; queuedSamples is shared with the audio
// callback, which subtracts 512 per played buffer.
class OutputResampler {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr std::size_t kTaps = 13;
  static constexpr std::size_t kHalfLength = 6;
  static constexpr std::size_t kRingSize = 1536;  // holds up to 1535 samples
  static constexpr double kTargetBuffers = 20.0;
  static constexpr double kStepPerCorrection = 0.001041666;

  OutputResampler();

  // Empty histories and rings, position at the first sample, control states 0, step at
  // its nominal value. No allocation.
  void Reset() noexcept;

  // Step for no correction: input samples per output sample, 0.75 … 1.5 (the ring then
  // never holds more than 512 + 1024 samples between Takes). Takes effect at once.
  // Throws std::invalid_argument out of range.
  void SetNominalStep(double step);

  // left, right : 512 new input samples each. Writes about 512 / step samples per
  // channel to the output rings. If the rings overflow (the caller did not Take), the
  // oldest samples are dropped.
  void Put(const float* left, const float* right) noexcept;

  // Samples waiting in each output ring.
  int Available() const noexcept;

  // Takes 512 samples per channel. Returns false and writes nothing when fewer than 512
  // are available.
  //   left, right : 512 samples each, written
  bool Take(float* left, float* right) noexcept;

  // Rate control, once per receiver block after the block's Puts and Takes.
  //   fvSps         : receiver rate (the block period is 512 / Fv), > 0
  //   queuedSamples : the output's count of samples written and not yet played; the
  //                   samples produced since the last call are added to it
  //   playing       : the output stream is playing
  //   filePlaying   : a file is being played (its reader paces itself)
  //   locked        : the user locked the resampler
  // With the stream stopped, a file playing or the lock on, the correction is 0 and the
  // error states are left as they are; otherwise the queue error (in buffers from 20) is
  // smoothed with a 0.02 Hz low-pass and the correction b = 0.5 error + 0.01 d(error)/dt.
  void Control(double fvSps, std::atomic<int>& queuedSamples, bool playing, bool filePlaying,
               bool locked) noexcept;

  double Step() const noexcept { return step_; }
  double Error() const noexcept { return error_; }
  // Set while |error| > 0.6 buffers, cleared below 0.1: the queue is being steered.
  bool Active() const noexcept { return active_; }

 private:
  static constexpr std::size_t kHistorySize = 576;  // 13 kept + 512 new, rounded up

  AlignedVector<float> historyLeft_;
  AlignedVector<float> historyRight_;
  AlignedVector<float> ringLeft_;
  AlignedVector<float> ringRight_;
  std::size_t writeIndex_ = 0;
  std::size_t readIndex_ = 0;
  double position_ = 0.0;      // of the next output, in history indices
  bool started_ = false;       // an output has been made since Reset
  int produced_ = 0;           // outputs since the last Control
  double nominalStep_ = 1.0;
  double correction_ = 0.0;    // b
  double step_ = 1.0;
  double error_ = 0.0;         // buffers
  double previousError_ = 0.0;
  bool active_ = false;
};

using COutResamp = OutputResampler;

}  // namespace zv
