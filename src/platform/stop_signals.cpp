#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace zv {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kStopSignals / sizeof kStopSignals[0];

// Lock-free atomics are async-signal-safe; the handler reads the pipe end from here.
std::atomic<int> g_signal{0};
std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[kCount];
struct sigaction g_previousFileSize;

void OnStopSignal(int signal) {
  const int savedErrno = errno;
  g_signal.store(signal);
  if (const int fd = g_writeFd.load(); fd >= 0) {
    const char byte = 1;
    // A full pipe already says "stop": the byte may be lost.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
  static_assert(std::atomic<int>::is_always_lock_free);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    readFd_ = fds[0];
    writeFd_ = fds[1];
  }
  g_signal.store(0);
  g_writeFd.store(writeFd_);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Restarted system calls: the program's own waits and writes go on, the request is
  // seen at the next look at the flag or the pipe.
  action.sa_flags = SA_RESTART;
  for (int k = 0; k < kCount; ++k) ::sigaction(kStopSignals[k], &action, &g_previous[k]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &g_previousFileSize);
}

StopSignals::~StopSignals() {
  for (int k = 0; k < kCount; ++k) ::sigaction(kStopSignals[k], &g_previous[k], nullptr);
  ::sigaction(SIGXFSZ, &g_previousFileSize, nullptr);
  g_writeFd.store(-1);
  if (writeFd_ >= 0) ::close(writeFd_);
  if (readFd_ >= 0) ::close(readFd_);
}

bool StopSignals::Requested() const noexcept { return g_signal.load() != 0; }

}  // namespace zv
