#include "dsp/iq_input_converter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "dsp/iq_skew.h"
#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = IqInputConverter::kBlock;
constexpr float kInt24Scale = 1.0f / 8388608.0f;
constexpr float kType1Scale = kInt24Scale * 0.3162255f;

std::vector<std::int32_t> Random24(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> value(-8388608, 8388607);
  std::vector<std::int32_t> x(n);
  for (auto& v : x) v = value(rng);
  return x;
}

std::vector<std::int32_t> FloatBits(const std::vector<std::int32_t>& x) {
  std::vector<std::int32_t> bits(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) bits[n] = std::bit_cast<std::int32_t>(x[n] * kInt24Scale);
  return bits;
}

// Runs whole blocks of i/q through one converter with the same conversion for every block.
std::vector<cf32> ConvertAll(IqInputConverter& converter, const std::vector<std::int32_t>& i,
                             const std::vector<std::int32_t>& q, const InputConversion& c) {
  std::vector<cf32> out(i.size());
  for (std::size_t at = 0; at < i.size(); at += kBlock) converter.Convert(i.data() + at, q.data() + at, c, out.data() + at);
  return out;
}

// The former plain conversion: float(x) · scale, or the float the bits carry.
TEST(IqInputConverter, NeutralCorrectionIsPlainScaling) {
  const auto i = Random24(3 * kBlock, 1);
  const auto q = Random24(3 * kBlock, 2);
  for (const float scale : {kInt24Scale, kType1Scale}) {
    IqInputConverter converter;
    InputConversion c;
    c.inputScale = scale;
    c.skew.hardwareOffset = 1234.0f;  // reported, but this source does not use it
    const auto out = ConvertAll(converter, i, q, c);
    for (std::size_t n = 0; n < out.size(); ++n) {
      ASSERT_EQ(out[n], cf32(static_cast<float>(i[n]) * scale, static_cast<float>(q[n]) * scale)) << n;
    }
  }
  IqInputConverter converter;
  InputConversion c;
  c.floatBits = true;
  c.inputScale = 123.0f;  // not applied to floats
  const auto bitsI = FloatBits(i);
  const auto bitsQ = FloatBits(q);
  const auto out = ConvertAll(converter, bitsI, bitsQ, c);
  for (std::size_t n = 0; n < out.size(); ++n) {
    ASSERT_EQ(out[n], cf32(std::bit_cast<float>(bitsI[n]), std::bit_cast<float>(bitsQ[n]))) << n;
  }
}

// A complex tone through mismatched channels: I leads by phi, Q has gain b. Then
// I + kQ with k = sin(phi) / b leaves cos(phi)·cos(wt), and g = cos(phi) / b brings Q to the
// same amplitude. Image rejection of the mismatch, (1 + 2b cos phi + b²) / (1 - 2b cos phi + b²),
// is 28.9 dB for b = 1.05, phi = 3°; the slider steps leave k and g within 1e-5 of the exact
// values, an image below -100 dB, so 50 dB has a wide margin over the Hann window's leakage.
TEST(IqInputConverter, QuadratureCorrectionRaisesImageRejection) {
  const double rateSps = 48000.0;
  const double freqHz = 3000.0;  // bin-centred over 8 blocks
  const std::size_t n = 8 * kBlock;
  const double phi = 3.0 * std::numbers::pi / 180.0;
  const double b = 1.05;
  const double amplitude = 0.5;
  std::vector<std::int32_t> i(n), q(n);
  for (std::size_t t = 0; t < n; ++t) {
    const double w = 2.0 * std::numbers::pi * freqHz / rateSps * static_cast<double>(t);
    i[t] = static_cast<std::int32_t>(std::lround(amplitude * std::cos(w + phi) * 8388608.0));
    q[t] = static_cast<std::int32_t>(std::lround(amplitude * b * std::sin(w) * 8388608.0));
  }
  auto rejectionDb = [&](const SkewValues& skew) {
    IqInputConverter converter;
    InputConversion c;
    c.skew = skew;
    const auto out = ConvertAll(converter, i, q, c);
    return test::Db(test::ToneAmplitude(out.data(), n, freqHz, rateSps) /
                    test::ToneAmplitude(out.data(), n, -freqHz, rateSps));
  };

  SkewModel model;
  const double before = rejectionDb(model.Current());
  EXPECT_GT(before, 27.0);
  EXPECT_LT(before, 31.0);

  // The panel's sliders nearest to the exact correction.
  const double k = std::sin(phi) / b;
  const double g = std::cos(phi) / b;
  const int phaseRaw = static_cast<int>(std::lround(k * 890.0));
  const int amplitudeRaw = static_cast<int>(std::lround((g - 0.5) / 0.002));
  model.SetPhaseRaw(phaseRaw);
  model.SetPhaseFine(static_cast<int>(std::lround((k - phaseRaw / 890.0) / 0.00001)));
  model.SetAmplitudeRaw(amplitudeRaw);
  model.SetAmplitudeFine(static_cast<int>(std::lround((g - 0.5 - 0.002 * amplitudeRaw) / 0.00002)) + 50);
  ASSERT_NEAR(model.Current().phaseK, k, 1e-5);
  ASSERT_NEAR(model.Current().amplitudeG, g, 1e-5);
  EXPECT_GE(rejectionDb(model.Current()), 50.0);
}

// out[n] = x[n - d(block of n)], zero before the start: the delayed window reaches back
// into the previous block whatever the call boundaries and delay changes.
TEST(IqInputConverter, DelaysCarryAcrossBlocks) {
  constexpr std::size_t kBlocks = 12;
  const auto i = Random24(kBlocks * kBlock, 3);
  const auto q = Random24(kBlocks * kBlock, 4);
  struct Case {
    const char* what;
    std::vector<int> iDelay, qDelay;  // per block
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> delay(0, 4);
  Case randomDelays{"changing per block", {}, {}};
  for (std::size_t b = 0; b < kBlocks; ++b) {
    randomDelays.iDelay.push_back(delay(rng));
    randomDelays.qDelay.push_back(delay(rng));
  }
  const Case cases[] = {
      {"I delayed 3", std::vector<int>(kBlocks, 3), std::vector<int>(kBlocks, 0)},
      {"Q delayed 4", std::vector<int>(kBlocks, 0), std::vector<int>(kBlocks, 4)},
      {"I delayed 1", std::vector<int>(kBlocks, 1), std::vector<int>(kBlocks, 0)},
      randomDelays,
  };
  for (const Case& c : cases) {
    IqInputConverter converter;
    InputConversion conversion;
    std::vector<cf32> out(i.size());
    for (std::size_t b = 0; b < kBlocks; ++b) {
      conversion.skew.iDelay = c.iDelay[b];
      conversion.skew.qDelay = c.qDelay[b];
      converter.Convert(i.data() + b * kBlock, q.data() + b * kBlock, conversion, out.data() + b * kBlock);
    }
    for (std::size_t n = 0; n < out.size(); ++n) {
      const auto di = static_cast<std::size_t>(c.iDelay[n / kBlock]);
      const auto dq = static_cast<std::size_t>(c.qDelay[n / kBlock]);
      const float re = n >= di ? static_cast<float>(i[n - di]) * kInt24Scale : 0.0f;
      const float im = n >= dq ? static_cast<float>(q[n - dq]) * kInt24Scale : 0.0f;
      ASSERT_EQ(out[n], cf32(re, im)) << c.what << ", sample " << n;
    }
  }
}

TEST(IqInputConverter, ResetForgetsTheHistory) {
  const auto i = Random24(2 * kBlock, 6);
  const auto q = Random24(2 * kBlock, 7);
  IqInputConverter converter;
  InputConversion c;
  c.skew.iDelay = 4;
  std::vector<cf32> out(kBlock);
  converter.Convert(i.data(), q.data(), c, out.data());
  converter.Reset();
  converter.Convert(i.data() + kBlock, q.data() + kBlock, c, out.data());
  for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(out[n].real(), 0.0f) << n;
  EXPECT_EQ(out[4].real(), static_cast<float>(i[kBlock]) * kInt24Scale);
}

// Plain per-sample statement of the conversion, without delay.
cf32 ReferenceSample(std::int32_t iWord, std::int32_t qWord, const InputConversion& c) {
  float a = c.floatBits ? std::bit_cast<float>(iWord) : static_cast<float>(iWord);
  float b = c.floatBits ? std::bit_cast<float>(qWord) : static_cast<float>(qWord);
  if (c.hardwareOffsetApplies) {
    a += c.skew.hardwareOffset;
    b += c.skew.hardwareOffset;
  }
  if (!c.floatBits) {
    a *= c.inputScale;
    b *= c.inputScale;
  }
  a += c.skew.dcOffset;
  b += c.skew.dcOffset;
  switch (c.channelMode) {
    case IqChannelMode::kLeftOnly: return {a, a};
    case IqChannelMode::kRightOnly: return {b, b};
    case IqChannelMode::kLeftPlusRight: return {a + b, a + b};
    case IqChannelMode::kIq: break;
  }
  a += c.skew.phaseK * b;
  b *= c.skew.amplitudeG;
  return c.swapIq ? cf32(b, a) : cf32(a, b);
}

// Every mode with every correction active. Left, right and left + right ignore k, g and
// the swap. The converter may fuse I + k·Q into one multiply-add where the reference
// rounds twice: at most one rounding of the product (|k·Q| < 0.1, ulp 7e-9) apart, so a
// 1e-7 absolute tolerance; every other step is the same float operation in the same order.
TEST(IqInputConverter, ChannelModesAndSwap) {
  const auto i = Random24(2 * kBlock, 8);
  const auto q = Random24(2 * kBlock, 9);
  struct Case {
    IqChannelMode mode;
    bool swap, floatBits, hardwareOffset;
  };
  const Case cases[] = {
      {IqChannelMode::kLeftOnly, false, false, true},      {IqChannelMode::kRightOnly, true, false, true},
      {IqChannelMode::kLeftPlusRight, true, false, false}, {IqChannelMode::kIq, false, false, true},
      {IqChannelMode::kIq, true, false, true},             {IqChannelMode::kIq, true, true, false},
      {IqChannelMode::kLeftOnly, false, true, false},      {IqChannelMode::kIq, false, false, false},
  };
  for (const Case& k : cases) {
    InputConversion c;
    c.channelMode = k.mode;
    c.swapIq = k.swap;
    c.floatBits = k.floatBits;
    c.inputScale = kType1Scale;
    c.hardwareOffsetApplies = k.hardwareOffset;
    c.skew.hardwareOffset = -40000.0f;
    c.skew.dcOffset = 0.004f;
    c.skew.phaseK = -0.08f;
    c.skew.amplitudeG = 1.2f;
    const auto wordsI = k.floatBits ? FloatBits(i) : i;
    const auto wordsQ = k.floatBits ? FloatBits(q) : q;
    IqInputConverter converter;
    const auto out = ConvertAll(converter, wordsI, wordsQ, c);
    std::vector<cf32> expected(out.size());
    for (std::size_t n = 0; n < out.size(); ++n) expected[n] = ReferenceSample(wordsI[n], wordsQ[n], c);
    EXPECT_TRUE(test::AllNear(std::span<const cf32>(out), std::span<const cf32>(expected), 1e-7))
        << "mode " << static_cast<int>(k.mode) << " swap " << k.swap << " float " << k.floatBits
        << " hardware offset " << k.hardwareOffset;
  }
}

}  // namespace
}  // namespace zv
