#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace zv {

namespace {

// What failed, as the user reads it after "The serial port <path> ".
constexpr const char* kErrOpen = "cannot be opened";
constexpr const char* kErrSetup = "cannot be set up";
constexpr const char* kErrGetState = "settings cannot be read";
constexpr const char* kErrSetState = "does not take the speed or line settings asked for";
constexpr const char* kErrTimeouts = "cannot be set to non-blocking reads";

constexpr std::string_view kWindowsDevicePrefix = "\\\\.\\";
constexpr std::string_view kPtyName = "pty";
// Where pseudo-terminal slaves live; a link pointing here is one we may have left.
constexpr std::string_view kPtsFolder = "/dev/pts/";

// COM ports numbered beyond this are not taken as COM names (no Wine mapping either).
constexpr unsigned kMaxComNumber = 256;

// "The serial port /dev/ttyUSB0 cannot be opened: No such file or directory.\n", the reason
// from errno as the failing call left it.
bool Fail(std::string& error, const std::string& path, const char* what) {
  const int e = errno;
  std::string why = "refused";
  if (e == ENOTTY) {
    why = "it is not a serial port";
  } else if (e == EWOULDBLOCK && what == kErrOpen) {
    why = "another program is using it";  // our lock, or another program's
  } else if (e != 0) {
    why = std::strerror(e);
  }
  const std::string port = path == kPtyName ? "A pseudo-terminal" : "The serial port " + path;
  error = port + " " + what + ": " + why + ".\n";
  return false;
}

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// The termios speed constant for the usual rates; 0 when the rate has none.
speed_t StandardSpeed(int baudRate) {
  switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

// The kernel's termios2, which carries the line speed in bit/s next to the flags. Declared
// here because <asm/termbits.h> clashes with glibc's <termios.h>; the layout is the
// generic Linux one (x86, Arm, RISC-V).
struct KernelTermios2 {
  tcflag_t iflag;
  tcflag_t oflag;
  tcflag_t cflag;
  tcflag_t lflag;
  cc_t line;
  cc_t cc[19];
  speed_t ispeed;
  speed_t ospeed;
};
constexpr tcflag_t kCbaud = 0010017;   // speed bits of cflag (CBAUD)
constexpr tcflag_t kBother = 0010000;  // "speed given in ispeed/ospeed" (BOTHER)
constexpr unsigned kIbshift = 16;      // input speed bits are the output ones shifted

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || \
                           defined(__arm__) || defined(__riscv))
#define ZV_HAVE_TERMIOS2 1
#else
#define ZV_HAVE_TERMIOS2 0
#endif

// Sets a rate that has no termios constant (14400, 128000, …): the driver derives the
// nearest divisor it can. False where the platform or driver does not support it.
bool SetCustomSpeed(int fd, int baudRate) {
#if ZV_HAVE_TERMIOS2
  KernelTermios2 t{};
  if (::ioctl(fd, _IOR('T', 0x2A, KernelTermios2), &t) != 0) return false;
  t.cflag &= ~(kCbaud | (kCbaud << kIbshift));
  t.cflag |= kBother | (kBother << kIbshift);
  t.ispeed = static_cast<speed_t>(baudRate);
  t.ospeed = static_cast<speed_t>(baudRate);
  return ::ioctl(fd, _IOW('T', 0x2B, KernelTermios2), &t) == 0;
#else
  (void)fd;
  (void)baudRate;
  return false;
#endif
}

// 8N1, no flow control of either kind, no echo or line editing, every byte passed as it
// is. Modem status lines are ignored (CLOCAL) so a missing carrier never blocks the line.
void MakeRaw8N1(termios& t) {
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
}

bool IsOurStaleLinkTarget(const std::string& path) {
  char target[256];
  const ssize_t len = ::readlink(path.c_str(), target, sizeof(target) - 1);
  if (len <= 0) return false;
  return std::string_view(target, static_cast<std::size_t>(len)).starts_with(kPtsFolder);
}

}  // namespace

std::string SerialDevicePath(std::string_view deviceName) {
  if (deviceName.starts_with(kWindowsDevicePrefix)) deviceName.remove_prefix(kWindowsDevicePrefix.size());
  if (deviceName.empty()) return {};
  if (deviceName == kPtyName) return std::string(kPtyName);
  if (deviceName.find('/') != std::string_view::npos) return std::string(deviceName);

  // "COMn": the number must be plain decimal without a leading zero, as Windows names it.
  if (deviceName.size() > 3) {
    const std::string_view prefix = deviceName.substr(0, 3);
    const std::string_view digits = deviceName.substr(3);
    const bool isCom = (prefix[0] == 'C' || prefix[0] == 'c') && (prefix[1] == 'O' || prefix[1] == 'o') &&
                       (prefix[2] == 'M' || prefix[2] == 'm');
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (isCom && allDigits && digits[0] != '0' && digits.size() <= 3) {
      unsigned number = 0;
      for (char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
      if (number <= kMaxComNumber) return "/dev/ttyS" + std::to_string(number - 1);
    }
  }
  return "/dev/" + std::string(deviceName);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::string_view deviceName, int baudRate, std::string& error) {
  Close();
  const std::string path = SerialDevicePath(deviceName);
  if (path.empty()) {
    error = "There is no serial port called \"" + std::string(deviceName) +
            "\" (a name under /dev such as ttyUSB0, a path, COM1 … COM256, or pty).\n";
    return false;
  }
  if (path == kPtyName) return OpenPty(error);
  return OpenDevice(path, baudRate, error);
}

bool SerialPort::OpenDevice(const std::string& path, int baudRate, std::string& error) {
  // Non-blocking from the start: opening a modem line must not wait for a carrier, and
  // Read() bounds its wait with poll().
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, path, kErrOpen);
  // The advisory lock catches a second open by us or by a program that locks the same
  // way, even for root (whom TIOCEXCL does not stop).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    CloseFd(fd);
    errno = e;
    return Fail(error, path, kErrOpen);
  }
  auto failClosed = [&](const char* what) {
    const int e = errno;
    CloseFd(fd);
    errno = e;
    return Fail(error, path, what);
  };

  // Keep other openers out while we hold the line, and start with empty queues.
  if (::ioctl(fd, TIOCEXCL) != 0 || ::tcflush(fd, TCIOFLUSH) != 0) return failClosed(kErrSetup);

  termios t{};
  if (::tcgetattr(fd, &t) != 0) return failClosed(kErrGetState);

  if (baudRate <= 0) {
    errno = EINVAL;
    return failClosed(kErrSetState);
  }
  MakeRaw8N1(t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t speed = StandardSpeed(baudRate);
  // A custom rate is applied after the flags, over an interim B38400.
  if (::cfsetspeed(&t, speed != 0 ? speed : B38400) != 0) return failClosed(kErrSetState);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return failClosed(kErrSetState);
  // tcsetattr succeeds when any part of the request was taken: check the line format.
  termios check{};
  constexpr tcflag_t kFormat = CSIZE | PARENB | CSTOPB | CRTSCTS;
  errno = 0;
  if (::tcgetattr(fd, &check) != 0 || (check.c_cflag & kFormat) != (t.c_cflag & kFormat)) {
    return failClosed(kErrSetState);
  }
  if (speed == 0 && !SetCustomSpeed(fd, baudRate)) return failClosed(kErrSetState);

  // DTR off, RTS on: rigs and interfaces that key or reset on DTR stay idle, and those
  // powered from RTS get their supply. A line without modem control (ENOTTY, EINVAL:
  // pseudo-terminals, some adapters) has nothing to set.
  int dtr = TIOCM_DTR;
  int rts = TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &dtr) != 0 && errno != ENOTTY && errno != EINVAL) return failClosed(kErrSetState);
  if (::ioctl(fd, TIOCMBIS, &rts) != 0 && errno != ENOTTY && errno != EINVAL) return failClosed(kErrSetState);

  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return failClosed(kErrTimeouts);

  fd_ = fd;
  isPty_ = false;
  return true;
}

bool SerialPort::OpenPty(std::string& error) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return Fail(error, std::string(kPtyName), kErrOpen);
  int slave = -1;
  auto failClosed = [&](const char* what) {
    const int e = errno;
    CloseFd(slave);
    CloseFd(master);
    errno = e;
    return Fail(error, std::string(kPtyName), what);
  };

  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof(name)) != 0) {
    return failClosed(kErrSetup);
  }
  // Our own slave descriptor stays open while we serve: without it the master reports a
  // hang-up whenever no client is connected, and the line settings would be reset.
  slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return failClosed(kErrSetup);

  termios t{};
  if (::tcgetattr(slave, &t) != 0) return failClosed(kErrGetState);
  // Raw for the client too (it may set its own speed and timing): VMIN 1 / VTIME 0 from
  // cfmakeraw gives a client that does not configure the line ordinary blocking reads.
  // On Linux the master's termios calls reach the slave's settings; setting them through
  // both descriptors keeps the pair raw wherever a platform keeps them.
  MakeRaw8N1(t);
  if (::tcsetattr(slave, TCSANOW, &t) != 0 || ::tcsetattr(master, TCSANOW, &t) != 0) {
    return failClosed(kErrSetState);
  }

  const int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) return failClosed(kErrTimeouts);

  fd_ = master;
  slaveFd_ = slave;
  isPty_ = true;
  slavePath_ = name;
  MakeLink();
  return true;
}

void SerialPort::MakeLink() {
  const std::string& name = ptyLinkName_;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return;

  // The folder must be ours and private: the link tells other programs which terminal
  // controls a receiver.
  const std::string folder = std::string(runtime) + "/zelvar";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    return;
  }

  // A name stays with the port that made it until that port closes (or its program ends,
  // which lets go of the lock): a later port, in this program or another, takes the first
  // free numbered name instead, so a running client never loses its receiver.
  for (int copy = 0; copy <= kMaxPtyLinkCopy; ++copy) {
    const std::string candidate = copy == 0 ? name : name + "-" + std::to_string(copy);
    FileLock lock(folder + "/." + candidate + ".lock");
    if (!lock.TryLock()) continue;
    const std::string link = folder + "/" + candidate;
    if (::lstat(link.c_str(), &st) == 0) {
      // Only a link to a pseudo-terminal, as we make them, is replaced; never followed.
      if (!S_ISLNK(st.st_mode) || !IsOurStaleLinkTarget(link)) return;
    } else if (errno != ENOENT) {
      return;
    }
    // Made under a temporary name and renamed over the old link, so the name never points
    // anywhere else in between.
    const std::string temp = folder + "/." + candidate + "." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(slavePath_.c_str(), temp.c_str()) != 0) return;
    if (::rename(temp.c_str(), link.c_str()) != 0) {
      ::unlink(temp.c_str());
      return;
    }
    linkPath_ = link;
    linkLock_.emplace(std::move(lock));
    return;
  }
}

void SerialPort::RemoveLink() {
  if (linkPath_.empty()) return;
  // Another instance may have taken the name over since; its link stays.
  char target[256];
  const ssize_t len = ::readlink(linkPath_.c_str(), target, sizeof(target) - 1);
  if (len > 0 && std::string_view(target, static_cast<std::size_t>(len)) == slavePath_) ::unlink(linkPath_.c_str());
  linkPath_.clear();
  // Only now may another port take the name.
  linkLock_.reset();
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  ::tcflush(fd_, TCIOFLUSH);
  RemoveLink();
  if (!isPty_) ::ioctl(fd_, TIOCNXCL);
  CloseFd(slaveFd_);
  CloseFd(fd_);
  isPty_ = false;
  slavePath_.clear();
}

std::size_t SerialPort::Read(std::uint8_t* buf, std::size_t n, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  timeoutMs = std::clamp(timeoutMs, 0, kReadTimeoutMs);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (fd_ < 0 || n == 0) return 0;

  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int r = ::poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (r == 0) return 0;
    if (r > 0) break;
    if (errno != EINTR) break;
  }
  if (p.revents & POLLIN) {
    ssize_t got;
    do {
      got = ::read(fd_, buf, n);
    } while (got < 0 && errno == EINTR);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EAGAIN) return 0;
  }
  // Hang-up, unplugged adapter or a read error: the line stays unusable for a while, so
  // spend the time-out here instead of returning at once into a busy loop.
  std::this_thread::sleep_until(deadline);
  return 0;
}

std::size_t SerialPort::Write(const std::uint8_t* buf, std::size_t n) {
  if (fd_ < 0 || n == 0) return 0;
  ssize_t written;
  do {
    written = ::write(fd_, buf, n);
  } while (written < 0 && errno == EINTR);
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

}  // namespace zv
