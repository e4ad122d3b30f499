/*
 * Checks calendar arithmetic and the playback clock built on it. AddSeconds is checked against
 * hand-picked month and year carries and against the C library's gmtime_r over random spans,
 * alongside the conversions from Unix seconds and SystemTime and SystemTime validation. ClockLabel
 * is tested both as a date and as an elapsed time. WAV files written into a temp folder with the
 * wav_files helpers then show a primary WavIO reader advancing the shared clock by whole seconds
 * of frames read, restarting it on rewind and seek, while a non-primary reader leaves it alone.
 */
#include "recording/wav_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

#include "recording/wav_io.h"
#include "wav_files.h"

namespace zv {
namespace {

using test::Auxi;
using test::Bytes;
using test::Chunk;
using test::Fmt;
using test::Ramp16;
using test::Rcvr;
using test::Riff;
using test::TempDir;
using test::WriteFile;

// CalendarTime months are 0-based, so month 1 is February; 2012 and 2000 get a 29th, while 2013
// and 2100 go to March 1, and the zero-second case must leave every field unchanged.
TEST(WavIOClock, CarriesAcrossTheEndOfFebruaryAndOfTheYear) {
  struct Case {
    CalendarTime from;
    std::uint64_t seconds;
    CalendarTime to;
  };
  const Case cases[] = {
      {{2012, 1, 28, 23, 59, 59}, 1, {2012, 1, 29, 0, 0, 0}},  // leap year
      {{2013, 1, 28, 23, 59, 59}, 1, {2013, 2, 1, 0, 0, 0}},
      {{2000, 1, 28, 23, 59, 59}, 1, {2000, 1, 29, 0, 0, 0}},  // divisible by 400
      {{2100, 1, 28, 23, 59, 59}, 1, {2100, 2, 1, 0, 0, 0}},   // century: no leap day
      {{2012, 11, 31, 23, 59, 59}, 1, {2013, 0, 1, 0, 0, 0}},
      {{2012, 3, 30, 23, 0, 0}, 3600, {2012, 4, 1, 0, 0, 0}},
      {{2012, 0, 1, 0, 0, 0}, 366 * 86400, {2013, 0, 1, 0, 0, 0}},
      {{2012, 0, 31, 12, 30, 30}, 0, {2012, 0, 31, 12, 30, 30}},
  };
  for (const Case& c : cases) {
    CalendarTime t = c.from;
    AddSeconds(t, c.seconds);
    EXPECT_EQ(t, c.to) << c.from.year << "-" << c.from.month + 1 << "-" << c.from.day << " + "
                       << c.seconds;
  }
}

// gmtime_r gives UTC with tm_year counted from 1900 and tm_mon already 0-based, matching
// CalendarTime's month.
CalendarTime FromTm(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return CalendarTime{tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The C library's UTC calendar is the plain, trusted reference for any span.
TEST(WavIOClock, AddSecondsMatchesTheSystemCalendar) {
  std::mt19937_64 rng(2012);
  // Start times run from the Unix epoch to ten billion seconds later.
  std::uniform_int_distribution<std::int64_t> start(0, 10'000'000'000);  // 1970 .. 2286
  for (int trial = 0; trial < 20000; ++trial) {
    const std::int64_t from = start(rng);
    // Spans from seconds to thousands of years, so several 400-year cycles too.
    const int digits = static_cast<int>(rng() % 11);
    // The span starts at 0..59 and gains up to ten more decimal digits, reaching hundreds of
    // billions of seconds; every thousandth trial forces a zero span.
    std::uint64_t span = rng() % 60;
    for (int d = 0; d < digits; ++d) span = span * 10 + rng() % 10;
    if (trial % 1000 == 0) span = 0;
    const CalendarTime atStart = FromTm(from);
    // The starting point also checks CalendarFromUnixSeconds against the same reference before
    // AddSeconds is tried.
    ASSERT_EQ(CalendarFromUnixSeconds(static_cast<std::uint64_t>(from)), atStart) << from;
    CalendarTime t = atStart;
    AddSeconds(t, span);
    ASSERT_EQ(t, FromTm(from + static_cast<std::int64_t>(span)))
        << "from " << from << " + " << span;
  }
}

TEST(WavIOClock, UnixSecondsAndSystemTimes) {
  EXPECT_EQ(CalendarFromUnixSeconds(0), (CalendarTime{1970, 0, 1, 0, 0, 0}));
  EXPECT_EQ(CalendarFromUnixSeconds(1330473599), (CalendarTime{2012, 1, 28, 23, 59, 59}));
  // 0xFFFFFFFF is the largest count a 32-bit field such as the rcvr start can hold.
  EXPECT_EQ(CalendarFromUnixSeconds(0xFFFFFFFFu), (CalendarTime{2106, 1, 7, 6, 28, 15}));
  // Even a 64-bit span ends, with the year held at its ceiling instead of overflowing.
  CalendarTime t{2012, 0, 1, 0, 0, 0};
  // Only bounds are asserted here: a later year and a day inside its month.
  AddSeconds(t, UINT64_MAX);
  EXPECT_GT(t.year, 2012);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, DaysInMonth(t.year, t.month));

  // SystemTime fields run year, 1-based month, day of week, day, hour, minute, second,
  // milliseconds; Feb 29 passes only in a leap year, and months 0 and 13 and hour 24 fail.
  EXPECT_TRUE(IsValidSystemTime(SystemTime{2012, 2, 3, 29, 23, 59, 59, 999}));
  EXPECT_FALSE(IsValidSystemTime(SystemTime{2013, 2, 4, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(IsValidSystemTime(SystemTime{2013, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(IsValidSystemTime(SystemTime{2013, 13, 0, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(IsValidSystemTime(SystemTime{2013, 1, 0, 1, 24, 0, 0, 0}));
  EXPECT_FALSE(IsValidSystemTime(SystemTime{}));
  // Month 12 becomes CalendarTime month 11, and the day of week is dropped.
  EXPECT_EQ(CalendarFromSystemTime(SystemTime{2012, 12, 2, 25, 22, 32, 21, 0}),
            (CalendarTime{2012, 11, 25, 22, 32, 21}));
  const SystemTime now = SystemUtcNow();
  EXPECT_TRUE(IsValidSystemTime(now));
  EXPECT_GE(now.year, 2024);
}

// With a start time the label is a UTC date; without one, hours are not wrapped at 24, so 360000 s
// shows as 100:00:00 and 3723 s as 01:02:03.
TEST(WavIOClock, LabelShowsTheDateOrTheElapsedTime) {
  PlaybackClock c;
  c.hasStartTime = true;
  c.current = CalendarTime{2012, 1, 29, 0, 0, 1};
  EXPECT_EQ(ClockLabel(c), "Feb 29, 2012 - 00:00:01Z");
  c.current = CalendarTime{2013, 11, 5, 9, 8, 7};
  EXPECT_EQ(ClockLabel(c), "Dec 5, 2013 - 09:08:07Z");
  c.hasStartTime = false;
  struct Case {
    std::uint64_t seconds;
    const char* label;
  };
  const Case cases[] = {
      {0, "00:00:00"}, {3723, "01:02:03"}, {86399, "23:59:59"}, {360000, "100:00:00"}};
  for (const Case& e : cases) {
    c.elapsedSeconds = e.seconds;
    EXPECT_EQ(ClockLabel(c), e.label);
  }
}

// 1000 frames a second of 16-bit stereo: 4000 bytes per second of playback.
TEST(WavIOClock, PrimaryReaderClockFollowsPlaybackAcrossFebruary) {
  TempDir dir;
  struct Case {
    int year;
    const char* afterOneSecond;
  };
  // The auxi start is Feb 28 23:59:59, so one second later is Feb 29 in 2012 and Mar 1 in 2013.
  const Case cases[] = {{2012, "Feb 29, 2012 - 00:00:00Z"}, {2013, "Mar 1, 2013 - 00:00:00Z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    const std::string path = dir.File("clock" + std::to_string(c.year) + ".wav");
    WriteFile(path, Riff({Chunk("fmt ", Fmt(1, 2, 1000, 16)),
                          Chunk("auxi", Auxi(SystemTime{c.year, 2, 0, 28, 23, 59, 59, 0}, 1, "")),
                          Chunk("data", Ramp16(3000, 0))}));
    PlaybackShared shared;
    WavIO r;
    r.SetPlayback(&shared, true);
    ASSERT_EQ(r.Open(path), WavIO::kOk);
    const std::string startLabel =
        std::string("Feb 28, ") + std::to_string(c.year) + " - 23:59:59Z";
    EXPECT_EQ(r.ClockLabel(), startLabel);
    EXPECT_TRUE(shared.clockChanged.exchange(false));

    std::vector<std::int32_t> i(3000), q(3000);
    // 999 frames at 1000 per second is not yet a whole second, so neither the label nor
    // clockChanged moves.
    ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 999), 999u);
    EXPECT_EQ(r.ClockLabel(), startLabel) << "not a whole second yet";
    EXPECT_FALSE(shared.clockChanged.load());
    ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 1), 1u);
    EXPECT_EQ(r.ClockLabel(), c.afterOneSecond);
    EXPECT_TRUE(shared.clockChanged.exchange(false));
    // 3000 frames in all is 3 s, and 23:59:59 plus 3 s gives second 2.
    ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 2000), 2000u);
    EXPECT_EQ(r.Clock().elapsedSeconds, 3u);
    EXPECT_EQ(r.Clock().current.second, 2);

    r.Rewind();
    EXPECT_EQ(r.ClockLabel(), startLabel);
    EXPECT_TRUE(shared.clockChanged.exchange(false));
    // A seek restarts the clock, which catches up with the next read.
    r.SeekFraction(0.5);
    EXPECT_EQ(r.ClockLabel(), startLabel);
    ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 1), 1u);
    EXPECT_EQ(r.ClockLabel(), c.afterOneSecond);

    // Another VRX's reader does not run the shared clock.
    WavIO other;
    // Passing false makes this reader non-primary, so reading all 3000 frames leaves its label at
    // the start.
    other.SetPlayback(&shared, false);
    ASSERT_EQ(other.Open(path), WavIO::kOk);
    ASSERT_EQ(other.ReadFrames(i.data(), q.data(), 3000), 3000u);
    EXPECT_EQ(other.ClockLabel(), startLabel);
  }
}

TEST(WavIOClock, FileWithoutStartTimeShowsElapsedTime) {
  TempDir dir;
  WriteFile(dir.File("plain.wav"),
            Riff({Chunk("fmt ", Fmt(1, 1, 500, 16)), Chunk("data", Bytes().Zeros(2 * 1500))}));
  PlaybackShared shared;
  WavIO r;
  r.SetPlayback(&shared, true);
  ASSERT_EQ(r.Open(dir.File("plain.wav")), WavIO::kOk);
  EXPECT_FALSE(r.Clock().hasStartTime);
  EXPECT_EQ(r.ClockLabel(), "00:00:00");
  // Mono: 1000 bytes a second, the clock follows the file's own frame size.
  std::vector<std::int32_t> i(1500), q(1500);
  // 1000 frames at 500 per second is 2 s.
  ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 1000), 1000u);
  EXPECT_EQ(r.ClockLabel(), "00:00:02");
}

TEST(WavIOClock, RcvrStartTimeRunsTheClock) {
  TempDir dir;
  WriteFile(dir.File("r_001.wav"),
            Riff({Chunk("fmt ", Fmt(1, 2, 1000, 16)), Chunk("rcvr", Rcvr(1, 0, 1330473599)),
                  Chunk("data", Ramp16(1000, 0))}));
  PlaybackShared shared;
  WavIO r;
  r.SetPlayback(&shared, true);
  ASSERT_EQ(r.Open(dir.File("r_001.wav")), WavIO::kOk);
  EXPECT_EQ(r.ClockLabel(), "Feb 28, 2012 - 23:59:59Z");
  std::vector<std::int32_t> i(1000), q(1000);
  // 1000 frames at 1000 per second moves the clock one second, into the leap day.
  ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 1000), 1000u);
  EXPECT_EQ(r.ClockLabel(), "Feb 29, 2012 - 00:00:00Z");
}

}  // namespace
}  // namespace zv
