#include "app/main_status.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

namespace zv {

std::string ClockText(std::chrono::system_clock::time_point when, bool utc) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  if (utc) {
    ::gmtime_r(&t, &parts);
  } else {
    ::localtime_r(&t, &parts);
  }
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, "%x %X", &parts);
  std::string clock(text, n);
  if (utc) clock += " UTC";
  return clock;
}

namespace {

// The fields of /proc/self/stat after the command name, which is in parentheses and may
// itself hold spaces and parentheses: counted from the last ')', field 3 (state) first.
std::optional<std::vector<std::string>> SelfStatFields() {
  std::ifstream self("/proc/self/stat");
  const std::string line((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

// Field `n` (as numbered in proc(5)) of SelfStatFields, as a number.
bool StatField(const std::vector<std::string>& fields, int n, std::uint64_t& value) {
  const std::size_t at = static_cast<std::size_t>(n - 3);
  if (at >= fields.size()) return false;
  const std::string& f = fields[at];
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), value);
  return ec == std::errc() && end == f.data() + f.size();
}

}  // namespace

std::optional<CpuTimes> ReadCpuTimes() {
  CpuTimes times;
  {
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice"; guest time
    // is already counted in user, so it is not added again.
    std::ifstream stat("/proc/stat");
    std::string label;
    std::uint64_t v[8] = {};
    if (!(stat >> label) || label != "cpu") return std::nullopt;
    for (std::uint64_t& x : v) {
      if (!(stat >> x)) return std::nullopt;
    }
    const std::uint64_t idle = v[3] + v[4];
    times.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
    times.total = times.busy + idle;
  }
  const auto fields = SelfStatFields();
  std::uint64_t user = 0, system = 0;
  if (!fields || !StatField(*fields, 14, user) || !StatField(*fields, 15, system)) return std::nullopt;
  times.program = user + system;
  return times;
}

std::optional<CpuUse> CpuMeter::Sample(const CpuTimes& now) {
  const std::optional<CpuTimes> last = last_;
  last_ = now;
  if (!last || now.total <= last->total) return std::nullopt;
  const double total = static_cast<double>(now.total - last->total);
  const auto percent = [total](std::uint64_t from, std::uint64_t to) {
    const double part = to > from ? static_cast<double>(to - from) : 0.0;
    return std::clamp(static_cast<int>(part * 100.0 / total + 0.5), 0, 100);
  };
  return CpuUse{percent(last->busy, now.busy), percent(last->program, now.program)};
}

std::optional<ProcessMemory> ReadProcessMemory() {
  const auto fields = SelfStatFields();
  std::uint64_t minor = 0, major = 0, residentPages = 0;
  // minflt (10), majflt (12), rss (24, pages).
  if (!fields || !StatField(*fields, 10, minor) || !StatField(*fields, 12, major) ||
      !StatField(*fields, 24, residentPages)) {
    return std::nullopt;
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  return ProcessMemory{residentPages * static_cast<std::uint64_t>(page > 0 ? page : 4096), minor + major};
}

int CpuBarPosition(int percent, int barWidth) noexcept {
  return static_cast<int>(std::clamp(percent, 0, 100) * 0.01 * std::max(0, barWidth - 2) + 0.5);
}

}  // namespace zv
