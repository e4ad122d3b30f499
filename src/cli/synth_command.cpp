/*
 * Builds a synthetic IQ test band and writes it as a 24-bit WAV that carries its centre frequency.
 * RunSynth starts from SynthBand::Of for the chosen plan and overrides the rate, centre, length
 * and noise from the command-line options. It then hands the band to WriteSynthBand. That function
 * refuses a band that holds no station, then generates the signal in chunks, scales each sample to
 * 24-bit integers, writes them, and finishes the file.
 */
#include "cli/synth_command.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "recording/wav_io.h"
#include "signals/fm_stereo_generator.h"
#include "signals/simulated_band.h"

namespace zv {

// Only the FM plan changes the defaults; the short-wave plan keeps the struct's member defaults of
// 96000 samples/s around 7.1 MHz.
SynthBand SynthBand::Of(SynthPlan plan) {
  SynthBand band;
  band.plan = plan;
  if (plan == SynthPlan::kFm) {
    band.rateSps = 250000.0;
    band.centreHz = 98500000.0;
  }
  return band;
}

double SynthBand::FmNoiseRms(double cnDb, double rateSps) {
  // The C/N is taken over one 200 kHz channel, against the FM plan's carrier amplitude, at the
  // band's sample rate.
  constexpr double kChannelHz = 200000.0;
  return signals::NoiseRmsForCn(signals::kFmPlanCarrierAmplitude, cnDb, rateSps, kChannelHz);
}

bool WriteSynthBand(const std::string& path, const SynthBand& band, std::string& error, std::string* usedPath) {
  const bool fm = band.plan == SynthPlan::kFm;
  signals::SimulatedBand simulated(fm ? signals::SimulatedFmBandPlan() : signals::SimulatedBandPlan(), band.rateSps,
                                   band.centreHz, band.noiseRms);
  // The check comes before the file is created, so a band without a station leaves no file behind.
  if (simulated.StationsInBand() == 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "no station of the %s band fits in %.0f samples/s around %.3f MHz (%s)", fm ? "FM" : "short-wave",
                  band.rateSps, band.centreHz / 1e6,
                  fm ? "a station needs 192000 samples/s or more and ±75 kHz of the band: try --lo 98500000"
                     : "the stations lie between 7.04 and 7.2 MHz");
    error = text;
    return false;
  }
  WavIO writer;
  WavWriterSetup setup;
  setup.rateSps = static_cast<std::uint32_t>(band.rateSps);
  setup.bitsPerSample = 24;
  setup.centreFreqHz = band.centreHz;
  if (!writer.Create(path, setup)) {
    error = writer.CreateError();
    return false;
  }
  if (usedPath != nullptr) *usedPath = writer.Path();
  // The frame count truncates toward zero: 5 s at 96000 samples/s gives 480000 frames.
  const std::size_t total = static_cast<std::size_t>(band.seconds * band.rateSps);
  constexpr std::size_t kChunk = 4096;
  std::vector<std::complex<float>> iq(kChunk);
  std::vector<std::int32_t> i(kChunk), q(kChunk);
  // 24-bit full scale; the band stays well inside it, the clamp only guards the format.
  auto to24 = [](float v) {
    // lround rounds halves away from zero: 0.5 scales to 4194303.5 and is stored as 4194304.
    return static_cast<std::int32_t>(std::lround(std::clamp(v * 8388607.0, -8388608.0, 8388607.0)));
  };
  // The last chunk is cut to what remains: 480000 frames make 117 chunks of 4096 and then one of
  // 768.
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

int RunSynth(const CliOptions& o, std::ostream& err) {
  SynthBand band = SynthBand::Of(static_cast<SynthPlan>(o.synthPlan));
  if (o.synthRateSps > 0) band.rateSps = o.synthRateSps;
  // A negative loHz means none was given, so 0 Hz is accepted as a centre.
  if (o.loHz >= 0.0) band.centreHz = o.loHz;
  if (o.seconds > 0.0) band.seconds = o.seconds;
  // This runs after the rate override because the noise depends on the final rate; a finite C/N
  // replaces the plan's noise floor.
  if (std::isfinite(o.synthCnDb)) band.noiseRms = SynthBand::FmNoiseRms(o.synthCnDb, band.rateSps);
  std::string error, used;
  if (!WriteSynthBand(o.file, band, error, &used)) {
    err << "zelvar-rx: " << error << '\n';
    return 1;
  }
  // Another name than the one asked for is worth a line: the next command would read the
  // old file.
  if (used != o.file) err << "zelvar-rx: " << o.file << " exists; the band went to " << used << '\n';
  return 0;
}

}  // namespace zv
