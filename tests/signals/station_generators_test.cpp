/*
 * Tests the station generators made by `MakeStationGenerator`. A CW beacon's keying is read back
 * as Morse from the envelope. An NFM repeater's tone and deviation are measured from phase steps,
 * and its keying schedule from the magnitude. The last test checks which sample rates get a
 * generator at all and which inputs throw. `Generate` wraps the factory and one fill call;
 * `ReadMorse` sorts on/off runs by their length in dot units.
 */
#include "signals/station_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/signals.h"

namespace zv::signals {
namespace {

using cf = std::complex<float>;

std::vector<cf> Generate(const StationSignal& signal, double rateSps, std::size_t n) {
  // The returned pointer is used without a null check, so the rate must be one that holds the
  // station.
  auto generator = MakeStationGenerator(signal, rateSps);
  std::vector<cf> x(n);
  generator->Generate(x.data(), n);
  return x;
}

// Reads the key from the envelope: marks as '.', '-' or "=" (the long dash), spaces between
// letters as ' ', between words as " / ", the pause after the dash as '|'.
std::string ReadMorse(const std::vector<cf>& x, double rateSps, double dotSeconds) {
  std::string text;
  std::size_t run = 0;
  // A magnitude of 0.05 divides key-down from key-up.
  bool on = std::abs(x[0]) > 0.05;
  auto close = [&](bool wasOn, std::size_t samples) {
    // Run length in dots. At 8000 samples/s with 60 ms dots, one unit is 480 samples. A
    // 1440-sample mark is 3 units, "-"; the 3 s dash is 50 units, "="; the 1.5 s pause is 25
    // units, "|"; a 7-unit gap is " / ". The 1-unit gap inside a letter adds nothing.
    const double units = samples / rateSps / dotSeconds;
    if (wasOn) {
      text += units < 2.0 ? "." : units < 5.0 ? "-" : "=";
    } else if (units > 10.0) {
      text += "|";
    } else if (units > 5.0) {
      text += " / ";
    } else if (units > 2.0) {
      text += " ";
    }
  };
  // A run is closed only when the key changes, so the run still going at the end of x is never
  // decoded.
  for (const cf& v : x) {
    const bool now = std::abs(v) > 0.05;
    if (now != on) {
      close(on, run);
      on = now;
      run = 0;
    }
    ++run;
  }
  return text;
}

TEST(CwBeacon, SendsItsIdentThenTheLongDashAndRepeats) {
  constexpr double kRate = 8000.0;
  CwBeaconSignal beacon;
  beacon.ident = "ZV 1";
  beacon.wpm = 20.0;  // 60 ms dots
  // One cycle: the ident and the word space after it take 54 dots (3.24 s), then the 3 s
  // dash and the 1.5 s pause: 7.74 s.
  const std::vector<cf> x = Generate(beacon, kRate, static_cast<std::size_t>(14.5 * kRate));
  // The second cycle's pause begins at 13.98 s and is still running at 14.5 s, so it adds no
  // second '|'.
  EXPECT_EQ(ReadMorse(x, kRate, 0.06), "--.. ...- / .---- / =|--.. ...- / .---- / =");

  // Key down, the carrier sits at 0 Hz with its full amplitude.
  double peak = 0.0;
  // The peak envelope must equal the beacon's amplitude.
  for (const cf& v : x) peak = std::max(peak, static_cast<double>(std::abs(v)));
  EXPECT_NEAR(peak, beacon.amplitude, 1e-6);
}

TEST(NfmRepeater, CarriesItsToneAtItsDeviationWhileKeyed) {
  constexpr double kRate = 16000.0;
  const NfmRepeaterSignal repeater;  // 700 Hz at ±3 kHz, 6 s on, 2 s off
  const std::vector<cf> x = Generate(repeater, kRate, static_cast<std::size_t>(9.0 * kRate));

  auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
  std::vector<float> freqHz;
  // The instantaneous frequency in Hz is the phase step between adjacent samples × rate / 2π. The
  // window from 1 s to 2 s lies well inside the first keyed period.
  for (std::size_t n = at(1.0); n < at(2.0); ++n) {
    freqHz.push_back(static_cast<float>(std::arg(std::complex<double>(x[n]) * std::conj(std::complex<double>(x[n - 1]))) *
                                        kRate / (2.0 * std::numbers::pi)));
  }
  // The 700 Hz component of the frequency track is the peak deviation, 3000 Hz.
  EXPECT_NEAR(test::ToneAmplitude(freqHz.data(), freqHz.size(), 700.0, kRate), 3000.0, 15.0);
  EXPECT_NEAR(test::ToneFrequency(freqHz.data(), freqHz.size(), kRate), 700.0, 0.5);

  struct Span {
    double from, to, level;
  } spans[] = {{0.1, 5.9, 0.1}, {6.1, 7.9, 0.0}, {8.1, 9.0, 0.1}};
  for (const Span& s : spans) {
    for (std::size_t n = at(s.from); n < at(s.to); ++n) ASSERT_NEAR(std::abs(x[n]), s.level, 1e-6) << n / kRate << " s";
  }
}

TEST(MakeStationGenerator, OnlyARateThatHoldsTheStationGetsAGenerator) {
  FmStereoSignalSpec broadcast;
  struct Case {
    const char* what;
    StationSignal signal;
    double rateSps;
    bool made;
  } cases[] = {
      {"NFM within ±3700 Hz at 8000", NfmRepeaterSignal{}, 8000.0, true},
      {"NFM at 7000", NfmRepeaterSignal{}, 7000.0, false},
      {"USB to 3 kHz at 6000", SsbSignal{true, {{3000.0, 0.1}}}, 6000.0, false},
      {"broadcast FM at 160000", broadcast, 160000.0, false},
      {"broadcast FM at 192000", broadcast, 192000.0, true},
  };
  // A rate too low for the station gives nullptr, not an exception. For example, 8000 holds the
  // repeater's ±3700 Hz and 7000 does not.
  for (const Case& c : cases) EXPECT_EQ(MakeStationGenerator(c.signal, c.rateSps) != nullptr, c.made) << c.what;

  CwBeaconSignal badIdent;
  badIdent.ident = "CQ#";
  // An ident with '#' throws, as does an AM tone at 0 Hz.
  EXPECT_THROW(MakeStationGenerator(badIdent, 8000.0), std::invalid_argument);
  EXPECT_THROW(MakeStationGenerator(AmSignal{0.1, {{0.0, 0.5}}}, 8000.0), std::invalid_argument);
}

}  // namespace
}  // namespace zv::signals
