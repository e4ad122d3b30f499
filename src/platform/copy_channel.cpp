#include "platform/copy_channel.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;

// Datagram layouts (host byte order). Every kind has one fixed size; nothing else is read.
//
// message   0 magic u32 | 4 kind u16 = 1 | 6 name length u16 (1..47) | 8 name, 48 bytes,
//           zero after the name | 56 wParam i64 | 64 lParam i64                 = 72 bytes
// copy data 0 magic u32 | 4 kind u16 = 2 | 6 zero u16 | 8 sequence u32 | 12 data kind u32
//           | 16 wParam i64 | 24 record, 56 bytes                                = 80 bytes
// reply     0 magic u32 | 4 kind u16 = 3 | 6 zero u16 | 8 sequence u32 | 12 zero u32
//           | 16 result i64                                                      = 24 bytes
constexpr std::uint32_t kMagic = 0x3143565A;  // "ZVC1"
constexpr std::uint16_t kKindMessage = 1;
constexpr std::uint16_t kKindCopyData = 2;
constexpr std::uint16_t kKindReply = 3;
constexpr std::size_t kNameField = 48;
constexpr std::size_t kMessageBytes = 72;
constexpr std::size_t kCopyDataDatagramBytes = 24 + kCopyDataBytes;
constexpr std::size_t kReplyBytes = 24;
// Larger than any valid datagram, so an oversized one shows as truncated.
constexpr std::size_t kReceiveBytes = 128;

constexpr std::uint32_t kFirstMessageId = 0xC000;
constexpr std::uint32_t kLastMessageId = 0xFFFF;

template <typename T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Process-wide table of registered message names; ids are kFirstMessageId + index.
struct MessageTable {
  std::mutex mutex;
  std::vector<std::string> names;
};

MessageTable& Messages() {
  static MessageTable table;
  return table;
}

bool ValidMessageName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCopyMessageNameBytes) return false;
  for (const char c : name) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// 0 when `name` is not registered in this process.
std::uint32_t FindMessage(std::string_view name) {
  MessageTable& table = Messages();
  std::lock_guard lock(table.mutex);
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (table.names[i] == name) return kFirstMessageId + static_cast<std::uint32_t>(i);
  }
  return 0;
}

bool MakeAddress(const std::string& path, sockaddr_un& address, socklen_t& length) {
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// A close-on-exec datagram socket, closed when it goes out of scope.
class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void SetSendTimeout(int fd, std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) timeout = std::chrono::milliseconds(1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool EnableCredentials(int fd) {
  const int on = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

// True when something listens on the socket at `address` (a file left by a copy that
// died refuses the connection).
bool Listening(const sockaddr_un& address, socklen_t length) {
  Socket probe;
  if (probe.fd() < 0) return false;
  return ::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// Receives one datagram without waiting. Returns its size, or -1 when nothing is queued
// (or the socket failed). `trusted` tells whether it came from a process of this user,
// carried no file descriptors and was not cut short. Passed descriptors are closed at once
// so a hostile sender cannot fill our descriptor table.
ssize_t ReceiveOne(int fd, std::uint8_t* buffer, std::size_t capacity, sockaddr_un& from,
                   socklen_t& fromLength, bool& trusted) {
  union {
    cmsghdr header;
    char bytes[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
  } control;
  iovec io{buffer, capacity};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control.bytes;
  msg.msg_controllen = sizeof control.bytes;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  fromLength = msg.msg_namelen;

  bool fromUs = false;
  bool passedFiles = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred;
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      // The kernel fills in the sender's real uid; nobody can claim another one.
      fromUs = cred.uid == ::getuid();
    } else if (c->cmsg_type == SCM_RIGHTS) {
      passedFiles = true;
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int passed;
        std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
        ::close(passed);
      }
    }
  }
  trusted = fromUs && !passedFiles && (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  return n;
}

int PollTimeoutMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

std::uint32_t RegisterCopyMessage(std::string_view name) {
  if (!ValidMessageName(name)) return 0;
  MessageTable& table = Messages();
  std::lock_guard lock(table.mutex);
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (table.names[i] == name) return kFirstMessageId + static_cast<std::uint32_t>(i);
  }
  if (table.names.size() > kLastMessageId - kFirstMessageId) return 0;
  table.names.emplace_back(name);
  return kFirstMessageId + static_cast<std::uint32_t>(table.names.size() - 1);
}

std::optional<std::string> CopyMessageName(std::uint32_t id) {
  MessageTable& table = Messages();
  std::lock_guard lock(table.mutex);
  if (id < kFirstMessageId || id - kFirstMessageId >= table.names.size()) return std::nullopt;
  return table.names[id - kFirstMessageId];
}

std::string DefaultCopyChannelFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return std::string(runtime) + "/zelvar";
  return "/tmp/zelvar-" + std::to_string(::getuid()) + "/zelvar";
}

std::string CopySocketName(std::string_view caption) {
  if (caption.empty()) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const auto c = static_cast<unsigned char>(caption[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || (c == '.' && i != 0);
    if (plain) {
      name += static_cast<char>(c);
    } else if (c == ' ') {
      name += '_';
    } else {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return name + ".sock";
}

CopyChannel::CopyChannel(std::string folder) : folder_(std::move(folder)) {}

CopyChannel::~CopyChannel() { Close(); }

std::string CopyChannel::PeerPath(std::string_view caption) const {
  const std::string name = CopySocketName(caption);
  if (name.empty()) return {};
  // Talking through a folder others can write to could hand our messages to a socket
  // they planted under a copy's name.
  if (PreparePrivateFolder(folder_, FolderAccess::kOwnerOnly) != FolderStatus::kOk) return {};
  std::string path = folder_ + "/" + name;
  sockaddr_un address;
  socklen_t length;
  if (!MakeAddress(path, address, length)) return {};
  return path;
}

CopyChannelStatus CopyChannel::Open(std::string_view caption, CopyChannelHandler& handler) {
  Close();
  if (PreparePrivateFolder(folder_, FolderAccess::kOwnerOnly) != FolderStatus::kOk) {
    return CopyChannelStatus::kUnsafeFolder;
  }
  const std::string name = CopySocketName(caption);
  const std::string path = folder_ + "/" + name;
  sockaddr_un address;
  socklen_t length;
  if (name.empty() || !MakeAddress(path, address, length)) return CopyChannelStatus::kBadCaption;

  Socket socket;
  if (socket.fd() < 0 || !EnableCredentials(socket.fd())) return CopyChannelStatus::kSocketError;
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  if (::bind(socket.fd(), raw, length) != 0) {
    if (errno != EADDRINUSE) return CopyChannelStatus::kSocketError;
    if (Listening(address, length)) return CopyChannelStatus::kInUse;
    // Left by a copy that died: only a socket file is ours to remove.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::unlink(path.c_str()) != 0 ||
        ::bind(socket.fd(), raw, length) != 0) {
      return CopyChannelStatus::kSocketError;
    }
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return CopyChannelStatus::kSocketError;

  fd_ = socket.Release();
  path_ = path;
  inode_ = st.st_ino;
  handler_ = &handler;
  thread_ = std::thread([this] { Receive(); });
  return CopyChannelStatus::kOk;
}

void CopyChannel::Close() {
  if (thread_.joinable()) {
    stop_.Set();
    thread_.join();
    stop_.Reset();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!path_.empty()) {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
    path_.clear();
  }
  handler_ = nullptr;
}

bool CopyChannel::PeerExists(std::string_view caption) const {
  const std::string path = PeerPath(caption);
  sockaddr_un address;
  socklen_t length;
  return MakeAddress(path, address, length) && Listening(address, length);
}

bool CopyChannel::PostTo(const std::string& path, std::uint32_t messageId, std::int64_t wParam,
                         std::int64_t lParam, std::chrono::milliseconds timeout) const {
  const std::optional<std::string> name = CopyMessageName(messageId);
  sockaddr_un address;
  socklen_t length;
  if (!name || !MakeAddress(path, address, length)) return false;

  std::uint8_t datagram[kMessageBytes] = {};
  Store(datagram + 0, kMagic);
  Store(datagram + 4, kKindMessage);
  Store(datagram + 6, static_cast<std::uint16_t>(name->size()));
  std::memcpy(datagram + 8, name->data(), name->size());
  Store(datagram + 56, wParam);
  Store(datagram + 64, lParam);

  // A socket per post: its send time-out bounds the wait for room in a full queue
  // without affecting other threads' posts.
  Socket socket;
  if (socket.fd() < 0) return false;
  SetSendTimeout(socket.fd(), timeout);
  ssize_t n;
  do {
    n = ::sendto(socket.fd(), datagram, sizeof datagram, MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof datagram);
}

bool CopyChannel::PostMessage(std::string_view caption, std::uint32_t messageId,
                              std::int64_t wParam, std::int64_t lParam,
                              std::chrono::milliseconds timeout) const {
  const std::string path = PeerPath(caption);
  return !path.empty() && PostTo(path, messageId, wParam, lParam, timeout);
}

int CopyChannel::Broadcast(std::uint32_t messageId, std::int64_t wParam, std::int64_t lParam,
                           std::chrono::milliseconds timeout) const {
  if (PreparePrivateFolder(folder_, FolderAccess::kOwnerOnly) != FolderStatus::kOk) return 0;
  std::vector<std::string> paths;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > 5 && name.substr(name.size() - 5) == ".sock") {
        paths.push_back(folder_ + "/" + std::string(name));
      }
    }
    ::closedir(dir);
  }
  int taken = 0;
  for (const std::string& path : paths) {
    if (PostTo(path, messageId, wParam, lParam, timeout)) ++taken;
  }
  return taken;
}

std::optional<std::int64_t> CopyChannel::SendCopyData(std::string_view caption,
                                                      std::uint32_t dataKind,
                                                      std::int64_t wParam,
                                                      const CopyDataRecord& record,
                                                      std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  const std::string path = PeerPath(caption);
  sockaddr_un address;
  socklen_t length;
  if (!MakeAddress(path, address, length)) return std::nullopt;

  // A socket of its own, bound to an automatic name so the reply can find it, and
  // connected to the receiver so nothing but the receiver's reply gets in.
  Socket socket;
  if (socket.fd() < 0 || !EnableCredentials(socket.fd())) return std::nullopt;
  sockaddr_un autoName{};
  autoName.sun_family = AF_UNIX;
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&autoName), sizeof(sa_family_t)) != 0 ||
      ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return std::nullopt;
  }

  const std::uint32_t sequence = nextSequence_.fetch_add(1, std::memory_order_relaxed);
  std::uint8_t datagram[kCopyDataDatagramBytes] = {};
  Store(datagram + 0, kMagic);
  Store(datagram + 4, kKindCopyData);
  Store(datagram + 8, sequence);
  Store(datagram + 12, dataKind);
  Store(datagram + 16, wParam);
  std::memcpy(datagram + 24, record.data(), kCopyDataBytes);
  SetSendTimeout(socket.fd(), std::chrono::milliseconds(PollTimeoutMs(deadline)));
  ssize_t n;
  do {
    n = ::send(socket.fd(), datagram, sizeof datagram, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof datagram)) return std::nullopt;

  for (;;) {
    pollfd pfd{socket.fd(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, PollTimeoutMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    std::uint8_t reply[kReceiveBytes];
    sockaddr_un from;
    socklen_t fromLength;
    bool trusted = false;
    const ssize_t got = ReceiveOne(socket.fd(), reply, sizeof reply, from, fromLength, trusted);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;  // e.g. the receiver went away
    }
    if (trusted && got == static_cast<ssize_t>(kReplyBytes) &&
        Load<std::uint32_t>(reply) == kMagic && Load<std::uint16_t>(reply + 4) == kKindReply &&
        Load<std::uint32_t>(reply + 8) == sequence) {
      return Load<std::int64_t>(reply + 16);
    }
    // Anything else (a late reply to an earlier request cannot reach this fresh socket)
    // is ignored; keep waiting until the deadline.
  }
}

void CopyChannel::Receive() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_.NativeHandle(), POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) return;
    for (;;) {
      alignas(8) std::uint8_t buffer[kReceiveBytes];
      sockaddr_un from;
      socklen_t fromLength = 0;
      bool trusted = false;
      const ssize_t n = ReceiveOne(fd_, buffer, sizeof buffer, from, fromLength, trusted);
      if (n < 0) break;
      if (!trusted) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      HandleDatagram(buffer, static_cast<std::size_t>(n), &from, fromLength);
    }
  }
}

void CopyChannel::HandleDatagram(const std::uint8_t* data, std::size_t size, const void* from,
                                 unsigned fromLength) {
  const auto drop = [this] { dropped_.fetch_add(1, std::memory_order_relaxed); };
  if (size < 8 || Load<std::uint32_t>(data) != kMagic) return drop();
  const auto kind = Load<std::uint16_t>(data + 4);

  if (kind == kKindMessage) {
    if (size != kMessageBytes) return drop();
    const auto nameLength = Load<std::uint16_t>(data + 6);
    if (nameLength == 0 || nameLength > kMaxCopyMessageNameBytes) return drop();
    for (std::size_t i = nameLength; i < kNameField; ++i) {
      if (data[8 + i] != 0) return drop();
    }
    const std::string_view name(reinterpret_cast<const char*>(data + 8), nameLength);
    if (!ValidMessageName(name)) return drop();
    const std::uint32_t id = FindMessage(name);
    if (id == 0) return drop();
    handler_->OnCopyMessage(id, Load<std::int64_t>(data + 56), Load<std::int64_t>(data + 64));
    return;
  }

  if (kind == kKindCopyData) {
    if (size != kCopyDataDatagramBytes || Load<std::uint16_t>(data + 6) != 0) return drop();
    CopyDataRecord record;
    std::memcpy(record.data(), data + 24, kCopyDataBytes);
    const std::int64_t result =
        handler_->OnCopyData(Load<std::uint32_t>(data + 12), Load<std::int64_t>(data + 16), record);
    // An unnamed sender cannot be answered; it will time out.
    if (fromLength <= sizeof(sa_family_t)) return;
    std::uint8_t reply[kReplyBytes] = {};
    Store(reply + 0, kMagic);
    Store(reply + 4, kKindReply);
    std::memcpy(reply + 8, data + 8, 4);  // the sequence number
    Store(reply + 16, result);
    // The sender is waiting with an empty queue; never block the receiving thread on it.
    ::sendto(fd_, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL,
             static_cast<const sockaddr*>(from), static_cast<socklen_t>(fromLength));
    return;
  }

  drop();  // replies are read by the sender's own socket; any other kind is unknown
}

}  // namespace zv
