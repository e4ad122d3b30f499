#include "cli/cli_options.h"

#include <algorithm>
#include <cstdlib>

namespace zv {

const std::vector<std::string_view>& BenchSuites() {
  static const std::vector<std::string_view> suites = {"primitives", "chain"};
  return suites;
}

std::string CliUsage() {
  return "Usage: zelvar-rx [OPTION]...\n"
         "Headless Zelvar receiver.\n"
         "\n"
         "  --bench SUITE   run a throughput benchmark and print one JSON object per line;\n"
         "                  SUITE: primitives (signal kernels) or chain (one receiver\n"
         "                  per mode at 48000, 192000 and 2048000 samples/s)\n"
         "  --bench-time S  seconds to measure each benchmark case (default 0.5)\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n";
}

CliParseResult ParseCliOptions(const std::vector<std::string_view>& args) {
  CliParseResult r;
  if (args.empty()) return r;  // no arguments: show the help
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view a = args[k];
    if (a == "--help" || a == "-h") {
      r.options = CliOptions{};  // help wins over everything else on the line
      return r;
    }
    if (a == "--version") {
      r.options.action = CliOptions::Action::kVersion;
    } else if (a == "--bench" || a.starts_with("--bench=")) {
      std::string_view suite;
      if (a == "--bench") {
        if (k + 1 == args.size()) {
          r.error = "option --bench needs a suite name (primitives, chain)";
          return r;
        }
        suite = args[++k];
      } else {
        suite = a.substr(8);
      }
      const auto& suites = BenchSuites();
      if (std::find(suites.begin(), suites.end(), suite) == suites.end()) {
        r.error = "unknown benchmark suite '" + std::string(suite) + "' (known: primitives, chain)";
        return r;
      }
      r.options.action = CliOptions::Action::kBench;
      r.options.benchSuite = suite;
    } else if (a == "--bench-time") {
      if (k + 1 == args.size()) {
        r.error = "option --bench-time needs a number of seconds";
        return r;
      }
      const std::string value(args[++k]);
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(seconds >= 0.001 && seconds <= 60.0)) {
        r.error = "--bench-time takes seconds between 0.001 and 60, not '" + value + "'";
        return r;
      }
      r.options.benchSeconds = seconds;
    } else {
      r.error = "unknown option '" + std::string(a) + "' (see --help)";
      return r;
    }
  }
  return r;
}

}  // namespace zv
