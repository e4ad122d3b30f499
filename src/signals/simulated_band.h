#pragma once

// A simulated stretch of the radio spectrum as a receiver front end would deliver it:
// stations at absolute frequencies, seen as complex IQ around a local oscillator (LO) at a
// given sample rate, plus white noise.
//
// The default band plan (SimulatedBandPlan), each station at |IQ| 0.1 (−20 dBFS, full
// scale 1) unless noted:
//   7 040 000 Hz  CW beacon: "ZELVAR" in Morse at 20 wpm, a 3 s dash, 1.5 s silence, again
//                 (the carrier is at 7 040 000; a CW listener tunes 800 Hz off to hear it)
//   7 080 000 Hz  AM: 1000 Hz tone at 50 % modulation
//   7 105 000 Hz  USB, suppressed carrier: a 1500 Hz tone (heard at 7 106 500)
//   7 125 000 Hz  NFM repeater: 700 Hz tone at ±3 kHz, on the air 6 s, then 2 s off
//   7 150 000 Hz  LSB, suppressed carrier: tones of 700 and 1900 Hz (0.05 each)
//   7 200 000 Hz  AM: 400 Hz and 2500 Hz tones at 30 % modulation each
//   7 700 000 Hz  FM stereo broadcast, carrier 0.25, ±75 kHz: 1000 Hz left, 1700 Hz right,
//                 pilot, RDS with PI D3C0, PTY 10, PS "ZELVAR  " and a radio text; nothing
//                 else lies within ±150 kHz of it
// White noise 60 dB below a station (RMS 1e-4 per component) covers the whole band.
//
// A station shows at (its frequency − LO) when all of it (its reach, StationReachHz) lies
// within ±rate/2; a station reaching past the band edge would alias, so it is left out as
// a front end's anti-alias filter would, and stations left out cost nothing. Each station
// sits on its own oscillator, which runs on without a phase jump when the LO moves, as
// the band would through a phase-continuous synthesiser. Stations out of the band do not
// advance: their programmes pause until they come back.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "signals/station_generators.h"

namespace zv::signals {

struct BandStation {
  double freqHz;  // the carrier, or where the suppressed carrier would be
  StationSignal signal;
};

std::vector<BandStation> SimulatedBandPlan();

// A stretch of the FM broadcast band, each station at carrier 0.25 (−12 dBFS), ±75 kHz
// deviation (its reach), with RDS:
//   98 100 000 Hz  mono (no pilot): 600 Hz; PI D3C1, PTY 6, PS "CLASSIC "
//   98 500 000 Hz  stereo: 1000 Hz left, 1700 Hz right; PI D3C0, PTY 10, PS "ZELVAR  ",
//                  a radio text, AF 98.5 and 101.3 MHz
//   98 900 000 Hz  stereo: 400 Hz left, 2500 Hz right; PI D3C2, PTY 1, PS "NEWS 24 "
// A station needs a rate of at least 192 000 samples/s and ±75 kHz of band around it.
std::vector<BandStation> SimulatedFmBandPlan();
// The carrier amplitude of every station of the FM plan (full scale 1).
inline constexpr double kFmPlanCarrierAmplitude = 0.25;

class SimulatedBand {
 public:
  static constexpr double kNoiseRms = 1e-4;  // per component
  static constexpr std::size_t kChunk = 4096;

  // The default plan.
  SimulatedBand(double rateSps, double loHz);
  // Throws std::invalid_argument when a station's settings are invalid or rateSps <= 0.
  SimulatedBand(std::vector<BandStation> stations, double rateSps, double loHz, double noiseRms = kNoiseRms,
                std::uint64_t seed = 1);
  ~SimulatedBand();

  // Takes effect from the next sample.
  void SetLo(double loHz);
  // Stations start their programmes again at the new rate; the noise runs on.
  void SetRate(double rateSps);
  double LoHz() const { return loHz_; }
  double RateSps() const { return rateSps_; }
  // Stations that fit in the band at the present rate and LO.
  int StationsInBand() const;

  // Writes the next n samples to out. Never allocates.
  void Generate(std::complex<float>* out, std::size_t n);

 private:
  struct Placed;

  void Place();

  std::vector<Placed> stations_;
  double rateSps_;
  double loHz_;
  double noiseScale_;    // per 16-bit uniform draw of the noise sum
  std::uint64_t noiseState_;
  std::vector<std::complex<float>> scratch_;
};

}  // namespace zv::signals
