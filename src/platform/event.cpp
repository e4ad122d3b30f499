#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;

// Poll time-out in ms for the time left until `deadline`; -1 waits without limit.
int PollTimeoutMs(bool forever, Clock::time_point deadline) {
  if (forever) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Consumes the signalled state; false when another waiter took it first.
bool Consume(int fd) {
  std::uint64_t value = 0;
  return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace

AutoResetEvent::AutoResetEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

AutoResetEvent::~AutoResetEvent() { ::close(fd_); }

void AutoResetEvent::Set() noexcept {
  const std::uint64_t one = 1;
  // Fails only when the counter would overflow 2^64 - 2: it is signalled anyway.
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
  mayBeSet_.store(true);
}

bool AutoResetEvent::Take() noexcept {
  mayBeSet_.store(false);
  return Consume(fd_);
}

void AutoResetEvent::Reset() noexcept { Take(); }

bool AutoResetEvent::TryWait() noexcept { return mayBeSet_.load() && Take(); }

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) noexcept {
  return WaitEither(*this, *this, timeout) != WaitResult::kTimeout;
}

WaitResult WaitEither(AutoResetEvent& first, AutoResetEvent& second,
                      std::chrono::milliseconds timeout) noexcept {
  const bool forever = timeout == kWaitForever;
  const Clock::time_point deadline =
      forever ? Clock::time_point::max() : Clock::now() + timeout;
  pollfd fds[2] = {{first.NativeHandle(), POLLIN, 0}, {second.NativeHandle(), POLLIN, 0}};
  for (;;) {
    // Check before sleeping so a zero time-out still reports a signalled event.
    if (first.Take()) return WaitResult::kFirst;
    if (second.Take()) return WaitResult::kSecond;
    const int ms = PollTimeoutMs(forever, deadline);
    if (ms == 0) return WaitResult::kTimeout;
    const int ready = ::poll(fds, 2, ms);
    if (ready == 0 && !forever && Clock::now() >= deadline) return WaitResult::kTimeout;
    // ready > 0: try to take it (another waiter may win); EINTR: just go round again.
  }
}

}  // namespace zv
