// The whole receiver chain, input block to audio at the device rate, per mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/modes.h"
#include "support/signals.h"
#include "vrx/chain_rig.h"

namespace zv {
namespace {

constexpr double kPi = std::numbers::pi;
using test::ChainRig;
// A carrier at f Hz, amplitude-modulated to depth m by a tone at fm Hz.
std::vector<cf32> AmSignal(double fHz, double fmHz, double m, double amplitude, double rate, std::size_t n) {
  std::vector<cf32> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double env = amplitude * (1.0 + m * std::sin(2 * kPi * fmHz * i / rate));
    x[i] = std::polar(static_cast<float>(env), static_cast<float>(std::fmod(2 * kPi * fHz * i / rate, 2 * kPi)));
  }
  return x;
}

// A carrier at f Hz frequency-modulated by a tone at fm Hz with peak deviation dev Hz.
std::vector<cf32> FmSignal(double fHz, double fmHz, double devHz, double amplitude, double rate, std::size_t n) {
  std::vector<cf32> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    const double phase = 2 * kPi * fHz * t - devHz / fmHz * std::cos(2 * kPi * fmHz * t);
    x[i] = std::polar(static_cast<float>(amplitude), static_cast<float>(std::fmod(phase, 2 * kPi)));
  }
  return x;
}

struct ModeCase {
  std::string name;
  int mode, fmSubMode, samSideband;
  double tuneHz;     // VRX offset from the band centre
  std::vector<cf32> (*signal)(double rate, std::size_t n);
  double audioHz;    // expected tone
  double levelFs;    // expected tone amplitude at the output, fraction of full scale
};

// Expected output levels: the chain multiplies the demodulated audio by
// 0.2 × volume × mode gain × 4.9999999 (volume 0.01 by default). SSB-type modes: the AGC
// holds |x| of the tone at its target 0.95, so Im x has amplitude 0.95. AM at 50 %: the
// AGC holds the envelope's peak (1.5 × carrier) at 0.95, the 1 kHz tone is half the carrier.
// NFM: 3 kHz deviation at 24000 samples/s is 2π·3000/24000 rad per sample, scaled by 0.611.
constexpr double kOut = 0.2 * 0.01 * 4.9999999;

const ModeCase kModes[] = {
    {"AM", kModeAm, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return AmSignal(10000, 1000, 0.5, 0.1, r, n); }, 1000,
     0.95 / 1.5 * 0.5 * 6.0 * kOut},
    {"SAM", kModeSam, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return AmSignal(10000, 1000, 0.5, 0.1, r, n); }, 1000, -1},
    {"LSB", kModeLsb, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return test::ComplexTone(10000 - 1000, r, 0.1, n); }, 1000,
     0.95 * 3.0 * kOut},
    {"USB", kModeUsb, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return test::ComplexTone(10000 + 1000, r, 0.1, n); }, 1000,
     0.95 * 3.0 * kOut},
    {"DSB", kModeDsb, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return test::ComplexTone(10000 + 1000, r, 0.1, n); }, 1000,
     0.95 * 3.0 * kOut},
    {"CW", kModeCw, kNfm, kSamBoth, 10000,  // pitch 700 Hz: the carrier sounds at 700 Hz
     [](double r, std::size_t n) { return test::ComplexTone(10000, r, 0.1, n); }, 700,
     0.95 * 3.0 * kOut},
    {"USER", kModeUser, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return test::ComplexTone(10000 + 2000, r, 0.1, n); }, 2000,
     0.95 * 3.0 * kOut},
    {"NFM", kModeFm, kNfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return FmSignal(10000, 1000, 3000, 0.1, r, n); }, 1000,
     2 * kPi * 3000 / 24000 * 0.611 * 3.0 * kOut},
    {"MFM", kModeFm, kMfm, kSamBoth, 10000,
     [](double r, std::size_t n) { return FmSignal(10000, 1000, 10000, 0.1, r, n); }, 1000,
     2 * kPi * 10000 / 48000 * 0.38197 * 3.0 * kOut},
};

TEST(Chain, EveryModeTurnsItsSignalIntoTheExpectedTone) {
  constexpr double kFin = 48000;
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.name);
    ChainRig rig(kFin);
    rig.Tune(c.mode, c.tuneHz, c.fmSubMode, c.samSideband);
    const auto [left, right] = rig.Run(c.signal(kFin, 3 * 48000));  // 3 s
    ASSERT_GE(left.size(), 2u * 48000);
    // The last second: AGC settled, fade-in long over.
    const std::size_t n = 48000;
    const float* tail = left.data() + left.size() - n;
    EXPECT_NEAR(test::ToneFrequency(tail, n, 48000), c.audioHz, 1.0);
    if (c.levelFs > 0) {
      const double amp = test::ToneAmplitude(tail, n, c.audioHz, 48000);
      EXPECT_NEAR(test::Db(amp / c.levelFs), 0.0, 1.0) << "amplitude " << amp << " expected " << c.levelFs;
    }
    EXPECT_EQ(std::vector<float>(right.end() - n, right.end()), std::vector<float>(tail, tail + n))
        << "mono audio goes to both channels";
  }
}

// With the AGC off (fixed gain), compare a tone inside the channel with one outside it.
double RejectionDb(int mode, double inBandHz, double outBandHz, double inAudioHz, double outAudioHz) {
  constexpr double kFin = 48000;
  double level[2];
  const double signalHz[2] = {inBandHz, outBandHz};
  const double audioHz[2] = {inAudioHz, outAudioHz};
  for (int k = 0; k < 2; ++k) {
    ChainRig rig(kFin);
    rig.Tune(mode, 10000);
    rig.Vrx().SetAgcMode(kAgcOff);
    rig.Vrx().SetAgcCeiling(0.0);  // fixed gain 10^0
    const auto [left, right] = rig.Run(test::ComplexTone(signalHz[k], kFin, 0.1, 2 * 48000));
    level[k] = test::ToneAmplitude(left.data() + left.size() - 48000, 48000, audioHz[k], 48000);
  }
  return test::Db(level[0] / std::max(level[1], 1e-30));
}

TEST(Chain, SignalsOutsideTheChannelAreRejected) {
  // Opposite sideband: the same audio frequency from the wrong side of the carrier.
  EXPECT_GE(RejectionDb(kModeUsb, 11000, 9000, 1000, 1000), 60.0);
  EXPECT_GE(RejectionDb(kModeLsb, 9000, 11000, 1000, 1000), 60.0);
  // Beyond the upper edge (USB 250 … 2000 Hz by default).
  EXPECT_GE(RejectionDb(kModeUsb, 11000, 13500, 1000, 3500), 60.0);
  // AM channel ±2600 Hz: a carrier 4 kHz off.
  EXPECT_GE(RejectionDb(kModeDsb, 11000, 14000, 1000, 4000), 60.0);
}

TEST(Chain, SamLocksAndPublishesTheCarrierOffset) {
  for (double offHz : {100.0, -100.0}) {
    ChainRig rig(48000);
    rig.Tune(kModeSam, 10000);
    rig.Run(AmSignal(10000 + offHz, 1000, 0.3, 0.1, 48000, 10 * 48000));
    EXPECT_NEAR(rig.Vrx().Measured().samOffsetHz, offHz, 1.0);
  }
}

TEST(Chain, SMeterOfSilenceIsTheCalibrationFloor) {
  ChainRig rig(48000);
  rig.Tune(kModeUsb, 0);
  rig.Run(std::vector<cf32>(20 * 512, cf32(0, 0)));
  EXPECT_NEAR(rig.Vrx().Measured().sMeterLevel, -15.0 + 10.0 * 0.05, 1e-9);
}

// The helpers in the chain: a notch on the tone's audio frequency takes it out; a squelch
// set above the signal closes; a blanker on an impulse-free signal changes nothing.
TEST(Chain, NotchSquelchAndBlankerAct) {
  const auto tone = test::ComplexTone(11000, 48000, 0.1, 3 * 48000);  // USB 1000 Hz
  auto level = [&](auto configure) {
    ChainRig rig(48000);
    rig.Tune(kModeUsb, 10000);
    rig.Vrx().SetAgcMode(kAgcOff);  // fixed gain: levels compare directly
    rig.Vrx().SetAgcCeiling(0.0);
    configure(rig.Vrx());
    const auto [left, right] = rig.Run(tone);
    return test::ToneAmplitude(left.data() + left.size() - 48000, 48000, 1000, 48000);
  };
  const double open = level([](RXbase&) {});
  const double notched = level([](RXbase& v) {
    v.SetNotch(0, true);
    v.SetNotchFrequency(0, 1000.0f);
    v.SetNotchWidth(0, 100.0f);
  });
  EXPECT_LE(test::Db(notched / open), -30.0);
  const double squelched = level([](RXbase& v) {
    v.SetSquelch(true);
    v.SetSquelchLevel(v.SquelchPosition(), 0.0f);  // far above a -20 dBFS tone
  });
  EXPECT_LE(test::Db(squelched / open), -100.0);
  const double blanked = level([](RXbase& v) {
    v.SetNbMode(kNbWide);
    v.SetNbThreshold(0.5f);
  });
  EXPECT_NEAR(test::Db(blanked / open), 0.0, 0.1);
}

// The aux spectrum's source: the channel (scale 1), or in FM the discriminator's output as
// x + jx with the FM baseband gain.
TEST(Chain, AuxSpectrumShowsTheChannelOrTheFmAudio) {
  for (bool fmAudio : {false, true}) {
    SCOPED_TRACE(fmAudio);
    ChainRig rig(48000);
    rig.Tune(kModeFm, 10000);
    rig.Vrx().SetAuxFmAudio(fmAudio);
    rig.Run(FmSignal(10000, 1000, 3000, 0.1, 48000, 40 * 512));
    std::vector<cf32> aux(4096);
    rig.Vrx().AuxSpectrum().Snapshot(aux.data(), aux.size());
    const bool audioPairs = std::all_of(aux.begin(), aux.end(), [](cf32 v) { return v.real() == v.imag(); });
    EXPECT_EQ(audioPairs, fmAudio);
    EXPECT_FLOAT_EQ(rig.Vrx().AuxSpecScale(), fmAudio ? 0.5583545f : 1.0f);
  }
}

TEST(Chain, OutputBlockSizesFollowTheRates) {
  const struct { double fin; int mode; int outRate; int expected; } cases[] = {
      {48000, kModeUsb, 48000, 2048},    // Fv 12000 → 48000: ×4
      {48000, kModeFm, 48000, 1024},     // NFM, Fv 24000: ×2
      {192000, kModeUsb, 192000, 8192},  // a low-latency server at 192000: ×4 then ×4
      {44100, kModeUsb, 48000, 2048},    // Fv 11025: ×4 (44100/s, resampled to 48000)
      {8000, kModeUsb, 48000, 3072},     // Fv 8000: ×6
  };
  for (const auto& c : cases) {
    ChainRig rig(c.fin, c.outRate);
    rig.Tune(c.mode, 0);
    int produced = 0;
    for (int b = 0; b < 40 && produced == 0; ++b) produced = rig.Chain().ProcessIqBlock();
    EXPECT_EQ(produced, c.expected) << c.fin << " mode " << c.mode << " out " << c.outRate;
  }
}

TEST(Chain, RoutingSilencesTheOtherChannel) {
  for (int routing : {0, 1}) {
    ChainRig rig(48000);
    rig.Tune(kModeUsb, 10000);
    rig.Vrx().SetOutRouting(routing);
    const auto [left, right] = rig.Run(test::ComplexTone(11000, 48000, 0.1, 48000));
    const auto& silent = routing == 0 ? right : left;
    const auto& loud = routing == 0 ? left : right;
    EXPECT_EQ(test::Rms(silent.data(), silent.size()), 0.0) << "routing " << routing;
    EXPECT_GT(test::Rms(loud.data(), loud.size()), 0.01) << "routing " << routing;
  }
}

}  // namespace
}  // namespace zv
