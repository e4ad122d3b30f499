#include "riglink/cat_serial.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/runtime_dir.h"
#include "support/waiting.h"

namespace zv {
namespace {

namespace fs = std::filesystem;


// Answers every received byte with the same byte, as one reply each.
class EchoCat final : public CATserial {
 public:
  ~EchoCat() override { Close(); }
  using CATserial::InjectInput;
  using CATserial::TakeOutput;
  int calls() const { return calls_.load(); }

 protected:
  void InputArrived() override {
    calls_.fetch_add(1);
    std::uint8_t byte;
    while (TakeInput(byte)) QueueOutput(&byte, 1);
  }

 private:
  std::atomic<int> calls_{0};
};

// Leaves received bytes queued, so a test can take them one at a time.
class HoldingCat final : public CATserial {
 public:
  ~HoldingCat() override { Close(); }
  using CATserial::InjectInput;
  int calls() const { return calls_.load(); }

 protected:
  void InputArrived() override { calls_.fetch_add(1); }

 private:
  std::atomic<int> calls_{0};
};

std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
  return bytes;
}

// A program on the other side of the pseudo-terminal: raw and non-blocking.
class Client {
 public:
  explicit Client(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  bool Write(const std::uint8_t* bytes, std::size_t n) {
    std::size_t done = 0;
    return test::Eventually([&] {
      const ssize_t w = ::write(fd_, bytes + done, n - done);
      if (w > 0) done += static_cast<std::size_t>(w);
      return done == n;
    });
  }
  std::vector<std::uint8_t> Read(std::size_t n) {
    std::vector<std::uint8_t> got;
    test::Eventually([&] {
      std::uint8_t buf[1024];
      const ssize_t r = ::read(fd_, buf, std::min(sizeof(buf), n - got.size()));
      if (r > 0) got.insert(got.end(), buf, buf + r);
      return got.size() == n;
    });
    return got;
  }

 private:
  int fd_;
};

// Each test gets its own runtime folder for the pty link.
class CatSerial : public ::testing::Test {
 protected:
  std::string Link(const std::string& name) const { return runtime_ + "/zelvar/" + name; }

  test::ScopedRuntimeDir runtimeDir_{"zv_cat_runtime_"};
  const std::string& runtime_ = runtimeDir_.Path();
};

TEST_F(CatSerial, CloseReportsWhetherItWasConnected) {
  EchoCat never;
  EXPECT_FALSE(never.Close());
  EXPECT_FALSE(never.Connected());
  EXPECT_TRUE(never.PortPath().empty());

  EchoCat cat;
  cat.SetDevicePath("pty");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  EXPECT_TRUE(cat.Connected());
  EXPECT_TRUE(cat.PortPath().starts_with("/dev/pts/")) << cat.PortPath();
  EXPECT_TRUE(cat.Close());
  EXPECT_FALSE(cat.Connected());
  EXPECT_TRUE(cat.PortPath().empty());
  EXPECT_FALSE(cat.Close());
}

TEST_F(CatSerial, MissingDeviceFailsWithTheOpenText) {
  for (const char* name : {"ttyZvNoSuchDevice", "/dev/zv-no-such-serial-device"}) {
    EchoCat cat;
    cat.SetDevicePath(name);
    cat.SetBaudRate(9600);
    std::string error;
    EXPECT_FALSE(cat.Open(error)) << name;
    EXPECT_EQ(error.rfind("The serial port ", 0), 0u) << error;
    EXPECT_NE(error.find("cannot be opened: No such file or directory.\n"), std::string::npos) << error;
    EXPECT_FALSE(cat.Connected()) << name;
    EXPECT_FALSE(cat.Close()) << name;
  }
}

TEST_F(CatSerial, DeviceHeldByAnotherServerIsRefused) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  char slave[128] = {};
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ASSERT_EQ(::ptsname_r(master, slave, sizeof(slave)), 0);

  EchoCat first;
  first.SetDevicePath(slave);
  std::string error;
  ASSERT_TRUE(first.Open(error)) << error;
  EXPECT_EQ(first.PortPath(), slave);
  EchoCat second;
  second.SetDevicePath(slave);
  EXPECT_FALSE(second.Open(error));
  EXPECT_EQ(error, "The serial port " + std::string(slave) + " cannot be opened: another program is using it.\n");
  EXPECT_FALSE(second.Connected());
  ASSERT_TRUE(first.Close());
  EXPECT_TRUE(second.Open(error)) << error;
  second.Close();
  ::close(master);
}

// Received bytes reach the decoder on the port thread and its replies go back out, in
// order, however the client's writes are cut.
TEST_F(CatSerial, EchoServerAnswersThroughThePort) {
  EchoCat cat;
  cat.SetDevicePath("pty");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  Client client(cat.PortPath());
  ASSERT_TRUE(client.ok());

  const std::vector<std::uint8_t> command = {'F', 'A', ';', 'I', 'F', ';'};
  ASSERT_TRUE(client.Write(command.data(), command.size()));
  EXPECT_EQ(client.Read(command.size()), command);

  const std::vector<std::uint8_t> bytes = Pattern(2000, 3);
  std::mt19937 rng(7);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t n = std::min<std::size_t>(std::uniform_int_distribution<int>(1, 300)(rng), bytes.size() - pos);
    ASSERT_TRUE(client.Write(bytes.data() + pos, n));
    pos += n;
  }
  EXPECT_EQ(client.Read(bytes.size()), bytes);
  EXPECT_GT(cat.calls(), 0);
  EXPECT_EQ(cat.DroppedReplies(), 0u);
}

TEST_F(CatSerial, LongOutputArrivesCompleteAndInOrder) {
  EchoCat cat;
  cat.SetDevicePath("pty");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  Client client(cat.PortPath());
  ASSERT_TRUE(client.ok());

  // Nothing is received meanwhile, so the thread must send without input to wake it.
  const std::vector<std::uint8_t> bytes = Pattern(3000, 11);
  ASSERT_TRUE(cat.QueueOutput(bytes.data(), 1000));
  ASSERT_TRUE(cat.QueueOutput(bytes.data() + 1000, 2000));
  EXPECT_EQ(client.Read(bytes.size()), bytes);
}

// A reply that does not fit is dropped whole; what was queued before it goes out intact.
TEST_F(CatSerial, ReplyThatDoesNotFitIsDroppedWhole) {
  EchoCat cat;
  const std::vector<std::uint8_t> bytes = Pattern(CATserial::kRingBytes, 5);
  const std::size_t room = CATserial::kRingBytes - 1;

  ASSERT_TRUE(cat.QueueOutput(bytes.data(), 8000));
  EXPECT_FALSE(cat.QueueOutput(bytes.data(), room - 8000 + 1));
  EXPECT_EQ(cat.DroppedReplies(), 1u);
  EXPECT_TRUE(cat.QueueOutput(bytes.data() + 8000, room - 8000));  // fills the ring exactly
  EXPECT_FALSE(cat.QueueOutput(bytes.data(), 1));
  EXPECT_EQ(cat.DroppedReplies(), 2u);

  // Sent once the port opens.
  cat.SetDevicePath("pty");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  Client client(cat.PortPath());
  ASSERT_TRUE(client.ok());
  const std::vector<std::uint8_t> sent = client.Read(room);
  EXPECT_EQ(sent, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + room));
  // A reply larger than the whole ring can never be sent; it is refused like any other.
  // The ring has been drained but for at most the chunk in flight, so this fits.
  ASSERT_TRUE(cat.QueueOutput(bytes.data(), 10));
  EXPECT_FALSE(cat.QueueOutput(bytes.data(), bytes.size()));
  EXPECT_EQ(cat.DroppedReplies(), 3u);
  EXPECT_EQ(client.Read(10), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
}

TEST_F(CatSerial, InjectedInputReachesTheDecoderAndItsRepliesCanBeTaken) {
  EchoCat cat;
  const std::vector<std::uint8_t> command = {'S', 'M', '0', ';'};
  cat.InjectInput(command.data(), command.size());
  EXPECT_EQ(cat.calls(), 1);
  std::vector<std::uint8_t> out(16);
  out.resize(cat.TakeOutput(out.data(), out.size()));
  EXPECT_EQ(out, command);
  EXPECT_EQ(cat.TakeOutput(out.data(), out.size()), 0u);

  HoldingCat holding;
  holding.InjectInput(command.data(), command.size());
  std::vector<std::uint8_t> taken;
  std::uint8_t byte;
  while (holding.TakeInput(byte)) taken.push_back(byte);
  EXPECT_EQ(taken, command);
}

// Bytes beyond the input ring, from the port or injected, are dropped and counted; the
// bytes that fit stay in order.
TEST_F(CatSerial, InputBeyondTheRingIsCounted) {
  const std::size_t room = CATserial::kRingBytes - 1;
  const std::vector<std::uint8_t> bytes = Pattern(room + 300, 3);
  auto drain = [](HoldingCat& cat) {
    std::vector<std::uint8_t> taken;
    std::uint8_t byte;
    while (cat.TakeInput(byte)) taken.push_back(byte);
    return taken;
  };

  HoldingCat injected;
  injected.InjectInput(bytes.data(), room - 10);
  EXPECT_EQ(injected.DroppedInputBytes(), 0u);
  injected.InjectInput(bytes.data() + room - 10, 310);
  EXPECT_EQ(injected.DroppedInputBytes(), 300u);
  EXPECT_EQ(drain(injected), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + room));

  // The decoder holds everything, as one that falls behind would.
  HoldingCat cat;
  cat.SetDevicePath("pty");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  Client client(cat.PortPath());
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.Write(bytes.data(), bytes.size()));
  EXPECT_TRUE(test::Eventually([&] { return cat.DroppedInputBytes() == 300u; })) << cat.DroppedInputBytes();
  ASSERT_TRUE(cat.Close());
  EXPECT_EQ(cat.DroppedInputBytes(), 300u);
}

TEST_F(CatSerial, PtyLinkExistsOnlyWhileConnected) {
  EchoCat cat;
  cat.SetDevicePath("pty");
  cat.SetPtyLinkName("cat-vrx0");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  const std::string link = Link("cat-vrx0");
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link).string(), cat.PortPath());

  // Logging programs connect through the link.
  Client client(link);
  ASSERT_TRUE(client.ok());
  const std::vector<std::uint8_t> command = {'I', 'D', ';'};
  ASSERT_TRUE(client.Write(command.data(), command.size()));
  EXPECT_EQ(client.Read(command.size()), command);

  ASSERT_TRUE(cat.Close());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// Bytes received but not yet decoded when the port closes do not leak into the next
// connection.
TEST_F(CatSerial, CloseDiscardsUndecodedInput) {
  HoldingCat cat;
  cat.SetDevicePath("pty");
  std::string error;
  ASSERT_TRUE(cat.Open(error)) << error;
  {
    Client client(cat.PortPath());
    ASSERT_TRUE(client.ok());
    const std::uint8_t stale[] = {'F', 'A', ';'};
    ASSERT_TRUE(client.Write(stale, sizeof(stale)));
    ASSERT_TRUE(test::Eventually([&] { return cat.calls() > 0; }));
  }
  ASSERT_TRUE(cat.Close());
  std::uint8_t byte;
  EXPECT_FALSE(cat.TakeInput(byte));
  ASSERT_TRUE(cat.Open(error)) << error;
  EXPECT_FALSE(cat.TakeInput(byte));
}

// Destroying a connected server stops its thread before the decoder goes away.
TEST_F(CatSerial, DestroyingAConnectedServerWhileTrafficFlows) {
  for (int round = 0; round < 5; ++round) {
    auto cat = std::make_unique<EchoCat>();
    cat->SetDevicePath("pty");
    std::string error;
    ASSERT_TRUE(cat->Open(error)) << error;
    Client client(cat->PortPath());
    ASSERT_TRUE(client.ok());
    const std::vector<std::uint8_t> bytes = Pattern(500, round);
    ASSERT_TRUE(client.Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(test::Eventually([&] { return cat->calls() > 0; }));
    cat.reset();
  }
}

}  // namespace
}  // namespace zv
