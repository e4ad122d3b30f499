#include "dsp/demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/modes.h"
#include "support/expect_near.h"
#include "support/signals.h"

namespace zv {
namespace {

constexpr std::size_t kBlock = Demodulator::kBlock;
constexpr double kPi = std::numbers::pi;
using cd = std::complex<double>;

std::vector<float> Demodulate(Demodulator& d, const std::vector<cf32>& x, const DemodSettings& s) {
  std::vector<float> audio(x.size());
  for (std::size_t b = 0; b + kBlock <= x.size(); b += kBlock) d.Process(x.data() + b, audio.data() + b, s);
  return audio;
}

DemodSettings Settings(int mode, int fmSubMode = kNfm) {
  DemodSettings s;
  s.mode = mode;
  s.fmSubMode = fmSubMode;
  return s;
}

// Unit carrier at carrierHz frequency-modulated by a cosine: the phase step of sample n is
// exactly 2π (carrierHz + devHz cos(2π toneHz n / fs)) / fs, the phase before sample 0 being 0.
std::vector<cf32> FmSignal(double carrierHz, double devHz, double toneHz, double fs, std::size_t n) {
  std::vector<cf32> x(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    phase += 2.0 * kPi * (carrierHz + devHz * std::cos(2.0 * kPi * toneHz * i / fs)) / fs;
    phase = std::remainder(phase, 2.0 * kPi);
    x[i] = std::polar(1.0f, static_cast<float>(phase));
  }
  return x;
}

// |H| of the second-order Butterworth high-pass designed by the bilinear transform with the
// cutoff pre-warped: analog frequency w = tan(π f / fs) / tan(π fc / fs).
double HighPassGain(double f, double fcHz, double fs) {
  const double w = std::tan(kPi * f / fs) / std::tan(kPi * fcHz / fs);
  return w * w / std::sqrt((1.0 - w * w) * (1.0 - w * w) + 2.0 * w * w);
}

double FirGain(const std::vector<double>& taps, double f, double fs) {
  cd h = 0.0;
  for (std::size_t k = 0; k < taps.size(); ++k) h += taps[k] * std::polar(1.0, -2.0 * kPi * f * k / fs);
  return std::abs(h);
}

// Two cascaded resonators y = -A1 y1 - A2 y2 + G x with the documented coefficients.
double CwPeakGain(double r, double pitchHz, double f, double fs) {
  const double w0 = 2.0 * kPi * pitchHz / fs;
  const double c = std::cos(w0) * 2.0 * r / (1.0 + r * r);
  const double g = std::sqrt(1.0 + r * r - 2.0 * r * c) * (1.0 - r) * (kPi - w0);
  const cd z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  const double one = std::abs(g / (1.0 - 2.0 * r * c * z1 + r * r * z1 * z1));
  return one * one;
}

// DC blocker of the FM path: y = 0.99934593 (x - x_prev) + 0.99869186 y_prev.
double DcBlockGain(double f, double fs) {
  const cd z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  return std::abs(0.99934593 * (1.0 - z1) / (1.0 - 0.99869186 * z1));
}

TEST(Demodulator, AmGivesTheEnvelopeToneWithoutDc) {
  constexpr double kRate = 12000.0;
  constexpr double kCarrier = 0.5;
  constexpr double kDepth = 0.5;
  // The carrier's own offset and phase do not matter to an envelope detector.
  for (double offsetHz : {0.0, 37.0}) {
    SCOPED_TRACE(offsetHz);
    const std::size_t n = 24 * kBlock;
    std::vector<cf32> x(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double env = kCarrier * (1.0 + kDepth * std::sin(2.0 * kPi * 1000.0 * i / kRate));
      x[i] = std::polar(static_cast<float>(env), static_cast<float>(2.0 * kPi * offsetHz * i / kRate + 0.4));
    }
    Demodulator d;
    d.Setup(kRate, kModeAm, kNfm);
    const auto audio = Demodulate(d, x, Settings(kModeAm));
    // The 50 Hz high-pass has settled (time constant ~5 ms) long before the last 16 blocks.
    const float* tail = audio.data() + 8 * kBlock;
    const std::size_t m = 16 * kBlock;
    const double expected = kDepth * kCarrier * HighPassGain(1000.0, 50.0, kRate);
    EXPECT_NEAR(test::ToneAmplitude(tail, m, 1000.0, kRate), expected, 1e-3 * expected);
    double mean = 0.0;
    for (std::size_t i = 0; i < m; ++i) mean += tail[i];
    EXPECT_NEAR(mean / m, 0.0, 1e-4);
    // Nothing but the tone: the RMS is the tone's.
    EXPECT_NEAR(test::Rms(tail, m), expected / std::numbers::sqrt2, 1e-3 * expected);
  }
}

TEST(Demodulator, SidebandModesTakeTheImaginaryPart) {
  // USB of a carrier at +1 kHz (a 1 kHz note), LSB of one at -1 kHz, and the other
  // imaginary-part modes: all give a 1 kHz tone at the carrier's level.
  const struct { int mode; double carrierHz; double fvSps; } cases[] = {
      {kModeUsb, 1000.0, 12000.0}, {kModeLsb, -1000.0, 12000.0}, {kModeDsb, 1000.0, 11025.0},
      {kModeCw, 1000.0, 8000.0},   {kModeUser, -1000.0, 24000.0}, {kModeSam, 1000.0, 12000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.fvSps);
    Demodulator d;
    d.Setup(c.fvSps, c.mode, kNfm);
    const auto x = test::ComplexTone(c.carrierHz, c.fvSps, 0.3, 24 * kBlock, 0.2);
    const auto audio = Demodulate(d, x, Settings(c.mode));
    const float* tail = audio.data() + 8 * kBlock;
    const std::size_t m = 16 * kBlock;
    EXPECT_NEAR(test::ToneFrequency(tail, m, c.fvSps), 1000.0, 0.01);
    const double expected = 0.3 * HighPassGain(1000.0, 50.0, c.fvSps);
    EXPECT_NEAR(test::ToneAmplitude(tail, m, 1000.0, c.fvSps), expected, 1e-3 * expected);
  }
}

// Gains of the audio filters, measured with a tone through the imaginary-part path against
// the filters' analytic responses. The float FIR and the double recursions are good to far
// better than 0.02 dB; the Hann single-bin measurement adds no bias for a lone tone.
TEST(Demodulator, AudioFiltersFollowTheirDesignedResponses) {
  constexpr double kRate = 12000.0;
  constexpr double kHpHz = 80.0;
  constexpr double kSoftHz = 1500.0;
  constexpr double kRadius = 0.97;
  constexpr double kPitchHz = 650.0;
  std::vector<double> soft(Demodulator::kAmSoftTaps);
  DesignFirLowPass(kSoftHz / kRate, soft.data(), soft.size());
  const auto hp = [&](double f) { return HighPassGain(f, kHpHz, kRate); };

  struct Case {
    int mode;
    bool amSoftOn;
    bool cwPeakOn;
    double toneHz;
    double gain;
  };
  const Case cases[] = {
      // High-pass: -3 dB at the cutoff, 40 dB per decade below, flat above.
      {kModeUsb, false, false, kHpHz, hp(kHpHz)},
      {kModeUsb, false, false, kHpHz / 2.0, hp(kHpHz / 2.0)},
      {kModeDsb, false, false, 2000.0, hp(2000.0)},
      // The AM soft low-pass acts in SAM (AM's path is checked above); not in USB.
      {kModeSam, true, false, 400.0, hp(400.0) * FirGain(soft, 400.0, kRate)},
      {kModeSam, true, false, kSoftHz, hp(kSoftHz) * FirGain(soft, kSoftHz, kRate)},
      {kModeSam, true, false, 4500.0, hp(4500.0) * FirGain(soft, 4500.0, kRate)},
      {kModeUsb, true, false, 4500.0, hp(4500.0)},
      // The CW peak filter: its maximum at the pitch, in CW only.
      {kModeCw, false, true, kPitchHz, hp(kPitchHz) * CwPeakGain(kRadius, kPitchHz, kPitchHz, kRate)},
      {kModeCw, false, true, kPitchHz + 300.0,
       hp(kPitchHz + 300.0) * CwPeakGain(kRadius, kPitchHz, kPitchHz + 300.0, kRate)},
      {kModeCw, false, true, kPitchHz - 400.0,
       hp(kPitchHz - 400.0) * CwPeakGain(kRadius, kPitchHz, kPitchHz - 400.0, kRate)},
      {kModeUsb, false, true, kPitchHz + 300.0, hp(kPitchHz + 300.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " soft " << c.amSoftOn << " peak "
                                    << c.cwPeakOn << " tone " << c.toneHz << " Hz");
    Demodulator d;
    d.Setup(kRate, c.mode, kNfm);
    d.RebuildHighPass(kHpHz, kRate);
    d.RebuildAmSoft(kSoftHz, kRate);
    d.RebuildCwPeak(kRadius, kPitchHz, kRate);
    DemodSettings s = Settings(c.mode);
    s.amSoftOn = c.amSoftOn;
    s.cwPeakOn = c.cwPeakOn;
    const auto x = test::ComplexTone(c.toneHz, kRate, 0.1, 40 * kBlock);
    const auto audio = Demodulate(d, x, s);
    const double got = test::ToneAmplitude(audio.data() + 8 * kBlock, 32 * kBlock, c.toneHz, kRate) / 0.1;
    // Deep in a stop band (−100 dB) the float sums' rounding, ~1e-7 of the passing
    // signal, is about 1 % of the tone: 0.1 dB.
    EXPECT_NEAR(test::Db(got), test::Db(c.gain), test::Db(c.gain) > -80.0 ? 0.02 : 0.1);
  }
  // The CW peak is a peak: at least 20 dB above the response 300 Hz either side.
  EXPECT_GT(test::Db(CwPeakGain(kRadius, kPitchHz, kPitchHz, kRate)),
            test::Db(CwPeakGain(kRadius, kPitchHz, kPitchHz + 300.0, kRate)) + 20.0);
  EXPECT_GT(CwPeakGain(kRadius, kPitchHz, kPitchHz, kRate),
            CwPeakGain(kRadius, kPitchHz, kPitchHz + 10.0, kRate));
  EXPECT_GT(CwPeakGain(kRadius, kPitchHz, kPitchHz, kRate),
            CwPeakGain(kRadius, kPitchHz, kPitchHz - 10.0, kRate));
}

TEST(Demodulator, FmRecoversTheModulatingTone) {
  // NFM at 24000 and MFM at 48000, each with a carrier off centre (the DC blocker takes the
  // offset out of the audio).
  const struct { int sub; double fvSps; double devHz; double carrierHz; double scale; } cases[] = {
      {kNfm, 24000.0, 3000.0, 400.0, 0.611},
      {kMfm, 48000.0, 3000.0, -900.0, 0.38197},
      {kMfm, 48000.0, 7500.0, 0.0, 0.38197},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "submode " << c.sub << " deviation " << c.devHz);
    Demodulator d;
    d.Setup(c.fvSps, kModeFm, c.sub);
    const std::size_t blocks = static_cast<std::size_t>(1.5 * c.fvSps / kBlock);
    const auto x = FmSignal(c.carrierHz, c.devHz, 1000.0, c.fvSps, blocks * kBlock);
    const auto audio = Demodulate(d, x, Settings(kModeFm, c.sub));
    // The last second: the first half second is over 15 time constants of the DC blocker
    // (1 / (1 - 0.99869) = 764 samples), so the carrier offset has left the audio.
    const std::size_t m = static_cast<std::size_t>(c.fvSps);
    const float* tail = audio.data() + audio.size() - m;
    EXPECT_NEAR(test::ToneFrequency(tail, m, c.fvSps), 1000.0, 1.0);
    const double expected = c.scale * 2.0 * kPi * c.devHz / c.fvSps * DcBlockGain(1000.0, c.fvSps);
    EXPECT_NEAR(test::ToneAmplitude(tail, m, 1000.0, c.fvSps), expected, 1e-3 * expected);
    EXPECT_NEAR(test::Rms(tail, m), expected / std::numbers::sqrt2, 2e-3 * expected);
  }
}

TEST(Demodulator, AfcAverageReadsTheCarrierOffset) {
  const struct { int sub; double fvSps; double offsetHz; } cases[] = {
      {kNfm, 24000.0, 800.0}, {kNfm, 24000.0, -2500.0}, {kMfm, 48000.0, 1200.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "submode " << c.sub << " offset " << c.offsetHz);
    Demodulator d;
    d.Setup(c.fvSps, kModeFm, c.sub);
    // Averaging length K = 10000 or 15000 samples: 8 K samples leave e^-8 of the start.
    const std::size_t blocks = (c.sub == kNfm ? 80000 : 120000) / kBlock + 1;
    const auto x = test::ComplexTone(c.offsetHz, c.fvSps, 0.8, blocks * kBlock);
    Demodulate(d, x, Settings(kModeFm, c.sub));
    const double expected = 2.0 * kPi * c.offsetHz / c.fvSps;
    EXPECT_NEAR(d.AfcAverage(), expected, 1e-3 * std::abs(expected));
  }
  // Setup clears it.
  Demodulator d;
  d.Setup(24000.0, kModeFm, kNfm);
  Demodulate(d, test::ComplexTone(1000.0, 24000.0, 1.0, 8 * kBlock), Settings(kModeFm));
  EXPECT_GT(d.AfcAverage(), 0.0f);
  d.Setup(24000.0, kModeFm, kNfm);
  EXPECT_EQ(d.AfcAverage(), 0.0f);
}

// Block-to-block continuity: the blockwise FM path equals a plain per-sample discriminator
// (arg of x[n] conj(x[n-1]), the sample before the first being 1) with the DC blocker and
// de-emphasis run over the whole stream at once. A lost phase memory would put a spike of
// up to π × scale at every block start. Tolerance: the float phases carry ~2.4e-7 rad of
// rounding each; the DC blocker never amplifies, the de-emphasis make-up multiplies by 10.
TEST(Demodulator, FmIsContinuousAcrossBlocks) {
  // Broadcast FM puts out the composite multiplex: its DC blocker has a 1 Hz corner, and its
  // de-emphasis comes after decimation, in the multiplex decoder (asked for or not here).
  const struct { int sub; double fvSps; double scale, dcG, dcP, b, p; bool deemph; } cases[] = {
      {kNfm, 24000.0, 0.611, 0.99934593, 0.99869186, 0.07553475, 0.92446524, false},
      {kNfm, 24000.0, 0.611, 0.99934593, 0.99869186, 0.07553475, 0.92446524, true},
      {kMfm, 48000.0, 0.38197, 0.99934593, 0.99869186, 0.03850884, 0.96149117, true},
      {kWfm, 48000.0, 0.4074, 0.99998364, 0.99996728, 1.0, 0.0, false},
      {kSwfm, 48000.0, 0.4074, 0.99998364, 0.99996728, 1.0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "submode " << c.sub << " deemphasis " << c.deemph);
    // A voice-like random modulation with large swings, on a noisy carrier.
    const std::size_t n = 12 * kBlock;
    std::vector<cf32> x(n);
    std::mt19937 rng(3);
    std::normal_distribution<double> g(0.0, 1.0);
    double phase = 0.0;
    double freq = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      freq = 0.99 * freq + 0.01 * 2.5 * g(rng);
      phase = std::remainder(phase + freq, 2.0 * kPi);
      x[i] = std::polar(static_cast<float>(1.0 + 0.2 * g(rng)), static_cast<float>(phase));
    }
    Demodulator d;
    d.Setup(c.fvSps, kModeFm, c.sub);
    DemodSettings s = Settings(kModeFm, c.sub);
    s.deemphOn = c.deemph || IsBroadcastFm(kModeFm, c.sub);
    const auto audio = Demodulate(d, x, s);

    std::vector<double> ref(n);
    cd prev = 1.0;
    double dcIn = 0.0, dcOut = 0.0, de = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const cd cur(x[i].real(), x[i].imag());
      const double step = std::arg(cur * std::conj(prev)) * c.scale;
      prev = cur;
      dcOut = c.dcG * (step - dcIn) + c.dcP * dcOut;
      dcIn = step;
      de = c.b * dcOut + c.p * de;
      ref[i] = c.deemph ? 10.0 * de : dcOut;
    }
    EXPECT_TRUE(test::AllNear(std::span<const float>(audio), std::span<const double>(ref),
                              c.deemph ? 2e-5 : 2e-6));
  }
}

TEST(Demodulator, DeemphasisFallsSixDbPerOctave) {
  const struct { int sub; double fvSps; double b, p; } cases[] = {
      {kNfm, 24000.0, 0.07553475, 0.92446524}, {kMfm, 48000.0, 0.03850884, 0.96149117}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "submode " << c.sub);
    const auto deemphGain = [&](double toneHz) {
      double level[2];
      for (int on = 0; on < 2; ++on) {
        Demodulator d;
        d.Setup(c.fvSps, kModeFm, c.sub);
        DemodSettings s = Settings(kModeFm, c.sub);
        s.deemphOn = on == 1;
        const auto x = FmSignal(0.0, 1000.0, toneHz, c.fvSps, 48 * kBlock);
        const auto audio = Demodulate(d, x, s);
        level[on] = test::ToneAmplitude(audio.data() + 16 * kBlock, 32 * kBlock, toneHz, c.fvSps);
      }
      return level[1] / level[0];
    };
    for (double f : {300.0, 1500.0, 3000.0}) {
      // One pole with the ×10 make-up: 10 b / |1 - p e^{-jω}|.
      const double expected = 10.0 * c.b / std::abs(1.0 - c.p * std::polar(1.0, -2.0 * kPi * f / c.fvSps));
      EXPECT_NEAR(test::Db(deemphGain(f)), test::Db(expected), 0.02) << f << " Hz";
    }
    // Well above the ~300 Hz corner: an octave up is 6 dB down (the digital pole's curve
    // and the remaining distance from the corner leave it within half a decibel).
    EXPECT_NEAR(test::Db(deemphGain(3000.0) / deemphGain(1500.0)), -6.0, 0.5);
  }
}

TEST(Demodulator, PostDetectionBandPassKeepsTheVoiceBand) {
  constexpr double kRate = 24000.0;
  const struct { double toneHz; double minDb; double maxDb; } mask[] = {
      {1000.0, -0.05, 0.05}, {2000.0, -0.05, 0.05}, {80.0, -500.0, -60.0}, {5000.0, -500.0, -60.0}};
  for (const auto& m : mask) {
    SCOPED_TRACE(m.toneHz);
    double level[2];
    for (int on = 0; on < 2; ++on) {
      Demodulator d;
      d.Setup(kRate, kModeFm, kNfm);
      d.RebuildPdbpf(300.0, 3000.0, kRate);
      DemodSettings s = Settings(kModeFm);
      s.pdbpfOn = on == 1;
      const auto x = FmSignal(0.0, 2000.0, m.toneHz, kRate, 40 * kBlock);
      const auto audio = Demodulate(d, x, s);
      level[on] = test::ToneAmplitude(audio.data() + 8 * kBlock, 32 * kBlock, m.toneHz, kRate);
    }
    const double db = test::Db(level[1] / level[0]);
    EXPECT_GE(db, m.minDb);
    EXPECT_LE(db, m.maxDb);
  }
  // Edges the wrong way round still give a filter (low is moved below high).
  Demodulator d;
  d.Setup(kRate, kModeFm, kNfm);
  d.RebuildPdbpf(2950.0, 100.0, kRate);
  DemodSettings s = Settings(kModeFm);
  s.pdbpfOn = true;
  const auto audio = Demodulate(d, FmSignal(0.0, 2000.0, 1000.0, kRate, 4 * kBlock), s);
  EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](float v) { return std::isfinite(v); }));
}

TEST(Demodulator, ModeChangeStartsThePathFreshAndSwitchingIsSilent) {
  constexpr double kRate = 12000.0;
  const auto loud = test::ComplexNoise(0.7, 6 * kBlock, 9);
  const auto x = test::ComplexTone(700.0, kRate, 0.2, 4 * kBlock);
  // A demodulator that ran in AM and CW (with the peak filter) first must give, once in USB,
  // exactly what a fresh one gives.
  Demodulator used;
  used.Setup(kRate, kModeAm, kNfm);
  Demodulate(used, loud, Settings(kModeAm));
  DemodSettings cw = Settings(kModeCw);
  cw.cwPeakOn = true;
  Demodulate(used, loud, cw);
  Demodulator fresh;
  fresh.Setup(kRate, kModeUsb, kNfm);
  EXPECT_EQ(Demodulate(used, x, Settings(kModeUsb)), Demodulate(fresh, x, Settings(kModeUsb)));

  // A mode change in progress keeps nothing.
  const auto audio = Demodulate(used, loud, Settings(kModeSwitching));
  EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](float v) { return v == 0.0f; }));
}

TEST(Demodulator, BasebandFeedIsTheDiscriminatorBeforeDeemphasis) {
  constexpr double kRate = 24000.0;
  Demodulator a, b;
  a.Setup(kRate, kModeFm, kNfm);
  b.Setup(kRate, kModeFm, kNfm);
  DemodSettings plain = Settings(kModeFm);
  DemodSettings filtered = plain;
  filtered.deemphOn = true;
  filtered.pdbpfOn = true;
  const auto x = FmSignal(300.0, 2500.0, 1200.0, kRate, 3 * kBlock);
  const auto audio = Demodulate(a, x, plain);
  Demodulate(b, x, filtered);
  EXPECT_TRUE(test::AllNear(std::span<const float>(b.FmBaseband(), kBlock),
                            std::span<const float>(audio.data() + 2 * kBlock, kBlock), 0.0));
  EXPECT_FLOAT_EQ(Demodulator::FmBasebandFeedGain(kNfm), 0.5583545f);
  EXPECT_FLOAT_EQ(Demodulator::FmBasebandFeedGain(kMfm), 0.4466836f);
}

}  // namespace
}  // namespace zv
