#include "signals/simulated_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "support/signals.h"

namespace zv::signals {
namespace {

using cf = std::complex<float>;
using test::ToneAmplitude;

std::vector<cf> Render(SimulatedBand& band, std::size_t n) {
  std::vector<cf> x(n);
  band.Generate(x.data(), n);
  return x;
}

// Around 7.1 MHz at 250000 samples/s the band holds everything but the broadcast station
// (CW −60 kHz … AM +100 kHz). Each line is one spectral component the plan puts there.
TEST(SimulatedBand, StationsLandAtTheirOffsetsWithTheirModulation) {
  constexpr double kRate = 250000.0;
  SimulatedBand band(kRate, 7100000.0);
  const std::vector<cf> x = Render(band, 50000);  // 0.2 s, 5 Hz bins

  const double beta = 3000.0 / 700.0;  // NFM modulation index
  struct Line {
    const char* what;
    double offsetHz;
    double amplitude;
  } lines[] = {
      {"AM carrier", -20000.0, 0.1},
      {"AM lower sideband", -21000.0, 0.025},
      {"AM upper sideband", -19000.0, 0.025},
      {"USB tone", 6500.0, 0.1},
      {"USB suppressed carrier", 5000.0, 0.0},
      {"USB opposite sideband", 3500.0, 0.0},
      {"NFM carrier (Bessel J0)", 25000.0, 0.1 * std::abs(std::cyl_bessel_j(0.0, beta))},
      {"NFM first sideband (J1)", 25700.0, 0.1 * std::abs(std::cyl_bessel_j(1.0, beta))},
      {"NFM third sideband (J3)", 22900.0, 0.1 * std::abs(std::cyl_bessel_j(3.0, beta))},
      {"LSB 700 Hz tone", 49300.0, 0.05},
      {"LSB 1900 Hz tone", 48100.0, 0.05},
      {"LSB opposite sideband", 50700.0, 0.0},
      {"second AM carrier", 100000.0, 0.1},
      {"second AM, 400 Hz", 99600.0, 0.015},
      {"second AM, 2500 Hz", 102500.0, 0.015},
      {"nothing where no station is", 70000.0, 0.0},
  };
  for (const Line& l : lines) {
    EXPECT_NEAR(ToneAmplitude(x.data(), x.size(), l.offsetHz, kRate), l.amplitude, 0.002) << l.what;
  }
}

TEST(SimulatedBand, StationsOutsideTheBandContributeNothing) {
  // A carrier beyond the band, and one whose sidebands would reach past its edge.
  struct Case {
    double freqHz;
    const char* what;
  } cases[] = {{7300000.0, "far outside"}, {7123500.0, "2 kHz sideband past the edge"}};
  for (const Case& c : cases) {
    SimulatedBand band({{c.freqHz, AmSignal{0.1, {{2000.0, 0.5}}}}}, 48000.0, 7100000.0, 0.0);
    for (const cf& v : Render(band, 4800)) ASSERT_EQ(v, cf{}) << c.what;
  }

  // At the broadcast station, 250000 samples/s hold it alone: its constant envelope shows
  // nothing else on top but the noise.
  SimulatedBand fm(250000.0, 7700000.0);
  double worst = 0.0;
  for (const cf& v : Render(fm, 25000)) worst = std::max(worst, std::abs(std::abs(v) - 0.25));
  EXPECT_LT(worst, 1e-3);
}

// The station's phase steps by 2π·(f − LO)/rate every sample, across the LO change too.
TEST(SimulatedBand, TheBandFollowsTheLoWithoutAPhaseJump) {
  constexpr double kRate = 48000.0;
  SimulatedBand band({{7100000.0, AmSignal{0.1, {}}}}, kRate, 7099000.0, 0.0);
  std::vector<cf> x = Render(band, 1000);
  band.SetLo(7101500.0);
  const std::vector<cf> after = Render(band, 1000);
  x.insert(x.end(), after.begin(), after.end());

  for (std::size_t n = 1; n < x.size(); ++n) {
    const double offsetHz = n < 1000 ? 1000.0 : -1500.0;
    const double step = std::arg(std::complex<double>(x[n]) * std::conj(std::complex<double>(x[n - 1])));
    ASSERT_NEAR(step, 2.0 * std::numbers::pi * offsetHz / kRate, 1e-5) << "sample " << n;
    ASSERT_NEAR(std::abs(x[n]), 0.1, 1e-6);
  }
}

TEST(SimulatedBand, AnySplitOfGenerateCallsGivesTheSameSamples) {
  struct Case {
    double rateSps, loHz, secondLoHz;
  } cases[] = {{250000.0, 7100000.0, 7130000.0}, {2048000.0, 7400000.0, 7700000.0}};
  for (const Case& c : cases) {
    constexpr std::size_t kN = 60000, kRetune = 25000;
    SimulatedBand whole(c.rateSps, c.loHz);
    std::vector<cf> expected = Render(whole, kRetune);
    whole.SetLo(c.secondLoHz);
    const std::vector<cf> rest = Render(whole, kN - kRetune);
    expected.insert(expected.end(), rest.begin(), rest.end());

    SimulatedBand pieces(c.rateSps, c.loHz);
    std::vector<cf> got(kN);
    std::size_t done = 0;
    for (std::size_t chunk : test::RandomChunkSizes(kN, 9000, 1, 5)) {
      if (done < kRetune && done + chunk > kRetune) {  // retune at the same sample
        pieces.Generate(got.data() + done, kRetune - done);
        chunk -= kRetune - done;
        done = kRetune;
      }
      if (done == kRetune) pieces.SetLo(c.secondLoHz);
      pieces.Generate(got.data() + done, chunk);
      done += chunk;
    }
    EXPECT_EQ(got, expected) << c.rateSps;
  }
}

}  // namespace
}  // namespace zv::signals
