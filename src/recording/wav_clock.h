#pragma once

#include <cstdint>
#include <string>

namespace zv {

// A Windows SYSTEMTIME as IQ WAV files store it (eight little-endian 16-bit fields):
// month 1..12, dayOfWeek 0 = Sunday .. 6, day 1..31, milliseconds 0..999.
struct SystemTime {
  int year = 0;
  int month = 0;
  int dayOfWeek = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

// Calendar fields of the playback clock: month 0..11 (January = 0), day 1..31,
// hour 0..23, minute and second 0..59.
struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CalendarTime&) const = default;
};

// The playback clock of a reader: the recording's start time, the time of the frame
// being played, and the whole seconds of playback already added to `current` since
// the clock last restarted (open, rewind, seek).
struct PlaybackClock {
  bool hasStartTime = false;  // the file carries a start time ("rcvr" or "auxi")
  CalendarTime start;
  CalendarTime current;
  std::uint64_t elapsedSeconds = 0;
};

// Gregorian leap year: every fourth year, except centuries not divisible by 400.
bool IsLeapYear(int year) noexcept;
// Days in month0 (0..11) of year.
int DaysInMonth(int year, int month0) noexcept;

// Advances t by `seconds`, carrying into minutes, hours, days, months and years.
// t must hold valid fields (day 1..DaysInMonth) or be all zero (an elapsed-time clock
// without a calendar date, whose day 0 simply counts up). Whole 400-year cycles are
// added in one step, so any 64-bit amount finishes quickly.
void AddSeconds(CalendarTime& t, std::uint64_t seconds) noexcept;

// UTC calendar fields of `seconds` since 1970-01-01 00:00:00 UTC.
CalendarTime CalendarFromUnixSeconds(std::uint64_t seconds) noexcept;

// True when st holds a real date and time (month 1..12, day within its month, hour,
// minute, second in range, year 1601..30827 as SYSTEMTIME allows).
bool IsValidSystemTime(const SystemTime& st) noexcept;
// The calendar fields of a valid SYSTEMTIME (month becomes 0-based).
CalendarTime CalendarFromSystemTime(const SystemTime& st) noexcept;

// The current UTC time from the system clock.
SystemTime SystemUtcNow() noexcept;

// The recorder's playback time label: "Feb 29, 2012 - 00:00:01Z" (current time) when
// the file carries a start time, else the elapsed playback time "hh:mm:ss" (the hours
// keep counting past 24).
std::string ClockLabel(const PlaybackClock& clock);

}  // namespace zv
