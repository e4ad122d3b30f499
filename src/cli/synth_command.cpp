#include "cli/synth_command.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "recording/wav_io.h"
#include "signals/simulated_band.h"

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
  signals::SimulatedBand simulated(band.rateSps, band.centreHz);
  const std::size_t total = static_cast<std::size_t>(band.seconds * band.rateSps);
  constexpr std::size_t kChunk = 4096;
  std::vector<std::complex<float>> iq(kChunk);
  std::vector<std::int32_t> i(kChunk), q(kChunk);
  // 24-bit full scale; the band stays well inside it, the clamp only guards the format.
  auto to24 = [](float v) {
    return static_cast<std::int32_t>(std::lround(std::clamp(v * 8388607.0, -8388608.0, 8388607.0)));
  };
  for (std::size_t done = 0; done < total; done += kChunk) {
    const std::size_t n = std::min(kChunk, total - done);
    simulated.Generate(iq.data(), n);
    for (std::size_t k = 0; k < n; ++k) {
      i[k] = to24(iq[k].real());
      q[k] = to24(iq[k].imag());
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
