/*
 * Tests the status-bar helpers. They cover the clock text with and without a trailing " UTC", the
 * CPU meter that turns two counter samples into system and program percentages, and reading this
 * machine's CPU and memory counters. They also check how a percentage maps onto a position in a
 * bar.
 */
#include "app/main_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zv {
namespace {

TEST(MainClock, UtcEndsInUtcAndLocalDoesNot) {
  const auto t = std::chrono::system_clock::from_time_t(86400 * 365);  // 1971-01-01 00:00:00 UTC
  const std::string utc = ClockText(t, true);
  EXPECT_TRUE(utc.ends_with(" UTC")) << utc;
  EXPECT_NE(utc.find("00:00:00"), std::string::npos) << utc;
  EXPECT_FALSE(ClockText(t, false).ends_with(" UTC"));
}

TEST(CpuMeter, FirstSampleOnlyStoresThenGivesTheIntervalsShare) {
  CpuMeter meter;
  // The first sample has nothing to compare with. It gives no value and only becomes the baseline
  // that the next sample's differences are taken from.
  EXPECT_FALSE(meter.Sample({100, 1000, 10}).has_value());
  // 600 of 1000 ticks busy, 250 of them ours.
  const auto use = meter.Sample({700, 2000, 260});
  ASSERT_TRUE(use.has_value());
  EXPECT_EQ(use->systemPercent, 60);
  EXPECT_EQ(use->programPercent, 25);
  // No time on the counters: nothing to show; counters that went backwards neither.
  EXPECT_FALSE(meter.Sample({700, 2000, 260}).has_value());
  EXPECT_FALSE(meter.Sample({0, 10, 0}).has_value());
}

TEST(CpuMeter, ReadsThisMachinesCounters) {
  const auto a = ReadCpuTimes();
  ASSERT_TRUE(a.has_value());
  EXPECT_GT(a->total, 0u);
  EXPECT_LE(a->busy, a->total);
  // Burn some CPU: our own counter moves.
  volatile double x = 0;
  // The volatile accumulator keeps the busy loop from being optimised away. Spinning for about 60
  // ms gives the total counter time to advance.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
       std::chrono::steady_clock::now() < until;) {
    x = x + std::sqrt(static_cast<double>(std::rand()));
  }
  const auto b = ReadCpuTimes();
  ASSERT_TRUE(b.has_value());
  EXPECT_GE(b->program, a->program);
  EXPECT_GT(b->total, a->total);
}

TEST(ProcessMemory, ReadsThisProcess) {
  const auto m = ReadProcessMemory();
  ASSERT_TRUE(m.has_value());
  EXPECT_GT(m->residentBytes, 100000u);  // a running test program is well over 100 kB
  EXPECT_GT(m->pageFaults, 0u);
}

TEST(CpuMeter, BarPositions) {
  struct Case { int percent, width, expected; };
  // The expectations fit a bar of width − 2 positions with the percentage clamped to 0…100. For
  // example, 50 % of 61 − 2 = 59 is 29.5, which rounds to 30, and 33 % of 50 is 16.5, which rounds
  // to 17. A width of 1 leaves no room, so the result is 0.
  for (const Case c : {Case{0, 102, 0}, Case{100, 102, 100}, Case{50, 61, 30}, Case{33, 52, 17}, Case{150, 102, 100},
                       Case{-5, 102, 0}, Case{50, 1, 0}}) {
    EXPECT_EQ(CpuBarPosition(c.percent, c.width), c.expected) << c.percent << " " << c.width;
  }
}

}  // namespace
}  // namespace zv
