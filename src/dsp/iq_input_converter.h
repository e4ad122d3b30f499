#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/aligned_vector.h"
#include "dsp/iq_skew.h"
#include "dsp/sample_types.h"

namespace zv {

// Which input channels make the complex signal (values as the main window stores them).
enum class IqChannelMode : int {
  kLeftOnly = 0,       // I as both real and imaginary part
  kRightOnly = 1,      // Q as both parts
  kLeftPlusRight = 2,  // I + Q as both parts
  kIq = 3,             // I + jQ, with the skew correction and optional swap
};

// Everything the conversion of one block needs, taken once per block.
struct InputConversion {
  SkewValues skew;  // SkewModel::Current() of this block
  IqChannelMode channelMode = IqChannelMode::kIq;
  bool swapIq = false;     // IQ mode only: the complex sample becomes Q + jI
  bool floatBits = false;  // the int32 words carry IEEE floats already at ±1 full scale
  // Integer full scale to ±1: 2^-23 for 24-bit values, 2^-23 · 0.3162255 for a driver
  // delivering 16-bit samples 10 dB hot. Not used when floatBits is set.
  float inputScale = 1.0f / 8388608.0f;
  // Whether skew.hardwareOffset is added (sources whose driver reports an IQ offset with
  // 16- or 24-bit integer samples).
  bool hardwareOffsetApplies = false;
};

// Per receiver: turns one block of 512 unpacked I/Q pairs (24-bit values in int32, or float
// bits) into complex samples at ±1 full scale, correcting the channels' delay, DC offset,
// quadrature error and amplitude imbalance. Per sample, in this order:
//   I, Q delayed by whole samples (history carried across blocks)
//   + hardware offset (24-bit units, when it applies and is non-zero)
//   × inputScale (integer input only)
//   + DC offset (full-scale units, when non-zero)
//   then by channel mode; in IQ mode I ← I + k·Q (k ≠ 0), Q ← g·Q (g ≠ 1), out = I + jQ
//   (Q + jI when swapped).
// With k = 0, g = 1, no offsets and no delay the result is exactly float(x) · inputScale.
class IqInputConverter {
 public:
  static constexpr std::size_t kBlock = 512;
  static constexpr int kMaxDelay = SkewModel::kMaxDelay;

  IqInputConverter();

  // Forgets the delay history (the samples before the next block are taken as 0).
  void Reset() noexcept;

  // i, q   : [512] unpacked pairs (24-bit values, or float bits when c.floatBits)
  // c      : this block's conversion; delays outside 0 … 4 are clamped
  // out512 : [512] complex samples (must not alias i or q)
  void Convert(const std::int32_t* i, const std::int32_t* q, const InputConversion& c, cf32* out512) noexcept;

 private:
  // kMaxDelay samples of history followed by the block's kBlock new samples, as floats.
  AlignedVector<float> historyI_;
  AlignedVector<float> historyQ_;
  // The delayed window being corrected.
  AlignedVector<float> workI_;
  AlignedVector<float> workQ_;
};

}  // namespace zv
