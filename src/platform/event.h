#pragma once

#include <atomic>
#include <chrono>

namespace zv {

enum class WaitResult { kFirst, kSecond, kTimeout };

// Auto-reset event on a Linux eventfd: Set() marks it signalled; the wait that sees it
// clears it again, so exactly one waiter returns per signalled state. Several Set()
// calls before a wait collapse into one, as with a Windows auto-reset event: a waiter
// must therefore drain all the work queued when it wakes, not one item per wake-up.
// Set() is a single write(2) and an atomic store, safe from any thread, including driver
// callbacks.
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
  friend WaitResult WaitEither(AutoResetEvent&, AutoResetEvent&, std::chrono::milliseconds) noexcept;
  // Takes the signalled state: false when it was not set or another waiter took it first.
  bool Take() noexcept;

  int fd_ = -1;
  // True from every Set() until a waiter next tries to take the event, so TryWait, which
  // the signal threads call once per block to see whether they are asked to stop, costs
  // a system call only when the event may really be set. Set() raises it after writing
  // and Take() lowers it before reading, so a count in the eventfd always has either the
  // flag up or a reader about to see it.
  std::atomic<bool> mayBeSet_{false};
};

// A time-out long enough to mean "wait until signalled".
inline constexpr std::chrono::milliseconds kWaitForever{std::chrono::milliseconds::max()};

// Waits until either event is signalled or the time-out passes. When both are
// signalled the first one wins and only it is cleared: callers pass the stop event
// first, so a stop request is never hidden behind queued data.
WaitResult WaitEither(AutoResetEvent& first, AutoResetEvent& second,
                      std::chrono::milliseconds timeout) noexcept;

}  // namespace zv
