#pragma once

// Locks shared between running copies of the program, as lock files taken with flock(2).
//
// The kernel drops an flock lock when the last descriptor of the open file that holds it is
// closed, which includes the death of the process for any reason (crash, SIGKILL): a lock
// therefore says "a live holder exists", and nothing stale is left behind by a copy that
// did not shut down cleanly. The lock belongs to the open file, not to the process, so two
// FileLock objects of one process exclude each other just as two processes do.
//
// Lock files are regular files created owner-only (0600) in a folder only the user may
// write to; they stay on disk when released (removing them would race with a copy that is
// opening the same file).

#include <chrono>
#include <string>

#include "platform/event.h"  // kWaitForever

namespace zv {

// What a folder meant for our own lock files or sockets may be.
enum class FolderAccess {
  kOwnerOnly,       // no permission bits at all for group and others (sockets)
  kNoOtherWriters,  // group and others may look in but never write (lock files)
};

enum class FolderStatus {
  kOk,
  kCannotCreate,  // missing and could not be made
  kNotAFolder,    // exists but is not a directory (a symbolic link counts as not a folder)
  kWrongOwner,    // belongs to another user
  kTooOpen,       // grants group or others more than `access` allows
  kUnsafeParent,  // its parent belongs to another user, or others may rename entries in it
};

// Makes `path` (and any missing parents) with mode 0700 when it does not exist yet, then
// checks it: a real directory owned by this user, with no more access for group and
// others than `access` allows, inside a parent owned by this user or root that others
// cannot rename entries of (group/other-writable parents must have the sticky bit, as /tmp
// has). Never changes the mode of a folder that already exists.
FolderStatus PreparePrivateFolder(const std::string& path, FolderAccess access);

// One lock file, exclusive.
class FileLock {
 public:
  // `path`: the lock file; it is created (0600) when first locked.
  explicit FileLock(std::string path);
  ~FileLock();  // releases the lock if held
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  // Takes the lock without waiting. False when someone else holds it, or when the file
  // cannot be opened, is not a regular file or belongs to another user.
  bool TryLock() noexcept;
  // Takes the lock, waiting up to `timeout` (kWaitForever: without limit) for the holder
  // to let go. False on time-out or when the file is unusable.
  bool Lock(std::chrono::milliseconds timeout) noexcept;
  // Lets go of the lock (no effect when not held). Processes forked after the lock was
  // taken share it until they exit; Unlock releases it for them too.
  void Unlock() noexcept;

  bool Held() const noexcept { return fd_ >= 0; }
  const std::string& Path() const noexcept { return path_; }

 private:
  // Opens (creating) the lock file; -1 when it is unusable.
  int OpenFile() const noexcept;

  std::string path_;
  int fd_ = -1;  // open only while the lock is held
};

// True when someone (another process, or another FileLock of this process) holds the lock
// on `path`. A missing file counts as not held and is not created.
//
// The test takes a shared lock for an instant: a TryLock racing it in another process may
// fail although nobody keeps the lock. A holder that must not miss takes its lock with
// Lock() and a short wait.
bool IsLockHeld(const std::string& path) noexcept;

}  // namespace zv
