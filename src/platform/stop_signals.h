#pragma once

// Stop requests from outside the program: SIGINT (Ctrl-C), SIGTERM (kill, timeout,
// systemd) and SIGHUP (the terminal or the session went away). While a StopSignals object
// lives, these signals no longer end the process on the spot; they ask it to stop, so it
// can finish its recordings, close its ports and remove its links on the way out.
//
// The handler only stores the signal number and writes one byte into a pipe (both
// async-signal-safe). A polling loop asks Requested(); an event loop watches ReadFd(),
// which becomes readable at the first request and stays so.
//
// While it lives, a file-size limit (ulimit -f) no longer kills the process either: the
// write that crosses it fails (EFBIG) and is reported like a full disk, so recordings end
// on a whole frame and a settings save that did not fit is told, not lost without a word.
//
// One object at a time per process (the handlers are process-wide); the previous
// handlers come back when it goes.

namespace zv {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A stop signal has come since construction.
  bool Requested() const noexcept;
  // Readable once a stop has been requested; -1 when the pipe could not be made (then
  // only Requested() tells).
  int ReadFd() const noexcept { return readFd_; }

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
};

}  // namespace zv
