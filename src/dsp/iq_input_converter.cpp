#include "dsp/iq_input_converter.h"

#include <algorithm>
#include <bit>

#include "dsp/vec_ops.h"

namespace zv {
namespace {

constexpr std::size_t kHistory = static_cast<std::size_t>(IqInputConverter::kMaxDelay);

void BitsToFloat(const std::int32_t* src, float* dst, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) dst[k] = std::bit_cast<float>(src[k]);
}

}  // namespace

IqInputConverter::IqInputConverter()
    : historyI_(kHistory + kBlock), historyQ_(kHistory + kBlock), workI_(kBlock), workQ_(kBlock) {}

void IqInputConverter::Reset() noexcept {
  historyI_.Zero();
  historyQ_.Zero();
}

void IqInputConverter::Convert(const std::int32_t* i, const std::int32_t* q, const InputConversion& c,
                               cf32* out512) noexcept {
  float* newI = historyI_.data() + kHistory;
  float* newQ = historyQ_.data() + kHistory;
  if (c.floatBits) {
    BitsToFloat(i, newI, kBlock);
    BitsToFloat(q, newQ, kBlock);
  } else {
    Int32ToReal(i, newI, kBlock);
    Int32ToReal(q, newQ, kBlock);
  }

  // The delayed window starts `delay` samples before the new block; the newest kHistory
  // samples then move to the front for the next block, whatever this block's delays were,
  // so a delay change takes effect at once and continuously.
  const auto iDelay = static_cast<std::size_t>(std::clamp(c.skew.iDelay, 0, kMaxDelay));
  const auto qDelay = static_cast<std::size_t>(std::clamp(c.skew.qDelay, 0, kMaxDelay));
  const bool uncorrected = c.channelMode == IqChannelMode::kIq && !c.swapIq && c.skew.phaseK == 0.0f &&
                           c.skew.amplitudeG == 1.0f && c.skew.dcOffset == 0.0f &&
                           !(c.hardwareOffsetApplies && c.skew.hardwareOffset != 0.0f);
  if (uncorrected) {
    // The usual block (no correction but the delays): scaled and interleaved in one pass,
    // the same values as the steps below give.
    const float scale = c.floatBits ? 1.0f : c.inputScale;
    const float* si = newI - iDelay;
    const float* sq = newQ - qDelay;
    float* o = reinterpret_cast<float*>(out512);
    for (std::size_t n = 0; n < kBlock; ++n) {
      o[2 * n] = si[n] * scale;
      o[2 * n + 1] = sq[n] * scale;
    }
    Copy(historyI_.data() + kBlock, historyI_.data(), kHistory);
    Copy(historyQ_.data() + kBlock, historyQ_.data(), kHistory);
    return;
  }
  float* wi = workI_.data();
  float* wq = workQ_.data();
  Copy(newI - iDelay, wi, kBlock);
  Copy(newQ - qDelay, wq, kBlock);
  Copy(historyI_.data() + kBlock, historyI_.data(), kHistory);
  Copy(historyQ_.data() + kBlock, historyQ_.data(), kHistory);

  // Each step is skipped at its neutral value, so an uncorrected block is bit-exact.
  if (c.hardwareOffsetApplies && c.skew.hardwareOffset != 0.0f) {
    AddConst(wi, c.skew.hardwareOffset, wi, kBlock);
    AddConst(wq, c.skew.hardwareOffset, wq, kBlock);
  }
  if (!c.floatBits) {
    MulConstInPlace(c.inputScale, wi, kBlock);
    MulConstInPlace(c.inputScale, wq, kBlock);
  }
  if (c.skew.dcOffset != 0.0f) {
    AddConst(wi, c.skew.dcOffset, wi, kBlock);
    AddConst(wq, c.skew.dcOffset, wq, kBlock);
  }

  switch (c.channelMode) {
    case IqChannelMode::kLeftOnly:
      RealImagToComplex(wi, wi, out512, kBlock);
      return;
    case IqChannelMode::kRightOnly:
      RealImagToComplex(wq, wq, out512, kBlock);
      return;
    case IqChannelMode::kLeftPlusRight:
      AddInPlace(wq, wi, kBlock);
      RealImagToComplex(wi, wi, out512, kBlock);
      return;
    case IqChannelMode::kIq:
      break;
  }
  // Quadrature correction: adding k·Q to I removes the part of I that leaks from Q when
  // the channels are not exactly 90° apart; g then evens out the channels' gains.
  const float k = c.skew.phaseK;
  if (k != 0.0f) {
    for (std::size_t n = 0; n < kBlock; ++n) wi[n] += k * wq[n];
  }
  if (c.skew.amplitudeG != 1.0f) MulConstInPlace(c.skew.amplitudeG, wq, kBlock);
  if (c.swapIq) {
    RealImagToComplex(wq, wi, out512, kBlock);
  } else {
    RealImagToComplex(wi, wq, out512, kBlock);
  }
}

}  // namespace zv
