#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// What the headless receiver was asked to do.
struct CliOptions {
  enum class Action { kHelp, kVersion, kBench };
  Action action = Action::kHelp;
  std::string benchSuite;  // with kBench: "primitives"
  double benchSeconds = 0.5;  // measuring time per benchmark case, 0.001 … 60 s
};

struct CliParseResult {
  CliOptions options;
  std::string error;  // empty when the command line was understood
};

// Parses the arguments after the program name. Unknown options, missing values and
// unknown benchmark suites give an error text naming the offending word.
CliParseResult ParseCliOptions(const std::vector<std::string_view>& args);

// The --help text.
std::string CliUsage();

// Benchmark suites that --bench accepts.
const std::vector<std::string_view>& BenchSuites();

}  // namespace zv
