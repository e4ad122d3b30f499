#pragma once

// A private dummy-backend JACK server for one test: paced at about real time by its own
// timer, started as a plain child process and stopped by its PID, under a name no other test
// uses. Needs jackd and jack_lsp (package jackd2, installed by scripts/setup).

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/waiting.h"

namespace zv::test {

// Whether `program` is an executable somewhere on $PATH.
inline bool ProgramInPath(const char* program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class DummyJackServer {
 public:
  // rateSps, period : the server's rate and period (frames)
  DummyJackServer(int rateSps, int period) {
    static int serial = 0;
    name_ = "zvtest" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    std::vector<std::string> args = {"jackd", "-n", name_, "--no-realtime", "-d", "dummy", "-r",
                                     std::to_string(rateSps), "-p", std::to_string(period)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its XRun reports are normal on a dummy backend and only clutter the test output. The
    // server ends with this process even when a hung test is killed (a time-out): an
    // orphaned server's shared memory made later JACK clients crash while opening.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);  // the parent is already gone
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execvp("jackd", argv.data());
      ::_exit(127);
    }
    if (null >= 0) ::close(null);
    const std::string probe = "jack_lsp -s " + name_ + " >/dev/null 2>&1";
    ready_ = pid_ > 0 && Eventually([&] { return std::system(probe.c_str()) == 0; });
  }
  ~DummyJackServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  DummyJackServer(const DummyJackServer&) = delete;
  DummyJackServer& operator=(const DummyJackServer&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace zv::test
