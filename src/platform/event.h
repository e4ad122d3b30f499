#pragma once

#include <chrono>

namespace zv {

// Auto-reset event on a Linux eventfd: Set() marks it signalled; the wait that sees it
// clears it again, so exactly one waiter returns per signalled state. Several Set()
// calls before a wait collapse into one, as with a Windows auto-reset event: a waiter
// must therefore drain all the work queued when it wakes, not one item per wake-up.
// Set() is a single write(2) and is safe from any thread, including driver callbacks.
class AutoResetEvent {
 public:
  AutoResetEvent();  // throws std::system_error when no eventfd can be made
  ~AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set() noexcept;
  void Reset() noexcept;
  // True when the event was signalled within `timeout` (and is now cleared).
  bool Wait(std::chrono::milliseconds timeout) noexcept;
  // Non-blocking: true (and cleared) if the event was signalled.
  bool TryWait() noexcept;

  int NativeHandle() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// A time-out long enough to mean "wait until signalled".
inline constexpr std::chrono::milliseconds kWaitForever{std::chrono::milliseconds::max()};

enum class WaitResult { kFirst, kSecond, kTimeout };

// Waits until either event is signalled or the time-out passes. When both are
// signalled the first one wins and only it is cleared: callers pass the stop event
// first, so a stop request is never hidden behind queued data.
WaitResult WaitEither(AutoResetEvent& first, AutoResetEvent& second,
                      std::chrono::milliseconds timeout) noexcept;

}  // namespace zv
