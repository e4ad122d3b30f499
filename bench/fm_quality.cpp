// Reception quality of broadcast FM through the whole receiver chain, on generated stations:
// RDS groups decoded against carrier-to-noise ratio, false RDS decodes on noise alone,
// stereo separation and SINAD. Prints tables so that runs can be compared one against the
// other (fixed noise seeds: a figure moves only by a group or two, from the FFT plans chosen
// at run time).
//
//   zv_fm_quality [--seconds S] [--noise-seconds N] [--mode 1|2]
//
// C/N is the carrier's power over the noise power in 200 kHz around it (the station's
// channel) at the receiver's input: the generator's definition. The station has the usual
// 9 % pilot and 4 % RDS injection at 75 kHz peak deviation.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "dsp/modes.h"
#include "signals/fm_stereo_generator.h"
#include "support/signals.h"
#include "vrx/chain_rig.h"

namespace zv {
namespace {

constexpr double kIqRate = 250000.0;
constexpr double kAudioRate = 48000.0;
constexpr double kGroupsPerSecond = 1187.5 / 104.0;

signals::RdsStation Station() {
  signals::RdsStation s;
  s.pi = 0xD3C0;
  s.pty = 10;
  s.ps = "ZELVAR  ";
  s.rt = "Zelvar reception quality measurement";
  s.afCodes = {1, 100, 204};
  return s;
}

struct Reception {
  long groups = 0;        // groups the decoder counted, over every store cleared on the way
  int piChanges = 0;      // times the store saw a PI other than the station's (false data)
  int wrongData = 0;      // checks at which the store held something the station never sent
  bool piOk = false;      // PI and PS as sent at the end
  bool psOk = false;
  std::string ps;         // as shown at the end
  double ber = 0.0;
  test::ChainRig::Audio audio;
};

// Everything the store shows is what the station sent: the PS and PTY, AF codes from its list,
// and a radio text whose characters so far are the station's (the decoder may show segments
// it has not yet received as blanks or zeros).
bool Plausible(const RdsVrxFields& f) {
  const signals::RdsStation s = Station();
  const std::string ps = f.ps;
  if (!ps.empty() && ps != s.ps) return false;
  if (f.pty != 0 && f.pty != s.pty) return false;
  for (const std::uint8_t code : f.af) {
    if (code != 0 && std::find(s.afCodes.begin(), s.afCodes.end(), code) == s.afCodes.end()) return false;
  }
  const std::string sent = s.rt + "\r";
  for (std::size_t i = 0; i < sizeof f.rt && f.rt[i] != '\0'; ++i) {
    if (i < sent.size() && f.rt[i] != sent[i] && f.rt[i] != ' ') return false;
  }
  return true;
}

long GroupSum(const RdsVrxFields& f) {
  return std::accumulate(f.groupTypeCounts.begin(), f.groupTypeCounts.end(), 0L);
}

// Runs `seconds` of the station through a VRX in SWFM with the widest channel filter.
Reception Receive(const signals::FmStereoSignalSpec& spec, double seconds, int rdsMode, bool keepAudio) {
  test::ChainRig rig(spec.iqRateSps);
  rig.Tune(kModeFm, spec.carrierOffsetHz, kSwfm);
  rig.Vrx().SetFilterEdges(-96000.0f, 96000.0f);
  rig.Vrx().SetRdsMode(rdsMode);
  signals::FmStereoGenerator generator(spec);
  Reception r;
  std::vector<std::complex<float>> chunk(32 * 512);
  long counted = 0;  // groups of stores that were cleared since
  long last = 0;
  std::uint16_t lastPi = 0;
  const auto total = static_cast<std::size_t>(seconds * spec.iqRateSps);
  for (std::size_t done = 0; done < total; done += chunk.size()) {
    generator.Generate(chunk.data(), chunk.size());
    test::ChainRig::Audio audio;
    rig.Append(chunk.data(), chunk.size(), keepAudio ? r.audio : audio);
    const RdsVrxFields f = rig.Vrx().RdsFieldsNow();
    const long now = GroupSum(f);
    if (now < last) counted += last;  // the store was cleared (a new PI)
    last = now;
    if (f.pi != 0 && f.pi != lastPi && f.pi != Station().pi) ++r.piChanges;
    lastPi = f.pi;
    if (!Plausible(f)) ++r.wrongData;
  }
  const RdsVrxFields f = rig.Vrx().RdsFieldsNow();
  r.groups = counted + GroupSum(f);
  r.piOk = f.pi == Station().pi;
  r.ps = f.ps;
  r.psOk = r.ps == Station().ps;
  r.ber = f.ber;
  return r;
}

// Tones of 1 and 1.7 kHz. At programme level (3.5, which the generator's pre-emphasis with
// unit gain at 15 kHz puts at 70 … 80 % of the deviation, as loud as the simulated band's
// station) or quiet (0.45: about 10 %, a pause in the programme). Loudness matters near the
// FM threshold, where the discriminator's clicks come more often the wider the carrier swings.
signals::FmStereoSignalSpec StationSpec(double cnDb, unsigned seed, bool loud = true) {
  signals::FmStereoSignalSpec spec;
  spec.iqRateSps = kIqRate;
  const double level = loud ? 3.5 : 0.45;
  spec.left = {{1000.0, level}};
  spec.right = {{1700.0, level}};
  spec.rds = Station();
  spec.cnDb = cnDb;
  spec.seed = seed;
  return spec;
}

void RdsTable(double seconds, int rdsMode, bool loud) {
  std::printf("RDS groups decoded (MD%d), %.0f s of a stereo station (%s) per row, %.0f groups sent\n", rdsMode,
              seconds, loud ? "programme at 70 … 80 % deviation" : "quiet programme, 10 % deviation",
              std::floor(seconds * kGroupsPerSecond));
  std::printf("  %6s  %8s  %6s  %4s  %4s  %8s  %8s  %10s  %s\n", "C/N dB", "groups", "%", "PI", "PS", "BER",
              "false PI", "wrong data", "PS shown");
  for (double cn : {40.0, 30.0, 20.0, 15.0, 12.0, 10.0}) {
    const Reception r = Receive(StationSpec(cn, 7, loud), seconds, rdsMode, false);
    std::printf("  %6.0f  %8ld  %6.1f  %4s  %4s  %8.4f  %8d  %10d  \"%s\"\n", cn, r.groups,
                100.0 * r.groups / std::floor(seconds * kGroupsPerSecond), r.piOk ? "yes" : "no",
                r.psOk ? "yes" : "no", r.ber, r.piChanges, r.wrongData, r.ps.c_str());
    std::fflush(stdout);
  }
}

void NoiseTable(double seconds, int rdsMode) {
  signals::FmStereoSignalSpec spec = StationSpec(10.0, 11);
  spec.carrierOn = false;  // noise only, at the level a 10 dB carrier would set
  const Reception r = Receive(spec, seconds, rdsMode, false);
  std::printf("Noise alone (MD%d), %.0f s: %ld groups decoded, %d PI seen\n", rdsMode, seconds, r.groups,
              r.piChanges);
}

// The last `seconds` of a channel.
const float* Tail(const std::vector<float>& x, double seconds) {
  return x.data() + x.size() - static_cast<std::size_t>(seconds * kAudioRate);
}

// SINAD of a tone at hz: everything in the audio band that is not the tone, against the
// tone; the tone's amplitude and phase are fitted by least squares over the tail.
double SinadDb(const std::vector<float>& x, double hz) {
  const std::size_t n = static_cast<std::size_t>(1.0 * kAudioRate);
  const float* y = Tail(x, 1.0);
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 2.0 * M_PI * hz * i / kAudioRate;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s; cc += c * c; sc += s * c; ys += y[i] * s; yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double tone = 0, rest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 2.0 * M_PI * hz * i / kAudioRate;
    const double t = a * std::sin(w) + b * std::cos(w);
    tone += t * t;
    rest += (y[i] - t) * (y[i] - t);
  }
  return 10.0 * std::log10(tone / rest);
}

void StereoTable() {
  std::printf("Stereo separation, clean station, a tone on one channel only (dB)\n");
  std::printf("  %8s  %10s  %10s\n", "tone Hz", "L into R", "R into L");
  for (double hz : {400.0, 1000.0, 5000.0, 10000.0, 14000.0}) {
    double sep[2];
    for (int side = 0; side < 2; ++side) {
      signals::FmStereoSignalSpec spec = StationSpec(INFINITY, 1);
      spec.left.clear();
      spec.right.clear();
      (side == 0 ? spec.left : spec.right) = {{hz, 0.9}};
      const Reception r = Receive(spec, 2.0, 1, true);
      const auto& [l, rt] = r.audio;
      const std::size_t n = static_cast<std::size_t>(0.5 * kAudioRate);
      const double wanted = test::ToneAmplitude(Tail(side == 0 ? l : rt, 0.5), n, hz, kAudioRate);
      const double leaked = test::ToneAmplitude(Tail(side == 0 ? rt : l, 0.5), n, hz, kAudioRate);
      sep[side] = test::Db(wanted / leaked);
    }
    std::printf("  %8.0f  %10.1f  %10.1f\n", hz, sep[0], sep[1]);
  }
  std::printf("SINAD of a 1 kHz tone on the left channel, right silent (dB)\n");
  std::printf("  %6s  %8s\n", "C/N dB", "SINAD");
  for (double cn : {double(INFINITY), 50.0, 40.0, 30.0}) {
    signals::FmStereoSignalSpec spec = StationSpec(cn, 3);
    spec.left = {{1000.0, 0.9}};
    spec.right.clear();
    const Reception r = Receive(spec, 2.0, 1, true);
    std::printf("  %6.0f  %8.1f\n", cn, SinadDb(r.audio.first, 1000.0));
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  double seconds = 30.0;
  double noiseSeconds = 600.0;
  int mode = 1;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--noise-seconds") == 0 && hasValue) {
      noiseSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--mode") == 0 && hasValue) {
      mode = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--noise-seconds N] [--mode 1|2]\n", argv[0]);
      return 2;
    }
  }
  if (seconds <= 0 || noiseSeconds < 0 || (mode != 1 && mode != 2)) {
    std::fprintf(stderr, "zv_fm_quality: --seconds > 0, --noise-seconds >= 0, --mode 1 or 2\n");
    return 2;
  }
  zv::StereoTable();
  zv::RdsTable(seconds, mode, true);
  zv::RdsTable(seconds, mode, false);
  if (noiseSeconds > 0) zv::NoiseTable(noiseSeconds, mode);
  return 0;
}
