#include "cli/synth_command.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "recording/wav_io.h"

namespace zv {

bool WriteSynthBand(const std::string& path, const SynthBand& band, std::string& error) {
  WavIO writer;
  WavWriterSetup setup;
  setup.rateSps = static_cast<std::uint32_t>(band.rateSps);
  setup.bitsPerSample = 24;
  setup.centreFreqHz = band.centreHz;
  if (!writer.Create(path, setup)) {
    error = "cannot create " + path;
    return false;
  }
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  constexpr double kStation = 0.1;  // each station at -20 dBFS
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, kStation * 0.001);
  const std::size_t total = static_cast<std::size_t>(band.seconds * band.rateSps);
  constexpr std::size_t kChunk = 4096;
  std::vector<std::int32_t> i(kChunk), q(kChunk);
  for (std::size_t done = 0; done < total; done += kChunk) {
    const std::size_t n = std::min(kChunk, total - done);
    for (std::size_t k = 0; k < n; ++k) {
      const double t = static_cast<double>(done + k) / band.rateSps;
      // AM: carrier × (1 + 0.5 sin)
      const double am = kStation * (1.0 + 0.5 * std::sin(kTwoPi * SynthBand::kAmToneHz * t));
      double re = am * std::cos(kTwoPi * SynthBand::kAmOffsetHz * t);
      double im = am * std::sin(kTwoPi * SynthBand::kAmOffsetHz * t);
      // USB: the audio tone lands above the suppressed carrier.
      const double usb = kTwoPi * (SynthBand::kUsbOffsetHz + SynthBand::kUsbToneHz) * t;
      re += kStation * std::cos(usb);
      im += kStation * std::sin(usb);
      // NFM: phase = 2π f t − (Δf / fm) cos(2π fm t)
      const double fm = kTwoPi * SynthBand::kNfmOffsetHz * t -
                        3000.0 / SynthBand::kNfmToneHz * std::cos(kTwoPi * SynthBand::kNfmToneHz * t);
      re += kStation * std::cos(fm) + noise(rng);
      im += kStation * std::sin(fm) + noise(rng);
      i[k] = static_cast<std::int32_t>(std::lround(re * 8388607.0));
      q[k] = static_cast<std::int32_t>(std::lround(im * 8388607.0));
    }
    if (!writer.WriteFrames(i.data(), q.data(), n)) {
      error = "cannot write " + path;
      return false;
    }
  }
  if (!writer.Finish("")) {
    error = "cannot finish " + path;
    return false;
  }
  return true;
}

}  // namespace zv
