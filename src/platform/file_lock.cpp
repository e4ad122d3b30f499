#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;

// `path` without trailing slashes (but "/" stays "/").
std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p with 0700 for every folder it has to make.
bool MakeFolders(const std::string& path) {
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool LockNow(int fd, int operation) noexcept {
  for (;;) {
    if (::flock(fd, operation) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

FolderStatus PreparePrivateFolder(const std::string& rawPath, FolderAccess access) {
  const std::string path = TrimSlashes(rawPath);
  if (path.empty()) return FolderStatus::kCannotCreate;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !MakeFolders(path) || ::lstat(path.c_str(), &st) != 0) {
      return FolderStatus::kCannotCreate;
    }
  }
  if (!S_ISDIR(st.st_mode)) return FolderStatus::kNotAFolder;
  if (st.st_uid != ::geteuid()) return FolderStatus::kWrongOwner;
  const mode_t forbidden = access == FolderAccess::kOwnerOnly ? 077 : 022;
  if ((st.st_mode & forbidden) != 0) return FolderStatus::kTooOpen;

  // Whoever may rename entries of the parent can swap our folder for one of theirs
  // after this check, so the parent must be ours or the system's, and shared only
  // the way /tmp is (sticky: nobody renames what is not theirs).
  struct stat parent {};
  if (::stat(ParentOf(path).c_str(), &parent) != 0) return FolderStatus::kUnsafeParent;
  if (parent.st_uid != ::geteuid() && parent.st_uid != 0) return FolderStatus::kUnsafeParent;
  if ((parent.st_mode & 022) != 0 && (parent.st_mode & S_ISVTX) == 0) {
    return FolderStatus::kUnsafeParent;
  }
  return FolderStatus::kOk;
}

FileLock::FileLock(std::string path) : path_(std::move(path)) {}

FileLock::~FileLock() { Unlock(); }

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileLock::OpenFile() const noexcept {
  // No following of links and no blocking on a FIFO planted under our name; the file
  // must be a plain file of ours, or someone else could hold (or fake) the lock.
  const int fd =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool FileLock::TryLock() noexcept {
  if (Held()) return true;
  const int fd = OpenFile();
  if (fd < 0) return false;
  if (!LockNow(fd, LOCK_EX | LOCK_NB)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool FileLock::Lock(std::chrono::milliseconds timeout) noexcept {
  if (Held()) return true;
  const int fd = OpenFile();
  if (fd < 0) return false;
  bool locked = false;
  if (timeout == kWaitForever) {
    locked = LockNow(fd, LOCK_EX);
  } else {
    // flock has no time-out of its own: retry, backing off from 1 ms to 20 ms, which
    // keeps a short hold (a lock held across one registry write) cheap to wait for.
    const auto deadline = Clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (LockNow(fd, LOCK_EX | LOCK_NB)) {
        locked = true;
        break;
      }
      if (errno != EWOULDBLOCK) break;
      const auto now = Clock::now();
      if (now >= deadline) break;
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }
  if (!locked) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::Unlock() noexcept {
  if (fd_ < 0) return;
  // An explicit unlock, not just close: a forked child sharing this open file would
  // otherwise keep the lock alive after we let go.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

bool IsLockHeld(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool free = LockNow(fd, LOCK_SH | LOCK_NB);
  const bool held = !free && errno == EWOULDBLOCK;
  ::close(fd);  // drops the probe's shared lock
  return held;
}

}  // namespace zv
