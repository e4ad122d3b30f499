#pragma once

// What the main window's one-second timer shows besides the receivers: the clock and the
// two CPU meters (the whole machine and this program).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zv {

// The clock label: the date and time in the user's locale ("%x %X"), local time, or UTC
// followed by " UTC".
std::string ClockText(std::chrono::system_clock::time_point when, bool utc);

// Cumulative CPU time counters, clock ticks (USER_HZ) summed over every processor.
struct CpuTimes {
  std::uint64_t busy = 0;     // the machine: user, nice, system, interrupts, steal
  std::uint64_t total = 0;    // the machine: busy + idle + waiting for I/O
  std::uint64_t program = 0;  // this process: user + system
};

// Reads /proc/stat and /proc/self/stat; nullopt where they cannot be read (the meters
// are then hidden).
std::optional<CpuTimes> ReadCpuTimes();

// CPU use since the previous sample, whole percent of all processors together.
struct CpuUse {
  int systemPercent = 0;
  int programPercent = 0;
};

// The meters' arithmetic: the first sample only stores the counters, each later one
// gives the use over the interval (nothing when no time has passed on the counters).
class CpuMeter {
 public:
  std::optional<CpuUse> Sample(const CpuTimes& now);

 private:
  std::optional<CpuTimes> last_;
};

// The status window's memory figures of this process; nullopt when /proc cannot be read.
struct ProcessMemory {
  std::uint64_t residentBytes = 0;  // resident set (the working set)
  std::uint64_t pageFaults = 0;     // minor and major faults since the start
};
std::optional<ProcessMemory> ReadProcessMemory();

// Length of a meter bar for `percent` (0 … 100) on a bar `barWidth` pixels wide with a
// one-pixel frame: trunc(percent × 0.01 × (barWidth − 2) + 0.5).
int CpuBarPosition(int percent, int barWidth) noexcept;

}  // namespace zv
