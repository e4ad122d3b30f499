/*
 * Parses the command line, then runs the one command it names and returns that command's exit
 * code. A line that does not parse prints its error and exits with 2. The play, live, spectrogram
 * and bench commands first open the FFT plan cache. That object lives in main's scope, so it
 * outlasts the command run inside the switch.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "app/fft_wisdom_file.h"
#include "cli/bench_chain.h"
#include "cli/bench_primitives.h"
#include "cli/bench_spectrum.h"
#include "cli/live_command.h"
#include "cli/cli_options.h"
#include "cli/play_command.h"
#include "cli/settings_command.h"
#include "cli/spectrogram_command.h"
#include "platform/registry.h"
#include "cli/synth_command.h"

#include <algorithm>
#include <optional>
#include <string>

int main(int argc, char** argv) {
  // argv[0], the program's own name, is skipped. The views point into argv, which lasts for the
  // whole run.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const zv::CliParseResult parsed = zv::ParseCliOptions(args);
  if (!parsed.error.empty()) {
    std::cerr << "zelvar-rx: " << parsed.error << '\n';
    // Exit code 2 is the same code the commands use for a request that cannot be met.
    return 2;
  }
  // The commands that run transforms start with the measured plans of earlier runs and
  // keep any new ones for the next (a cache beside the settings store).
  using Action = zv::CliOptions::Action;
  const Action action = parsed.options.action;
  // Left empty for help, version, synth, bank and settings, so those actions never touch the cache
  // file.
  std::optional<zv::FftWisdomFile> fftWisdom;
  if (action == Action::kPlay || action == Action::kLive || action == Action::kSpectrogram ||
      action == Action::kBench) {
    fftWisdom.emplace(zv::FftWisdomFile::DefaultPath());
  }
  switch (action) {
    case zv::CliOptions::Action::kHelp:
      std::cout << zv::CliUsage(parsed.helpCommand);
      return 0;
    case zv::CliOptions::Action::kVersion:
      std::cout << "zelvar-rx " << ZV_VERSION << '\n';
      return 0;
    case zv::CliOptions::Action::kSynth:
      return zv::RunSynth(parsed.options, std::cerr);
    case zv::CliOptions::Action::kPlay:
      return zv::RunPlay(parsed.options, std::cout, std::cerr);
    case zv::CliOptions::Action::kLive:
      // Listing the devices exits with 0 without opening any source.
      if (parsed.options.live.listDevices) {
        zv::ListLiveDevices(std::cout);
        return 0;
      }
      return zv::RunLive(parsed.options, std::cout, std::cerr);
    case zv::CliOptions::Action::kBank:
      return zv::RunBank(parsed.options.bank, std::cout, std::cerr);
    case zv::CliOptions::Action::kSettings:
      return zv::RunSettings(parsed.options.settings, zv::Registry::DefaultPath(), std::cin, std::cout, std::cerr);
    case zv::CliOptions::Action::kSpectrogram:
      return zv::RunSpectrogram(parsed.options.file, parsed.options.spectrogram, std::cerr);
    case zv::CliOptions::Action::kBench:
      // Any suite name other than "chain" or "spectrum" runs the primitives bench.
      if (parsed.options.benchSuite == "chain") {
        zv::RunChainBench(parsed.options.benchSeconds, std::cout);
        // Whole seconds of file per engine case, at least one: 4 × the per-case time.
        zv::RunEngineBench(std::max(1.0, 4.0 * parsed.options.benchSeconds), std::cout);
      } else if (parsed.options.benchSuite == "spectrum") {
        zv::RunSpectrumBench(parsed.options.benchSeconds, std::cout);
      } else {
        zv::RunPrimitivesBench(parsed.options.benchSeconds, std::cout);
      }
      return 0;
  }
  // Reached only when the action holds a value that no case names.
  return 0;
}
