/*
 * Resamples stereo 512-sample blocks by an adjustable ratio and trims that ratio to keep a shared
 * output queue near a target. Put interpolates each block with a 13-tap kernel read from a shared
 * table, advancing step_ input samples per output, and writes the results into a ring. Take hands
 * out 512-sample blocks from that ring. Put records its output count in produced_, which Control
 * adds to the queue counter; Control then sets the step_ that the next Put uses.
 */
#include "dsp/out_resamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "dsp/interpolation_table.h"
#include "dsp/vec_ops.h"

namespace zv {
namespace {

constexpr double kPointsPerSample = static_cast<double>(kInterpTablePointsPerSample);
constexpr double kControlBandwidthHz = 0.02;  // of the queue-error smoothing
constexpr double kProportional = 0.5;
constexpr double kDerivative = 0.01;          // per buffer per second
constexpr double kActivateAbove = 0.6;        // buffers
constexpr double kDeactivateBelow = 0.1;

}  // namespace

OutputResampler::OutputResampler()
    : historyLeft_(kHistorySize), historyRight_(kHistorySize), ringLeft_(kRingSize), ringRight_(kRingSize) {
  InterpolationKernel(kInterpTableCentre);  // built here, off the signal thread
  Reset();
}

void OutputResampler::Reset() noexcept {
  historyLeft_.Zero();
  historyRight_.Zero();
  ringLeft_.Zero();
  ringRight_.Zero();
  writeIndex_ = 0;
  readIndex_ = 0;
  // The position indexes the history; starting at kHalfLength centres the first output on history
  // sample 6, which has a full half-kernel of cleared samples on each side.
  position_ = static_cast<double>(kHalfLength);
  started_ = false;
  produced_ = 0;
  error_ = 0.0;
  previousError_ = 0.0;
  active_ = false;
  correction_ = 0.0;
  step_ = nominalStep_;
}

void OutputResampler::SetNominalStep(double step) {
  if (!(step >= 0.75 && step <= 1.5)) throw std::invalid_argument("nominal step out of 0.75 … 1.5");
  nominalStep_ = step;
  // The current correction is kept, so a new nominal step takes effect at once without restarting
  // the loop.
  step_ = nominalStep_ * (1.0 + correction_ * kStepPerCorrection);
}

void OutputResampler::Put(const float* left, const float* right) noexcept {
  // History: samples 0 … 12 are the last 13 of the previous block, 13 … 524 the new ones.
  Copy(left, historyLeft_.data() + kTaps, kBlock);
  Copy(right, historyRight_.data() + kTaps, kBlock);
  // The history moves down by kBlock, so the read position moves with it; before the first output
  // the position already indexes the new history.
  if (started_) position_ -= static_cast<double>(kBlock);

  const std::size_t end = kHalfLength + kBlock;
  for (;;) {
    const auto index = static_cast<std::size_t>(position_);
    if (index >= end) break;
    // Kernel tap k weighs history[index - 6 + k] by sinc(k - 6 - frac), read at
    // table[centre - frac · 20000 + 20000 (k - 6)].
    const double frac = position_ - static_cast<double>(index);
    // Rounds to the nearest table point: with frac 0.25 the kernel is read 5000 points before
    // kInterpTableCentre.
    const auto centre = static_cast<std::size_t>(
        static_cast<double>(kInterpTableCentre) - frac * kPointsPerSample + 0.5);
    const float* kernel = InterpolationKernel(centre);
    const std::size_t first = index - kHalfLength;
    ringLeft_[writeIndex_] = DotProduct(kernel, historyLeft_.data() + first, kTaps);
    ringRight_[writeIndex_] = DotProduct(kernel, historyRight_.data() + first, kTaps);
    writeIndex_ = writeIndex_ + 1 == kRingSize ? 0 : writeIndex_ + 1;
    // A full ring drops its oldest sample rather than wrap onto itself.
    if (writeIndex_ == readIndex_) readIndex_ = readIndex_ + 1 == kRingSize ? 0 : readIndex_ + 1;
    ++produced_;
    started_ = true;
    position_ += step_;
  }

  // The last kTaps samples become the lead-in, so kernels near the start of the next block read
  // real samples.
  Copy(historyLeft_.data() + kBlock, historyLeft_.data(), kTaps);
  Copy(historyRight_.data() + kBlock, historyRight_.data(), kTaps);
}

int OutputResampler::Available() const noexcept {
  const std::ptrdiff_t n =
      static_cast<std::ptrdiff_t>(writeIndex_) - static_cast<std::ptrdiff_t>(readIndex_);
  // A full ring drops its oldest sample, so the count stays below kRingSize.
  return static_cast<int>(n < 0 ? n + static_cast<std::ptrdiff_t>(kRingSize) : n);
}

bool OutputResampler::Take(float* left, float* right) noexcept {
  if (Available() < static_cast<int>(kBlock)) return false;
  // A block that straddles the ring's end is copied in two parts; otherwise the second copy is
  // empty.
  const std::size_t firstPart = std::min(kBlock, kRingSize - readIndex_);
  Copy(ringLeft_.data() + readIndex_, left, firstPart);
  Copy(ringRight_.data() + readIndex_, right, firstPart);
  Copy(ringLeft_.data(), left + firstPart, kBlock - firstPart);
  Copy(ringRight_.data(), right + firstPart, kBlock - firstPart);
  readIndex_ = (readIndex_ + kBlock) % kRingSize;
  return true;
}

void OutputResampler::Control(double fvSps, std::atomic<int>& queuedSamples, bool playing,
                         bool filePlaying, bool locked) noexcept {
  // The produced samples join the queue count in every state: kept back they would leave
  // the count short (the callback subtracts regardless) and grow without bound while locked.
  const int queued = queuedSamples.fetch_add(produced_, std::memory_order_acq_rel) + produced_;
  produced_ = 0;
  // Outside live playback the correction is zeroed, so the step returns to nominal while the
  // smoothed error keeps its last value.
  if (!playing || filePlaying || locked) {
    correction_ = 0.0;
  } else {
    const double period = static_cast<double>(kBlock) / fvSps;
    // One-pole smoothing with a 0.02 Hz bandwidth, updated once per block: at 48000 samples/s the
    // period is 512 / 48000 ≈ 10.7 ms and g ≈ 0.99866.
    const double g = std::exp(-2.0 * std::numbers::pi * kControlBandwidthHz * period);
    // The error is measured in 512-sample buffers above kTargetBuffers.
    error_ = g * error_ + (1.0 - g) * (static_cast<double>(queued) / kBlock - kTargetBuffers);
    if (std::abs(error_) > kActivateAbove) {
      active_ = true;
    } else if (std::abs(error_) < kDeactivateBelow) {
      active_ = false;
    }
    // Proportional plus derivative term; scaled by kStepPerCorrection it changes the step, and a
    // larger step gives fewer outputs per input block.
    correction_ = kProportional * error_ + kDerivative * (error_ - previousError_) / period;
    previousError_ = error_;
  }
  step_ = nominalStep_ * (1.0 + correction_ * kStepPerCorrection);
}

}  // namespace zv
