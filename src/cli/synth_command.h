#pragma once

#include <ostream>
#include <string>

#include "cli/cli_options.h"
#include "signals/simulated_band.h"

namespace zv {

// The stations a test band is cut from (signals/simulated_band.h).
enum class SynthPlan {
  kHf,  // short wave around 7.1 MHz: AM, SSB, CW and NFM stations
  kFm,  // broadcast FM around 98.5 MHz: three stations with RDS
};

// A test band: an IQ WAV file (24-bit, with its centre frequency) cut from the simulated
// band, so the receiver can be tried without a radio. The short-wave plan at its default
// centre and rate carries three stations:
//   centre − 20 kHz  AM, 1000 Hz tone at 50 %
//   centre + 5 kHz   USB: a 1500 Hz tone (a carrier at centre + 6.5 kHz)
//   centre + 25 kHz  NFM, 700 Hz tone at ±3 kHz deviation
// plus white noise 60 dB below the stations; wider rates take in more of the band plan.
// The FM plan's default is the stereo station on 98.5 MHz alone, at the centre of a
// 250 000 samples/s band; 1 000 000 samples/s take in its neighbours at 98.1 and 98.9 MHz.
struct SynthBand {
  SynthPlan plan = SynthPlan::kHf;
  double rateSps = 96000.0;
  double centreHz = 7100000.0;
  double seconds = 5.0;
  // White noise over the whole band, RMS per component: the plan's faint floor, or what
  // puts the FM stations at a given C/N (FmNoiseRms).
  double noiseRms = signals::SimulatedBand::kNoiseRms;
  // The noise for the FM stations' carriers at cnDb over the noise in 200 kHz.
  static double FmNoiseRms(double cnDb, double rateSps);
  static constexpr double kAmOffsetHz = -20000.0, kAmToneHz = 1000.0;
  static constexpr double kUsbOffsetHz = 5000.0, kUsbToneHz = 1500.0;
  static constexpr double kNfmOffsetHz = 25000.0, kNfmToneHz = 700.0;
  // The plan at its default rate and centre.
  static SynthBand Of(SynthPlan plan);
};

// Writes the band to `path`; false (with the reason in `error`) when it cannot, or when not
// one station of the plan fits in the band asked for (the file would hold noise alone).
// An existing file is never overwritten: the name gets "_1", "_2" … and `usedPath` (when
// given) tells the name written.
bool WriteSynthBand(const std::string& path, const SynthBand& band, std::string& error,
                    std::string* usedPath = nullptr);

// zelvar-rx synth: the band the options ask for, to the file they name. Returns the exit
// status (0, or 1 with the reason on `err`).
int RunSynth(const CliOptions& options, std::ostream& err);

}  // namespace zv
