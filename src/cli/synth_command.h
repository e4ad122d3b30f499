#pragma once

#include <string>

namespace zv {

// A test band: an IQ WAV file (24-bit, with its centre frequency) cut from the simulated
// band (signals/simulated_band.h), so the receiver can be tried without a radio. With the
// default centre and rate it carries three stations:
//   centre − 20 kHz  AM, 1000 Hz tone at 50 %
//   centre + 5 kHz   USB: a 1500 Hz tone (a carrier at centre + 6.5 kHz)
//   centre + 25 kHz  NFM, 700 Hz tone at ±3 kHz deviation
// plus white noise 60 dB below the stations; wider rates take in more of the band plan.
struct SynthBand {
  double rateSps = 96000.0;
  double centreHz = 7100000.0;
  double seconds = 5.0;
  static constexpr double kAmOffsetHz = -20000.0, kAmToneHz = 1000.0;
  static constexpr double kUsbOffsetHz = 5000.0, kUsbToneHz = 1500.0;
  static constexpr double kNfmOffsetHz = 25000.0, kNfmToneHz = 700.0;
};

// Writes the band to `path`; false (with the reason in `error`) when it cannot.
bool WriteSynthBand(const std::string& path, const SynthBand& band, std::string& error);

}  // namespace zv
