#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_lock.h"

namespace zv {

// Maps a user's serial device name to the path to open (a leading Windows device prefix
// "\\.\" is dropped first, so "\\.\COM10" and "COM10" are the same port):
//   "pty"            → "pty" (a new pseudo-terminal is created; see SerialPort::SlavePath)
//   "COMn" (n ≥ 1)   → "/dev/ttyS<n-1>", the mapping Wine uses by default
//                      (case-insensitive, so "com3" → "/dev/ttyS2")
//   a bare name      → "/dev/<name>"  ("ttyUSB0" → "/dev/ttyUSB0")
//   a name with '/'  → as it is
std::string SerialDevicePath(std::string_view deviceName);

// One serial line in raw mode: 8 data bits, no parity, 1 stop bit, no flow control, DTR
// off and RTS on (the kernel raises both for a moment when the device is opened, before
// DTR can be dropped). Access is exclusive: a port already open by this program, or by
// another that locks it (flock or TIOCEXCL, as most serial programs do), is refused.
// Not thread-safe: one thread opens and closes; Read and Write may run on another while
// the port is open.
class SerialPort {
 public:
  // Longest wait of Read() for the first byte, in milliseconds.
  static constexpr int kReadTimeoutMs = 100;

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // deviceName as for SerialDevicePath; baudRate in bit/s, > 0: the usual rates 1200 …
  // 115200 are set as termios speeds, others (14400, 128000, …) as a custom divisor
  // where the driver supports it. A pseudo-terminal ignores the rate. Returns false with
  // a line in `error` that names the port and the system's reason, e.g.
  //   "The serial port /dev/ttyUSB0 cannot be opened: No such file or directory.\n"
  //   "The serial port /dev/ttyS0 cannot be opened: another program is using it.\n"
  //       (locked by another open: TIOCEXCL or flock)
  //   "The serial port /dev/null cannot be set up: it is not a serial port.\n"
  //   "The serial port … settings cannot be read: …" / "… does not take the speed or line
  //       settings asked for: …" (a speed of 0 or less, refused flags or modem lines) /
  //   "… cannot be set to non-blocking reads: …"
  //   "A pseudo-terminal cannot be set up: …" (for "pty")
  //   "There is no serial port called "COM0" (…)." (a name SerialDevicePath refuses)
  // Opening an open port closes it first.
  bool Open(std::string_view deviceName, int baudRate, std::string& error);
  // Discards what is still queued in both directions, removes the pty link, then closes.
  // Safe when closed.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Up to n bytes: what is queued at once, or waits at most timeoutMs (0 … 100 ms by
  // default 100) for the first byte; 0 on time-out or error. A port in error (an adapter
  // unplugged, a hung-up line) also takes the whole time-out, so a read loop never spins.
  std::size_t Read(std::uint8_t* buf, std::size_t n, int timeoutMs = kReadTimeoutMs);
  // Bytes written (may be short when the driver's buffer is full), 0 on error.
  std::size_t Write(const std::uint8_t* buf, std::size_t n);

  // Highest number a pty link name may be given when its plain name is taken.
  static constexpr int kMaxPtyLinkCopy = 31;

  // File name (no '/') of the stable symlink to a pseudo-terminal's slave, made in
  // $XDG_RUNTIME_DIR/zelvar/ (a folder of mode 0700) by the next Open("pty"), e.g.
  // "cat-vrx0". Empty (the default): no link. A name belongs to the open port that made
  // the link (a lock file ".<name>.lock" beside it says so) until that port closes; while
  // it does, a later port gets the name with the lowest free "-1" … "-31" appended
  // ("cat-vrx0-1"). A link left by a port that is gone is replaced; anything at a free name
  // that is not such a link is left alone (no link is made then).
  void SetPtyLinkName(std::string name) { ptyLinkName_ = std::move(name); }

  // Pseudo-terminal only: the slave device clients open (e.g. "/dev/pts/4"); else empty.
  const std::string& SlavePath() const { return slavePath_; }
  // Pseudo-terminal only: a stable symlink to the slave in the user's runtime folder, if
  // it could be made; else empty.
  const std::string& LinkPath() const { return linkPath_; }

 private:
  bool OpenPty(std::string& error);
  bool OpenDevice(const std::string& path, int baudRate, std::string& error);
  void MakeLink();
  void RemoveLink();

  int fd_ = -1;
  int slaveFd_ = -1;  // pty: kept open so the master never sees a hang-up between clients
  bool isPty_ = false;
  std::string slavePath_;
  std::string linkPath_;
  std::optional<FileLock> linkLock_;  // held while linkPath_ is ours
  std::string ptyLinkName_;
};

}  // namespace zv
