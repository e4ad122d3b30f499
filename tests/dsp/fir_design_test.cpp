#include "dsp/fir_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace zv {
namespace {

// Magnitude of the taps' DTFT at f (fraction of the rate), in dB. The phasor advances by
// multiplication; its drift after 4000 steps (~1e-12) is far below any mask limit.
double ResponseDb(const std::vector<double>& taps, double f) {
  const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * f);
  std::complex<double> phasor = 1.0;
  std::complex<double> sum = 0.0;
  for (double h : taps) {
    sum += h * phasor;
    phasor *= step;
  }
  return 20.0 * std::log10(std::abs(sum));
}

// Stop bands have no lower limit: even-length symmetric filters have an exact zero at
// Nyquist, and every design has zeros between its side lobes.
constexpr double kNoFloorDb = -std::numeric_limits<double>::infinity();

struct Band {
  double fMin;
  double fMax;
  double minDb;
  double maxDb;
};

// Checks the response on a grid of 8 points per 1/N (side lobes are ~1/N wide, so their
// peaks are sampled within ~0.2 dB) and at both band ends.
void ExpectMask(const std::vector<double>& taps, const std::vector<Band>& mask) {
  for (const Band& band : mask) {
    const double width = band.fMax - band.fMin;
    const std::size_t steps =
        width <= 0.0 ? 0 : static_cast<std::size_t>(std::ceil(width * 8.0 * taps.size()));
    double worstLow = 1e300;
    double worstHigh = -1e300;
    double worstLowF = band.fMin;
    double worstHighF = band.fMin;
    for (std::size_t i = 0; i <= steps; ++i) {
      const double f = steps == 0 ? band.fMin : band.fMin + width * i / steps;
      const double db = ResponseDb(taps, f);
      if (db < worstLow) worstLow = db, worstLowF = f;
      if (db > worstHigh) worstHigh = db, worstHighF = f;
    }
    EXPECT_GE(worstLow, band.minDb)
        << "band [" << band.fMin << ", " << band.fMax << "] at f " << worstLowF;
    EXPECT_LE(worstHigh, band.maxDb)
        << "band [" << band.fMin << ", " << band.fMax << "] at f " << worstHighF;
  }
}

void ExpectSymmetric(const std::vector<double>& taps) {
  for (std::size_t k = 0; k < taps.size() / 2; ++k) {
    EXPECT_NEAR(taps[k], taps[taps.size() - 1 - k], 1e-15) << "tap " << k;
  }
}

// Masks from the Blackman window's properties: side lobes below -74 dB, pass-band ripple
// below 0.002 dB, a transition band 5.5/N wide centred on each edge (checked from 3/N
// away), and the windowed sinc's gain of exactly 1/2 (-6.02 dB) at its edge.
struct LowPassCase {
  std::size_t taps;
  double cutoff;
  std::vector<Band> mask;
};

TEST(FirDesign, LowPassMeetsItsMaskWithUnityDcGain) {
  const std::vector<LowPassCase> cases = {
      // AM soft filter size: too short for a flat pass band, only DC, edge and stop band.
      {25, 0.1, {{0.0, 0.0, -1e-9, 1e-9}, {0.1, 0.1, -6.1, -5.9}, {0.22, 0.5, kNoFloorDb, -74}}},
      {34,
       0.25,
       {{0.0, 0.0, -1e-9, 1e-9},
        {0.0, 0.161, -0.005, 0.005},
        {0.25, 0.25, -6.1, -5.9},
        {0.339, 0.5, kNoFloorDb, -74}}},
      {101,
       0.1,
       {{0.0, 0.0, -1e-9, 1e-9},
        {0.0, 0.0702, -0.005, 0.005},
        {0.1, 0.1, -6.1, -5.9},
        {0.1298, 0.5, kNoFloorDb, -74}}},
      {100,
       0.25,
       {{0.0, 0.0, -1e-9, 1e-9},
        {0.0, 0.22, -0.005, 0.005},
        {0.25, 0.25, -6.1, -5.9},
        {0.28, 0.5, kNoFloorDb, -74}}},
      {1537,
       0.01,
       {{0.0, 0.0, -1e-9, 1e-9},
        {0.0, 0.00804, -0.005, 0.005},
        {0.01, 0.01, -6.1, -5.9},
        {0.01196, 0.5, kNoFloorDb, -74}}},
  };
  for (const LowPassCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.taps << " taps, cutoff " << c.cutoff);
    std::vector<double> taps(c.taps);
    DesignFirLowPass(c.cutoff, taps.data(), taps.size());
    ExpectSymmetric(taps);
    double sum = 0.0;
    for (double h : taps) sum += h;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    ExpectMask(taps, c.mask);
  }
}

struct BandPassCase {
  std::size_t taps;
  double low;
  double high;
  std::vector<Band> mask;
};

TEST(FirDesign, BandPassIsUnityAtItsCentreAndRejectsOutside) {
  const std::vector<BandPassCase> cases = {
      // Stereo pilot filter: 400 Hz wide at 192 kHz.
      {3565,
       18800.0 / 192000.0,
       19200.0 / 192000.0,
       {{0.0989583333, 0.0989583333, -1e-9, 1e-9},
        {0.0987583, 0.0991583, -0.005, 0.005},
        {0.0979166667, 0.0979166667, -6.1, -5.9},
        {0.1, 0.1, -6.1, -5.9},
        {0.0, 0.0970751, kNoFloorDb, -74},
        {0.1008416, 0.5, kNoFloorDb, -74}}},
      {255,
       0.1,
       0.2,
       {{0.15, 0.15, -1e-9, 1e-9},
        {0.1118, 0.1882, -0.005, 0.005},
        {0.0, 0.0882, kNoFloorDb, -74},
        {0.2118, 0.5, kNoFloorDb, -74}}},
      // Even count, band close to Nyquist: the cosine's image sits near the band.
      {64,
       0.3,
       0.45,
       {{0.375, 0.375, -1e-9, 1e-9},
        {0.347, 0.403, -0.005, 0.005},
        {0.0, 0.253, kNoFloorDb, -74},
        {0.497, 0.5, kNoFloorDb, -74}}},
  };
  for (const BandPassCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.taps << " taps, " << c.low << " to " << c.high);
    std::vector<double> taps(c.taps);
    DesignFirBandPass(c.low, c.high, taps.data(), taps.size());
    ExpectSymmetric(taps);
    ExpectMask(taps, c.mask);
  }
}

TEST(FirDesign, RejectsParametersOutOfRange) {
  std::vector<double> taps(8);
  EXPECT_THROW(DesignFirLowPass(0.0, taps.data(), taps.size()), std::invalid_argument);
  EXPECT_THROW(DesignFirLowPass(0.5, taps.data(), taps.size()), std::invalid_argument);
  EXPECT_THROW(DesignFirLowPass(0.1, taps.data(), 0), std::invalid_argument);
  EXPECT_THROW(DesignFirBandPass(0.2, 0.2, taps.data(), taps.size()), std::invalid_argument);
  EXPECT_THROW(DesignFirBandPass(-0.1, 0.2, taps.data(), taps.size()), std::invalid_argument);
  EXPECT_THROW(DesignFirBandPass(0.1, 0.6, taps.data(), taps.size()), std::invalid_argument);
}

}  // namespace
}  // namespace zv
