// The broadcast FM multiplex decoder's stages: the pilot loop, the RDS carrier loop, the
// discriminator's droop equaliser, and the decoder's de-emphasis and decimation levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/cx_agc.h"
#include "dsp/fm_broadcast_chain.h"
#include "dsp/fm_pilot_pll.h"
#include "dsp/rds_carrier_loop.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = 192000.0;
constexpr std::size_t kBlock = 512;

// A standard pilot, 0.09 · sin φ, 19 kHz + offsetHz, as the pilot band-pass delivers it.
std::vector<float> Pilot(double offsetHz, double phaseRad, std::size_t n) {
  return test::RealTone(19000.0 + offsetHz, kRate, 0.09, n, phaseRad);
}

// The loop locks with sin θ in phase with the pilot (θ = φ): sin 2θ then matches the 38 kHz
// subcarrier sin 2φ of the multiplex, and cos 3θ / sin 3θ the two RDS carrier phases. The
// references trail the input by the phase shifter's 10 samples.
TEST(PilotPll, LocksInPhaseWithTheStandardPilot) {
  for (double offsetHz : {0.0, 4.0, -4.0}) {
    SCOPED_TRACE(offsetHz);
    const double phase0 = 1.0;
    // 2.1 s: the loop's integral path takes a second or two to absorb a 4 Hz offset, and
    // the level average (time constant 0.26 s) to settle.
    const std::size_t n = 800 * kBlock;
    const std::vector<float> pilot = Pilot(offsetHz, phase0, n);
    PilotPll pll;
    std::vector<float> sin2(kBlock), cos2(kBlock), rdsCos(kBlock), rdsSin(kBlock);
    for (std::size_t b = 0; b < n; b += kBlock) {
      std::fill(rdsCos.begin(), rdsCos.end(), 1.0f);
      pll.Process(pilot.data() + b, sin2.data(), cos2.data(), rdsCos.data(), false);
    }
    const double w = 2.0 * kPi * (19000.0 + offsetHz);
    EXPECT_NEAR(pll.FrequencyRadPerSec(), w, 1.0);
    EXPECT_NEAR(pll.Level(), 0.45, 0.01);  // half the pilot ×10, averaged over 0.26 s
    // The last block, against the pilot's own phase 10 samples earlier.
    double worst = 0.0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      const double phi = w * static_cast<double>(n - kBlock + i - PilotPll::kPhaseShiftDelay) / kRate + phase0;
      worst = std::max({worst, std::abs(sin2[i] - std::sin(2 * phi)), std::abs(cos2[i] - std::cos(2 * phi)),
                        std::abs(rdsCos[i] - std::cos(3 * phi))});
    }
    EXPECT_LT(worst, 0.03);
    // The other RDS carrier phase.
    std::fill(rdsSin.begin(), rdsSin.end(), 1.0f);
    const std::vector<float> next = Pilot(offsetHz, phase0 + w * static_cast<double>(n) / kRate, kBlock);
    pll.Process(next.data(), sin2.data(), cos2.data(), rdsSin.data(), true);
    const double phi = w * static_cast<double>(n + kBlock - 1 - PilotPll::kPhaseShiftDelay) / kRate + phase0;
    EXPECT_NEAR(rdsSin[kBlock - 1], std::sin(3 * phi), 0.03);
  }
}

TEST(PilotPll, NoPilotGivesALowLevel) {
  const auto noise = test::ComplexNoise(0.02, 200 * kBlock, 5);
  std::vector<float> in(noise.size()), sin2(kBlock), cos2(kBlock);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = noise[i].real();
  PilotPll pll;
  for (std::size_t b = 0; b < in.size(); b += kBlock) pll.Process(in.data() + b, sin2.data(), cos2.data(), nullptr, false);
  EXPECT_LT(std::abs(pll.Level()), 0.05f);
  EXPECT_FALSE(FmStereoWanted(pll.Level(), false));
  EXPECT_TRUE(FmStereoWanted(0.45f, false));
  EXPECT_TRUE(FmStereoWanted(-0.45f, false));
  EXPECT_FALSE(FmStereoWanted(0.45f, true));
}

// BPSK at 1187.5 symbols/s on a 57 kHz carrier `offsetHz` off, as the RDS band-pass delivers
// it; `data` receives the symbol of every sample.
std::vector<float> Bpsk(double offsetHz, double amplitude, std::size_t n, std::vector<int>& data) {
  std::mt19937 rng(11);
  std::vector<float> x(n);
  data.resize(n);
  int symbol = 1;
  const double samplesPerSymbol = kRate / 1187.5;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::fmod(static_cast<double>(i), samplesPerSymbol) < 1.0) symbol = (rng() & 1) ? 1 : -1;
    data[i] = symbol;
    x[i] = static_cast<float>(amplitude * symbol * std::cos(2 * kPi * (57000.0 + offsetHz) * i / kRate + 0.3));
  }
  return x;
}

// The Costas loop recovers the data (up to its sign ambiguity, which the differential coding
// of RDS removes) at a level near the AGC's target, and its frequency stays within ±12 Hz of
// 57 kHz whatever comes in.
TEST(RdsCarrierLoop, RecoversBpskAndKeepsItsFrequencyInRange) {
  const struct {
    double offsetHz;
    bool locks;
  } cases[] = {{0.0, true}, {6.0, true}, {-6.0, true}, {40.0, false}, {-40.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetHz);
    std::vector<int> data;
    const std::size_t n = 600 * kBlock;  // 1.6 s
    std::vector<float> x = Bpsk(c.offsetHz, 0.02, n, data);
    RdsCarrierLoop loop;
    CxAGC agc;
    RdsCarrierLoop::ConfigureAgc(agc);
    for (std::size_t b = 0; b < n; b += kBlock) {
      loop.Process(x.data() + b, agc);
      ASSERT_GE(loop.FrequencyRadPerSample(), RdsCarrierLoop::kMinRadPerSample);
      ASSERT_LE(loop.FrequencyRadPerSample(), RdsCarrierLoop::kMaxRadPerSample);
    }
    if (c.locks) {
      const double expected = RdsCarrierLoop::kCentreRadPerSample + 2 * kPi * c.offsetHz / kRate;
      EXPECT_NEAR(loop.FrequencyRadPerSample(), expected, 2 * kPi * 0.5 / kRate);
      // The last 0.1 s: P = ±level with the data's sign (or all signs flipped).
      double agree = 0.0, level = 0.0;
      const std::size_t from = n - 75 * kBlock;
      for (std::size_t i = from; i < n; ++i) {
        agree += x[i] * data[i - RdsCarrierLoop::kPhaseShiftDelay];
        level += std::abs(x[i]);
      }
      EXPECT_GT(std::abs(agree) / level, 0.95);
      EXPECT_NEAR(level / static_cast<double>(n - from), 1.0, 0.15);
    } else {
      // Out of its range the loop waits at the limit nearest the carrier.
      EXPECT_NEAR(loop.FrequencyRadPerSample(),
                  c.offsetHz > 0 ? RdsCarrierLoop::kMaxRadPerSample : RdsCarrierLoop::kMinRadPerSample,
                  2 * kPi * 0.5 / kRate);
    }
  }
}

// WFM mono through the decoder: the decimators pass a 5 kHz tone at unity gain, and the
// de-emphasis takes it down as the 50 µs or 75 µs network does (5.4 dB and 8.1 dB).
// The discriminator returns the frequency averaged over a sample period, sinc(f / 192000);
// behind the equaliser the multiplex is flat from the mono band through the stereo
// subcarrier's sidebands and RDS. What matters for the separation is that the 38 kHz
// sidebands have the gain of the mono band; a droop of 1 % there costs the 45 dB.
TEST(FmBroadcastChain, DroopEqualiserFlattensTheDiscriminator) {
  const auto& h = FmBroadcastChain::kDroopEqualiserTaps;
  ASSERT_EQ(h.size(), 5u);
  for (std::size_t k = 0; k < h.size(); ++k) EXPECT_EQ(h[k], h[h.size() - 1 - k]) << "linear phase";
  for (double f = 0.0; f <= 60000.0; f += 250.0) {
    const double w = 2.0 * kPi * f / kRate;
    const double equaliser = h[2] + 2.0 * h[1] * std::cos(w) + 2.0 * h[0] * std::cos(2.0 * w);
    const double x = kPi * f / kRate;
    const double discriminator = f == 0.0 ? 1.0 : std::sin(x) / x;
    EXPECT_NEAR(equaliser * discriminator, 1.0, 0.0035) << f << " Hz";
  }
}

TEST(FmBroadcastChain, DeemphasisAndDecimationLevels) {
  const struct {
    int deemphMode;
    double tauUs;
  } cases[] = {{0, 0.0}, {1, 50.0}, {2, 75.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deemphMode);
    FmBroadcastChain chain;
    CxAGC agc;
    RdsCarrierLoop::ConfigureAgc(agc);
    FmBroadcastSettings settings;
    settings.deemphMode = c.deemphMode;
    settings.rdsMode = 0;
    const std::vector<float> composite = test::RealTone(5000.0, kRate, 0.5, 240 * kBlock);
    std::vector<float> audio;
    for (std::size_t b = 0; b < composite.size(); b += kBlock) {
      if (chain.Run(composite.data() + b, settings, agc)) {
        ASSERT_FALSE(chain.RdsReady());
        audio.insert(audio.end(), chain.Right(), chain.Right() + kBlock);
        EXPECT_EQ(std::vector<float>(chain.Left(), chain.Left() + kBlock),
                  std::vector<float>(chain.Right(), chain.Right() + kBlock));
      }
    }
    ASSERT_EQ(audio.size(), 60 * kBlock);  // every fourth block
    const double w = 2 * kPi * 5000.0 * c.tauUs * 1e-6;
    const double expected = 0.5 / std::sqrt(1.0 + w * w);
    const double got = test::ToneAmplitude(audio.data() + audio.size() - 8192, 8192, 5000.0, 48000.0);
    EXPECT_NEAR(test::Db(got / expected), 0.0, c.deemphMode == 0 ? 0.02 : 0.3);
  }
}

}  // namespace
}  // namespace zv
