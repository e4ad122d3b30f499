/*
 * Tests Registry, a tree of keys holding typed named values (string, integer, boolean, binary)
 * that is kept in an SQLite file and reopened from it. The tests cover round trips of every type,
 * case folding of key and value names, sorted listings, deletion of subtrees, and nested batches
 * that act as one transaction. They also cover the modes of created folders and files, moving an
 * unusable file aside, reporting failures through a notifier, the default path taken from the
 * environment, and several processes sharing one file. Each test gets a fresh folder from the
 * fixture. Helpers fork child processes, either to drop root so permission failures really happen
 * or to start writers together behind a pipe gate. Children send their results back over pipes.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/settings_store.h"
#include "support/waiting.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes, so set-aside copies and damaged stores can be compared byte
// for byte. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and rewrites the file through a temporary stream. Binary mode passes embedded NULs and
// "\n" through unchanged, which matters when a store is written back with one byte altered.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits and drop the file-type
// bits, so results compare directly with 0700 or 0600. A failed stat is reported against the path;
// the zeroed struct then gives 0.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Gives each test its own temporary settings folder. dir_ and path_ are references into store_ and
// are declared after it, so they bind to an already constructed member.
class RegistryTest : public testing::Test {
 protected:
  test::TempSettingsStore store_{"zv_registry_"};
  const std::string& dir_ = store_.path();
  const std::string& path_ = store_.StorePath();
};

// --- values -------------------------------------------------------------------------------

using RegistryValues = RegistryTest;

// Every value is written by one Registry, which is destroyed at the end of the inner block, and
// read back by a second Registry opened on the same file, so the reads come from the file. The
// inputs cover an empty string, a string with an embedded NUL, non-ASCII bytes, both INT32
// extremes, an empty binary, and a 992-byte record.
TEST_F(RegistryValues, EveryTypeRoundTripsThroughTheFile) {
  // The length argument keeps the NUL, giving three characters; a plain literal would stop at "a".
  const std::vector<std::string> strings = {"", "Version 1.1.1.39", std::string("a\0b", 3),
                                            "Zürich \xE2\x82\xAC"};
  const std::vector<std::int32_t> integers = {0, -1, 2048, INT32_MIN, INT32_MAX};
  // Non-zero bytes at both ends of an otherwise zero record make a cut or a trim of trailing zeros
  // show in the comparison.
  Bytes record(992, 0);
  record[0] = 0x80;
  record[991] = 0xFF;
  const std::vector<Bytes> binaries = {{}, {0, 0, 0}, {0xFF, 0x00, 0x7F}, record};
  {
    Registry reg(path_);
    ASSERT_TRUE(reg.IsOpen());
    auto key = reg.OpenKey("Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\Common", true);
    ASSERT_TRUE(key);
    for (std::size_t i = 0; i < strings.size(); ++i)
      EXPECT_TRUE(key->WriteString("S" + std::to_string(i), strings[i]));
    for (std::size_t i = 0; i < integers.size(); ++i)
      EXPECT_TRUE(key->WriteInteger("I" + std::to_string(i), integers[i]));
    EXPECT_TRUE(key->WriteBoolean("B0", false));
    EXPECT_TRUE(key->WriteBoolean("B1", true));
    for (std::size_t i = 0; i < binaries.size(); ++i)
      EXPECT_TRUE(key->WriteBinary("X" + std::to_string(i), binaries[i]));
    // Writing I0 twice checks that a second write replaces the value rather than adding another;
    // the read below expects 0.
    EXPECT_TRUE(key->WriteInteger("I0", 17));  // overwritten …
    EXPECT_TRUE(key->WriteInteger("I0", 0));   // … and back
  }
  Registry reg(path_);
  auto key = reg.OpenKey("Software\\Norvane\\Zelvar\\1.0\\AppInst_0\\Common", false);
  ASSERT_TRUE(key);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // Outputs start with junk, so a read that reports kOk without filling its output fails the
    // comparison.
    std::string s = "junk";
    ASSERT_EQ(key->ReadString("S" + std::to_string(i), s), RegistryStatus::kOk);
    EXPECT_EQ(s, strings[i]);
  }
  for (std::size_t i = 0; i < integers.size(); ++i) {
    std::int32_t v = 12345;
    ASSERT_EQ(key->ReadInteger("I" + std::to_string(i), v), RegistryStatus::kOk);
    EXPECT_EQ(v, integers[i]);
  }
  bool b0 = true, b1 = false;
  EXPECT_EQ(key->ReadBoolean("B0", b0), RegistryStatus::kOk);
  EXPECT_EQ(key->ReadBoolean("B1", b1), RegistryStatus::kOk);
  EXPECT_FALSE(b0);
  EXPECT_TRUE(b1);
  for (std::size_t i = 0; i < binaries.size(); ++i) {
    // Starting from four bytes, reading X0 must leave the vector empty, so a read replaces the
    // vector rather than appending to it.
    Bytes x = {1, 2, 3, 4};
    ASSERT_EQ(key->ReadBinary("X" + std::to_string(i), x), RegistryStatus::kOk);
    EXPECT_EQ(x, binaries[i]);
  }
}

// Each stored type is read with each reader. A matching type gives kOk and any other gives
// kWrongType, never a conversion: the string "1" read as an integer is kWrongType. A name that
// does not exist gives kAbsent for every reader.
TEST_F(RegistryValues, ReadsTellAbsentFromWrongType) {
  Registry reg(path_);
  auto key = reg.OpenKey("K", true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->WriteString("s", "1"));
  ASSERT_TRUE(key->WriteInteger("i", 1));
  ASSERT_TRUE(key->WriteBoolean("b", true));
  ASSERT_TRUE(key->WriteBinary("x", Bytes{1}));

  // The locals only receive the output; the callers compare the status alone. The final kError is
  // reached only if type is none of the four listed enumerators.
  auto readAs = [&](RegistryType type, const std::string& name) {
    std::string s;
    std::int32_t i = 0;
    bool b = false;
    Bytes x;
    switch (type) {
      case RegistryType::kString: return key->ReadString(name, s);
      case RegistryType::kInteger: return key->ReadInteger(name, i);
      case RegistryType::kBoolean: return key->ReadBoolean(name, b);
      case RegistryType::kBinary: return key->ReadBinary(name, x);
    }
    return RegistryStatus::kError;
  };
  const std::vector<std::pair<std::string, RegistryType>> stored = {
      {"s", RegistryType::kString},
      {"i", RegistryType::kInteger},
      {"b", RegistryType::kBoolean},
      {"x", RegistryType::kBinary}};
  for (const auto& [name, storedType] : stored) {
    for (const auto& [unused, readType] : stored) {
      EXPECT_EQ(readAs(readType, name),
                readType == storedType ? RegistryStatus::kOk : RegistryStatus::kWrongType)
          << "value " << name << " read as type " << static_cast<int>(readType);
    }
  }
  for (const auto& [unused, readType] : stored) {
    EXPECT_EQ(readAs(readType, "missing"), RegistryStatus::kAbsent);
  }
  // "I" deletes the value stored as "i" because value names fold ASCII case. The second call
  // returns false because nothing is left to delete.
  EXPECT_TRUE(key->DeleteValue("I"));
  EXPECT_FALSE(key->DeleteValue("i"));
  EXPECT_EQ(readAs(RegistryType::kInteger, "i"), RegistryStatus::kAbsent);
}

// A write under another casing replaces the existing value, may change its type, and keeps the
// spelling stored first.
TEST_F(RegistryValues, NamesIgnoreAsciiCaseAndKeepTheFirstSpelling) {
  Registry reg(path_);
  auto key = reg.OpenKey("Common", true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->WriteBoolean("ReverseMouseWheel", true));
  ASSERT_TRUE(key->WriteInteger("REVERSEMOUSEWHEEL", 3));  // same value, now an integer
  std::int32_t v = 0;
  EXPECT_EQ(key->ReadInteger("reversemousewheel", v), RegistryStatus::kOk);
  EXPECT_EQ(v, 3);
  // Only ASCII letters fold: "Ä" and "ä" stay two names.
  ASSERT_TRUE(key->WriteString("\xC3\x84", "upper"));
  ASSERT_TRUE(key->WriteString("\xC3\xA4", "lower"));
  std::string s;
  EXPECT_EQ(key->ReadString("\xC3\x84", s), RegistryStatus::kOk);
  EXPECT_EQ(s, "upper");
  // Values() lists name and type pairs in sorted order. The ASCII name comes first, and the two
  // non-ASCII names follow with 0x84 before 0xA4 in their second byte.
  const std::vector<std::pair<std::string, RegistryType>> expected = {
      {"ReverseMouseWheel", RegistryType::kInteger},
      {"\xC3\x84", RegistryType::kString},
      {"\xC3\xA4", RegistryType::kString}};
  EXPECT_EQ(key->Values(), expected);
}

// --- keys ---------------------------------------------------------------------------------

using RegistryKeys = RegistryTest;

// With create false a missing path opens nothing and makes nothing. With create true every missing
// parent is made as well.
TEST_F(RegistryKeys, OpenCreatesParentsOnlyWhenAsked) {
  Registry reg(path_);
  EXPECT_FALSE(reg.OpenKey("Software\\Norvane\\Zelvar", false));
  EXPECT_FALSE(reg.KeyExists("Software"));
  auto key = reg.OpenKey("Software\\Norvane\\Zelvar", true);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Path(), "Software\\Norvane\\Zelvar");
  EXPECT_TRUE(reg.KeyExists("Software"));
  EXPECT_TRUE(reg.KeyExists("Software\\Norvane"));
  ASSERT_TRUE(key->WriteInteger("n", 7));

  // Separators doubled, leading or trailing, and another case: the same key, first spelling.
  for (const char* spelling : {"\\software\\\\NORVANE\\zelvar\\", "SOFTWARE\\Norvane\\Zelvar"}) {
    for (bool create : {false, true}) {
      auto same = reg.OpenKey(spelling, create);
      ASSERT_TRUE(same) << spelling;
      EXPECT_EQ(same->Path(), "Software\\Norvane\\Zelvar");
      std::int32_t n = 0;
      EXPECT_EQ(same->ReadInteger("N", n), RegistryStatus::kOk);
      EXPECT_EQ(n, 7);
    }
  }
  // An empty path opens the root even without create; its only sub-key is the one top-level key
  // made here.
  auto top = reg.OpenKey("", false);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->SubKeys(), std::vector<std::string>{"Software"});
}

// DeleteKey folds case and removes the key together with all its descendants. The parent A and the
// sibling B2 keep their values. Deleting the same key again returns false, and the root cannot be
// deleted.
TEST_F(RegistryKeys, DeleteKeyRemovesTheSubtreeAndStrandsItsHandles) {
  Registry reg(path_);
  auto a = reg.OpenKey("A", true);
  auto b = reg.OpenKey("A\\B", true);
  auto c = reg.OpenKey("A\\B\\C\\D", true);
  auto b2 = reg.OpenKey("A\\B2", true);
  ASSERT_TRUE(a && b && c && b2);
  ASSERT_TRUE(a->WriteInteger("v", 1));
  ASSERT_TRUE(b->WriteInteger("v", 2));
  ASSERT_TRUE(c->WriteBinary("v", Bytes{3}));
  ASSERT_TRUE(b2->WriteInteger("v", 4));

  EXPECT_TRUE(reg.DeleteKey("a\\b"));
  EXPECT_FALSE(reg.DeleteKey("A\\B"));
  EXPECT_FALSE(reg.DeleteKey(""));  // the root stays
  EXPECT_FALSE(reg.KeyExists("A\\B"));
  EXPECT_FALSE(reg.KeyExists("A\\B\\C"));
  EXPECT_FALSE(reg.KeyExists("A\\B\\C\\D"));
  EXPECT_EQ(a->SubKeys(), std::vector<std::string>{"B2"});
  std::int32_t v = 0;
  EXPECT_EQ(a->ReadInteger("v", v), RegistryStatus::kOk);
  EXPECT_EQ(b2->ReadInteger("v", v), RegistryStatus::kOk);

  // A handle of a deleted key: nothing to read, writes recreate nothing, even after a new
  // key of the same name exists.
  auto again = reg.OpenKey("A\\B", true);
  ASSERT_TRUE(again);
  // OpenKey returns an optional, so &*b is the address of the key object it holds, letting both
  // handles share one loop body.
  for (auto* stale : {&*b, &*c}) {
    EXPECT_EQ(stale->ReadInteger("v", v), RegistryStatus::kAbsent);
    EXPECT_FALSE(stale->WriteInteger("w", 5));
    EXPECT_FALSE(stale->DeleteValue("v"));
    EXPECT_TRUE(stale->Values().empty());
  }
  EXPECT_TRUE(again->Values().empty());
  EXPECT_TRUE(again->SubKeys().empty());
}

// Sorting folds ASCII case, so "a", "b" and "C" interleave regardless of case. "rx_1" precedes
// "RX_10" because a prefix sorts first. K\a\deeper does not appear among K's sub-keys.
TEST_F(RegistryKeys, ValuesAndSubKeysAreSortedIgnoringCase) {
  Registry reg(path_);
  auto key = reg.OpenKey("K", true);
  ASSERT_TRUE(key);
  for (const char* name : {"b", "C", "a", "RX_10", "rx_1"}) {
    ASSERT_TRUE(reg.OpenKey(std::string("K\\") + name, true));
    ASSERT_TRUE(key->WriteBoolean(name, true));
  }
  ASSERT_TRUE(reg.OpenKey("K\\a\\deeper", true));  // not a direct sub-key
  const std::vector<std::string> order = {"a", "b", "C", "rx_1", "RX_10"};
  EXPECT_EQ(key->SubKeys(), order);
  const auto values = key->Values();
  ASSERT_EQ(values.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(values[i].first, order[i]);
    EXPECT_EQ(values[i].second, RegistryType::kBoolean);
  }
}

// --- batches ------------------------------------------------------------------------------

using RegistryBatch = RegistryTest;

// Two Registry objects on one path stand for two processes. Only the end of the outermost batch
// makes its writes visible to the other connection. The end of the inner batch publishes nothing,
// even though the writer already reads its own writes.
TEST_F(RegistryBatch, NestedBatchIsSeenByOthersOnlyWhenTheOutermostEnds) {
  Registry writer(path_);
  Registry reader(path_);  // a connection of its own, as another process has
  auto key = writer.OpenKey("K", true);
  ASSERT_TRUE(key);
  std::int32_t v = 0;
  {
    Registry::Batch outer(writer);
    ASSERT_TRUE(key->WriteInteger("a", 1));
    {
      Registry::Batch inner(writer);
      ASSERT_TRUE(key->WriteInteger("b", 2));
    }
    EXPECT_EQ(key->ReadInteger("b", v), RegistryStatus::kOk);  // own writes are visible
    auto seen = reader.OpenKey("K", false);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->ReadInteger("a", v), RegistryStatus::kAbsent);
    EXPECT_EQ(seen->ReadInteger("b", v), RegistryStatus::kAbsent);
  }
  auto seen = reader.OpenKey("K", false);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->ReadInteger("a", v), RegistryStatus::kOk);
  EXPECT_EQ(seen->ReadInteger("b", v), RegistryStatus::kOk);
}

// A failed write anywhere in a batch, here inside an inner batch, discards everything when the
// outermost batch ends. "kept" stays 1, "new" and "after" are gone, and K\Sub was never made.
// Writes after the failure still return true, yet they are discarded as well.
TEST_F(RegistryBatch, OneFailedWriteDiscardsTheWholeBatch) {
  Registry reg(path_);
  auto key = reg.OpenKey("K", true);
  auto doomed = reg.OpenKey("Gone", true);
  ASSERT_TRUE(key && doomed);
  ASSERT_TRUE(key->WriteInteger("kept", 1));
  // Deleting Gone turns doomed into a stale handle whose writes fail; this is how the test forces
  // a failure inside a batch.
  ASSERT_TRUE(reg.DeleteKey("Gone"));
  {
    Registry::Batch batch(reg);
    EXPECT_TRUE(key->WriteInteger("kept", 2));
    EXPECT_TRUE(key->WriteString("new", "x"));
    EXPECT_TRUE(reg.OpenKey("K\\Sub", true));
    {
      Registry::Batch inner(reg);
      EXPECT_FALSE(doomed->WriteInteger("v", 3));  // its key was deleted
    }
    EXPECT_TRUE(key->WriteBoolean("after", true));
  }
  std::int32_t v = 0;
  std::string s;
  bool b = false;
  EXPECT_EQ(key->ReadInteger("kept", v), RegistryStatus::kOk);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(key->ReadString("new", s), RegistryStatus::kAbsent);
  EXPECT_EQ(key->ReadBoolean("after", b), RegistryStatus::kAbsent);
  EXPECT_FALSE(reg.KeyExists("K\\Sub"));
  // The store goes on as before.
  EXPECT_TRUE(key->WriteInteger("kept", 5));
  EXPECT_EQ(key->ReadInteger("kept", v), RegistryStatus::kOk);
  EXPECT_EQ(v, 5);
}

// A batch belongs to the thread that opened it. A write made by another thread through the same
// Registry and key while the batch is open survives the batch's rollback, while the batch's own
// write "mine" is discarded.
TEST_F(RegistryBatch, AnotherThreadsWriteStaysOutOfTheBatch) {
  Registry reg(path_);
  auto key = reg.OpenKey("K", true);
  auto doomed = reg.OpenKey("Gone", true);
  ASSERT_TRUE(key && doomed);
  ASSERT_TRUE(reg.DeleteKey("Gone"));
  std::thread other;
  {
    Registry::Batch batch(reg);
    EXPECT_TRUE(key->WriteInteger("mine", 1));
    other = std::thread([&] { EXPECT_TRUE(key->WriteInteger("theirs", 2)); });
    // Give the other thread time to reach its write: had it gone into this transaction, the
    // rollback below would take it away.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This failure makes the batch roll back when it ends.
    EXPECT_FALSE(doomed->WriteInteger("v", 3));
  }
  // The thread is joined only after the batch ends. If its write has to wait for the batch,
  // joining inside the block would never return.
  other.join();
  std::int32_t v = 0;
  EXPECT_EQ(key->ReadInteger("mine", v), RegistryStatus::kAbsent);
  EXPECT_EQ(key->ReadInteger("theirs", v), RegistryStatus::kOk);
  EXPECT_EQ(v, 2);
}

// --- the file -----------------------------------------------------------------------------

using RegistryFile = RegistryTest;

// Sets the process umask for one scope. umask returns the previous mask, which the initializer
// keeps and the destructor puts back, so later tests see the mask they started with.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// Folders the store creates must be 0700 and the database with its -wal and -shm files 0600,
// whatever the umask. A mask of 0 must not widen the modes. A mask of 0277 would otherwise narrow
// them: 0700 & ~0277 is 0500, a folder with no owner write.
TEST_F(RegistryFile, OwnerOnlyWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    // Each mask gets its own missing folder two levels deep, so both levels are created under that
    // mask.
    const std::string top = dir_ + "/new" + std::to_string(mask);
    const std::string path = top + "/zelvar/registry.sqlite3";
    UmaskScope scope(mask);
    Registry reg(path);
    ASSERT_TRUE(reg.IsOpen());
    auto key = reg.OpenKey("K", true);
    ASSERT_TRUE(key && key->WriteInteger("v", 1));  // brings up the -wal and -shm files
    EXPECT_EQ(ModeOf(top), 0700u);
    EXPECT_EQ(ModeOf(top + "/zelvar"), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(path + suffix), 0600u);
  }
  // A folder that exists keeps its mode.
  const std::string shared = dir_ + "/shared";
  // mkdir's mode is filtered by the current umask, so chmod then sets exactly 0755. The store must
  // leave that mode alone and still make its own file 0600.
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  Registry reg(shared + "/registry.sqlite3");
  ASSERT_TRUE(reg.IsOpen());
  EXPECT_EQ(ModeOf(shared), 0755u);
  EXPECT_EQ(ModeOf(shared + "/registry.sqlite3"), 0600u);
}

// Makes a file at `path` that is not a usable store of ours.
using BadFileMaker = std::function<void(const std::string& path)>;

// Writing 200 values of 100 bytes makes the file larger than 16384 bytes, which the assertion
// checks. Cutting it to half its size removes data while the start of the file is kept.
void MakeTruncatedStore(const std::string& path) {
  {
    Registry reg(path);
    auto key = reg.OpenKey("Software\\Norvane\\Zelvar", true);
    ASSERT_TRUE(key);
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(key->WriteBinary("v" + std::to_string(i), Bytes(100, 0x55)));
    }
  }
  const auto size = fs::file_size(path);
  ASSERT_GT(size, 16384u);
  fs::resize_file(path, size / 2);
}

// Plain text, not a database at all.
void MakeTextFile(const std::string& path) { WriteFile(path, "[Settings]\nColour=blue\n"); }

// A valid SQLite database whose only table is unlike the store's own tables.
void MakeForeignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "CREATE TABLE bookmarks(url TEXT, title TEXT);"
                         "INSERT INTO bookmarks VALUES('https://example.org', 'Example');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// A key name damaged in the table but not in its index: every page reads fine (quick_check
// passes), but the key can no longer be found by name.
void MakeDamagedKeyName(const std::string& path) {
  {
    // The key is created and its Registry closed, so its name is in the file before the bytes are
    // edited.
    Registry reg(path);
    ASSERT_TRUE(reg.OpenKey("Software\\Norvane\\Zelvar\\DamagedKeyName", true));
  }
  std::string bytes = ReadFile(path);
  // The first match is changed; the check on the next line makes sure a second, unchanged copy of
  // the name remains in the file.
  const std::size_t at = bytes.find("DamagedKeyName");
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(bytes.find("DamagedKeyName", at + 1), std::string::npos) << "the index holds the name too";
  // Offset 13 is the last letter of the 14-character name.
  bytes[at + 13] = 'f';  // "DamagedKeyNamf": the same place in the sort order
  WriteFile(path, bytes);
  // quick_check must still report "ok", so the store has to detect this damage by its own checks
  // rather than by SQLite's page-level check.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

// For each kind of bad file, opening moves it to the path plus ".bad-" and a stamp, with its bytes
// unchanged, and sends exactly one message naming both paths. The store then starts empty and
// accepts writes. Reopening finds the new store valid: nothing is moved, no new message is sent,
// and the mode is 0600.
TEST_F(RegistryFile, BadFileIsSetAsideOnceAndTheStoreStartsEmpty) {
  const std::vector<std::pair<const char*, BadFileMaker>> cases = {
      {"truncated store", MakeTruncatedStore},
      {"damaged key name", MakeDamagedKeyName},
      {"text file", MakeTextFile},
      {"another program's database", MakeForeignDatabase}};
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    // The folder is emptied for each case, so files set aside by an earlier case cannot clash with
    // the next one.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    make(path_);
    // An ASSERT inside a helper only returns from the helper; HasFatalFailure stops the test here
    // instead.
    if (testing::Test::HasFatalFailure()) return;
    const std::string original = ReadFile(path_);
    test::CollectingNotifier notifier;
    {
      Registry reg(path_, &notifier);
      ASSERT_TRUE(reg.IsOpen());
      const std::string aside = reg.SetAsidePath();
      ASSERT_FALSE(aside.empty());
      EXPECT_EQ(aside.rfind(path_ + ".bad-", 0), 0u) << aside;
      EXPECT_EQ(ReadFile(aside), original);
      const auto texts = notifier.Texts();
      ASSERT_EQ(texts.size(), 1u);
      // The original path followed by a space shows the message names that file itself, not only
      // the set-aside name, which also starts with path_ but goes on with ".bad-".
      EXPECT_NE(texts[0].find(path_ + " "), std::string::npos) << texts[0];
      EXPECT_NE(texts[0].find(aside), std::string::npos) << texts[0];

      auto root = reg.OpenKey("", false);
      ASSERT_TRUE(root);
      EXPECT_TRUE(root->SubKeys().empty());
      EXPECT_TRUE(root->Values().empty());
      auto key = reg.OpenKey("Software\\Norvane\\Zelvar", true);
      ASSERT_TRUE(key && key->WriteString("Version", "Version 1.1.1.39"));
    }
    Registry reg(path_, &notifier);  // the fresh store is ours: nothing more to tell
    EXPECT_TRUE(reg.SetAsidePath().empty());
    EXPECT_EQ(notifier.Texts().size(), 1u);
    auto key = reg.OpenKey("Software\\Norvane\\Zelvar", false);
    std::string version;
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("Version", version), RegistryStatus::kOk);
    EXPECT_EQ(ModeOf(path_), 0600u);
  }
}

// Formats a time as local YYYYMMDD-HHMMSS, the stamp the test expects in set-aside names. The 15
// characters and the NUL fit in 32 bytes.
std::string LocalStamp(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// The plain name and "-1" are taken for three seconds starting now. If opening happens within
// those seconds it must pick "-2"; if it runs later, the plain name of that later second. No
// occupied file may be changed.
TEST_F(RegistryFile, SetAsideNameSkipsNamesInUse) {
  // Occupy the plain name and "-1" for the next few seconds; opening then has to take "-2"
  // (unless it ran past them, which is then the plain name of a later second).
  const std::time_t start = std::time(nullptr);
  std::set<std::string> occupied;
  for (std::time_t t = start; t < start + 3; ++t) {
    const std::string base = path_ + ".bad-" + LocalStamp(t);
    for (const std::string& name : {base, base + "-1"}) {
      WriteFile(name, "occupied " + name);
      occupied.insert(name);
    }
  }
  MakeTextFile(path_);
  test::CollectingNotifier notifier;
  Registry reg(path_, &notifier);
  ASSERT_TRUE(reg.IsOpen());
  const std::string aside = reg.SetAsidePath();
  ASSERT_EQ(aside.rfind(path_ + ".bad-", 0), 0u) << aside;
  // The stamp ends 20 characters after path_: five for ".bad-" and 15 for the stamp. For a
  // 4-character path it ends at 24.
  const std::size_t stampEnd = path_.size() + std::string(".bad-YYYYMMDD-HHMMSS").size();
  const std::string base = aside.substr(0, stampEnd);
  EXPECT_EQ(aside.substr(stampEnd), occupied.count(base) ? "-2" : "") << aside;
  EXPECT_EQ(ReadFile(aside), "[Settings]\nColour=blue\n");
  for (const std::string& name : occupied) EXPECT_EQ(ReadFile(name), "occupied " + name);
  EXPECT_EQ(notifier.Texts().size(), 1u);
}

// What a child process saw of a store: whether it opened, what it said, what it told.
struct StoreOutcome {
  // Each field crosses the pipe as text. problem takes one line and each told entry one line, so a
  // newline inside either would be read back as separate lines. What open means is set by each
  // test.
  bool open = false;
  bool savesLost = false;
  std::string problem;
  std::vector<std::string> told;
};

// Runs `body` in a child process as an ordinary user (root reads and writes whatever the
// modes say, so a read-only file means nothing to it): when the tests run as root, the
// child becomes nobody and `dir` is given to it first. The outcome comes back line by line.
StoreOutcome AsOrdinaryUser(const std::string& dir,
                            const std::function<StoreOutcome()>& body) {
  // As root, the child would pass every mode check, so the child takes this user and group id
  // instead.
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    // lchown changes the links themselves rather than their targets, so a link to nothing does not
    // make the call fail.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    EXPECT_EQ(::lchown(dir.c_str(), kNobody, kNobody), 0);
    // The test's own folder above it (owner-only) must let nobody through.
    const fs::path above = fs::path(dir).parent_path();
    // The parent folder is widened only when it is the test's own temporary folder, and only by
    // the others-execute bit, so the child can pass through it.
    if (above.string().rfind(::testing::TempDir() + "zv_", 0) == 0) {
      fs::permissions(above, fs::perms::others_exec, fs::perm_options::add);
    }
  }
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // Supplementary groups and the group id are dropped before the user id, since after setuid the
    // process could no longer change its groups. Exit code 3 marks a failed drop.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(3);
    }
    const StoreOutcome o = body();
    // The first line holds two digits for open and savesLost, the second the problem, and each
    // further line one notifier text.
    std::string text = std::string(o.open ? "1" : "0") + (o.savesLost ? "1" : "0") + "\n" +
                       o.problem + "\n";
    for (const std::string& t : o.told) text += t + "\n";
    // Writes in a loop because a pipe write may take only part of the text; exit code 4 marks a
    // failed write. _exit leaves without running the parent's exit handlers in the child.
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(out[1], text.data() + at, text.size() - at);
      if (n <= 0) ::_exit(4);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads until end of file, which comes once the child has exited. The parent closed its own
  // write end just before, otherwise this read would never see end of file.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  StoreOutcome o;
  std::istringstream lines(text);
  std::string line;
  // A malformed first line leaves open and savesLost false, which the callers' expectations then
  // report.
  if (std::getline(lines, line) && line.size() == 2) {
    o.open = line[0] == '1';
    o.savesLost = line[1] == '1';
  }
  std::getline(lines, o.problem);
  while (std::getline(lines, line)) o.told.push_back(line);
  return o;
}

// In each case a fault in the folder makes the store unusable. Opening it as an ordinary user must
// fail quietly: it is not open, no key is made, the root does not exist, and an empty batch does
// nothing. SavesLost is set, Problem names the folder and the reason, and the notifier is left
// silent.
TEST_F(RegistryFile, StoreThatCannotBeUsedSaysWhereAndWhy) {
  struct Case {
    const char* name;
    // Makes the fault in the folder; returns the store path to open.
    std::function<std::string(const std::string& dir)> make;
    const char* reason;  // the system's reason, as the user reads it
  };
  const std::vector<Case> cases = {
      {"the settings folder is a file",
       [](const std::string& dir) {
         // A file stands where the folder has to be created.
         WriteFile(dir + "/zelvar", "x");
         return dir + "/zelvar/registry.sqlite3";
       },
       "Not a directory"},
      {"the store is a folder",
       [](const std::string& dir) {
         fs::create_directory(dir + "/registry.sqlite3");
         return dir + "/registry.sqlite3";
       },
       "Is a directory"},
      {"the store is a link to nothing",
       [](const std::string& dir) {
         // The link's target folder does not exist. The expected reason is the store's own wording
         // rather than the system's message.
         fs::create_symlink(dir + "/gone/registry.sqlite3", dir + "/registry.sqlite3");
         return dir + "/registry.sqlite3";
       },
       "a link to a file that does not exist"},
      {"the settings folder is read-only",
       [](const std::string& dir) {
         fs::create_directory(dir + "/zelvar");
         // Only read and search are allowed, so no file can be created inside; this fails only for
         // a user who is not root.
         fs::permissions(dir + "/zelvar", fs::perms::owner_read | fs::perms::owner_exec);
         return dir + "/zelvar/registry.sqlite3";
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder named after its index in cases.
    const std::string dir = dir_ + "/" + std::to_string(&c - cases.data());
    fs::create_directory(dir);
    const std::string path = c.make(dir);
    const StoreOutcome o = AsOrdinaryUser(dir, [&] {
      test::CollectingNotifier notifier;
      StoreOutcome r;
      Registry reg(path, &notifier);
      r.open = reg.IsOpen();
      // Everything fails quietly: no key, no exception, no message box.
      r.open = r.open || reg.OpenKey("K", true).has_value() || reg.KeyExists("");
      { Registry::Batch batch(reg); }
      r.savesLost = reg.SavesLost();
      r.problem = reg.Problem();
      r.told = notifier.Texts();
      return r;
    });
    EXPECT_FALSE(o.open);
    EXPECT_TRUE(o.savesLost) << "a key asked for was not made";
    EXPECT_NE(o.problem.find(fs::path(path).parent_path().string()),
              std::string::npos)
        << o.problem;
    EXPECT_NE(o.problem.find(c.reason), std::string::npos) << o.problem;
    EXPECT_TRUE(o.told.empty()) << "opening is the caller's to tell";
  }
}

// A store with Kept=7 is made owner-read-only. As an ordinary user, the read must work and both
// writes must fail. The failure is reported once, and that message equals Problem and names the
// path and "readonly".
TEST_F(RegistryFile, ReadOnlyStoreIsReadAndItsFirstFailedSaveIsToldOnce) {
  {
    Registry reg(path_);
    ASSERT_TRUE(reg.OpenKey("Software\\Zelvar", true)->WriteInteger("Kept", 7));
  }
  fs::permissions(path_, fs::perms::owner_read);
  const StoreOutcome o = AsOrdinaryUser(dir_, [&] {
    test::CollectingNotifier notifier;
    StoreOutcome r;
    Registry reg(path_, &notifier);
    std::int32_t kept = 0;
    auto key = reg.OpenKey("Software\\Zelvar", false);
    const bool read = key && key->ReadInteger("Kept", kept) == RegistryStatus::kOk && kept == 7;
    // The second write runs only if the first returned false; wrote stays false only when both
    // fail.
    const bool wrote = key && (key->WriteInteger("Kept", 8) || key->WriteInteger("Other", 9));
    r.open = reg.IsOpen() && read && !wrote;
    r.savesLost = reg.SavesLost();
    r.problem = reg.Problem();
    r.told = notifier.Texts();
    return r;
  });
  EXPECT_TRUE(o.open) << "the settings are read; both writes fail";
  EXPECT_TRUE(o.savesLost);
  ASSERT_EQ(o.told.size(), 1u) << "told once, not on every failed write";
  EXPECT_EQ(o.told[0], o.problem);
  EXPECT_NE(o.problem.find(path_), std::string::npos) << o.problem;
  EXPECT_NE(o.problem.find("readonly"), std::string::npos) << o.problem;
}

TEST_F(RegistryFile, SaveThatDoesNotFitIsToldOnceAndTheProgramKnowsItWasLost) {
  const StoreOutcome o = AsOrdinaryUser(dir_, [&] {
    test::CollectingNotifier notifier;
    StoreOutcome r;
    Registry reg(path_, &notifier);
    auto key = reg.OpenKey("Software\\Zelvar", true);
    // Before any limit is set, the small write succeeds and no problem is recorded.
    r.open = reg.IsOpen() && key && key->WriteInteger("Small", 1) && !reg.SavesLost() &&
             reg.Problem().empty();
    // A file-size limit fails the write as a full disk does, without the signal that would
    // end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The 64 KiB file-size limit is far below the 256 KiB values written next.
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Bytes big(256 * 1024, 0x5A);
    // A second big write must fail as well without another message; the notifier must hold only
    // one text at the end.
    const bool first = key && key->WriteBinary("Big", big);
    const bool second = key && key->WriteBinary("Big2", big);
    // In a batch the write itself succeeds and the commit fails: lost all the same.
    { Registry::Batch batch(reg); key->WriteBinary("Big3", big); }
    r.open = r.open && !first && !second;
    r.savesLost = reg.SavesLost();
    r.problem = reg.Problem();
    r.told = notifier.Texts();
    return r;
  });
  EXPECT_TRUE(o.open) << "the small write is kept, the big ones fail";
  EXPECT_TRUE(o.savesLost);
  ASSERT_EQ(o.told.size(), 1u) << "told once, not on every failed write";
  EXPECT_EQ(o.told[0].rfind("Settings could not be saved to " + path_ + ": ", 0), 0u) << o.told[0];
  // Being longer than the prefix plus ": ." means at least two characters of reason follow the
  // colon and space.
  EXPECT_GT(o.told[0].size(), ("Settings could not be saved to " + path_ + ": .").size()) << "a reason";
  EXPECT_EQ(o.problem, o.told[0]);
}


// ZELVAR_HOME holds the store directly, and a trailing slash is dropped. Otherwise the path is
// XDG_CONFIG_HOME/zelvar, and after that HOME/.config/zelvar. An empty variable counts as unset.
TEST(RegistryPath, DefaultPathFollowsTheEnvironment) {
  struct Case {
    const char* zelvarHome;
    const char* xdgConfigHome;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/z", "/x", "/h", "/z/registry.sqlite3"},
      {"/z/", nullptr, "/h", "/z/registry.sqlite3"},
      {"", "/x", "/h", "/x/zelvar/registry.sqlite3"},
      {nullptr, "/x", "/h", "/x/zelvar/registry.sqlite3"},
      {nullptr, "", "/h", "/h/.config/zelvar/registry.sqlite3"},
      {nullptr, nullptr, "/h", "/h/.config/zelvar/registry.sqlite3"},
  };
  const char* names[] = {"ZELVAR_HOME", "XDG_CONFIG_HOME", "HOME"};
  // Keeps whether each variable was set as well as its value, so one that was unset is unset again
  // afterwards rather than set to an empty string.
  std::vector<std::pair<bool, std::string>> saved;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    saved.emplace_back(v != nullptr, v != nullptr ? v : "");
  }
  for (const Case& c : cases) {
    const char* values[] = {c.zelvarHome, c.xdgConfigHome, c.home};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) {
        ::setenv(names[i], values[i], 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
    EXPECT_EQ(Registry::DefaultPath(), c.expected);
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i].first) {
      ::setenv(names[i], saved[i].second.c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}

// --- several processes --------------------------------------------------------------------

using RegistryProcesses = RegistryTest;

// Runs `body` in a child process that first waits until `gate` is closed by the parent;
// the child's exit code is 0 when body returned true.
pid_t RunChild(int gate[2], const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  // The child reads the gate until every write end is closed. It closes its own copy first;
  // otherwise it would hold the pipe open itself and wait forever. When the parent closes its
  // copy, all children start together.
  if (pid == 0) {
    ::close(gate[1]);
    char c;
    while (::read(gate[0], &c, 1) > 0) {
    }
    ::_exit(body() ? 0 : 1);
  }
  // The parent gets the child's pid, or -1 if fork failed, which callers check with ASSERT_GT.
  return pid;
}

bool ExitedCleanly(pid_t pid) {
  int status = 0;
  // False when the wait fails, when the child was ended by a signal, or when it exited with a
  // non-zero code.
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two processes each write 500 integers under their own key, both starting before the file exists.
// Every value must come back: writer 1 at index 7 stores 100007. The count check rules out extra
// values.
TEST_F(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
  constexpr int kValues = 500;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  // Both start on a store that does not exist yet: they also race to create it.
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    children.push_back(RunChild(gate, [&, writer] {
      Registry reg(path_);
      auto key = reg.OpenKey("Software\\Zelvar\\AppInst_" + std::to_string(writer), true);
      if (!key) return false;
      for (int i = 0; i < kValues; ++i) {
        if (!key->WriteInteger("V" + std::to_string(i), writer * 100000 + i)) return false;
      }
      return true;
    }));
    ASSERT_GT(children.back(), 0);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // both writers go
  // Waiting before reopening makes sure both children have finished writing.
  for (pid_t pid : children) EXPECT_TRUE(ExitedCleanly(pid));

  Registry reg(path_);
  for (int writer = 0; writer < 2; ++writer) {
    auto key = reg.OpenKey("Software\\Zelvar\\AppInst_" + std::to_string(writer), false);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Values().size(), static_cast<std::size_t>(kValues));
    for (int i = 0; i < kValues; ++i) {
      std::int32_t v = -1;
      ASSERT_EQ(key->ReadInteger("V" + std::to_string(i), v), RegistryStatus::kOk);
      EXPECT_EQ(v, writer * 100000 + i);
    }
  }
}

// Twelve rounds alternate a text file and a truncated store, each opened by four processes at
// once. Exactly one process may report moving the file, and all four Copy keys must remain. So no
// copy moved aside a fresh store another copy had already made, and none gave up on a file moved
// under it.
TEST_F(RegistryProcesses, CopiesStartingOnOneBadFileMoveItOnceAndKeepTheFreshStore) {
  // The faults this looks for (a second copy moving the first one's fresh store, or giving
  // up on a file moved under it) need the copies to meet; several rounds make that likely.
  constexpr int kCopies = 4;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    if (round % 2 == 0) {
      MakeTextFile(path_);
    } else {
      MakeTruncatedStore(path_);
      if (testing::Test::HasFatalFailure()) return;
    }
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    // Each child writes a single byte; a one-byte pipe write is not split, so the reports cannot
    // interleave.
    int report[2];  // each copy writes 'm' when it moved the file, 'k' when it did not
    ASSERT_EQ(::pipe(report), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
      children.push_back(RunChild(gate, [&, copy] {
        Registry reg(path_);
        auto key = reg.OpenKey("Copy" + std::to_string(copy), true);
        if (!key || !key->WriteInteger("n", copy)) return false;
        // A copy reports 'm' only when its own Registry set the file aside.
        const char c = reg.SetAsidePath().empty() ? 'k' : 'm';
        return ::write(report[1], &c, 1) == 1;
      }));
      ASSERT_GT(children.back(), 0);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) EXPECT_TRUE(ExitedCleanly(pid));
    ::close(report[1]);
    // The parent closed its write end, so this read stops at end of file once every child has
    // exited.
    std::string reports;
    char c;
    while (::read(report[0], &c, 1) == 1) reports += c;
    ::close(report[0]);
    EXPECT_EQ(reports.size(), static_cast<std::size_t>(kCopies));
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 'm'), 1) << reports;

    Registry reg(path_);
    for (int copy = 0; copy < kCopies; ++copy) {
      EXPECT_TRUE(reg.KeyExists("Copy" + std::to_string(copy))) << copy;
    }
  }
}

// The parent writes 1 before it releases the child; the child must read 1 and write 2. The parent
// then reads 2 through the key it opened earlier, so an open store sees another process's later
// commit.
TEST_F(RegistryProcesses, WhatOneWritesTheOtherReads) {
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t child = RunChild(gate, [&] {
    Registry reg(path_);
    auto key = reg.OpenKey("Control", false);
    std::int32_t running = 0;
    if (!key || key->ReadInteger("RunningAppInstances", running) != RegistryStatus::kOk ||
        running != 1) {
      return false;
    }
    return key->WriteInteger("RunningAppInstances", 2);
  });
  ASSERT_GT(child, 0);
  ::close(gate[0]);
  // Only gate[1] is still held, so the child stays blocked until after the parent's write of 1.
  Registry reg(path_);  // open before the child writes: an open store sees later changes
  auto key = reg.OpenKey("Control", true);
  ASSERT_TRUE(key && key->WriteInteger("RunningAppInstances", 1));
  ::close(gate[1]);
  // Waiting for the child makes sure its write of 2 is done before the parent reads.
  EXPECT_TRUE(ExitedCleanly(child));
  std::int32_t running = 0;
  EXPECT_EQ(key->ReadInteger("RunningAppInstances", running), RegistryStatus::kOk);
  EXPECT_EQ(running, 2);
}

}  // namespace
}  // namespace zv
