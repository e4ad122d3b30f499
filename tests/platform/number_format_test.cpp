#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace zv {
namespace {

struct FormatCase {
  const char* pattern;
  double value;
  const char* text;
};

// Every pattern the program's texts use, with rounding ties, negatives, values that round
// to zero, and values wider than the pattern's digit marks.
constexpr FormatCase kCases[] = {
    // Scale labels.
    {"######0.#;-######0.#", 98010.0, "98010"},
    {"######0.#;-######0.#", 0.25, "0.3"},
    {"######0.#;-######0.#", -0.25, "-0.3"},
    {"######0.#;-######0.#", 0.05, "0.1"},
    {"######0.#;-######0.#", -0.04, "0"},
    {"######0.#;-######0.#", -0.0, "0"},
    {"######0.#;-######0.#", 99.96, "100"},
    {"######0.#;-######0.#", -96.0, "-96"},
    {"######0.#;-######0.#", 1234567890.25, "1234567890.3"},
    // Span.
    {"###0.#;-###0.#", 192.0, "192"},
    {"###0.#;-###0.#", 0.96, "1"},
    {"###0.#;-###0.#", 12.75, "12.8"},
    {"###0.#;-###0.#", -3.45, "-3.5"},
    // Resolution: decimal inputs round as written (1.005 lies just below in binary).
    {"###0.##;-###0.##", 187.5, "187.5"},
    {"###0.##;-###0.##", 93.841644287109375, "93.84"},
    {"###0.##;-###0.##", 46.875, "46.88"},
    {"###0.##;-###0.##", 1.005, "1.01"},
    {"###0.##;-###0.##", 0.001, "0"},
    // Tick step.
    {"##0.##;-##0.##", 0.01, "0.01"},
    {"##0.##;-##0.##", 0.5, "0.5"},
    {"##0.##;-##0.##", 100.0, "100"},
    {"##0.##;-##0.##", -0.005, "-0.01"},
    // Filter edges: the point with nothing after it prints whole numbers.
    {"#####0.;-#####0.", 2500.0, "2500"},
    {"#####0.;-#####0.", 2.5, "3"},
    {"#####0.;-#####0.", 0.5, "1"},
    {"#####0.;-#####0.", 0.49, "0"},
    {"#####0.;-#####0.", -150.5, "-151"},
    {"#####0.;-#####0.", -0.4, "0"},
    {"#####0.;-#####0.", 1e20, "100000000000000000000"},
    // Cursor read-outs: one section, so negatives get a '-' in front.
    {"#######0.000", 98123.4567, "98123.457"},
    {"#######0.000", 7000.0, "7000.000"},
    {"#######0.000", 0.0005, "0.001"},
    {"#######0.000", -1.5, "-1.500"},
    {"#######0.000", -0.0004, "0.000"},
    {"#########0.0", 1500.0, "1500.0"},
    {"#########0.0", -1500.25, "-1500.3"},
    {"#########0.0", 123456789012.34, "123456789012.3"},
    {"##0.0", -73.25, "-73.3"},
    {"##0.0", -160.0, "-160.0"},
    {"##0.0", 0.0, "0.0"},
    {"##0.0", -0.04, "0.0"},
    {"##0.0", 9.96, "10.0"},
    // RDS bit error rate.
    {"0.######;-0.######", 0.0125, "0.0125"},
    {"0.######;-0.######", 1.0 / 3.0, "0.333333"},
    {"0.######;-0.######", 0.0000005, "0.000001"},
    {"0.######;-0.######", 0.0000004, "0"},
    {"0.######;-0.######", 0.9999996, "1"},
    {"0.######;-0.######", -0.5, "-0.5"},
    {"0.######;-0.######", -0.0000001, "0"},
    // Leading zeros of the integer part.
    {"#00.0;-#00.0", 5.0, "05.0"},
    {"#00.0;-#00.0", -5.04, "-05.0"},
    {"#00.0;-#00.0", 123.45, "123.5"},
    {"#00.0;-#00.0", 0.0, "00.0"},
    // Literals and a negative section without a '-'.
    {"0.0 dB", 3.14, "3.1 dB"},
    {"0.0;(0.0)", -2.5, "(2.5)"},
    {"#.##", 0.5, ".5"},
};

TEST(FormatFloat, PatternTable) {
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.pattern << " of " << c.value;
    char text[64];
    const std::size_t length = FormatFloat(c.pattern, c.value, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.pattern << " of " << c.value;
    EXPECT_EQ(length, std::strlen(c.text));
  }
}

TEST(FormatFloat, NonFiniteValues) {
  EXPECT_EQ(FormatFloat("##0.0", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("##0.0", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FormatFloat("##0.0;-##0.0", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FormatFloat, BufferTooSmallGetsATerminatedPrefixAndTheFullLength) {
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(FormatFloat("0.######", 0.0125, small, sizeof small), 6u);
  EXPECT_STREQ(small, "0.0");

  char untouched = 'x';
  EXPECT_EQ(FormatFloat("0.######", 0.0125, &untouched, 0), 6u);
  EXPECT_EQ(untouched, 'x');

  // Longer than the string form's first buffer: 1 and 300 zeros.
  const std::string huge = FormatFloat("0.#", 1e300);
  ASSERT_EQ(huge.size(), 301u);
  EXPECT_EQ(huge.front(), '1');
  EXPECT_EQ(huge.find_first_not_of('0', 1), std::string::npos);
}

// Restores the numeric locale a test changed.
class NumericLocale {
 public:
  NumericLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {}
  ~NumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  bool Set(const char* name) { return std::setlocale(LC_NUMERIC, name) != nullptr; }

 private:
  std::string saved_;
};

// A locale with ',' as decimal separator, compiled into a private folder (the machine need not
// have it generated): German, as a user's desktop would set it.
TEST(FormatFloat, DecimalSeparatorFollowsTheLocale) {
  const std::string folder = ::testing::TempDir() + "zv_locales";
  std::filesystem::create_directories(folder);
  const std::string make = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not build de_DE.UTF-8 (package locales)";
  ::setenv("LOCPATH", folder.c_str(), 1);
  {
    NumericLocale locale;
    ASSERT_TRUE(locale.Set("de_DE.UTF-8"));
    EXPECT_EQ(FormatFloat("###0.#;-###0.#", 0.5), "0,5");
    EXPECT_EQ(FormatFloat("###0.##;-###0.##", -1234.567), "-1234,57");
    EXPECT_EQ(FormatFloat("#####0.;-#####0.", 2500.0), "2500");
  }
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zv
