#pragma once

// The program's settings tree: keys named by backslash-separated paths
// ("Software\Norvane\Zelvar\1.0\AppInst_0\Common"), each holding typed values (string,
// 32-bit integer, boolean, binary), kept in one SQLite file shared by every running copy.
//
// - Key paths and value names compare without regard to ASCII case, as the tree the settings
//   were designed for does; the spelling first written is the one kept.
// - Every write is a transaction of its own (or part of a Batch); WAL journal and a busy
//   time-out let several processes read and write at once without losing each other's
//   changes.
// - The file and its folder are created owner-only (0600 / 0700).
// - A file that is not a database of ours (corrupt, truncated, another program's) is moved
//   aside with a time stamp ("registry.sqlite3.bad-20261213-003512"), the user is told once
//   through the notifier, and the program starts from an empty tree: settings take their
//   defaults, never silently lost.
//
// Reads tell "absent" from "wrong type", so a caller can apply each value's own default.
// Errors are never thrown: reads return kError/kAbsent, writes return false.
//
// Thread-safe: one Registry per process, shared by the threads that need it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class Notifier;

enum class RegistryStatus {
  kOk,
  kAbsent,     // no such key or value
  kWrongType,  // the value exists with another type
  kError,      // the store could not be read
};

enum class RegistryType : int { kString = 1, kInteger = 2, kBoolean = 3, kBinary = 4 };

class Registry;

// A key of the tree, from Registry::OpenKey. Cheap to copy; valid while its Registry lives.
// Operations on a key that has been deleted meanwhile behave as on an absent key (reads
// return kAbsent, writes recreate nothing and return false).
class RegistryKey {
 public:
  const std::string& Path() const noexcept { return path_; }

  RegistryStatus ReadString(std::string_view name, std::string& out) const;
  RegistryStatus ReadInteger(std::string_view name, std::int32_t& out) const;
  RegistryStatus ReadBoolean(std::string_view name, bool& out) const;
  RegistryStatus ReadBinary(std::string_view name, std::vector<std::uint8_t>& out) const;

  bool WriteString(std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view name, std::int32_t value);
  bool WriteBoolean(std::string_view name, bool value);
  bool WriteBinary(std::string_view name, std::span<const std::uint8_t> value);

  bool DeleteValue(std::string_view name);
  // Names and types of the values, and the names of the direct sub-keys (last path
  // component), each sorted case-insensitively.
  std::vector<std::pair<std::string, RegistryType>> Values() const;
  std::vector<std::string> SubKeys() const;

 private:
  friend class Registry;
  RegistryKey(Registry& registry, std::int64_t id, std::string path)
      : registry_(&registry), id_(id), path_(std::move(path)) {}
  Registry* registry_;
  std::int64_t id_;
  std::string path_;
};

class Registry {
 public:
  // The store of this user: ${ZELVAR_HOME:-${XDG_CONFIG_HOME:-$HOME/.config}/zelvar}/registry.sqlite3.
  static std::string DefaultPath();

  // Opens or creates the store at `path` (its folder is created too). notifier (may be
  // null): told when a bad file had to be set aside, and once, on the first write that
  // fails, why the settings cannot be saved. A store that cannot be opened at all is not
  // told: IsOpen() is false and Problem() says why, and the caller decides whether the
  // program may go on without saving.
  explicit Registry(const std::string& path, Notifier* notifier = nullptr);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // False when even a fresh store could not be made (no writable folder): every read is
  // then kError and every write false.
  bool IsOpen() const noexcept;
  // For the user: why the store cannot be opened, or why the last failed write failed,
  // with the path and the system's reason ("The settings store /x/registry.sqlite3 cannot
  // be used: Is a directory."). Empty while nothing failed.
  std::string Problem() const;
  // True once a write was lost: it failed, or the store was never open. What the program
  // keeps in memory was then not saved.
  bool SavesLost() const noexcept { return savesLost_.load(); }
  const std::string& FilePath() const noexcept { return path_; }
  // The name the bad file was moved to at opening, empty when there was none.
  const std::string& SetAsidePath() const noexcept { return setAside_; }

  // The key at `path`; with create, it and every missing parent are created. nullopt when
  // it does not exist (and create is false) or the store failed.
  std::optional<RegistryKey> OpenKey(std::string_view path, bool create);
  bool KeyExists(std::string_view path);
  // Deletes the key with every value and sub-key under it; true when it existed.
  bool DeleteKey(std::string_view path);

  // Several writes as one transaction: nothing of them is seen by other processes before
  // the batch ends, and all of them are kept or none (a failed write rolls back at the end).
  // Batches nest (the outermost one commits).
  class Batch {
   public:
    explicit Batch(Registry& registry);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Registry& registry_;
  };

 private:
  friend class RegistryKey;
  struct Database;

  // Holds the store for one operation; a write (writes = true) that failed is recorded,
  // and the notifier told after the store is let go.
  class WriteScope {
   public:
    explicit WriteScope(Registry& registry, bool writes = true);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    Registry& registry_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool writes_;
  };

  std::string path_;
  std::string setAside_;
  Notifier* notifier_;
  std::unique_ptr<Database> db_;
  mutable std::recursive_mutex mutex_;
  std::string problem_;  // under mutex_
  bool told_ = false;    // under mutex_: the notifier heard of a failed write
  std::atomic<bool> savesLost_{false};
};

}  // namespace zv
