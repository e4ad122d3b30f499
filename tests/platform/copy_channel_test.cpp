/*
 * Tests for CopyChannel, which lets copies of the program run by one user exchange registered
 * messages by name and fixed-size copy-data records with a reply, over Unix datagram sockets named
 * after each copy's caption in an owner-only folder. OtherCopy forks a second process so that
 * sending and receiving happen across a real process boundary. MessageDatagram and
 * CopyDataDatagram build wire bytes independently of the channel, and SendRaw injects them to test
 * how malformed input is dropped. Delivery is asynchronous, so handlers guard their vectors with a
 * mutex and tests poll with test::Eventually.
 */
#include "platform/copy_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/waiting.h"
#include "support/temp_folder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Registered on both sides of a test; the channel carries names, not ids.
constexpr char kTmateMessage[] = "ZVGMESSAGE_TMATE_ENC_43F7";
constexpr char kRigSyncMessage[] = "ZVGMESSAGE_RIG_SYNC_2A9F";
// Maps to the socket file Zelvar_Main_0.sock, as CopySocketName shows below.
constexpr char kMaster[] = "Zelvar Main 0";

// Each use names its own prefix.
class TempFolder : public test::TempFolder {
 public:
  TempFolder() : test::TempFolder("zv_ipc_") {}
};

struct ReceivedMessage {
  std::uint32_t id;
  std::int64_t wParam;
  std::int64_t lParam;
};

struct ReceivedRecord {
  std::uint32_t dataKind;
  std::int64_t wParam;
  CopyDataRecord record;
};

// Records every delivery under a lock, since calls can come from another thread than the test's.
class CollectingHandler final : public CopyChannelHandler {
 public:
  void OnCopyMessage(std::uint32_t id, std::int64_t wParam, std::int64_t lParam) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({id, wParam, lParam});
  }
  std::int64_t OnCopyData(std::uint32_t dataKind, std::int64_t wParam,
                          const CopyDataRecord& record) override {
    std::lock_guard lock(mutex_);
    records_.push_back({dataKind, wParam, record});
    // Sent back to a SendCopyData caller as its reply, which the record test checks as "1".
    return 1;
  }
  std::vector<ReceivedMessage> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<ReceivedRecord> Records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::vector<ReceivedMessage> messages_;
  std::vector<ReceivedRecord> records_;
};

// Another copy of the program: a forked process that waits for Run(), executes `body`
// and hands back what it returns. Forked at construction, before the test starts any
// thread, so the child is a plain single-threaded process.
class OtherCopy {
 public:
  // The go pipe holds the child until Run, so the parent can open its channel first; the out pipe
  // carries the child's result back.
  explicit OtherCopy(std::function<std::string()> body) {
    int go[2];
    int out[2];
    EXPECT_EQ(::pipe(go), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      ::close(out[0]);
      char c;
      // If the parent closes go without writing, the child exits without running body.
      if (::read(go[0], &c, 1) != 1) ::_exit(1);
      // _exit after body skips the parent's destructors and the test framework's exit handlers in
      // the child.
      const std::string result = body();
      [[maybe_unused]] const ssize_t n = ::write(out[1], result.data(), result.size());
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(out[1]);
    go_ = go[1];
    out_ = out[0];
  }
  // Kills and reaps a child whose Run never happened, so no process outlives the test.
  ~OtherCopy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (go_ >= 0) ::close(go_);
    if (out_ >= 0) ::close(out_);
  }
  std::string Run() {
    EXPECT_EQ(::write(go_, "g", 1), 1);
    std::string result;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) > 0) result.append(buffer, n);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return result;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int out_ = -1;
};

// Builds datagrams byte by byte as the wire layout fixes them, independently of the code
// under test.
std::vector<std::uint8_t> MessageDatagram(std::string_view name, std::int64_t wParam,
                                          std::int64_t lParam) {
  // Kind 1 layout, 72 bytes in native byte order: magic at 0, kind at 4, name length at 6, the
  // name zero-padded in 48 bytes from 8, wParam at 56 and lParam at 64. A longer name is cut to 48
  // bytes but the length field keeps its full size.
  std::vector<std::uint8_t> d(72, 0);
  const std::uint32_t magic = 0x3143565A;
  const std::uint16_t kind = 1;
  const auto length = static_cast<std::uint16_t>(name.size());
  std::memcpy(&d[0], &magic, 4);
  std::memcpy(&d[4], &kind, 2);
  std::memcpy(&d[6], &length, 2);
  std::memcpy(&d[8], name.data(), std::min<std::size_t>(name.size(), 48));
  std::memcpy(&d[56], &wParam, 8);
  std::memcpy(&d[64], &lParam, 8);
  return d;
}

std::vector<std::uint8_t> CopyDataDatagram() {
  // Kind 2 is 80 bytes; only the header is filled, which is enough for the malformed cases.
  std::vector<std::uint8_t> d(80, 0);
  const std::uint32_t magic = 0x3143565A;
  const std::uint16_t kind = 2;
  std::memcpy(&d[0], &magic, 4);
  std::memcpy(&d[4], &kind, 2);
  return d;
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most sizeof sun_path - 1 bytes, so the zeroed last byte always ends the path.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

bool SendRaw(const std::string& path, const std::vector<std::uint8_t>& datagram,
             int passFd = -1) {
  // An unbound socket: the destination goes with each sendmsg, and nothing can reply to it.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = AddressOf(path);
  iovec io{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
  msghdr msg{};
  msg.msg_name = &address;
  msg.msg_namelen = sizeof address;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  union {
    cmsghdr header;
    char bytes[CMSG_SPACE(sizeof(int))];
  } control{};
  // With passFd, one descriptor goes along as SCM_RIGHTS ancillary data.
  if (passFd >= 0) {
    msg.msg_control = control.bytes;
    msg.msg_controllen = sizeof control.bytes;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passFd, sizeof passFd);
  }
  // True only when the whole datagram was sent in one call.
  const bool sent = ::sendmsg(fd, &msg, 0) == static_cast<ssize_t>(datagram.size());
  ::close(fd);
  return sent;
}

int OpenDescriptorCount() {
  int count = 0;
  // Counts directory entries, including the one the directory itself holds open; only equal counts
  // before and after are compared, so the extra entries cancel out.
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST(CopySocketName, KeepsCaptionsApartAndPathsSafe) {
  struct Case {
    std::string_view caption;
    std::string_view name;
  };
  // A space becomes an underscore, so a literal underscore, a slash, a percent sign, a leading dot
  // and any non-ASCII byte are written as %XX; only the first dot of ".." is escaped. An empty
  // caption gives an empty name.
  const Case cases[] = {
      {"Zelvar Main 0", "Zelvar_Main_0.sock"},
      {"Zelvar Main 31", "Zelvar_Main_31.sock"},
      {"Zelvar_Main_0", "Zelvar%5FMain%5F0.sock"},
      {"a/b", "a%2Fb.sock"},
      {"..", "%2E..sock"},
      {".x", "%2Ex.sock"},
      {"v1.0-rc", "v1.0-rc.sock"},
      {"100%", "100%25.sock"},
      {"\xC3\xA9", "%C3%A9.sock"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CopySocketName(c.caption), c.name) << c.caption;
}

TEST(CopyChannelFolder, FollowsTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Saved so that the test can restore the variable at the end.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(DefaultCopyChannelFolder(), "/run/user/1234/zelvar");
  ::unsetenv("XDG_RUNTIME_DIR");
  // Unset or empty, the folder falls back to a per-uid folder under /tmp.
  EXPECT_EQ(DefaultCopyChannelFolder(), "/tmp/zelvar-" + std::to_string(::getuid()) + "/zelvar");
  ::setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(DefaultCopyChannelFolder(), "/tmp/zelvar-" + std::to_string(::getuid()) + "/zelvar");
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(RegisterCopyMessage, SameNameSameIdAndBadNamesRefused) {
  const std::uint32_t tmate = RegisterCopyMessage(kTmateMessage);
  const std::uint32_t rig = RegisterCopyMessage(kRigSyncMessage);
  // Ids start at 0xC000, the same name gets the same id again, and an id that was never given has
  // no name.
  EXPECT_GE(tmate, 0xC000u);
  EXPECT_GE(rig, 0xC000u);
  EXPECT_NE(tmate, rig);
  EXPECT_EQ(RegisterCopyMessage(kTmateMessage), tmate);
  EXPECT_EQ(CopyMessageName(rig), kRigSyncMessage);
  EXPECT_EQ(CopyMessageName(0xBFFF), std::nullopt);
  EXPECT_EQ(CopyMessageName(0xFFFF), std::nullopt);
  // Empty names and names with a space, tab, NUL or DEL byte are refused with 0.
  const std::string_view badNames[] = {"", "has space", "tab\t", {"nul\0x", 5}, "\x7F"};
  for (std::string_view bad : badNames) {
    EXPECT_EQ(RegisterCopyMessage(bad), 0u) << bad;
  }
  // 47 characters is the longest name accepted.
  EXPECT_EQ(RegisterCopyMessage(std::string(48, 'x')), 0u);
  EXPECT_NE(RegisterCopyMessage(std::string(47, 'x')), 0u);
}

TEST(CopyChannel, OpensOnlyInAPrivateFolder) {
  TempFolder temp;
  CollectingHandler handler;
  {
    // The missing folder is created with mode 0700, checked through lstat.
    CopyChannel channel(temp / "run/zelvar");  // missing: made owner-only
    EXPECT_EQ(channel.Open(kMaster, handler), CopyChannelStatus::kOk);
    struct stat st {};
    ASSERT_EQ(::lstat((temp / "run/zelvar").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(temp / "run/zelvar/Zelvar_Main_0.sock"));
  }
  // The channel's destructor removes its socket file.
  EXPECT_FALSE(fs::exists(temp / "run/zelvar/Zelvar_Main_0.sock"));  // removed on close

  ASSERT_EQ(::mkdir((temp / "open").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((temp / "open").c_str(), 0777), 0);
  CopyChannel open(temp / "open");
  // A folder others can write to is refused, and the channel stays closed.
  EXPECT_EQ(open.Open(kMaster, handler), CopyChannelStatus::kUnsafeFolder);
  EXPECT_FALSE(open.IsOpen());
  // Nor does anything get sent through it: a socket planted there is not ours.
  EXPECT_FALSE(open.PeerExists(kMaster));
  const std::uint32_t id = RegisterCopyMessage(kTmateMessage);
  EXPECT_FALSE(open.PostMessage(kMaster, id, 0, 0));

  CopyChannel channel(temp / "run/zelvar");
  // An empty or too long caption is refused before any socket is made.
  EXPECT_EQ(channel.Open("", handler), CopyChannelStatus::kBadCaption);
  EXPECT_EQ(channel.Open(std::string(120, 'x'), handler), CopyChannelStatus::kBadCaption);
}

TEST(CopyChannel, RegisteredMessagesFromAnotherCopyReachTheHandler) {
  TempFolder temp;
  // Messages travel by name: each arrives under the id this process gave that name.
  OtherCopy copy1([&] {
    const std::uint32_t rig = RegisterCopyMessage(kRigSyncMessage);
    const std::uint32_t tmate = RegisterCopyMessage(kTmateMessage);
    CopyChannel sender(temp.path());
    std::string sent;
    sent += sender.PostMessage(kMaster, tmate, 0x12345, 1000) ? 'y' : 'n';
    sent += sender.PostMessage(kMaster, rig, 7050000, 2 * 65536 + 2) ? 'y' : 'n';
    sent += sender.PostMessage(kMaster, tmate, -3, -1) ? 'y' : 'n';
    sent += sender.PostMessage(kMaster, tmate, INT64_MIN, INT64_MAX) ? 'y' : 'n';
    // No socket for that caption, so the post fails and the result ends in 'n'.
    sent += sender.PostMessage("Zelvar Main 5", tmate, 1, 1) ? 'y' : 'n';  // nobody there
    return sent;
  });

  const std::uint32_t tmate = RegisterCopyMessage(kTmateMessage);
  const std::uint32_t rig = RegisterCopyMessage(kRigSyncMessage);
  CollectingHandler handler;
  CopyChannel channel(temp.path());
  ASSERT_EQ(channel.Open(kMaster, handler), CopyChannelStatus::kOk);
  EXPECT_EQ(copy1.Run(), "yyyyn");
  // The first four posts reach the handler in order, with full 64-bit values including INT64_MIN
  // and INT64_MAX.
  ASSERT_TRUE(test::Eventually([&] { return handler.Messages().size() == 4; }));
  const auto got = handler.Messages();
  EXPECT_EQ(got[0].id, tmate);
  EXPECT_EQ(got[0].wParam, 0x12345);
  EXPECT_EQ(got[0].lParam, 1000);
  EXPECT_EQ(got[1].id, rig);
  EXPECT_EQ(got[1].wParam, 7050000);
  EXPECT_EQ(got[1].lParam, 2 * 65536 + 2);
  EXPECT_EQ(got[2].wParam, -3);
  EXPECT_EQ(got[2].lParam, -1);
  EXPECT_EQ(got[3].wParam, INT64_MIN);
  EXPECT_EQ(got[3].lParam, INT64_MAX);
  EXPECT_EQ(channel.DroppedCount(), 0u);
}

TEST(CopyChannel, RecordArrivesIntactAndTheSenderGetsTheReply) {
  TempFolder temp;
  CopyDataRecord record;
  // A byte pattern across the record, with a double over its first bytes, so any lost or moved
  // byte would show.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const double freqHz = 7050000.25;
  std::memcpy(record.data(), &freqHz, sizeof freqHz);

  OtherCopy copy1([&] {
    CopyChannel sender(temp.path());
    // Blocks until the handler's reply or 20 seconds, returning nullopt on time-out.
    const auto reply = sender.SendCopyData(kMaster, 0, 0x4242, record, 20000ms);
    return reply ? std::to_string(*reply) : std::string("none");
  });

  CollectingHandler handler;
  CopyChannel channel(temp.path());
  ASSERT_EQ(channel.Open(kMaster, handler), CopyChannelStatus::kOk);
  EXPECT_EQ(copy1.Run(), "1");
  const auto got = handler.Records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].dataKind, 0u);
  EXPECT_EQ(got[0].wParam, 0x4242);
  EXPECT_EQ(got[0].record, record);
}

TEST(CopyChannel, MalformedDatagramsAreDroppedAndCounted) {
  TempFolder temp;
  RegisterCopyMessage(kTmateMessage);
  CollectingHandler handler;
  CopyChannel channel(temp.path());
  ASSERT_EQ(channel.Open(kMaster, handler), CopyChannelStatus::kOk);
  const std::string path = temp / "Zelvar_Main_0.sock";

  // A valid 72-byte message; each bad case below changes one thing about it or about a copy-data
  // datagram.
  const auto valid = MessageDatagram(kTmateMessage, 1, 2);
  std::vector<std::vector<std::uint8_t>> bad;
  bad.emplace_back();                                              // empty
  bad.push_back(std::vector<std::uint8_t>(valid.begin(), valid.end() - 1));  // 71 bytes
  bad.push_back(valid);
  bad.back().push_back(0);                                         // 73 bytes
  bad.push_back(valid);
  bad.back().resize(400);                                          // larger than any kind
  bad.push_back(valid);
  bad.back()[0] ^= 1;                                              // magic
  bad.push_back(valid);
  bad.back()[4] = 9;                                               // unknown kind
  bad.push_back(valid);
  // Kind 3 is a reply, dropped when no send is waiting for one.
  bad.back()[4] = 3;                                               // a reply nobody asked for
  bad.push_back(MessageDatagram("ZVGMESSAGE_UNKNOWN", 1, 2));      // name not registered
  bad.push_back(MessageDatagram("ZVGMESSAGE_TMATE_ENC_43F", 1, 2));  // a prefix of one
  bad.push_back(valid);
  bad.back()[6] = 0;                                               // name length 0
  bad.push_back(valid);
  bad.back()[6] = 48;                                              // name length too long
  bad.push_back(valid);
  // The name has 25 bytes, so byte 38 lies in the padding that must stay zero.
  bad.back()[8 + 30] = 'x';                                        // bytes after the name
  bad.push_back(MessageDatagram("ZVGMESSAGE TMATE_ENC_43F7", 1, 2));  // not a valid name
  auto copyData = CopyDataDatagram();
  copyData.pop_back();
  bad.push_back(copyData);                                         // record one byte short
  copyData = CopyDataDatagram();
  copyData[6] = 1;
  // Byte 6 lies in a field that must be zero in a copy-data datagram.
  bad.push_back(copyData);                                         // reserved field set

  const int descriptorsBefore = OpenDescriptorCount();
  for (const auto& d : bad) ASSERT_TRUE(SendRaw(path, d));
  // A well-formed message that smuggles a file descriptor: dropped, descriptor closed.
  const int passed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The message itself is valid, but carrying a descriptor gets it dropped; the unchanged
  // descriptor count below shows the received copy was closed.
  ASSERT_TRUE(SendRaw(path, valid, passed));
  ::close(passed);
  ASSERT_TRUE(SendRaw(path, MessageDatagram(kTmateMessage, 77, 88)));

  // Datagrams are handled in order: once the last arrives the others have been judged.
  ASSERT_TRUE(test::Eventually([&] { return !handler.Messages().empty(); }));
  const auto got = handler.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, 77);
  EXPECT_EQ(got[0].lParam, 88);
  EXPECT_TRUE(handler.Records().empty());
  // Every bad datagram plus the one with a descriptor is counted, and only the last message
  // reaches the handler.
  EXPECT_EQ(channel.DroppedCount(), bad.size() + 1);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

TEST(CopyChannel, MessagesFromAnotherUserAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempFolder temp;
  const std::string path = temp / "Zelvar_Main_0.sock";
  // The other user's process connects while still root (the folder keeps it out
  // otherwise), then sends as uid 65534.
  OtherCopy stranger([&] {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressOf(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "c";
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
      return "u";
    }
    const auto d = MessageDatagram(kTmateMessage, 666, 666);
    return ::send(fd, d.data(), d.size(), 0) == static_cast<ssize_t>(d.size()) ? "y" : "n";
  });

  RegisterCopyMessage(kTmateMessage);
  CollectingHandler handler;
  CopyChannel channel(temp.path());
  ASSERT_EQ(channel.Open(kMaster, handler), CopyChannelStatus::kOk);
  ASSERT_EQ(stranger.Run(), "y");
  // A message from this user follows, so once it arrives the stranger's datagram has been judged
  // and dropped.
  ASSERT_TRUE(SendRaw(path, MessageDatagram(kTmateMessage, 1, 1)));
  ASSERT_TRUE(test::Eventually([&] { return !handler.Messages().empty(); }));
  EXPECT_EQ(handler.Messages().size(), 1u);
  EXPECT_EQ(handler.Messages()[0].wParam, 1);
  EXPECT_EQ(channel.DroppedCount(), 1u);
}

TEST(CopyChannel, OneListenerPerCaptionAndDeadSocketsAreReplaced) {
  TempFolder temp;
  CollectingHandler handler;
  CopyChannel first(temp.path());
  CopyChannel second(temp.path());
  ASSERT_EQ(first.Open(kMaster, handler), CopyChannelStatus::kOk);
  EXPECT_TRUE(second.PeerExists(kMaster));
  EXPECT_FALSE(second.PeerExists("Zelvar Main 1"));
  // A caption with a live listener cannot be opened twice.
  EXPECT_EQ(second.Open(kMaster, handler), CopyChannelStatus::kInUse);
  first.Close();
  EXPECT_FALSE(second.PeerExists(kMaster));

  // A copy that died leaves its socket file; nothing listens on it any more.
  const std::string path = temp / "Zelvar_Main_0.sock";
  {
    // Binding and closing leaves a socket file that nobody reads, like a copy that died.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  EXPECT_FALSE(second.PeerExists(kMaster));
  // PeerExists sees no listener, and Open replaces the stale file.
  EXPECT_EQ(second.Open(kMaster, handler), CopyChannelStatus::kOk);
  EXPECT_TRUE(first.PeerExists(kMaster));

  // When our file was replaced by a newer listener, closing must leave theirs alone.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(first.Open(kMaster, handler), CopyChannelStatus::kOk);
  second.Close();
  EXPECT_TRUE(first.PeerExists(kMaster));

  // A plain file under a caption's name is not a socket and is not removed.
  CopyChannel third(temp.path());
  std::FILE* f = std::fopen((temp / "Zelvar_Main_2.sock").c_str(), "w");
  std::fclose(f);
  // A file that is not a socket makes Open fail with kSocketError and is left on disk.
  EXPECT_EQ(third.Open("Zelvar Main 2", handler), CopyChannelStatus::kSocketError);
  EXPECT_TRUE(fs::exists(temp / "Zelvar_Main_2.sock"));
}

TEST(CopyChannel, SendingWithoutAnAnsweringCopyFails) {
  TempFolder temp;
  CopyChannel channel(temp.path());
  CopyDataRecord record{};
  // With no socket for the caption, both sends fail at once.
  EXPECT_EQ(channel.SendCopyData(kMaster, 0, 0, record, 1000ms), std::nullopt);
  EXPECT_FALSE(channel.PostMessage(kMaster, RegisterCopyMessage(kTmateMessage), 0, 0));

  // A socket that is there but never reads: no reply within the time-out.
  const std::string path = temp / "Zelvar_Main_0.sock";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = AddressOf(path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The socket is bound but never read, so the reply wait ends after 50 ms with nullopt.
  EXPECT_EQ(channel.SendCopyData(kMaster, 0, 0, record, 50ms), std::nullopt);
  // 0xBFFF lies below the registered range, so the post is refused before sending.
  EXPECT_FALSE(channel.PostMessage(kMaster, 0xBFFF, 0, 0));  // not a registered id
  ::close(fd);
}

TEST(CopyChannel, BroadcastReachesEveryListeningCopy) {
  TempFolder temp;
  const std::uint32_t id = RegisterCopyMessage(kRigSyncMessage);
  CollectingHandler handlers[3];
  CopyChannel channels[3] = {CopyChannel(temp.path()), CopyChannel(temp.path()),
                             CopyChannel(temp.path())};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(channels[i].Open("Zelvar Main " + std::to_string(i), handlers[i]),
              CopyChannelStatus::kOk);
  }
  // A closed channel removes its socket, so the broadcast does not count it.
  channels[2].Close();  // gone: not counted
  // Returns how many copies the message reached, here channels 0 and 1, including the sender's own
  // channel.
  EXPECT_EQ(channels[0].Broadcast(id, 1, 6), 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(test::Eventually([&] { return handlers[i].Messages().size() == 1; }));
    EXPECT_EQ(handlers[i].Messages()[0].lParam, 6);
  }
  EXPECT_TRUE(handlers[2].Messages().empty());
}

}  // namespace
}  // namespace zv
