/*
 * Tests the private-folder and lock-file helpers against real files in throw-away temporary
 * folders. PreparePrivateFolder must create missing folders owner-only, judge existing ones by
 * mode, owner and parent without changing them, and refuse plain files, symlinks and unsafe
 * parents. FileLock must exclude a second lock on the same file even inside one process, survive
 * moves, and be freed when its holder unlocks, is destroyed or is killed. LockingChild holds a
 * lock in a forked process, kept in step by two pipes, so cross-process cases can be tested.
 * Ownership cases run only when the effective user id is 0.
 */
#include "platform/file_lock.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each use names its own prefix.
class TempFolder : public test::TempFolder {
 public:
  TempFolder() : test::TempFolder("zv_lock_") {}
};

// lstat reports a symlink's own mode rather than its target's; masking with 07777 keeps the
// permission, setuid, setgid and sticky bits and drops the file-type bits, so results compare
// directly with values like 0700.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A child process that takes a lock and keeps it until killed or told to go. The child
// does nothing but system calls after the fork.
class LockingChild {
 public:
  // toParent carries the child's one-byte answer ('y' when TryLock succeeded); toChild stays open
  // in the parent, so the child's read blocks until the parent writes to it or closes it.
  explicit LockingChild(const std::string& lockPath) {
    int toParent[2];
    int toChild[2];
    EXPECT_EQ(::pipe(toParent), 0);
    EXPECT_EQ(::pipe(toChild), 0);
    pid_ = ::fork();
    // The child leaves through _exit, so neither the FileLock destructor nor the test process's
    // inherited clean-up runs there; only process exit releases the lock.
    if (pid_ == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      FileLock lock(lockPath);
      const char ok = lock.TryLock() ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(toParent[1], &ok, 1);
      char go;
      n = ::read(toChild[0], &go, 1);  // returns when the parent says so or dies
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    toChild_ = toChild[1];
    char ok = 0;
    // This blocking read makes the constructor wait until the child has tried the lock, so Took()
    // and the lock's state are settled when it returns.
    EXPECT_EQ(::read(toParent[0], &ok, 1), 1);
    ::close(toParent[0]);
    took_ = ok == 'y';
  }
  ~LockingChild() {
    // Kill sets pid_ to -1, so a child already killed by a test is not killed and reaped a second
    // time.
    if (pid_ > 0) Kill();
  }
  bool Took() const { return took_; }
  // waitpid reaps the child before returning, so once Kill returns its descriptors are closed and
  // any lock it held is gone.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(toChild_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  bool took_ = false;
};

TEST(PreparePrivateFolder, CreatesMissingFoldersOwnerOnly) {
  TempFolder temp;
  const std::string nested = temp / "a/b/c";
  EXPECT_EQ(PreparePrivateFolder(nested, FolderAccess::kOwnerOnly), FolderStatus::kOk);
  EXPECT_EQ(ModeOf(temp / "a"), 0700u);
  EXPECT_EQ(ModeOf(nested), 0700u);
  // Trailing slashes name the same folder.
  EXPECT_EQ(PreparePrivateFolder(nested + "//", FolderAccess::kOwnerOnly), FolderStatus::kOk);
}

TEST(PreparePrivateFolder, JudgesExistingFoldersWithoutChangingThem) {
  struct Case {
    mode_t mode;
    FolderAccess access;
    FolderStatus expected;
  };
  // With kOwnerOnly any group or other bit, even execute-only 0701, counts as too open;
  // kNoOtherWriters accepts 0755 and rejects only group write (0770) or other write (0703).
  const Case cases[] = {
      {0700, FolderAccess::kOwnerOnly, FolderStatus::kOk},
      {0750, FolderAccess::kOwnerOnly, FolderStatus::kTooOpen},
      {0701, FolderAccess::kOwnerOnly, FolderStatus::kTooOpen},
      {0777, FolderAccess::kOwnerOnly, FolderStatus::kTooOpen},
      {0755, FolderAccess::kNoOtherWriters, FolderStatus::kOk},
      {0770, FolderAccess::kNoOtherWriters, FolderStatus::kTooOpen},
      {0703, FolderAccess::kNoOtherWriters, FolderStatus::kTooOpen},
  };
  // A fresh TempFolder per case keeps earlier chmods from leaking into later cases.
  for (const Case& c : cases) {
    TempFolder temp;
    const std::string folder = temp / "f";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // chmod sets the exact mode, since mkdir's mode is reduced by the umask.
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(PreparePrivateFolder(folder, c.access), c.expected) << std::oct << c.mode;
    EXPECT_EQ(ModeOf(folder), c.mode);
  }
}

TEST(PreparePrivateFolder, RefusesWhatIsNotOurOwnFolder) {
  TempFolder temp;
  std::ofstream(temp / "file") << "x";
  EXPECT_EQ(PreparePrivateFolder(temp / "file", FolderAccess::kOwnerOnly),
            FolderStatus::kNotAFolder);
  // A path beneath a regular file cannot be created at all, so it reports kCannotCreate rather
  // than kNotAFolder.
  EXPECT_EQ(PreparePrivateFolder(temp / "file/sub", FolderAccess::kOwnerOnly),
            FolderStatus::kCannotCreate);
  ASSERT_EQ(::mkdir((temp / "real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "link").c_str()), 0);
  // A symlink is refused even when it points at a real owner-only folder.
  EXPECT_EQ(PreparePrivateFolder(temp / "link", FolderAccess::kOwnerOnly),
            FolderStatus::kNotAFolder);

  // Others may rename entries of a non-sticky shared parent: unsafe. Sticky (like /tmp): fine.
  ASSERT_EQ(::mkdir((temp / "shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((temp / "shared").c_str(), 0777), 0);
  EXPECT_EQ(PreparePrivateFolder(temp / "shared/mine", FolderAccess::kOwnerOnly),
            FolderStatus::kUnsafeParent);
  ASSERT_EQ(::chmod((temp / "shared").c_str(), 01777), 0);
  EXPECT_EQ(PreparePrivateFolder(temp / "shared/mine", FolderAccess::kOwnerOnly),
            FolderStatus::kOk);

  if (::geteuid() == 0) {  // only root can give a folder away
    ASSERT_EQ(::mkdir((temp / "theirs").c_str(), 0700), 0);
    // Gives the folder to another user id, which only root may do.
    ASSERT_EQ(::chown((temp / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(PreparePrivateFolder(temp / "theirs", FolderAccess::kNoOtherWriters),
              FolderStatus::kWrongOwner);
    // A folder inside one owned by someone else is judged by that parent and reported as
    // kUnsafeParent.
    EXPECT_EQ(PreparePrivateFolder(temp / "theirs/mine", FolderAccess::kNoOtherWriters),
              FolderStatus::kUnsafeParent);
  }
}

TEST(FileLock, TwoLocksOnOneFileExcludeEachOtherInOneProcess) {
  TempFolder temp;
  const std::string path = temp / "x.lock";
  EXPECT_FALSE(IsLockHeld(path));
  EXPECT_FALSE(fs::exists(path));  // the test does not create the file

  FileLock a(path);
  FileLock b(path);
  ASSERT_TRUE(a.TryLock());
  EXPECT_TRUE(a.Held());
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_TRUE(a.TryLock());  // already ours
  EXPECT_FALSE(b.TryLock());
  EXPECT_FALSE(b.Held());
  // The timed Lock gives up after its time-out while a holds the lock.
  EXPECT_FALSE(b.Lock(20ms));
  EXPECT_TRUE(IsLockHeld(path));
  EXPECT_FALSE(b.TryLock());  // the probe changed nothing

  a.Unlock();
  EXPECT_FALSE(IsLockHeld(path));
  EXPECT_TRUE(fs::exists(path));  // released, not removed
  EXPECT_TRUE(b.TryLock());

  // The move hands the held lock over without releasing it in between, so IsLockHeld stays true.
  FileLock moved(std::move(b));
  EXPECT_TRUE(moved.Held());
  EXPECT_FALSE(b.Held());  // a moved-from lock holds nothing
  EXPECT_TRUE(IsLockHeld(path));
  { FileLock gone(std::move(moved)); }
  EXPECT_FALSE(IsLockHeld(path));  // the destructor released it
}

TEST(FileLock, WaitingLockTakesOverWhenTheHolderLetsGo) {
  TempFolder temp;
  const std::string path = temp / "x.lock";
  FileLock holder(path);
  ASSERT_TRUE(holder.TryLock());
  // Unlock runs on another thread while the main thread is blocked in waiter.Lock, which must then
  // return true.
  std::thread releaser([&] {
    std::this_thread::sleep_for(30ms);
    holder.Unlock();
  });
  FileLock waiter(path);
  EXPECT_TRUE(waiter.Lock(kWaitForever));
  releaser.join();
  EXPECT_FALSE(holder.Held());

  FileLock timed(path);
  std::thread releaser2([&] {
    std::this_thread::sleep_for(30ms);
    waiter.Unlock();
  });
  EXPECT_TRUE(timed.Lock(20000ms));
  releaser2.join();
}

TEST(FileLock, KilledHolderFreesItsLock) {
  TempFolder temp;
  const std::string path = temp / "x.lock";
  LockingChild child(path);
  ASSERT_TRUE(child.Took());
  EXPECT_TRUE(IsLockHeld(path));
  FileLock mine(path);
  EXPECT_FALSE(mine.TryLock());
  child.Kill();  // SIGKILL: no clean-up code runs in the child
  // IsLockHeld is already false right after Kill because the child was reaped.
  EXPECT_FALSE(IsLockHeld(path));
  EXPECT_TRUE(mine.TryLock());
}

// The child is forked while mine holds the lock and keeps a copy of its open descriptor, so Unlock
// must free the lock even though another process still has that file open.
TEST(FileLock, UnlockAlsoFreesTheCopyAForkedChildInherited) {
  TempFolder temp;
  const std::string path = temp / "x.lock";
  FileLock mine(path);
  ASSERT_TRUE(mine.TryLock());
  // The child inherits our open lock file and keeps it open while it lives.
  LockingChild child(temp / "other.lock");
  ASSERT_TRUE(child.Took());
  EXPECT_TRUE(IsLockHeld(path));
  mine.Unlock();
  EXPECT_FALSE(IsLockHeld(path));
  FileLock again(path);
  EXPECT_TRUE(again.TryLock());
}

TEST(FileLock, RefusesFilesThatAreNotPlainFilesOfOurs) {
  TempFolder temp;
  std::ofstream(temp / "target") << "x";
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link.lock").c_str()), 0);
  ASSERT_EQ(::mkfifo((temp / "fifo.lock").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((temp / "dir.lock").c_str(), 0700), 0);
  // The missing parent folder means the lock file cannot be created; for each name both the
  // non-blocking and the timed forms must fail and leave nothing held.
  for (const char* name : {"link.lock", "fifo.lock", "dir.lock", "missing/x.lock"}) {
    FileLock lock(temp / name);
    EXPECT_FALSE(lock.TryLock()) << name;
    EXPECT_FALSE(lock.Lock(10ms)) << name;
    EXPECT_FALSE(lock.Held()) << name;
  }
  // Only root can give the file to another user, so the foreign-owner case is checked only then.
  if (::geteuid() == 0) {
    std::ofstream(temp / "theirs.lock") << "";
    ASSERT_EQ(::chown((temp / "theirs.lock").c_str(), 65534, 65534), 0);
    FileLock lock(temp / "theirs.lock");
    EXPECT_FALSE(lock.TryLock());
  }
}

}  // namespace
}  // namespace zv
