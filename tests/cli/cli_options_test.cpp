#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Action = CliOptions::Action;

TEST(CliOptions, CommandLines) {
  const struct {
    std::vector<std::string_view> args;
    Action action;
    std::string suite;
    std::string errorPart;  // empty: must parse
  } cases[] = {
      {{}, Action::kHelp, "", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"--bench", "primitives"}, Action::kBench, "primitives", ""},
      {{"--bench=primitives"}, Action::kBench, "primitives", ""},
      {{"--bench", "primitives", "--help"}, Action::kHelp, "", ""},
      {{"--bench"}, Action::kHelp, "", "needs a suite"},
      {{"--bench", "chain"}, Action::kBench, "chain", ""},
      {{"--bench", "spectrum"}, Action::kHelp, "", "unknown benchmark suite 'spectrum'"},
      {{"--bench-time", "0.25", "--bench", "primitives"}, Action::kBench, "primitives", ""},
      {{"--bench-time", "0"}, Action::kHelp, "", "between 0.001 and 60"},
      {{"--bench-time", "1x"}, Action::kHelp, "", "not '1x'"},
      {{"--bench-time", "nan"}, Action::kHelp, "", "between 0.001 and 60"},
      {{"--frequency"}, Action::kHelp, "", "unknown option '--frequency'"},
  };
  for (const auto& c : cases) {
    const CliParseResult r = ParseCliOptions(c.args);
    const std::string where = c.args.empty() ? "(none)" : std::string(c.args[0]);
    if (c.errorPart.empty()) {
      EXPECT_EQ(r.error, "") << where;
      EXPECT_EQ(r.options.action, c.action) << where;
      EXPECT_EQ(r.options.benchSuite, c.suite) << where;
      if (c.args.size() > 1 && c.args[0] == "--bench-time") {
        EXPECT_DOUBLE_EQ(r.options.benchSeconds, 0.25);
      }
    } else {
      EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << where << ": " << r.error;
    }
  }
}

}  // namespace
}  // namespace zv
