#pragma once

// Messages between running copies of the program.
//
// Each copy that listens owns one Unix-domain datagram socket named after its main
// window's caption ("Zelvar Main 0" → "Zelvar_Main_0.sock") in a per-user folder that only
// the user may enter. Two kinds of message travel between copies:
//
// - registered messages: a message name agreed by both sides (each process maps the name
//   to its own numeric id) plus two integer parameters; posted, no answer;
// - copy-data records: a 56-byte record, a data kind and one integer parameter, sent and
//   answered with the receiver's reply (1 when it took the record), the sender waiting a
//   bounded time for it.
//
// The receiver trusts nothing it reads: every datagram must come from a process of the same
// user (kernel-supplied credentials) and have exactly the size and layout of its kind;
// anything else (wrong size, unknown message name, another user, passed file descriptors)
// is dropped and counted. What the parameters and the record mean, and their ranges, is
// checked by the handler that knows them.
//
// The datagrams are in host byte order: both ends run on this machine.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/event.h"
#include "platform/file_lock.h"

namespace zv {

// Size of a copy-data record, bytes.
inline constexpr std::size_t kCopyDataBytes = 56;
using CopyDataRecord = std::array<std::uint8_t, kCopyDataBytes>;

// Longest registered message name, bytes (printable ASCII, no spaces).
inline constexpr std::size_t kMaxCopyMessageNameBytes = 47;

// The id of the registered message `name` in this process, from 0xC000 upwards; the same
// name always gives the same id. 0 when the name is empty, too long or not printable
// ASCII. Thread-safe.
std::uint32_t RegisterCopyMessage(std::string_view name);
// The name registered under `id`, nullopt for an id never handed out.
std::optional<std::string> CopyMessageName(std::uint32_t id);

// The folder of this user's sockets: ${XDG_RUNTIME_DIR:-/tmp/zelvar-<uid>}/zelvar.
std::string DefaultCopyChannelFolder();
// The socket file name of a caption: ASCII letters, digits, '-' and '.' stay (a leading
// '.' does not), a space becomes '_', every other byte "%XX"; ".sock" is appended.
// Different captions always give different names. Empty for an empty caption.
std::string CopySocketName(std::string_view caption);

// What the receiving thread hands on. Both calls run on that thread, one at a time; they
// should return quickly (the sender of a record waits for the reply).
class CopyChannelHandler {
 public:
  virtual ~CopyChannelHandler() = default;
  // A registered message; `messageId` is this process's id for its name.
  virtual void OnCopyMessage(std::uint32_t messageId, std::int64_t wParam,
                             std::int64_t lParam) = 0;
  // A copy-data record of kind `dataKind`; the return value goes back to the sender
  // (1: taken).
  virtual std::int64_t OnCopyData(std::uint32_t dataKind, std::int64_t wParam,
                                  const CopyDataRecord& record) = 0;
};

enum class CopyChannelStatus {
  kOk,
  kUnsafeFolder,  // the folder could not be made, or others could get at it
  kBadCaption,    // empty, or the socket path would not fit a socket address
  kInUse,         // a live copy already listens under this caption
  kSocketError,   // the socket could not be made or bound
};

class CopyChannel {
 public:
  // `folder`: where the sockets live (DefaultCopyChannelFolder() in the program; it is
  // created 0700 when missing and must be the user's own with no access for others).
  explicit CopyChannel(std::string folder);
  ~CopyChannel();  // Close()
  CopyChannel(const CopyChannel&) = delete;
  CopyChannel& operator=(const CopyChannel&) = delete;

  // Starts listening under `caption` and starts the receiving thread, which passes
  // every valid message to `handler` (not owned; it must outlive Close()). A socket file
  // left by a copy that died is replaced.
  CopyChannelStatus Open(std::string_view caption, CopyChannelHandler& handler);
  // Stops the thread and removes the socket file. Safe to call when not open.
  void Close();
  bool IsOpen() const noexcept { return fd_ >= 0; }

  // True when a copy listens under `caption` (it has a live socket).
  bool PeerExists(std::string_view caption) const;

  // Posts registered message `messageId` to the copy listening under `caption`. Does not
  // wait for it to be handled; waits up to `timeout` only while that copy's queue is full
  // (the kernel queues net.unix.max_dgram_qlen datagrams per socket, 10 by default).
  // False when there is no such copy, the id is not registered, or the queue stayed full.
  // Needs no Open(); thread-safe.
  bool PostMessage(std::string_view caption, std::uint32_t messageId, std::int64_t wParam,
                   std::int64_t lParam,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(100)) const;
  // Posts to every copy that listens in the folder (this one included when open);
  // returns how many took it.
  int Broadcast(std::uint32_t messageId, std::int64_t wParam, std::int64_t lParam,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(100)) const;

  // Sends a record to the copy under `caption` and waits up to `timeout` for its reply.
  // nullopt when there is no such copy or no reply came in time. Needs no Open();
  // thread-safe.
  std::optional<std::int64_t> SendCopyData(std::string_view caption, std::uint32_t dataKind,
                                           std::int64_t wParam, const CopyDataRecord& record,
                                           std::chrono::milliseconds timeout) const;

  // Datagrams dropped by the receiving thread so far (malformed, unknown name, another
  // user, unexpected kind).
  std::uint64_t DroppedCount() const noexcept {
    return dropped_.load(std::memory_order_relaxed);
  }
  const std::string& Folder() const noexcept { return folder_; }

 private:
  void Receive();
  void HandleDatagram(const std::uint8_t* data, std::size_t size, const void* from,
                      unsigned fromLength);
  // The socket path of `caption` when the folder is safe to talk through and the path
  // fits a socket address; empty otherwise.
  std::string PeerPath(std::string_view caption) const;
  bool PostTo(const std::string& path, std::uint32_t messageId, std::int64_t wParam,
              std::int64_t lParam, std::chrono::milliseconds timeout) const;

  std::string folder_;
  std::string path_;   // our socket file while open
  std::uint64_t inode_ = 0;  // of our socket file, so Close never removes a successor's
  int fd_ = -1;
  CopyChannelHandler* handler_ = nullptr;
  AutoResetEvent stop_;
  std::thread thread_;
  std::atomic<std::uint64_t> dropped_{0};
  mutable std::atomic<std::uint32_t> nextSequence_{1};
};

}  // namespace zv
