/*
 * Measures the receiver chain's speed. RunChainBench builds one synthetic 24-bit IQ band per input
 * rate with MakeInput. BenchOneChain then opens a SampleHub, sets up an RXbase in one mode with a
 * VrxProcessor over it, feeds it 512-sample blocks cycled from that band and prints one JSON line
 * with the time per block and the real-time factor. RunEngineBench writes a generated band file
 * into a per-process temporary folder and plays it through an InputEngine with 1, 4 and 16 USB
 * receivers until IdleTick returns true. It prints the real-time factor and peak memory for each
 * case, then deletes the folder.
 */
#include "cli/bench_chain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/modes.h"
#include "vrx/process_in.h"
#include "vrx/rx_base.h"
#include "input/sample_hub.h"
#include "platform/notifier.h"
#include "cli/synth_command.h"
#include "engine/input_engine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

namespace zv {
namespace {

// One benchmark case: the label printed as "case", the mode and FM sub-mode passed to ChangeMode,
// and whether the extra processing is switched on.
struct ModeChoice {
  const char* name;
  int mode;
  int fmSubMode;
  bool extras;  // four notches, the narrow noise blanker and noise reduction on
};

// NFM and MFM differ only in sub-mode. The last case repeats LSB with extras, and its JSON "mode"
// field reports plain LSB.
constexpr ModeChoice kModes[] = {
    {"AM", kModeAm, kNfm, false},  {"SAM", kModeSam, kNfm, false}, {"LSB", kModeLsb, kNfm, false},
    {"CW", kModeCw, kNfm, false},  {"NFM", kModeFm, kNfm, false},  {"MFM", kModeFm, kMfm, false},
    {"LSB+notches+NB+NR", kModeLsb, kNfm, true},
};
constexpr double kRatesSps[] = {48000.0, 96000.0, 192000.0, 2048000.0};
// Broadcast FM needs at least 192000; 250000 takes the fractional decimation path.
constexpr ModeChoice kBroadcast = {"SWFM+RDS", kModeFm, kSwfm, false};
constexpr double kBroadcastRatesSps[] = {250000.0, 2048000.0};
// Distinct input blocks cycled through the chain: enough that the tone is not a
// repeated pattern the caches learn, small enough to stay in L2.
constexpr int kBlocks = 64;

// Noise at -60 dBFS with a carrier at -20 dBFS on the receiver's frequency, as 24-bit
// integers.
void MakeInput(double rateSps, double carrierHz, std::vector<std::int32_t>& i, std::vector<std::int32_t>& q) {
  // A fixed seed gives every run and every mode at a rate the same input, so figures can be
  // compared.
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0.0, 0.001);
  // 64 blocks of 512 give 32768 samples per channel, the span runBlock cycles through.
  const std::size_t n = kBlocks * 512;
  i.resize(n);
  q.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Phase of sample k. For example, at 48000 samples/s with the carrier at 7000 Hz it advances
    // 2π·7000/48000 ≈ 0.916 rad per sample.
    const double p = 2.0 * std::numbers::pi * carrierHz * k / rateSps;
    // Scaling by 8388607 maps ±1.0 onto the 24-bit range; a carrier at 0.1 leaves wide headroom
    // for the noise.
    i[k] = static_cast<std::int32_t>((0.1 * std::cos(p) + noise(rng)) * 8388607.0);
    q[k] = static_cast<std::int32_t>((0.1 * std::sin(p) + noise(rng)) * 8388607.0);
  }
}

// Runs one receiver in mode `m` on an input of `rate` for about secondsPerCase and prints
// its figure.
void BenchOneChain(const ModeChoice& m, double rate, const std::vector<std::int32_t>& inI,
                   const std::vector<std::int32_t>& inQ, double tuneHz, double secondsPerCase, std::ostream& out) {
  using Clock = std::chrono::steady_clock;
  SampleHub hub;
  ReceiverSettings settings;
  StderrNotifier notifier;
  // The hub's format (24-bit in 32-bit), block size (512) and rate match what MakeInput produces
  // and runBlock copies.
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512, rate}, 16);
  RXbase vrx(hub, settings, notifier);
  vrx.SetInputRate(rate, false);
  vrx.ChangeMode(m.mode, m.fmSubMode, kSamBoth);
  vrx.SetTuning(tuneHz, 0);
  if (m.extras) {
    // The notches sit at -400, -800, ... Hz, one step further down for each notch.
    for (int n = 0; n < RXbase::kNotches; ++n) {
      vrx.SetNotch(n, true);
      vrx.SetNotchFrequency(n, -400.0f * (n + 1));
    }
    vrx.SetNbMode(kNbNarrow);
    vrx.SetNr(true);
  }
  VrxProcessor chain(vrx);
  long long blocks = 0;
  // Block `blocks % kBlocks` is copied, so the 64 blocks repeat in order; `blocks` also counts the
  // work for the figures.
  auto runBlock = [&] {
    const std::size_t at = static_cast<std::size_t>(blocks % kBlocks) * 512;
    std::copy_n(inI.data() + at, 512, chain.InputI());
    std::copy_n(inQ.data() + at, 512, chain.InputQ());
    chain.ProcessIqBlock();
    ++blocks;
  };
  // Warm-up: filter designs and the first fills of the rings.
  for (int k = 0; k < 200; ++k) runBlock();
  // Resetting the count keeps the warm-up out of the figures and restarts the input at block 0.
  blocks = 0;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsPerCase));
  Clock::time_point now = start;
  do {
    // Reading the clock only every 32 blocks keeps its cost out of the figure. The loop stops at
    // the first check past `end`, so elapsed is taken from `now`, not from secondsPerCase.
    for (int k = 0; k < 32; ++k) runBlock();
    now = Clock::now();
  } while (now < end);
  const double elapsed = std::chrono::duration<double>(now - start).count();
  // Example: 10000 blocks at 48000 samples/s are 106.7 s of input; if elapsed is 2 s, x_realtime
  // is 53.3.
  const double inputSeconds = static_cast<double>(blocks) * 512.0 / rate;
  char line[256];
  // ns_per_op is the time of one 512-sample block.
  std::snprintf(line, sizeof line,
                "{\"bench\":\"chain\",\"case\":\"%s\",\"input_rate\":%.0f,\"vrx\":1,\"mode\":\"%s\","
                "\"ns_per_op\":%.1f,\"x_realtime\":%.1f}",
                m.name, rate, m.extras ? "LSB" : (m.fmSubMode == kSwfm ? "SWFM" : m.name),
                elapsed * 1e9 / static_cast<double>(blocks), inputSeconds / elapsed);
  out << line << '\n';
  out.flush();
}

}  // namespace

void RunChainBench(double secondsPerCase, std::ostream& out) {
  // For each rate the receiver is tuned to rate/8, with the carrier 1 kHz above it. At 192000 that
  // is a tune of 24000 Hz and a carrier at 25000 Hz. One input is shared by every mode at that
  // rate.
  for (double rate : kRatesSps) {
    std::vector<std::int32_t> inI, inQ;
    const double tuneHz = rate / 8.0;
    MakeInput(rate, tuneHz + 1000.0, inI, inQ);
    for (const ModeChoice& m : kModes) BenchOneChain(m, rate, inI, inQ, tuneHz, secondsPerCase, out);
  }
  // A carrier is enough load for broadcast FM: the pilot and RDS loops, the band-passes and
  // the RDS demodulator run whatever the multiplex carries.
  for (double rate : kBroadcastRatesSps) {
    std::vector<std::int32_t> inI, inQ;
    const double tuneHz = rate / 8.0;
    // Here the carrier lies exactly on the tuned frequency.
    MakeInput(rate, tuneHz, inI, inQ);
    BenchOneChain(kBroadcast, rate, inI, inQ, tuneHz, secondsPerCase, out);
  }
}

void RunEngineBench(double secondsOfFile, std::ostream& out) {
  using Clock = std::chrono::steady_clock;
  // The folder name carries the process id, so runs at the same time do not share files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("zelvar_bench_" + std::to_string(static_cast<long long>(::getpid())));
  std::filesystem::create_directories(dir);
  StderrNotifier notifier;
  for (double rate : {192000.0, 2048000.0}) {
    SynthBand band;
    band.rateSps = rate;
    band.seconds = secondsOfFile;
    const std::string path = (dir / ("band_" + std::to_string(static_cast<long long>(rate)) + ".wav")).string();
    std::string error;
    if (!WriteSynthBand(path, band, error)) {
      notifier.ShowError(error);
      continue;
    }
    for (int count : {1, 4, 16}) {
      InputEngine engine(notifier);
      FilePlayer& player = engine.Player();
      // If the file cannot be selected, the remaining receiver counts for this rate are skipped.
      if (player.SelectFile(path) != 0) break;
      // The engine already has receiver 0, so count-1 are added.
      for (int k = 1; k < count; ++k) engine.AddVrx();
      // Receiver k sits at centre - 0.4·rate + 0.8·rate·(k+0.5)/count. With 4 receivers at 192000
      // that gives offsets of -57600, -19200, +19200 and +57600 Hz.
      for (int k = 0; k < count; ++k) {
        engine.Vrx(k).ChangeMode(kModeUsb, kNfm, kSamBoth);
        // Spread the receivers over the band.
        engine.TuneVrxTo(k, band.centreHz - rate * 0.4 + rate * 0.8 * (k + 0.5) / count);
      }
      engine.MultiVrxWaveMode = true;
      const Clock::time_point start = Clock::now();
      player.Play();
      while (!engine.IdleTick()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Elapsed includes up to one 2 ms sleep after the file ends.
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      player.Stop();
      // ru_maxrss is the process's peak so far, so later cases report at least the earlier peaks.
      // The division treats it as KiB, as Linux reports it.
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      char line[256];
      std::snprintf(line, sizeof line,
                    "{\"bench\":\"engine\",\"case\":\"USB x%d\",\"input_rate\":%.0f,\"vrx\":%d,\"mode\":\"USB\","
                    "\"x_realtime\":%.1f,\"peak_rss_mib\":%.1f}",
                    count, rate, count, band.seconds / elapsed, usage.ru_maxrss / 1024.0);
      out << line << '\n';
      out.flush();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace zv
