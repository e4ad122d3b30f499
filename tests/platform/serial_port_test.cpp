/*
 * Tests SerialPort and SerialDevicePath from outside, with pseudo-terminal pairs standing in for
 * serial lines. A Terminal holds the far end, either a pty master or a slave path opened raw,
 * while SerialPort opens the near end. Bytes cross in both directions through polling loops
 * bounded by test::Eventually. The tests cover name mapping, open failure texts, exclusive opens,
 * termios settings for each rate and hung-up lines. The PtyLink fixture checks the symlink a "pty"
 * port places in a private runtime folder. Each test makes its own pair, so no two share a device.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "support/runtime_dir.h"
#include "support/waiting.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The error line of a port: "The serial port <path> <what>: <reason>.\n".
std::string PortError(const std::string& path, const char* what, const char* reason) {
  // For example, PortError("/dev/null", "cannot be set up", "it is not a serial port") gives "The
  // serial port /dev/null cannot be set up: it is not a serial port.\n".
  return "The serial port " + path + " " + what + ": " + reason + ".\n";
}

std::vector<std::uint8_t> AllByteValues() {
  std::vector<std::uint8_t> bytes(256);
  // Fills the 256 entries with 0 … 255 in ascending order, so every byte value is sent exactly
  // once.
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// The far end of a line: a raw, non-blocking descriptor on a terminal device.
class Terminal {
 public:
  explicit Terminal(int fd) : fd_(fd) {}
  static Terminal OpenPath(const std::string& path) {
    // O_NONBLOCK makes reads and writes return at once, so the Eventually loops poll. O_NOCTTY
    // keeps the device from becoming the test's controlling terminal. On a failed open fd_ is -1,
    // MakeRaw returns early and ok() is false.
    Terminal t(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    t.MakeRaw();
    return t;
  }
  // A new pseudo-terminal pair; this end is the master.
  static Terminal NewMaster() {
    // grantpt and unlockpt must both succeed before the slave can be opened. On any failure
    // slavePath_ stays empty, which the tests assert against.
    Terminal t(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (t.fd_ >= 0 && ::grantpt(t.fd_) == 0 && ::unlockpt(t.fd_) == 0) {
      char name[128];
      if (::ptsname_r(t.fd_, name, sizeof(name)) == 0) t.slavePath_ = name;
    }
    return t;
  }
  // The source is left at -1 so its destructor does not close the descriptor now owned here.
  // OpenPath and NewMaster rely on this when returning by value.
  Terminal(Terminal&& other) noexcept : fd_(other.fd_), slavePath_(std::move(other.slavePath_)) { other.fd_ = -1; }
  ~Terminal() { Close(); }
  // Safe to call twice. A test may close the master early to hang up the line, and the destructor
  // then does nothing.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& SlavePath() const { return slavePath_; }

  // Raw mode stops this end from echoing or translating bytes itself. Otherwise the
  // byte-transparency tests would measure both ends at once.
  void MakeRaw() {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  bool WriteAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    return test::Eventually([&] {
      // A non-blocking write may take only part of the data or return -1. Only positive counts
      // advance done, and each retry resumes from done. The result is false if the wait bound runs
      // out first.
      const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (w > 0) done += static_cast<std::size_t>(w);
      return done == bytes.size();
    });
  }
  // Reads until n bytes arrived or the wait bound ran out.
  std::vector<std::uint8_t> ReadBytes(std::size_t n) {
    std::vector<std::uint8_t> got;
    test::Eventually([&] {
      std::uint8_t buf[512];
      // Asks for at most n - got.size() bytes, so nothing past n is consumed. A read of 0 or -1
      // (nothing waiting) adds nothing. On time-out the result is shorter than n and fails the
      // comparison.
      const ssize_t r = ::read(fd_, buf, std::min(sizeof(buf), n - got.size()));
      if (r > 0) got.insert(got.end(), buf, buf + r);
      return got.size() == n;
    });
    return got;
  }

 private:
  int fd_;
  std::string slavePath_;
};

// Reads through the port until n bytes arrived or the wait bound ran out.
std::vector<std::uint8_t> ReadFromPort(SerialPort& port, std::size_t n) {
  std::vector<std::uint8_t> got;
  test::Eventually([&] {
    std::uint8_t buf[300];
    // A time-out of 0 makes Read return at once, with 0 when nothing is waiting. The loop
    // therefore polls instead of blocking.
    const std::size_t r = port.Read(buf, std::min(sizeof(buf), n - got.size()), 0);
    got.insert(got.end(), buf, buf + r);
    return got.size() == n;
  });
  return got;
}

TEST(SerialDevicePath, MapsUserNamesToDevices) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM10", "/dev/ttyS9"},
      {"com3", "/dev/ttyS2"},
      {"\\\\.\\COM12", "/dev/ttyS11"},  // the stored Windows form opens the same port
      {"COM256", "/dev/ttyS255"},
      {"COM0", "/dev/COM0"},  // no such COM port: taken as a bare name
      {"COM01", "/dev/COM01"},
      {"COM1000", "/dev/COM1000"},
      {"COM", "/dev/COM"},
      {"COMX", "/dev/COMX"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"ttyACM1", "/dev/ttyACM1"},
      {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
      {"./link", "./link"},
      {"pty", "pty"},
      {"", ""},
  };
  // The name is streamed with the failure so a broken case can be identified.
  for (const Case& c : cases) EXPECT_EQ(SerialDevicePath(c.name), c.path) << "name \"" << c.name << "\"";
}

TEST(SerialPort, OpenFailuresGiveTheirTexts) {
  Terminal pair = Terminal::NewMaster();
  ASSERT_FALSE(pair.SlavePath().empty());
  struct Case {
    std::string name;
    int baud;
    std::string error;
  };
  const std::string slave = pair.SlavePath();
  // A real pty slave is needed here so that only the rate is wrong. Rates 0 and -9600 both give
  // this text.
  const std::string badSpeed = PortError(slave, "does not take the speed or line settings asked for",
                                         "Invalid argument");
  const Case cases[] = {
      {"/dev/zv-no-such-serial-device", 57600,
       PortError("/dev/zv-no-such-serial-device", "cannot be opened", "No such file or directory")},
      {"ttyZvNoSuchDevice", 57600,
       PortError("/dev/ttyZvNoSuchDevice", "cannot be opened", "No such file or directory")},
      {"", 57600, "There is no serial port called \"\" (a name under /dev such as ttyUSB0, a path, "
                  "COM1 … COM256, or pty).\n"},
      {"/", 57600, PortError("/", "cannot be opened", "Is a directory")},
      {"/dev/null", 57600, PortError("/dev/null", "cannot be set up", "it is not a serial port")},
      {slave, 0, badSpeed},
      {slave, -9600, badSpeed},
  };
  for (const Case& c : cases) {
    SerialPort port;
    // The sentinel proves Open writes error on every failure path instead of leaving it alone.
    std::string error = "unchanged";
    EXPECT_FALSE(port.Open(c.name, c.baud, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(port.IsOpen()) << c.name;
  }
}

TEST(SerialPort, SecondOpenOfTheSameDeviceIsRefusedUntilTheFirstCloses) {
  Terminal pair = Terminal::NewMaster();
  ASSERT_FALSE(pair.SlavePath().empty());
  SerialPort first;
  SerialPort second;
  std::string error;
  ASSERT_TRUE(first.Open(pair.SlavePath(), 9600, error)) << error;
  const std::string inUse = PortError(pair.SlavePath(), "cannot be opened", "another program is using it");
  EXPECT_FALSE(second.Open(pair.SlavePath(), 9600, error));
  EXPECT_EQ(error, inUse);
  // The holder may reopen after closing; so may the other once it is free.
  first.Close();
  ASSERT_TRUE(second.Open(pair.SlavePath(), 9600, error)) << error;
  // first, although now closed, is refused while second holds the device. The exclusion is per
  // device, not per SerialPort object.
  EXPECT_FALSE(first.Open(pair.SlavePath(), 9600, error));
  EXPECT_EQ(error, inUse);
}

TEST(SerialPort, EveryListedRateOpensWithThe8N1RawFormat) {
  struct Case {
    int baud;
    speed_t speed;  // 0: no termios constant, set as a custom rate
  };
  // 14400 and 128000 have no B constant and must be set as custom rates.
  const Case cases[] = {{1200, B1200},   {2400, B2400},   {4800, B4800}, {9600, B9600},     {14400, 0},
                        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {128000, 0}};
  for (const Case& c : cases) {
    Terminal pair = Terminal::NewMaster();
    ASSERT_FALSE(pair.SlavePath().empty());
    SerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pair.SlavePath(), c.baud, error)) << c.baud << ": " << error;
    // The master's termios calls read the slave's settings.
    termios t{};
    ASSERT_EQ(::tcgetattr(pair.fd(), &t), 0);
    if (c.speed != 0) {
      EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.baud;
    } else {
      // A custom rate cannot be compared with a B constant, so the test only checks that B38400
      // was not left in place.
      EXPECT_NE(::cfgetospeed(&t), B38400) << c.baud << " kept the interim speed";
    }
    // The expected format is 8 data bits, no parity, one stop bit and no RTS/CTS. No input flow
    // control, CR translation or stripping is allowed. There is no canonical mode, echo or signal
    // characters, and no output processing.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << c.baud;
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << c.baud;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u) << c.baud;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.baud;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.baud;
  }
}

// Every byte value crosses unchanged both ways: no echo, no line editing, no XON/XOFF,
// no CR/LF translation, no signal characters.
TEST(SerialPort, PtyPassesEveryByteValueBothWays) {
  SerialPort port;
  std::string error;
  ASSERT_TRUE(port.Open("pty", 57600, error)) << error;
  ASSERT_TRUE(port.IsOpen());
  // The name "pty" makes SerialPort create its own pair. SlavePath is the end a client opens.
  ASSERT_TRUE(port.SlavePath().starts_with("/dev/pts/")) << port.SlavePath();

  Terminal client = Terminal::OpenPath(port.SlavePath());
  ASSERT_TRUE(client.ok());
  const std::vector<std::uint8_t> bytes = AllByteValues();

  // All 256 bytes are expected to go out in a single Write call.
  ASSERT_EQ(port.Write(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(client.ReadBytes(bytes.size()), bytes);

  ASSERT_TRUE(client.WriteAll(bytes));
  EXPECT_EQ(ReadFromPort(port, bytes.size()), bytes);
}

TEST(SerialPort, DeviceOpenedByPathPassesBytesBothWays) {
  Terminal master = Terminal::NewMaster();
  ASSERT_FALSE(master.SlavePath().empty());
  SerialPort port;
  std::string error;
  ASSERT_TRUE(port.Open(master.SlavePath(), 115200, error)) << error;
  const std::vector<std::uint8_t> bytes = AllByteValues();

  ASSERT_EQ(port.Write(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(master.ReadBytes(bytes.size()), bytes);
  ASSERT_TRUE(master.WriteAll(bytes));
  EXPECT_EQ(ReadFromPort(port, bytes.size()), bytes);
}

TEST(SerialPort, ReadWithNothingWaitingReturnsNothing) {
  SerialPort port;
  std::uint8_t buf[16];
  // A port that was never opened gives 0 from both Read and Write.
  EXPECT_EQ(port.Read(buf, sizeof(buf)), 0u);  // not open
  EXPECT_EQ(port.Write(buf, sizeof(buf)), 0u);

  std::string error;
  ASSERT_TRUE(port.Open("pty", 9600, error)) << error;
  Terminal client = Terminal::OpenPath(port.SlavePath());
  ASSERT_TRUE(client.ok());
  // The call with the default time-out waits that long and then returns 0.
  EXPECT_EQ(port.Read(buf, sizeof(buf)), 0u);  // waits its time-out
  EXPECT_EQ(port.Read(buf, sizeof(buf), 0), 0u);
}

// A hung-up line reports nothing read and nothing written, never an error value taken as
// a count.
TEST(SerialPort, HungUpLineReadsAndWritesNothing) {
  Terminal master = Terminal::NewMaster();
  ASSERT_FALSE(master.SlavePath().empty());
  SerialPort port;
  std::string error;
  ASSERT_TRUE(port.Open(master.SlavePath(), 9600, error)) << error;
  // Closing the master hangs up the slave. The calls are repeated so that a -1 turned into a
  // size_t count would show on any pass.
  master.Close();
  std::uint8_t buf[16] = {};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(port.Read(buf, sizeof(buf)), 0u);
    EXPECT_EQ(port.Write(buf, sizeof(buf)), 0u);
  }
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

// The stable link to the pty's slave, in a private runtime folder.
class PtyLink : public ::testing::Test {
 protected:
  // Folder sits inside the fixture's runtime directory. Link uses the same name the tests pass to
  // SetPtyLinkName.
  std::string Folder() const { return runtime_ + "/zelvar"; }
  std::string Link() const { return Folder() + "/cat-vrx0"; }

  test::ScopedRuntimeDir runtimeDir_{"zv_runtime_"};
  // This reference is valid only because it is declared after runtimeDir_, which is therefore
  // constructed first.
  const std::string& runtime_ = runtimeDir_.Path();
};

TEST_F(PtyLink, PointsAtTheSlaveWhileOpenAndIsRemovedOnClose) {
  SerialPort port;
  port.SetPtyLinkName("cat-vrx0");
  std::string error;
  ASSERT_TRUE(port.Open("pty", 57600, error)) << error;
  EXPECT_EQ(port.LinkPath(), Link());
  EXPECT_EQ(fs::read_symlink(Link()).string(), port.SlavePath());
  // The folder must be exactly mode 0700, owner only.
  EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);

  // A client can reach the line through the link.
  Terminal client = Terminal::OpenPath(Link());
  ASSERT_TRUE(client.ok());
  const std::vector<std::uint8_t> bytes = {'I', 'D', ';'};
  ASSERT_TRUE(client.WriteAll(bytes));
  EXPECT_EQ(ReadFromPort(port, bytes.size()), bytes);

  port.Close();
  // symlink_status is used so that a dangling link would still be detected.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Link())));
  EXPECT_TRUE(port.LinkPath().empty());
  EXPECT_TRUE(port.SlavePath().empty());
}

TEST_F(PtyLink, ReplacesALeftOverLinkButNothingElse) {
  ASSERT_TRUE(fs::create_directory(Folder()));
  fs::permissions(Folder(), fs::perms::owner_all);
  // The link points at a pty that does not exist. Open must replace it with a link to its own
  // slave.
  fs::create_symlink("/dev/pts/9999", Link());  // left by a run that crashed
  {
    SerialPort port;
    port.SetPtyLinkName("cat-vrx0");
    std::string error;
    ASSERT_TRUE(port.Open("pty", 57600, error)) << error;
    EXPECT_EQ(fs::read_symlink(Link()).string(), port.SlavePath());
  }
  // Destroying the port at the end of the block removes its link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));

  struct Occupant {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Occupant occupants[] = {
      {"regular file", [](const std::string& p) { std::ofstream(p) << "keep"; }},
      {"link elsewhere", [](const std::string& p) { fs::create_symlink("/etc/hostname", p); }},
      {"folder", [](const std::string& p) { fs::create_directory(p); }},
  };
  for (const Occupant& o : occupants) {
    o.make(Link());
    // The occupant's type is recorded before the open. The port must open without a link and leave
    // the occupant untouched.
    const auto before = fs::symlink_status(Link()).type();
    SerialPort port;
    port.SetPtyLinkName("cat-vrx0");
    std::string error;
    ASSERT_TRUE(port.Open("pty", 57600, error)) << o.what << ": " << error;
    EXPECT_TRUE(port.LinkPath().empty()) << o.what;
    port.Close();
    EXPECT_EQ(fs::symlink_status(Link()).type(), before) << o.what;
    if (fs::is_regular_file(fs::symlink_status(Link()))) {
      std::ifstream in(Link());
      std::string content;
      in >> content;
      EXPECT_EQ(content, "keep");
    }
    if (fs::is_symlink(fs::symlink_status(Link()))) {
      EXPECT_EQ(fs::read_symlink(Link()).string(), "/etc/hostname");
    }
    // Clears the occupant so the next case starts with the name free.
    fs::remove_all(Link());
  }
}

// A name belongs to the port that made it while that port is open: later ones get the
// lowest free number, and closing one never takes another's link away.
TEST_F(PtyLink, EachOpenPortKeepsANameOfItsOwn) {
  auto open = [](SerialPort& port) {
    port.SetPtyLinkName("cat-vrx0");
    std::string error;
    EXPECT_TRUE(port.Open("pty", 57600, error)) << error;
  };
  auto expectLink = [](const SerialPort& port, const std::string& link) {
    EXPECT_EQ(port.LinkPath(), link);
    EXPECT_EQ(fs::read_symlink(link).string(), port.SlavePath()) << link;
  };
  SerialPort first, second, third;
  open(first);
  open(second);
  open(third);
  expectLink(first, Link());
  // Later ports take the name with a numeric suffix, -1, -2 and so on.
  expectLink(second, Link() + "-1");
  expectLink(third, Link() + "-2");

  second.Close();
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link() + "-1")));
  expectLink(first, Link());
  expectLink(third, Link() + "-2");
  SerialPort fourth;
  open(fourth);
  // The freed -1 is reused before any higher number.
  expectLink(fourth, Link() + "-1");

  // Once the first has gone, its plain name is free for the next port.
  first.Close();
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
  expectLink(third, Link() + "-2");
  SerialPort fifth;
  open(fifth);
  expectLink(fifth, Link());
}

TEST_F(PtyLink, SharedRuntimeFolderGetsNoLink) {
  ASSERT_TRUE(fs::create_directory(Folder()));
  // Mode 0750: the group bits make the folder shared. Open still succeeds but creates no link.
  fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  SerialPort port;
  port.SetPtyLinkName("cat-vrx0");
  std::string error;
  ASSERT_TRUE(port.Open("pty", 57600, error)) << error;
  EXPECT_TRUE(port.LinkPath().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
}

}  // namespace
}  // namespace zv
