#include "signals/simulated_band.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zv::signals {

namespace {
// A low tone at the level of a broadcaster's processed programme. The generator normalises
// its pre-emphasis to unit gain at 15 kHz, so an amplitude of 1 puts a 1 kHz tone at only a
// fifth of the deviation; 3.5 brings tones of 400 … 2500 Hz to 64 … 80 % of it (the pilot
// and RDS on top stay under 100 %), as loud as a real station and as the AM stations here
// sound at the same AF setting.
constexpr double kProgrammeTone = 3.5;
}  // namespace

std::vector<BandStation> SimulatedBandPlan() {
  FmStereoSignalSpec fm;
  fm.carrierAmplitude = kFmPlanCarrierAmplitude;
  fm.left = {{1000.0, kProgrammeTone}};
  fm.right = {{1700.0, kProgrammeTone}};
  RdsStation rds;
  rds.pi = 0xD3C0;
  rds.pty = 10;
  rds.ps = "ZELVAR  ";
  rds.rt = "Zelvar simulated band: FM stereo with RDS on 7.7 MHz";
  rds.di = 0x8;  // stereo
  fm.rds = rds;

  return {
      {7040000.0, CwBeaconSignal{}},
      {7080000.0, AmSignal{0.1, {{1000.0, 0.5}}}},
      {7105000.0, SsbSignal{true, {{1500.0, 0.1}}}},
      {7125000.0, NfmRepeaterSignal{}},
      {7150000.0, SsbSignal{false, {{700.0, 0.05}, {1900.0, 0.05}}}},
      {7200000.0, AmSignal{0.1, {{400.0, 0.3}, {2500.0, 0.3}}}},
      {7700000.0, fm},
  };
}

std::vector<BandStation> SimulatedFmBandPlan() {
  auto station = [](std::vector<AudioTone> left, std::vector<AudioTone> right, bool stereo, RdsStation rds) {
    FmStereoSignalSpec fm;
    fm.carrierAmplitude = kFmPlanCarrierAmplitude;
    fm.left = std::move(left);
    fm.right = std::move(right);
    fm.stereo = stereo;
    fm.pilotLevel = stereo ? fm.pilotLevel : 0.0;
    rds.di = stereo ? 0x8 : 0x0;
    fm.rds = std::move(rds);
    return fm;
  };
  RdsStation classic;
  classic.pi = 0xD3C1;
  classic.pty = 6;
  classic.ps = "CLASSIC ";
  RdsStation zelvar;
  zelvar.pi = 0xD3C0;
  zelvar.pty = 10;
  zelvar.ps = "ZELVAR  ";
  zelvar.rt = "Zelvar simulated FM band: stereo with RDS on 98.5 MHz";
  zelvar.afCodes = {110, 138};  // 98.5 and 101.3 MHz
  RdsStation news;
  news.pi = 0xD3C2;
  news.pty = 1;
  news.ps = "NEWS 24 ";
  return {
      {98100000.0, station({{600.0, kProgrammeTone}}, {{600.0, kProgrammeTone}}, false, classic)},
      {98500000.0, station({{1000.0, kProgrammeTone}}, {{1700.0, kProgrammeTone}}, true, zelvar)},
      {98900000.0, station({{400.0, kProgrammeTone}}, {{2500.0, kProgrammeTone}}, true, news)},
  };
}

struct SimulatedBand::Placed {
  BandStation station;
  double reachHz;
  std::unique_ptr<StationGenerator> generator;  // null when the rate cannot carry it
  Oscillator mixer;
  bool inBand = false;
};

SimulatedBand::SimulatedBand(double rateSps, double loHz) : SimulatedBand(SimulatedBandPlan(), rateSps, loHz) {}

SimulatedBand::SimulatedBand(std::vector<BandStation> stations, double rateSps, double loHz, double noiseRms,
                             std::uint64_t seed)
    : rateSps_(rateSps),
      loHz_(loHz),
      // The sum of four uniform 16-bit draws has variance 4 · 65536² / 12.
      noiseScale_(noiseRms * std::sqrt(3.0) / 65536.0),
      noiseState_(seed | 1u),  // xorshift must not start at 0
      scratch_(kChunk) {
  for (BandStation& s : stations) {
    const double reach = StationReachHz(s.signal);
    stations_.push_back({std::move(s), reach, nullptr, {}, false});
  }
  SetRate(rateSps);
}

SimulatedBand::~SimulatedBand() = default;

void SimulatedBand::SetRate(double rateSps) {
  if (!(rateSps > 0.0)) throw std::invalid_argument("the sample rate must be > 0");
  rateSps_ = rateSps;
  for (Placed& p : stations_) p.generator = MakeStationGenerator(p.station.signal, rateSps_);
  Place();
}

void SimulatedBand::SetLo(double loHz) {
  loHz_ = loHz;
  Place();
}

void SimulatedBand::Place() {
  for (Placed& p : stations_) {
    const double offsetHz = p.station.freqHz - loHz_;
    p.inBand = p.generator && std::abs(offsetHz) + p.reachHz < 0.5 * rateSps_;
    p.mixer.SetFrequency(offsetHz, rateSps_);
  }
}

int SimulatedBand::StationsInBand() const {
  return static_cast<int>(std::count_if(stations_.begin(), stations_.end(), [](const Placed& p) { return p.inBand; }));
}

void SimulatedBand::Generate(std::complex<float>* out, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(kChunk, n - done);
    std::complex<float>* o = out + done;

    if (noiseScale_ > 0.0) {
      // Nearly Gaussian from a sum of four uniforms (xorshift64*): cheap, and 60 dB down
      // nobody hears its tails are cut at ±3.5 σ.
      auto component = [this] {
        noiseState_ ^= noiseState_ >> 12;
        noiseState_ ^= noiseState_ << 25;
        noiseState_ ^= noiseState_ >> 27;
        const std::uint64_t r = noiseState_ * 0x2545F4914F6CDD1DULL;
        const double sum = static_cast<double>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
        return static_cast<float>((sum - 2.0 * 65535.0) * noiseScale_);
      };
      for (std::size_t i = 0; i < m; ++i) {
        const float re = component();
        o[i] = {re, component()};
      }
    } else {
      std::fill(o, o + m, std::complex<float>{});
    }

    for (Placed& p : stations_) {
      if (!p.inBand) continue;
      p.generator->Generate(scratch_.data(), m);
      for (std::size_t i = 0; i < m; ++i) {
        const std::complex<double> z = p.mixer.Next();
        const double re = scratch_[i].real(), im = scratch_[i].imag();
        o[i] += std::complex<float>(static_cast<float>(re * z.real() - im * z.imag()),
                                    static_cast<float>(re * z.imag() + im * z.real()));
      }
    }
    done += m;
  }
}

}  // namespace zv::signals
