#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/notifier.h"
#include "platform/whole_file.h"

namespace zv {
namespace {

// Stamped into the file header so that a database of another program is never taken for
// ours ("ZVRG").
constexpr std::int32_t kApplicationId = 0x5A565247;
// Layout of the tables below; a file with another number is not one this code can use.
constexpr int kSchemaVersion = 1;
// How long an operation waits for another process's transaction before it fails. Writes
// of the settings are tiny, so a few seconds only run out when a process hangs mid-write.
constexpr int kBusyTimeoutMs = 5000;
// Pause between attempts to open a store that another process is setting up.
constexpr int kBusyRetryMs = 5;
// The key every path starts from (row of its own so that top-level keys have a parent).
constexpr std::int64_t kRootId = 0;

// keys.id is AUTOINCREMENT so that the id of a deleted key is never handed to a new one:
// a RegistryKey still holding it then finds nothing instead of a stranger's values.
// NOCASE folds ASCII letters only, which is the comparison the key paths need.
constexpr const char* kSchemaSql =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "INSERT INTO keys(id, parent, name) VALUES(0, NULL, '');"
    "CREATE TABLE key_values("
    " key_id INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data,"
    " PRIMARY KEY(key_id, name)) WITHOUT ROWID;";

enum StatementId {
  kBegin,
  kCommit,
  kRollback,
  kFindKey,
  kInsertKey,
  kDeleteKey,
  kReadValue,
  kWriteValue,
  kDeleteValue,
  kListValues,
  kListKeys,
  kStatementCount,
};

constexpr std::array<const char*, kStatementCount> kStatementSql = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT id, name FROM keys WHERE parent = ?1 AND name = ?2",
    "INSERT INTO keys(parent, name) VALUES(?1, ?2)",
    "DELETE FROM keys WHERE id = ?1",
    "SELECT type, data FROM key_values WHERE key_id = ?1 AND name = ?2",
    // On a name that differs only in case the stored spelling stays.
    "INSERT INTO key_values(key_id, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM key_values WHERE key_id = ?1 AND name = ?2",
    "SELECT name, type FROM key_values WHERE key_id = ?1 ORDER BY name",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY name",
};

// What opening found in the file.
enum class Verdict {
  kUsable,
  kBad,     // not a settings store of ours: to be set aside
  kBusy,    // another process held a lock: opening is tried again
  kFailed,  // could not be read for another reason (permissions, I/O): left alone
};

Verdict VerdictOf(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return Verdict::kBad;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Verdict::kBusy;
    default: return Verdict::kFailed;
  }
}

// Empty components are skipped: \A\\B\ names the same key as A\B.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates an empty store file owner-only before SQLite opens it, so the database (and the
// -wal/-shm files, which SQLite gives the mode of the database) never exist with wider
// rights. A file that appeared meanwhile (another process) is left as it is. 0, or errno.
int CreateOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : errno;
  const int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// What SQLite said went wrong, with the system's reason when it had one ("Permission denied
// (attempt to write a readonly database)").
// systemErrno: the errno SQLite saw, taken before a reset could clear it (0: ask SQLite).
std::string SqliteReason(sqlite3* db, int rc, int systemErrno = 0) {
  const char* said = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int system = systemErrno != 0 ? systemErrno : db != nullptr ? sqlite3_system_errno(db) : 0;
  if (system == 0) return said;
  return std::string(std::strerror(system)) + " (" + said + ")";
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

constexpr std::array<const char*, 3> kJournalSuffixes = {"-wal", "-shm", "-journal"};

// Moves the store and its journal files to "<path>.bad-YYYYMMDD-HHMMSS[-n]"; the new name,
// empty when the file could not be moved. Called under an exclusive FolderLock, so the only
// files that appear meanwhile are not made by copies of this program.
std::string MoveAside(const std::string& path) {
  const std::string base = path + ".bad-" + TimeStamp();
  for (int n = 0; n < 1000; ++n) {
    const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
    bool taken = Exists(target);
    for (const char* suffix : kJournalSuffixes) taken = taken || Exists(target + suffix);
    if (taken) continue;
    // The journal files belong to the bad file: beside the fresh store they would be
    // replayed into it, beside the moved file they still help anyone who wants to look.
    // They go first, so that no journal of the fresh store (made once the main file is
    // gone) can be taken along.
    for (const char* suffix : kJournalSuffixes) {
      ::rename((path + suffix).c_str(), (target + suffix).c_str());
    }
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EINVAL || errno == ENOSYS) {  // a file system without RENAME_NOREPLACE
      if (::rename(path.c_str(), target.c_str()) == 0) return target;
    }
    const int error = errno;
    for (const char* suffix : kJournalSuffixes) {
      ::rename((target + suffix).c_str(), (path + suffix).c_str());
    }
    if (error != EEXIST) return {};
  }
  return {};
}

// Holds a flock on a folder. Copies of this program judge the store under a shared lock
// and move a bad one aside under an exclusive one: no copy then has the file (or, through
// their names, its journal files) open while it is moved, and the second copy to find the
// bad file does not move the fresh store the first one made. Best effort: without the lock
// (a file system without flock) it goes on.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int operation)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, operation) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

bool SameFile(const std::string& path, const struct stat& before) {
  struct stat now {};
  return ::stat(path.c_str(), &now) == 0 && now.st_dev == before.st_dev &&
         now.st_ino == before.st_ino;
}

}  // namespace

// One connection with its prepared statements. Every member is used under the Registry's
// mutex.
struct Registry::Database {
  sqlite3* db = nullptr;
  std::array<sqlite3_stmt*, kStatementCount> statements{};
  int batchDepth = 0;
  bool batchActive = false;  // the outermost batch holds an open transaction
  bool batchFailed = false;
  // Why the last failed operation failed (open or write), for the user.
  std::string failure;
  // A write failed since the owner last looked.
  bool writeFailed = false;
  int stepErrno = 0;  // the errno of the last failed step, 0 when it had none

  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() {
    for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }

  sqlite3_stmt* Prepare(StatementId id) {
    if (statements[id] == nullptr) {
      sqlite3_prepare_v3(db, kStatementSql[id], -1, SQLITE_PREPARE_PERSISTENT, &statements[id],
                         nullptr);
    }
    return statements[id];
  }

  // First column of the first row of `sql` (for the checks made at opening).
  int QueryInt(const char* sql, std::int64_t& out) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        out = sqlite3_column_int64(s, 0);
        rc = SQLITE_OK;
      } else if (rc == SQLITE_DONE) {
        out = 0;
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(s);
    return rc;
  }

  struct Header {
    std::int64_t applicationId = 0;
    std::int64_t schemaVersion = 0;
    std::int64_t objects = 0;
    bool Empty() const { return applicationId == 0 && schemaVersion == 0 && objects == 0; }
  };

  // One statement, so that the three come from one snapshot: read one by one, they could
  // straddle another process's creation of the tables and show a half-made store.
  int ReadHeader(Header& h) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT a.application_id, v.user_version,"
                                " (SELECT count(*) FROM sqlite_master)"
                                " FROM pragma_application_id() AS a, pragma_user_version() AS v",
                                -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      h.applicationId = sqlite3_column_int64(s, 0);
      h.schemaVersion = sqlite3_column_int64(s, 1);
      h.objects = sqlite3_column_int64(s, 2);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_ERROR;
    }
    sqlite3_finalize(s);
    return rc;
  }

  // Lays out the tables in an empty file; a process that got there first wins and the
  // others find its tables.
  int Initialise() {
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    Header h;
    rc = ReadHeader(h);
    if (rc == SQLITE_OK && h.Empty()) {
      const std::string sql = std::string(kSchemaSql) +
                              "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
      rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  }

  Verdict Open(const std::string& path) {
    const Verdict verdict = Judge(path);
    if (verdict == Verdict::kFailed) failure = SqliteReason(db, sqlite3_errcode(db));
    return verdict;
  }

  Verdict Judge(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return VerdictOf(rc);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    rc = sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return VerdictOf(rc);

    Header h;
    rc = ReadHeader(h);
    if (rc == SQLITE_OK && h.Empty()) {
      rc = Initialise();
      if (rc == SQLITE_OK) rc = ReadHeader(h);
    }
    if (rc != SQLITE_OK) return VerdictOf(rc);
    if (h.applicationId != kApplicationId || h.schemaVersion != kSchemaVersion) {
      return Verdict::kBad;
    }

    std::int64_t tables = 0, root = 0;
    rc = QueryInt("SELECT count(*) FROM sqlite_master"
                  " WHERE type = 'table' AND name IN ('keys', 'key_values')",
                  tables);
    if (rc == SQLITE_OK) rc = QueryInt("SELECT count(*) FROM keys WHERE id = 0", root);
    if (rc != SQLITE_OK) return VerdictOf(rc);
    if (tables != 2 || root != 1) return Verdict::kBad;

    // integrity_check also matches every index against its table, which finds a damaged key
    // name that quick_check lets through (the store would then grow a second tree beside the
    // damaged one). A settings store is small: a few milliseconds at most.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    bool intact = false;
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(check, 0);
      intact = text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
      rc = SQLITE_OK;
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) return VerdictOf(rc);
    if (!intact) return Verdict::kBad;

    // WAL lets readers go on while another process writes; NORMAL syncs at checkpoints only,
    // which keeps the file consistent after a power cut (the last writes may be lost).
    rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr,
                      nullptr, nullptr);
    if (rc != SQLITE_OK) return VerdictOf(rc);
    return Verdict::kUsable;
  }

  bool Exec(StatementId id) {
    sqlite3_stmt* s = Prepare(id);
    if (s == nullptr) return false;
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) NoteStepFailure();
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
  }

  // Keeps the system's errno of a failed step, which the reset after it clears.
  void NoteStepFailure() { stepErrno = sqlite3_system_errno(db); }

  // Runs `body` (true on success) as one transaction, or inside the open batch. A failure
  // inside a batch dooms the whole batch.
  template <typename Body>
  bool Write(Body&& body) {
    if (batchDepth > 0) {
      // SQLite rolls the transaction back by itself on some errors (disk full, I/O); the
      // remaining writes of the batch must not then commit one by one.
      if (!batchActive || sqlite3_get_autocommit(db)) {
        batchFailed = true;
        writeFailed = true;
        return false;
      }
      const bool ok = body();
      if (!ok) {
        batchFailed = true;
        NoteWriteFailure();
      }
      return ok;
    }
    if (!Exec(kBegin)) {
      NoteWriteFailure();
      return false;
    }
    if (body() && Exec(kCommit)) return true;
    NoteWriteFailure();  // before the rollback replaces SQLite's message
    if (!sqlite3_get_autocommit(db)) Exec(kRollback);
    return false;
  }

  void NoteWriteFailure() {
    const int rc = sqlite3_extended_errcode(db);
    // A key deleted meanwhile (by another thread or copy) takes no values: the store itself
    // is fine.
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) return;
    failure = SqliteReason(db, rc, std::exchange(stepErrno, 0));
    writeFailed = true;
  }

  void BeginBatch() {
    if (batchDepth++ > 0) return;
    batchFailed = false;
    batchActive = Exec(kBegin);
    if (!batchActive) NoteWriteFailure();
  }

  void EndBatch() {
    if (batchDepth == 0 || --batchDepth > 0) return;
    if (!batchActive) return;
    batchActive = false;
    if (sqlite3_get_autocommit(db)) return;  // already rolled back by SQLite
    if (batchFailed) {
      Exec(kRollback);
    } else if (!Exec(kCommit)) {
      NoteWriteFailure();
      Exec(kRollback);
    }
  }

  struct Resolved {
    bool ok = false;     // false: the store failed
    bool found = false;  // the key exists (or was created)
    std::int64_t id = kRootId;
    std::string path;    // components joined with '\', spelled as stored
  };

  // Walks `path` from the root; with create, missing keys are added (the caller holds a
  // write transaction then).
  Resolved Resolve(std::string_view path, bool create) {
    Resolved r;
    for (std::string_view part : SplitPath(path)) {
      sqlite3_stmt* find = Prepare(kFindKey);
      if (find == nullptr) return r;
      sqlite3_bind_int64(find, 1, r.id);
      sqlite3_bind_text(find, 2, part.data(), static_cast<int>(part.size()), SQLITE_STATIC);
      int rc = sqlite3_step(find);
      std::string stored;
      if (rc == SQLITE_ROW) {
        r.id = sqlite3_column_int64(find, 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(find, 1));
        stored.assign(text != nullptr ? text : "",
                      static_cast<std::size_t>(sqlite3_column_bytes(find, 1)));
      }
      sqlite3_reset(find);
      sqlite3_clear_bindings(find);
      if (rc == SQLITE_DONE) {
        if (!create) {
          r.ok = true;
          return r;
        }
        sqlite3_stmt* insert = Prepare(kInsertKey);
        if (insert == nullptr) return r;
        sqlite3_bind_int64(insert, 1, r.id);
        sqlite3_bind_text(insert, 2, part.data(), static_cast<int>(part.size()), SQLITE_STATIC);
        rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        if (rc != SQLITE_DONE) return r;
        r.id = sqlite3_last_insert_rowid(db);
        stored.assign(part);
      } else if (rc != SQLITE_ROW) {
        return r;
      }
      if (!r.path.empty()) r.path += '\\';
      r.path += stored;
    }
    r.ok = true;
    r.found = true;
    return r;
  }
};

namespace {

// Binds a string or blob without ever binding NULL: SQLite takes a null pointer for NULL,
// and an empty std::string_view / std::span may have one.
void BindBytes(sqlite3_stmt* s, int index, const void* data, std::size_t bytes, bool text) {
  static const char kNothing = 0;
  if (data == nullptr) data = &kNothing;
  if (text) {
    sqlite3_bind_text64(s, index, static_cast<const char*>(data), bytes, SQLITE_TRANSIENT,
                        SQLITE_UTF8);
  } else {
    sqlite3_bind_blob64(s, index, data, bytes, SQLITE_TRANSIENT);
  }
}

void BindName(sqlite3_stmt* s, int index, std::string_view name) {
  BindBytes(s, index, name.data(), name.size(), true);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Registry

std::string Registry::DefaultPath() {
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
  };
  std::string folder = env("ZELVAR_HOME");
  if (folder.empty()) {
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty()) {
      std::string home = env("HOME");
      if (home.empty()) {
        // A session without HOME (started by a service manager) still has a home folder.
        passwd pw{};
        passwd* found = nullptr;
        std::array<char, 4096> buffer{};
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
          home = found->pw_dir;
        }
      }
      config = home + "/.config";
    }
    folder = config + "/zelvar";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/registry.sqlite3";
}

Registry::Registry(const std::string& path, Notifier* notifier)
    : path_(path), notifier_(notifier) {
  if (const int error = MakePrivateFolders(FolderOf(path_)); error != 0) {
    problem_ = "The settings folder " + FolderOf(path_) + " cannot be used: " +
               std::strerror(error) + ".";
    return;
  }
  // Opening is tried again when another copy of the program is setting the store up or
  // moving a bad file aside at the same moment (each such pass changes nothing here), for
  // as long as a busy store is waited for; once more after a bad file was moved.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  auto mayRetry = [&] { return std::chrono::steady_clock::now() < deadline; };
  const std::string folder = FolderOf(path_);
  std::string reason;
  while (db_ == nullptr) {
    struct stat opened {};
    Verdict verdict = Verdict::kFailed;
    {
      FolderLock judging(folder, LOCK_SH);
      if (const int error = CreateOwnerOnly(path_); error != 0) {
        reason = std::strerror(error);
        break;
      }
      if (::stat(path_.c_str(), &opened) != 0) {
        // O_EXCL refuses a link, so only a link to nothing gets here.
        reason = errno == ENOENT ? "it is a link to a file that does not exist"
                                 : std::strerror(errno);
        break;
      }
      auto db = std::make_unique<Database>();
      verdict = db->Open(path_);
      if (verdict == Verdict::kUsable) {
        db_ = std::move(db);
        break;
      }
      reason = std::move(db->failure);
    }  // closed before it may be moved
    if (verdict == Verdict::kBusy) {
      // Switching a new file to WAL upgrades a read lock, for which SQLite does not wait:
      // two copies starting together meet here.
      reason = "another program keeps it locked";
      if (!mayRetry()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryMs));
      continue;
    }
    if (!setAside_.empty()) break;  // even the fresh store failed
    FolderLock moving(folder, LOCK_EX);
    // Another copy may have set the file aside (and made a fresh one) since this one judged
    // it. Only the file that was judged is moved; when it is gone, the store is opened again.
    if (!SameFile(path_, opened)) {
      if (mayRetry()) continue;
      break;
    }
    if (verdict == Verdict::kFailed) break;
    setAside_ = MoveAside(path_);
    if (setAside_.empty()) {
      reason = "it is damaged and could not be renamed (" + std::string(std::strerror(errno)) +
               ")";
      break;
    }
  }
  if (db_ == nullptr) {
    if (reason.empty()) reason = "it could not be opened";
    problem_ = "The settings store " + path_ + " cannot be used: " + reason + ".";
    return;
  }
  if (!setAside_.empty() && notifier != nullptr) {
    notifier->ShowError("The settings file " + path_ +
                        " could not be used (it is damaged or belongs to another program). It "
                        "was renamed to " +
                        setAside_ + " and the program starts with default settings.");
  }
}

Registry::~Registry() = default;

bool Registry::IsOpen() const noexcept { return db_ != nullptr; }

std::string Registry::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

Registry::WriteScope::WriteScope(Registry& registry, bool writes)
    : registry_(registry), lock_(registry.mutex_), writes_(writes) {}

Registry::WriteScope::~WriteScope() {
  // Told once, after the store is let go: a message box waits for the user, and other
  // threads may need the store meanwhile. Inside a batch the batch's end tells.
  std::string text;
  Database* db = registry_.db_.get();
  if (db == nullptr) {
    if (writes_) registry_.savesLost_ = true;
  } else if (db->writeFailed && db->batchDepth == 0) {
    db->writeFailed = false;
    registry_.savesLost_ = true;
    registry_.problem_ = "Settings could not be saved to " + registry_.path_ + ": " +
                         db->failure + ".";
    if (!registry_.told_) {
      registry_.told_ = true;
      text = registry_.problem_;
    }
  }
  lock_.unlock();
  if (!text.empty() && registry_.notifier_ != nullptr) registry_.notifier_->ShowError(text);
}

std::optional<RegistryKey> Registry::OpenKey(std::string_view path, bool create) {
  WriteScope scope(*this, create);
  if (db_ == nullptr) return std::nullopt;
  Database::Resolved r = db_->Resolve(path, false);
  if (r.ok && !r.found && create) {
    db_->Write([&] {
      r = db_->Resolve(path, true);
      return r.ok;
    });
  }
  if (!r.ok || !r.found) return std::nullopt;
  return RegistryKey(*this, r.id, std::move(r.path));
}

bool Registry::KeyExists(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return false;
  const Database::Resolved r = db_->Resolve(path, false);
  return r.ok && r.found;
}

bool Registry::DeleteKey(std::string_view path) {
  WriteScope scope(*this);
  if (db_ == nullptr || SplitPath(path).empty()) return false;  // the root stays
  bool existed = false;
  const bool ok = db_->Write([&] {
    const Database::Resolved r = db_->Resolve(path, false);
    if (!r.ok) return false;
    if (!r.found) return true;
    sqlite3_stmt* s = db_->Prepare(kDeleteKey);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, r.id);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    existed = rc == SQLITE_DONE && sqlite3_changes(db_->db) > 0;
    return rc == SQLITE_DONE;
  });
  return ok && existed;
}

Registry::Batch::Batch(Registry& registry) : registry_(registry) {
  // The batch keeps the store to its thread: another thread's write would otherwise land in
  // (and be rolled back with) this transaction.
  registry_.mutex_.lock();
  if (registry_.db_ != nullptr) registry_.db_->BeginBatch();
}

Registry::Batch::~Batch() {
  WriteScope scope(registry_, false);
  if (registry_.db_ != nullptr) registry_.db_->EndBatch();
  registry_.mutex_.unlock();  // the batch's own hold; the scope lets go last and tells
}

// ---------------------------------------------------------------------------------------
// RegistryKey

namespace {

// Looks the value up and hands the row to `take` when its type is `type`.
// (Database is private to Registry: the helpers take it as a deduced type.)
template <typename Db, typename Take>
RegistryStatus ReadValue(Db* db, std::int64_t keyId, std::string_view name,
                         RegistryType type, Take&& take) {
  if (db == nullptr) return RegistryStatus::kError;
  sqlite3_stmt* s = db->Prepare(kReadValue);
  if (s == nullptr) return RegistryStatus::kError;
  sqlite3_bind_int64(s, 1, keyId);
  BindName(s, 2, name);
  RegistryStatus status = RegistryStatus::kError;
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) {
    status = RegistryStatus::kAbsent;
  } else if (rc == SQLITE_ROW) {
    if (sqlite3_column_int(s, 0) != static_cast<int>(type)) {
      status = RegistryStatus::kWrongType;
    } else {
      take(s);
      status = RegistryStatus::kOk;
    }
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return status;
}

// Stores the value bound by `bindData` (parameter 4); false on any failure, including a key
// deleted meanwhile (its id no longer satisfies the foreign key).
template <typename Db, typename BindData>
bool WriteValue(Db* db, std::int64_t keyId, std::string_view name,
                RegistryType type, BindData&& bindData) {
  if (db == nullptr) return false;
  return db->Write([&] {
    sqlite3_stmt* s = db->Prepare(kWriteValue);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, keyId);
    BindName(s, 2, name);
    sqlite3_bind_int(s, 3, static_cast<int>(type));
    bindData(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) db->NoteStepFailure();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  });
}

}  // namespace

RegistryStatus RegistryKey::ReadString(std::string_view name, std::string& out) const {
  std::lock_guard lock(registry_->mutex_);
  return ReadValue(registry_->db_.get(), id_, name, RegistryType::kString, [&](sqlite3_stmt* s) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    out.assign(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
  });
}

RegistryStatus RegistryKey::ReadInteger(std::string_view name, std::int32_t& out) const {
  std::lock_guard lock(registry_->mutex_);
  return ReadValue(registry_->db_.get(), id_, name, RegistryType::kInteger,
                   [&](sqlite3_stmt* s) { out = sqlite3_column_int(s, 1); });
}

RegistryStatus RegistryKey::ReadBoolean(std::string_view name, bool& out) const {
  std::lock_guard lock(registry_->mutex_);
  return ReadValue(registry_->db_.get(), id_, name, RegistryType::kBoolean,
                   [&](sqlite3_stmt* s) { out = sqlite3_column_int64(s, 1) != 0; });
}

RegistryStatus RegistryKey::ReadBinary(std::string_view name,
                                       std::vector<std::uint8_t>& out) const {
  std::lock_guard lock(registry_->mutex_);
  return ReadValue(registry_->db_.get(), id_, name, RegistryType::kBinary, [&](sqlite3_stmt* s) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 1));
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(s, 1));
    if (data == nullptr) {
      out.clear();
    } else {
      out.assign(data, data + bytes);
    }
  });
}

bool RegistryKey::WriteString(std::string_view name, std::string_view value) {
  Registry::WriteScope scope(*registry_);
  return WriteValue(registry_->db_.get(), id_, name, RegistryType::kString, [&](sqlite3_stmt* s) {
    BindBytes(s, 4, value.data(), value.size(), true);
  });
}

bool RegistryKey::WriteInteger(std::string_view name, std::int32_t value) {
  Registry::WriteScope scope(*registry_);
  return WriteValue(registry_->db_.get(), id_, name, RegistryType::kInteger,
                    [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 4, value); });
}

bool RegistryKey::WriteBoolean(std::string_view name, bool value) {
  Registry::WriteScope scope(*registry_);
  return WriteValue(registry_->db_.get(), id_, name, RegistryType::kBoolean,
                    [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 4, value ? 1 : 0); });
}

bool RegistryKey::WriteBinary(std::string_view name, std::span<const std::uint8_t> value) {
  Registry::WriteScope scope(*registry_);
  return WriteValue(registry_->db_.get(), id_, name, RegistryType::kBinary, [&](sqlite3_stmt* s) {
    BindBytes(s, 4, value.data(), value.size(), false);
  });
}

bool RegistryKey::DeleteValue(std::string_view name) {
  Registry::WriteScope scope(*registry_);
  Registry::Database* db = registry_->db_.get();
  if (db == nullptr) return false;
  bool existed = false;
  const bool ok = db->Write([&] {
    sqlite3_stmt* s = db->Prepare(kDeleteValue);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, id_);
    BindName(s, 2, name);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    existed = rc == SQLITE_DONE && sqlite3_changes(db->db) > 0;
    return rc == SQLITE_DONE;
  });
  return ok && existed;
}

std::vector<std::pair<std::string, RegistryType>> RegistryKey::Values() const {
  std::lock_guard lock(registry_->mutex_);
  std::vector<std::pair<std::string, RegistryType>> values;
  Registry::Database* db = registry_->db_.get();
  sqlite3_stmt* s = db != nullptr ? db->Prepare(kListValues) : nullptr;
  if (s == nullptr) return values;
  sqlite3_bind_int64(s, 1, id_);
  while (sqlite3_step(s) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    values.emplace_back(
        std::string(text != nullptr ? text : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(s, 0))),
        static_cast<RegistryType>(sqlite3_column_int(s, 1)));
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return values;
}

std::vector<std::string> RegistryKey::SubKeys() const {
  std::lock_guard lock(registry_->mutex_);
  std::vector<std::string> names;
  Registry::Database* db = registry_->db_.get();
  sqlite3_stmt* s = db != nullptr ? db->Prepare(kListKeys) : nullptr;
  if (s == nullptr) return names;
  sqlite3_bind_int64(s, 1, id_);
  while (sqlite3_step(s) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    names.emplace_back(text != nullptr ? text : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return names;
}

}  // namespace zv
