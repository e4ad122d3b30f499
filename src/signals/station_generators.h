#pragma once

// Streaming complex-baseband generators for the stations of a simulated band. Each writes
// its station with the (possibly suppressed) carrier at 0 Hz; the band mixes it to its place.
// Amplitudes are |IQ| with full scale 1. Any split of Generate calls gives the same samples,
// equal settings give equal samples, and Generate never allocates.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "signals/fm_stereo_generator.h"
#include "signals/oscillator.h"

namespace zv::signals {

struct ModulationTone {
  double freqHz;
  double level;  // AM: modulation depth (0.5 = 50 %); SSB: |IQ| of the tone
};

// Double-sideband AM with carrier: carrier · (1 + Σ level·sin(2π f t)).
struct AmSignal {
  double carrier = 0.1;
  std::vector<ModulationTone> tones;  // depths adding up to <= 1 keep the envelope >= 0
};

// Single sideband, suppressed carrier: Σ level·e^{±j2π f t}, + for the upper sideband.
struct SsbSignal {
  bool upper = true;
  std::vector<ModulationTone> tones;
};

// A keyed carrier that sends `ident` in Morse at `wpm` words per minute (PARIS timing: a dot
// lasts 1.2 / wpm s), a word space, one long dash of dashSeconds, then is silent for
// gapSeconds, and starts again. Key edges are raised-cosine ramps of edgeSeconds, so the
// keying does not splatter. A listener in CW mode hears it at the pitch of the beat note.
struct CwBeaconSignal {
  double amplitude = 0.1;
  std::string ident = "ZELVAR";  // letters A–Z, digits and spaces
  double wpm = 20.0;
  double dashSeconds = 3.0;
  double gapSeconds = 1.5;
  double edgeSeconds = 0.005;
};

// A narrow-band FM repeater with a test tone: a carrier frequency-modulated by a sine of
// toneHz at ±deviationHz, on the air for keyedSeconds (from t = 0), then off for idleSeconds,
// repeating; carrier edges ramp as the beacon's key does.
struct NfmRepeaterSignal {
  double amplitude = 0.1;
  double toneHz = 700.0;
  double deviationHz = 3000.0;
  double keyedSeconds = 6.0;
  double idleSeconds = 2.0;
  double edgeSeconds = 0.005;
};

// A broadcast FM stereo station uses FmStereoGenerator's settings; the band sets their rate
// and a carrier offset of 0 itself.
using StationSignal = std::variant<AmSignal, SsbSignal, CwBeaconSignal, NfmRepeaterSignal, FmStereoSignalSpec>;

class StationGenerator {
 public:
  virtual ~StationGenerator() = default;
  // Writes the next n samples of the station at baseband.
  virtual void Generate(std::complex<float>* out, std::size_t n) = 0;
};

// How far from its carrier the station's content reaches on either side, Hz (for FM its
// peak deviation): within ±rate/2 of it, a band can carry the station without aliasing.
double StationReachHz(const StationSignal& signal);

// The generator of `signal` at rateSps; nullptr when that rate cannot carry the station
// (2 · reach >= rate, or an FM broadcast below the 192000 samples/s its generator needs).
// Throws std::invalid_argument for settings outside the documented ranges.
std::unique_ptr<StationGenerator> MakeStationGenerator(const StationSignal& signal, double rateSps);

}  // namespace zv::signals
