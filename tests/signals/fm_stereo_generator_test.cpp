#include "signals/fm_stereo_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "support/signals.h"

namespace zv::signals {
namespace {

using test::RandomChunkSizes;
using test::ToneAmplitude;
using cf = std::complex<float>;
constexpr double kPi = std::numbers::pi;

std::vector<cf> Generate(const FmStereoSignalSpec& spec, std::size_t n) {
  FmStereoGenerator gen(spec);
  std::vector<cf> x(n);
  gen.Generate(x.data(), n);
  return x;
}

// Instantaneous frequency of every sample against the previous one, the carrier offset
// removed, in units of the peak deviation: the composite the generator modulated, averaged
// over the sample period that ends at the sample (see PeriodAverage). Sample 0 has no
// predecessor and reads 0.
std::vector<double> Discriminate(const std::vector<cf>& x, const FmStereoSignalSpec& spec) {
  std::vector<double> m(x.size(), 0.0);
  for (std::size_t n = 1; n < x.size(); ++n) {
    const std::complex<double> step =
        std::complex<double>(x[n]) * std::conj(std::complex<double>(x[n - 1]));
    const double freqHz = std::arg(step) * spec.iqRateSps / (2.0 * kPi);
    m[n] = (freqHz - spec.carrierOffsetHz) / spec.deviationHz;
  }
  return m;
}

// Complex amplitude c of the component Re(c · e^{j2πf t}) of y over samples
// [first, first + count), t = n / rate from sample 0; exact when the span holds whole
// periods of every component present. A sine A·sin(2πft) reads c = −jA.
std::complex<double> Component(const std::vector<double>& y, std::size_t first, std::size_t count,
                               double freqHz, double rateSps) {
  std::complex<double> acc = 0.0;
  for (std::size_t n = first; n < first + count; ++n) {
    acc += y[n] * std::polar(1.0, -2.0 * kPi * std::fmod(freqHz * n, rateSps) / rateSps);
  }
  return 2.0 * acc / static_cast<double>(count);
}

// What averaging over one sample period does to a component at freqHz, as the generator
// takes it (Simpson's rule on the period's start, middle and end): the gain
// (2 + cos(π f / rate)) / 3, which is the exact average's sinc(f / rate) to within
// (2π f / rate)⁴ / 2880, and a delay of half a sample. Discriminate returns every
// component of the composite multiplied by this.
std::complex<double> PeriodAverage(double freqHz, double rateSps) {
  const double x = kPi * freqHz / rateSps;
  return std::polar((2.0 + std::cos(x)) / 3.0, -x);
}

TEST(FmStereoGenerator, SamplePeriodAverageIsTheIntegralsUpTo60kHz) {
  for (double freqHz = 0.0; freqHz <= 60000.0; freqHz += 1000.0) {
    const double x = kPi * freqHz / 250000.0;
    const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
    // The leading error term; the next ones add a few per cent of it up to 60 kHz.
    const double bound = std::pow(2.0 * x, 4) / 2880.0;  // 3e-4 at 38 kHz, 2e-3 at 60 kHz
    EXPECT_NEAR(std::abs(PeriodAverage(freqHz, 250000.0)) / sinc, 1.0, 1.15 * bound + 1e-12) << freqHz;
  }
}

double PilotAngle(std::size_t n, double rateSps) {
  return 2.0 * kPi * std::fmod(19000.0 * n, rateSps) / rateSps;
}

FmStereoSignalSpec Quiet(double rateSps) {
  FmStereoSignalSpec spec;
  spec.iqRateSps = rateSps;
  spec.preemphasisUs = 0.0;
  return spec;
}

TEST(FmStereoGenerator, PilotOnlyDeviatesAt19kHzByItsLevel) {
  struct Case {
    double rateSps, offsetHz, deviationHz, pilotLevel;
  } cases[] = {
      {250000.0, 0.0, 75000.0, 0.09},
      {192000.0, -40000.0, 50000.0, 0.10},
      {228000.0, 60000.0, 75000.0, 0.05},
  };
  for (const Case& c : cases) {
    FmStereoSignalSpec spec = Quiet(c.rateSps);
    spec.carrierOffsetHz = c.offsetHz;
    spec.deviationHz = c.deviationHz;
    spec.pilotLevel = c.pilotLevel;
    spec.carrierAmplitude = 0.3;
    const std::size_t n = static_cast<std::size_t>(c.rateSps) / 2 + 1;  // whole periods
    const std::vector<cf> x = Generate(spec, n);
    for (const cf& v : x) ASSERT_NEAR(std::abs(v), 0.3, 1e-6);

    std::vector<double> freqHz = Discriminate(x, spec);
    for (double& f : freqHz) f *= c.deviationHz;
    const std::complex<double> average = PeriodAverage(19000.0, c.rateSps);
    const std::complex<double> pilot = Component(freqHz, 1, n - 1, 19000.0, c.rateSps) / average;
    EXPECT_NEAR(-pilot.imag(), c.pilotLevel * c.deviationHz, 0.01) << c.rateSps;
    EXPECT_NEAR(pilot.real(), 0.0, 0.01) << "pilot is a sine from t = 0";
    double mean = 0.0, residual = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
      mean += freqHz[i] / (n - 1);
      // The sine's average over the sample period ending at i.
      const double expected = c.pilotLevel * c.deviationHz * std::abs(average) *
                              std::sin(PilotAngle(i, c.rateSps) + std::arg(average));
      residual = std::max(residual, std::abs(freqHz[i] - expected));
    }
    EXPECT_NEAR(mean, 0.0, 0.01) << "carrier sits at the requested offset";
    EXPECT_LT(residual, 0.1) << "nothing but the pilot, sample by sample (Hz)";
  }
}

TEST(FmStereoGenerator, StereoMatrixPutsLeftOnlyEquallyIntoSumAndDifference) {
  const double a = 1.0 - 0.09 - 0.04;
  struct Case {
    const char* name;
    double left, right;
    bool stereo;
    double mono, difference;  // sine amplitudes of the 1 kHz tone, full deviation = 1 (the
                              // difference is D in D · sin(2π 1000 t) · sin(2π 38000 t))
  } cases[] = {
      {"left only", 0.5, 0.0, true, a * 0.25, a * 0.25},
      {"right only", 0.0, 0.5, true, a * 0.25, -a * 0.25},
      {"both", 0.5, 0.5, true, a * 0.5, 0.0},
      {"left only, mono", 0.5, 0.0, false, a * 0.25, 0.0},
  };
  for (const Case& c : cases) {
    FmStereoSignalSpec spec = Quiet(250000.0);
    spec.carrierOffsetHz = 25000.0;
    if (c.left > 0.0) spec.left = {{1000.0, c.left}};
    if (c.right > 0.0) spec.right = {{1000.0, c.right}};
    spec.stereo = c.stereo;
    const std::size_t n = 250001;  // 250 samples hold whole periods of 1, 19 and 38 kHz
    const std::vector<double> m = Discriminate(Generate(spec, n), spec);
    auto component = [&](double freqHz) {
      return Component(m, 1, n - 1, freqHz, 250000.0) / PeriodAverage(freqHz, 250000.0);
    };

    EXPECT_NEAR(-component(1000.0).imag(), c.mono, 1e-6) << c.name;
    // D · sin a · sin b = D/2 · cos(b − a) − D/2 · cos(b + a): the two sidebands.
    EXPECT_NEAR(std::abs(component(37000.0) - c.difference / 2.0), 0.0, 1e-6) << c.name;
    EXPECT_NEAR(std::abs(component(39000.0) + c.difference / 2.0), 0.0, 1e-6) << c.name;
    EXPECT_NEAR(-component(19000.0).imag(), 0.09, 1e-6) << c.name;
    // DSB-SC: no 38 kHz carrier left in the multiplex.
    EXPECT_NEAR(std::abs(Component(m, 1, n - 1, 38000.0, 250000.0)), 0.0, 1e-6) << c.name;
  }
}

TEST(FmStereoGenerator, PreemphasisIsUndoneByAnIdealDeemphasis) {
  for (double tauUs : {50.0, 75.0}) {
    FmStereoSignalSpec spec = Quiet(250000.0);
    spec.preemphasisUs = tauUs;
    spec.pilotLevel = 0.0;
    spec.rdsLevel = 0.0;
    const std::vector<AudioTone> tones = {{1000.0, 0.3}, {10000.0, 0.3}, {15000.0, 0.4}};
    spec.left = spec.right = tones;
    const std::size_t n = 250001;
    const std::vector<double> m = Discriminate(Generate(spec, n), spec);

    const double tau = tauUs * 1e-6;
    const double at15k = std::hypot(1.0, 2.0 * kPi * 15000.0 * tau);
    for (const AudioTone& t : tones) {
      const std::complex<double> emphasis(1.0, 2.0 * kPi * t.freqHz * tau);
      // The tone as sine: Re(−j·A·e^{jωt}), so −j·A·H(f)/|H(15 kHz)| is expected.
      const std::complex<double> expected =
          std::complex<double>(0.0, -t.amplitude) * emphasis / at15k;
      const std::complex<double> got =
          Component(m, 1, n - 1, t.freqHz, 250000.0) / PeriodAverage(t.freqHz, 250000.0);
      EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-6) << tauUs << " us, " << t.freqHz << " Hz";
      // Through 1 / (1 + j2πfτ) every tone returns at the same share of its amplitude.
      EXPECT_NEAR(std::abs(got / emphasis) / t.amplitude, 1.0 / at15k, 1e-5);
      EXPECT_NEAR(std::abs(PreemphasisResponse(t.freqHz, tauUs)), std::abs(emphasis) / at15k,
                  1e-12);
    }
    EXPECT_NEAR(DeemphasisedScale(tauUs), 1.0 / at15k, 1e-12);
  }
  EXPECT_EQ(PreemphasisResponse(12000.0, 0.0), std::complex<double>(1.0, 0.0));
}

TEST(FmStereoGenerator, FullScaleToneAt15kHzReachesFullAudioDeviation) {
  FmStereoSignalSpec spec = Quiet(250000.0);
  spec.preemphasisUs = 75.0;
  spec.left = spec.right = {{15000.0, 1.0}};
  spec.pilotLevel = 0.1;
  spec.rdsLevel = 0.0;
  const std::size_t n = 50001;
  const std::vector<double> m = Discriminate(Generate(spec, n), spec);
  EXPECT_NEAR(std::abs(Component(m, 1, n - 1, 15000.0, 250000.0) / PeriodAverage(15000.0, 250000.0)), 0.9,
              1e-6);
  double peak = 0.0;
  for (double v : m) peak = std::max(peak, std::abs(v));
  EXPECT_LE(peak, 1.0 + 1e-6);
}

// Receives the RDS data of a generated signal: the composite from the phase steps, times
// 2 sin(3φp + θ) at the middle of each sample period (where the period average puts it),
// averaged over one pilot period (12 samples at 228 kHz, which nulls 19 kHz and all its
// harmonics). The baseband then holds rdsLevel · rds(t) · sinc(57 kHz / rate).
struct RdsReception {
  std::vector<double> inPhase, quadrature;
};

RdsReception ReceiveRds(const FmStereoSignalSpec& spec, std::size_t n) {
  const std::vector<double> m = Discriminate(Generate(spec, n), spec);
  std::vector<double> mixedI(n), mixedQ(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double angle = 3.0 * PilotAngle(k, spec.iqRateSps) + spec.rdsPhaseRad + std::arg(PeriodAverage(57000.0, spec.iqRateSps));
    mixedI[k] = 2.0 * m[k] * std::sin(angle);
    mixedQ[k] = 2.0 * m[k] * std::cos(angle);
  }
  RdsReception r;
  r.inPhase.assign(n, 0.0);
  r.quadrature.assign(n, 0.0);
  for (std::size_t i = 6; i + 6 < n; ++i) {
    double sumI = 0.0, sumQ = 0.0;
    for (std::size_t k = i - 6; k < i + 6; ++k) {
      sumI += mixedI[k];
      sumQ += mixedQ[k];
    }
    r.inPhase[i] = sumI / 12.0;
    r.quadrature[i] = sumQ / 12.0;
  }
  return r;
}

RdsStation TestStation() {
  RdsStation st;
  st.pi = 0x5A01;
  st.ps = "TESTFM";
  st.rt = "Hello RDS";
  st.afCodes = {10, 100};
  st.di = 0b1001;
  st.extraGroups = {{0x5A01, 0x0800 | 3, 0x5A01, 0x4142}};  // a 0B group (C′)
  return st;
}

TEST(FmStereoGenerator, RdsBitsComeBackThroughBiphaseAndDifferentialDecoding) {
  for (double phaseRad : {0.0, 0.7, -2.0}) {
    FmStereoSignalSpec spec = Quiet(228000.0);  // one bit = exactly 192 samples
    spec.carrierOffsetHz = -12000.0;
    spec.rds = TestStation();
    spec.rdsLevel = 0.05;
    spec.rdsPhaseRad = phaseRad;
    const std::vector<RdsGroup> cycle = RdsGroupCycle(*spec.rds);
    ASSERT_EQ(cycle.size(), 4u + 3u + 1u);
    std::vector<std::uint8_t> expected;
    for (int repeat = 0; repeat < 3; ++repeat) {
      for (const RdsGroup& g : cycle) {
        const std::vector<std::uint8_t> bits = RdsGroupBits(g);
        expected.insert(expected.end(), bits.begin(), bits.end());
      }
    }
    const std::size_t bitCount = 2 * cycle.size() * kRdsGroupBits + 50;
    const RdsReception r = ReceiveRds(spec, (bitCount + 1) * 192);

    // Bit k's biphase pair sits at its start (+) and half a bit later (−) for e(k) = 1.
    std::uint8_t ePrev = 0;
    std::size_t errors = 0, firstError = bitCount;
    double smallestDecision = INFINITY;
    for (std::size_t k = 0; k < bitCount; ++k) {
      const std::size_t start = std::max<std::size_t>(192 * k, 6);
      const double decision = r.inPhase[start] - r.inPhase[192 * k + 96];
      const std::uint8_t e = decision > 0.0 ? 1 : 0;
      if ((e ^ ePrev) != expected[k]) {
        ++errors;
        firstError = std::min(firstError, k);
      }
      ePrev = e;
      smallestDecision = std::min(smallestDecision, std::abs(decision));
    }
    double quadratureEnergy = 0.0, inPhaseEnergy = 0.0;
    for (std::size_t i = 6; i + 6 < r.inPhase.size(); ++i) {
      inPhaseEnergy += r.inPhase[i] * r.inPhase[i];
      quadratureEnergy += r.quadrature[i] * r.quadrature[i];
    }
    EXPECT_EQ(errors, 0u) << "phase " << phaseRad << ", first error at bit " << firstError;
    EXPECT_GT(smallestDecision, 1.5 * spec.rdsLevel * std::abs(PeriodAverage(57000.0, 228000.0)))
        << "the eye is open at every bit";
    EXPECT_LT(quadratureEnergy, 0.003 * inPhaseEnergy) << "RDS carrier phase " << phaseRad;
  }
}

TEST(FmStereoGenerator, RdsPeakIsOneAndItsSpectrumEndsAt2375Hz) {
  FmStereoSignalSpec spec = Quiet(228000.0);
  spec.pilotLevel = 0.0;
  spec.rdsLevel = 0.1;
  spec.rds = TestStation();
  // A quarter turn of 57 kHz at 228000 samples/s is one sample: with this carrier phase the
  // carrier is ±1 at the middle of every other sample period.
  spec.rdsPhaseRad = -std::arg(PeriodAverage(57000.0, 228000.0));
  const std::size_t n = 228000 * 2;
  const std::vector<double> m = Discriminate(Generate(spec, n), spec);
  // So the period averages' peak is the data signal's peak, times the averaging's gain.
  double peak = 0.0;
  for (double v : m) peak = std::max(peak, std::abs(v));
  peak /= std::abs(PeriodAverage(57000.0, 228000.0));
  EXPECT_LE(peak, spec.rdsLevel * (1.0 + 1e-6));
  EXPECT_GT(peak, spec.rdsLevel * 0.97);

  // Averaged Hann-windowed periodogram of the baseband at a few frequencies.
  const RdsReception r = ReceiveRds(spec, n);
  auto bandPower = [&](double freqHz) {
    const std::size_t seg = 4096;
    double power = 0.0;
    for (std::size_t first = 16; first + seg < n; first += seg) {
      power += ToneAmplitude(r.inPhase.data() + first, seg, freqHz, 228000.0) *
               ToneAmplitude(r.inPhase.data() + first, seg, freqHz, 228000.0);
    }
    return power;
  };
  const double inBand = bandPower(800.0) + bandPower(1000.0) + bandPower(1200.0);
  const double outOfBand = bandPower(3000.0) + bandPower(4000.0) + bandPower(5000.0);
  EXPECT_LT(10.0 * std::log10(outOfBand / inBand), -60.0);
}

TEST(FmStereoGenerator, NoiseMatchesTheRequestedCarrierToNoiseRatio) {
  struct Case {
    double cnDb, bandwidthHz, amplitude;
  } cases[] = {{20.0, 200000.0, 0.25}, {0.0, 10000.0, 0.5}, {35.0, 250000.0, 0.1}};
  const double rate = 250000.0;
  const std::size_t n = 200000;
  for (const Case& c : cases) {
    FmStereoSignalSpec spec;
    spec.iqRateSps = rate;
    spec.carrierAmplitude = c.amplitude;
    spec.cnDb = c.cnDb;
    spec.noiseBandwidthHz = c.bandwidthHz;
    spec.carrierOn = false;
    spec.seed = 11;
    const std::vector<cf> noise = Generate(spec, n);
    double powerI = 0.0, powerQ = 0.0, lag1 = 0.0;
    std::complex<double> mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::complex<double> v(noise[i]);
      powerI += v.real() * v.real() / n;
      powerQ += v.imag() * v.imag() / n;
      mean += v / double(n);
      if (i > 0) lag1 += (v * std::conj(std::complex<double>(noise[i - 1]))).real() / n;
    }
    const double inBand = (powerI + powerQ) * c.bandwidthHz / rate;
    const double cnDb = 10.0 * std::log10(c.amplitude * c.amplitude / inBand);
    EXPECT_NEAR(cnDb, c.cnDb, 0.3);
    EXPECT_NEAR(powerI / powerQ, 1.0, 0.03) << "circular noise";
    EXPECT_LT(std::abs(mean), 0.02 * std::sqrt(powerI + powerQ));
    EXPECT_LT(std::abs(lag1), 0.02 * (powerI + powerQ)) << "white noise";

    // The same noise rides on the carrier: signal with noise minus the clean signal.
    spec.carrierOn = true;
    spec.left = {{1000.0, 0.5}};
    const std::vector<cf> noisy = Generate(spec, 5000);
    spec.cnDb = INFINITY;
    const std::vector<cf> clean = Generate(spec, 5000);
    for (std::size_t i = 0; i < noisy.size(); ++i) {
      ASSERT_LT(std::abs(noisy[i] - clean[i] - noise[i]), 1e-6 * (1.0 + std::abs(noise[i]))) << i;
    }
  }
}

FmStereoSignalSpec Everything() {
  FmStereoSignalSpec spec;
  spec.iqRateSps = 250000.0;
  spec.carrierOffsetHz = -20000.0;
  spec.preemphasisUs = 75.0;
  spec.left = {{400.0, 0.3}, {3100.0, 0.2}};
  spec.right = {{1234.5, 0.4}};
  spec.rds = TestStation();
  spec.rdsPhaseRad = 0.3;
  spec.cnDb = 25.0;
  spec.seed = 7;
  return spec;
}

TEST(FmStereoGenerator, AnySplitIntoCallsGivesTheSameSamples) {
  const std::size_t n = 300000;
  const FmStereoSignalSpec spec = Everything();
  const std::vector<cf> whole = Generate(spec, n);

  FmStereoGenerator gen(spec);
  std::vector<cf> pieces(n);
  std::size_t done = 0;
  for (std::size_t chunk : RandomChunkSizes(n, 7000, 1, 21)) {
    gen.Generate(pieces.data() + done, chunk);
    done += chunk;
  }
  EXPECT_EQ(std::memcmp(whole.data(), pieces.data(), n * sizeof(cf)), 0);
  EXPECT_DOUBLE_EQ(gen.TimeSeconds(), n / 250000.0);

  gen.Reset();
  EXPECT_EQ(gen.TimeSeconds(), 0.0);
  std::vector<cf> again(1000);
  gen.Generate(again.data(), again.size());
  EXPECT_EQ(std::memcmp(whole.data(), again.data(), again.size() * sizeof(cf)), 0);

  FmStereoSignalSpec otherSeed = spec;
  otherSeed.seed = 8;
  const std::vector<cf> other = Generate(otherSeed, 1000);
  EXPECT_NE(std::memcmp(whole.data(), other.data(), other.size() * sizeof(cf)), 0);
}

TEST(FmStereoGenerator, GroupsSentAdvancesAtTheGroupRate) {
  FmStereoSignalSpec spec = Everything();
  FmStereoGenerator gen(spec);
  std::vector<cf> x(25000);
  // One group lasts 104 / 1187.5 s = 21894.74 samples at 250 kHz.
  gen.Generate(x.data(), 21894);
  EXPECT_EQ(gen.GroupsSent(), 0u);
  gen.Generate(x.data(), 1);
  EXPECT_EQ(gen.GroupsSent(), 1u);
  gen.Generate(x.data(), 21894);  // 43789 samples: 2 groups end at 43789.47
  EXPECT_EQ(gen.GroupsSent(), 1u);
  gen.Generate(x.data(), 1);
  EXPECT_EQ(gen.GroupsSent(), 2u);
  for (std::size_t done = 43790; done < 2500000; done += 25000) {
    gen.Generate(x.data(), std::min<std::size_t>(25000, 2500000 - done));
  }
  // 10 s = 11875 bits = 114 whole groups (114 × 104 = 11856).
  EXPECT_DOUBLE_EQ(gen.TimeSeconds(), 10.0);
  EXPECT_EQ(gen.GroupsSent(), 114u);

  spec.rdsLevel = 0.0;
  FmStereoGenerator silent(spec);
  silent.Generate(x.data(), x.size());
  EXPECT_EQ(silent.GroupsSent(), 0u);
  EXPECT_TRUE(silent.RdsGroups().empty());
}

TEST(FmStereoGenerator, RejectsSettingsOutsideTheirRanges) {
  auto with = [](auto change) {
    FmStereoSignalSpec spec;
    change(spec);
    return spec;
  };
  using E = std::invalid_argument;
  EXPECT_THROW(FmStereoGenerator(with([](auto& s) { s.iqRateSps = 96000.0; })), E);
  EXPECT_THROW(FmStereoGenerator(with([](auto& s) { s.pilotLevel = 0.97; })), E);
  EXPECT_THROW(FmStereoGenerator(with([](auto& s) { s.rdsLevel = -0.1; })), E);
  EXPECT_THROW(FmStereoGenerator(with([](auto& s) { s.cnDb = NAN; })), E);
  EXPECT_THROW(FmStereoGenerator(with([](auto& s) { s.noiseBandwidthHz = 0.0; })), E);
  RdsStation badStation;
  badStation.pty = 40;
  EXPECT_THROW(FmStereoGenerator(with([&](auto& s) { s.rds = badStation; })), E);
}

}  // namespace
}  // namespace zv::signals
