/*
 * Calendar arithmetic for the playback clock: leap years, month lengths, adding any number of
 * seconds to calendar fields, converting Unix seconds and SYSTEMTIME values, reading the system
 * UTC clock and formatting the clock label. AddSeconds carries from seconds up to hours with
 * modular steps, jumps whole 400-year cycles at once, then walks the fewer than 146097 remaining
 * days month by month, so its loop stays short whatever the amount.
 */
#include "recording/wav_clock.h"

#include <cstdio>
#include <ctime>

namespace zv {
namespace {

constexpr int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The Gregorian calendar repeats every 400 years, which hold exactly this many days.
constexpr std::uint64_t kDaysPer400Years = 146097;
// Far beyond any real recording; keeps the year field from overflowing when a hostile
// file claims a playback time of billions of years.
constexpr std::int64_t kMaxYear = 1 << 30;

}  // namespace

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month0) noexcept {
  // An out-of-range month gives 31 instead of reading outside the table.
  if (month0 < 0 || month0 > 11) return 31;
  return month0 == 1 && IsLeapYear(year) ? 29 : kDaysPerMonth[month0];
}

void AddSeconds(CalendarTime& t, std::uint64_t seconds) noexcept {
  // Adding only seconds % 60 keeps s below 120, so nothing overflows; e.g. second 50 plus 75 gives
  // s 65, second 5, carry 2 minutes.
  const std::uint64_t s = static_cast<std::uint64_t>(t.second) + seconds % 60;
  const std::uint64_t carryMinutes = seconds / 60 + s / 60;
  t.second = static_cast<int>(s % 60);
  const std::uint64_t m = static_cast<std::uint64_t>(t.minute) + carryMinutes % 60;
  const std::uint64_t carryHours = carryMinutes / 60 + m / 60;
  t.minute = static_cast<int>(m % 60);
  const std::uint64_t h = static_cast<std::uint64_t>(t.hour) + carryHours % 24;
  std::uint64_t days = carryHours / 24 + h / 24;
  t.hour = static_cast<int>(h % 24);

  const std::uint64_t cycles = days / kDaysPer400Years;
  days %= kDaysPer400Years;
  // cycles < 2^64 / 86400 / 146097, so 400 cycles fit easily in 64 bits.
  std::int64_t year = t.year + static_cast<std::int64_t>(cycles) * 400;
  if (year > kMaxYear) year = kMaxYear;
  t.year = static_cast<int>(year);

  // left is the days remaining in the month after the current day: Jan 30 plus 3 days has left 1,
  // moves 2 days to Feb 1, then ends on Feb 2.
  while (days > 0) {
    const std::uint64_t left = static_cast<std::uint64_t>(DaysInMonth(t.year, t.month) - t.day);
    if (days <= left) {
      t.day += static_cast<int>(days);
      break;
    }
    days -= left + 1;
    t.day = 1;
    if (++t.month > 11) {
      t.month = 0;
      // At kMaxYear the year stops growing while the months keep cycling.
      if (t.year < kMaxYear) ++t.year;
    }
  }
}

CalendarTime CalendarFromUnixSeconds(std::uint64_t seconds) noexcept {
  CalendarTime t{1970, 0, 1, 0, 0, 0};
  AddSeconds(t, seconds);
  return t;
}

bool IsValidSystemTime(const SystemTime& st) noexcept {
  // DaysInMonth takes a 0-based month, hence month - 1.
  return st.year >= 1601 && st.year <= 30827 && st.month >= 1 && st.month <= 12 && st.day >= 1 &&
         st.day <= DaysInMonth(st.year, st.month - 1) && st.hour >= 0 && st.hour <= 23 &&
         st.minute >= 0 && st.minute <= 59 && st.second >= 0 && st.second <= 59;
}

CalendarTime CalendarFromSystemTime(const SystemTime& st) noexcept {
  return CalendarTime{st.year, st.month - 1, st.day, st.hour, st.minute, st.second};
}

SystemTime SystemUtcNow() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  SystemTime st;
  st.year = tm.tm_year + 1900;
  st.month = tm.tm_mon + 1;
  st.dayOfWeek = tm.tm_wday;
  st.day = tm.tm_mday;
  st.hour = tm.tm_hour;
  st.minute = tm.tm_min;
  // A leap second (tm_sec 60) is shown as the last ordinary second of its minute.
  st.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  // Nanoseconds are truncated to whole milliseconds.
  st.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  return st;
}

std::string ClockLabel(const PlaybackClock& clock) {
  char text[64];
  if (clock.hasStartTime) {
    const CalendarTime& c = clock.current;
    // An invalid month shows as January rather than indexing outside kMonthNames.
    const int month = c.month >= 0 && c.month <= 11 ? c.month : 0;
    std::snprintf(text, sizeof text, "%s %d, %d - %02d:%02d:%02dZ", kMonthNames[month], c.day,
                  c.year, c.hour, c.minute, c.second);
  } else {
    const std::uint64_t s = clock.elapsedSeconds;
    // Hours are not reduced modulo 24: 90061 seconds gives "25:01:01".
    std::snprintf(
        text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  }
  return text;
}

}  // namespace zv
