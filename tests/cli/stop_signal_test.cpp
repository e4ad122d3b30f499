// zelvar-rx as a child process, stopped from outside as a terminal, `kill`, `timeout` or
// systemd stops it: every signal that asks it to stop ends the run as the end of the input
// does, with exit status 0, every audio file and the IQ recording finished (the header
// agrees with the file, as another program reads it) and the CAT link removed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/synth_command.h"
#include "support/temp_folder.h"
#include "support/wav_header_check.h"

extern char** environ;

namespace zv {
namespace {

namespace fs = std::filesystem;

// Polls `done` every 10 ms for up to 60 s: a bound for a loaded machine (the receivers
// start a real-time input), not a timing claim.
template <typename F>
bool WaitFor(F done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// A zelvar-rx run with its output in files, killed on the way out if a test leaves early.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log) {
    std::vector<std::string> all{ZELVAR_RX};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(env);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The first of these variables wins: ours come first.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // Still running (not yet reaped).
  bool Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The wait status once it has ended; false when it did not end in time.
  bool Ended(int& status) {
    if (!WaitFor([this] { return !Running(); })) return false;
    status = status_;
    return true;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

struct StopCase {
  const char* command;  // "play" or "live"
  int signal;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.command << " SIG" << sigabbrev_np(c.signal); }

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsTheRunWithEveryFileFinished) {
  const StopCase c = GetParam();
  test::TempFolder dir("zv_stop_");
  const std::string runtime = dir / "run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string out = dir / "out";
  const std::string rec = dir / "rec";
  const std::string log = dir / "err";
  const bool live = std::string(c.command) == "live";

  std::vector<std::string> args{c.command};
  if (live) {
    fs::create_directories(rec);
    args.insert(args.end(), {"--extio", "sim", "--lo", "7100000", "--record", rec});
  } else {
    SynthBand band;
    band.seconds = 2;
    std::string error;
    ASSERT_TRUE(WriteSynthBand(dir / "band.wav", band, error)) << error;
    args.insert(args.end(), {dir / "band.wav", "--realtime", "--loop"});
  }
  args.insert(args.end(), {"--vrx", "freq=7080000,mode=AM", "--vrx", "freq=7105000,mode=USB", "--audio-out", out,
                           "--cat", "vrx=0,port=pty", "--seconds", "600"});
  Child child(args, {"XDG_RUNTIME_DIR=" + runtime, std::string("ZELVAR_PLUGIN_DIR=") + SIM_PLUGIN_DIR}, log);
  ASSERT_TRUE(child.Started());

  // Running for real: the CAT link made, audio in both files, the IQ recording growing.
  const fs::path link = fs::path(runtime) / "zelvar" / "cat-vrx0";
  const auto recording = [&] {
    for (const auto& e : fs::directory_iterator(rec)) return e.path();
    return fs::path();
  };
  const bool running = WaitFor([&] {
    if (!child.Running()) return true;
    std::error_code ec;
    if (!fs::is_symlink(link, ec)) return false;
    if (SizeOf(fs::path(out) / "vrx0.wav") <= 44 || SizeOf(fs::path(out) / "vrx1.wav") <= 44) return false;
    return !live || SizeOf(recording()) > 216;
  });
  ASSERT_TRUE(running && child.Running()) << ReadText(log);

  child.Signal(c.signal);
  int status = 0;
  ASSERT_TRUE(child.Ended(status)) << "still running after " << strsignal(c.signal) << '\n' << ReadText(log);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << '\n'
                                 << ReadText(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(log);

  for (const char* name : {"vrx0.wav", "vrx1.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = (fs::path(out) / name).string();
    test::ExpectHeaderAgreesWithFile(path);
    EXPECT_GT(test::ReadWavSizes(path).dataSize, 0u);
  }
  if (live) {
    SCOPED_TRACE("IQ recording");
    const fs::path iq = recording();
    test::ExpectHeaderAgreesWithFile(iq.string());
    EXPECT_GT(test::ReadWavSizes(iq.string()).dataSize, 0u);
  }
  std::error_code ec;
  EXPECT_FALSE(fs::exists(fs::symlink_status(link, ec))) << "the CAT link is left behind";
}

std::string CaseName(const ::testing::TestParamInfo<StopCase>& info) {
  return std::string(info.param.command) + "_" + sigabbrev_np(info.param.signal);
}

INSTANTIATE_TEST_SUITE_P(Commands, StopSignal,
                         ::testing::Values(StopCase{"play", SIGTERM}, StopCase{"play", SIGHUP},
                                           StopCase{"play", SIGINT}, StopCase{"live", SIGTERM},
                                           StopCase{"live", SIGHUP}, StopCase{"live", SIGINT}),
                         CaseName);

}  // namespace
}  // namespace zv
