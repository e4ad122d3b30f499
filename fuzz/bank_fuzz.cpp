// libFuzzer target for the memory bank readers (built and run by scripts/fuzz bank): the
// bank file parser and the EiBi and Perseus schedule parsers and importers, all fed the
// same input.
//
// Bank text: a failed parse leaves the rows alone; a parsed table written out and parsed
// again must give the same cells, where the written bytes can carry them (every character
// in Windows-1252, bytes that do not also read as UTF-8, no other separator candidate in
// the first two rows).
//
// Schedules: every memory has a frequency of digits, S "Y", Mode "AM" and texts within the
// format's limits; progress ends at the input's size; the file importers give the table
// the parsers' memories.
//
// Besides the sanitizers' findings, a broken rule aborts the run.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "memory/bank_file.h"
#include "memory/bank_table.h"
#include "memory/schedule_import.h"
#include "memory/text_encoding.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string g_dir;

void Require(bool ok) {
  if (!ok) std::abort();
}

void Store(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    Require(n > 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool FitsWindows1252(const std::string& utf8) {
  return zv::Windows1252ToUtf8(zv::Utf8ToWindows1252(utf8)) == utf8;
}

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

Rows Cells(const zv::BankTable& table) {
  Rows cells(static_cast<std::size_t>(table.RowCount()));
  for (int r = 0; r < table.RowCount(); ++r) {
    for (int c = 0; c < table.ColumnCount(); ++c) cells[r].push_back(table.Cell(r, c));
  }
  return cells;
}

void FuzzBankText(std::string_view bytes) {
  const Rows untouched{{"untouched"}};
  Rows rows = untouched;
  std::string error;
  if (!zv::ParseBankText(bytes, rows, error)) {
    Require(rows == untouched && !error.empty());
    return;
  }
  Require(!rows.empty());
  bool carried = true;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const std::string& cell : rows[r]) {
      Require(zv::IsValidUtf8(cell));
      carried = carried && FitsWindows1252(cell);
      // The reader takes the separator from the first two lines, so another candidate
      // there can outnumber the written commas.
      carried = carried && (r > 1 || cell.find_first_of(";#\t|@*-+&") == std::string::npos);
    }
  }
  zv::BankTable table;
  table.ReplaceAll(std::move(rows));
  const std::string written = zv::WriteBankText(table);
  Rows again;
  Require(zv::ParseBankText(written, again, error));
  // Written bytes that happen to be UTF-8 as well read back as UTF-8.
  if (!carried || (zv::IsValidUtf8(written) && !IsAscii(written))) return;
  zv::BankTable reread;
  reread.ReplaceAll(std::move(again));
  Require(Cells(reread) == Cells(table));
}

void RequireMemories(const std::vector<zv::BankRow>& rows, std::size_t maxUtc,
                     std::size_t maxDescription, bool utf8) {
  for (const zv::BankRow& row : rows) {
    Require(!row.frequency.empty() &&
            row.frequency.find_first_not_of("0123456789") == std::string::npos);
    Require(row.stored == "Y" && row.mode == "AM");
    Require(zv::Utf8CharCount(row.utc) <= maxUtc &&
            zv::Utf8CharCount(row.description) <= maxDescription);
    Require(row.utc.find('\n') == std::string::npos &&
            row.description.find('\n') == std::string::npos);
    // Cuts fall between characters.
    Require(!utf8 || (zv::IsValidUtf8(row.utc) && zv::IsValidUtf8(row.description)));
  }
}

// The table as set by an import of `rows`: SetCell turns lone CRs and vertical tabs into
// CR LF, so texts are compared where they hold neither.
void RequireTableHolds(const zv::BankTable& table, const std::vector<zv::BankRow>& rows) {
  Require(table.RowCount() == static_cast<int>(rows.size()) + 1);
  for (int r = 1; r < table.RowCount(); ++r) {
    const zv::BankRow& want = rows[static_cast<std::size_t>(r - 1)];
    const zv::BankRow got = table.Row(r);
    Require(table.Cell(r, zv::kBankMarker).empty());
    Require(got.frequency == want.frequency && got.stored == want.stored &&
            got.mode == want.mode);
    for (const auto& [g, w] : {std::pair{&got.utc, &want.utc},
                               std::pair{&got.description, &want.description}}) {
      Require(w->find_first_of("\r\v") != std::string::npos || *g == *w);
    }
  }
}

using Parser = std::vector<zv::BankRow> (*)(std::istream&, const zv::ImportProgress&);
using Importer = zv::ImportResult (*)(const std::string&, zv::BankTable&,
                                      const zv::ImportProgress&);

void FuzzSchedule(std::string_view bytes, Parser parse, Importer import, std::size_t maxUtc,
                  std::size_t maxDescription) {
  const bool utf8 = zv::IsValidUtf8(bytes);
  std::istringstream in{std::string(bytes)};
  std::uint64_t lastDone = 0, lastTotal = 0;
  const std::vector<zv::BankRow> rows = parse(in, [&](std::uint64_t done, std::uint64_t total) {
    Require(done >= lastDone && done <= total);
    lastDone = done;
    lastTotal = total;
  });
  Require(lastDone == bytes.size() && lastTotal == bytes.size());
  RequireMemories(rows, maxUtc, maxDescription, utf8);
  const auto lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
  Require(rows.size() <= static_cast<std::size_t>(lines));

  const std::string path = g_dir + "/schedule";
  Store(path, bytes);
  zv::BankTable table;
  table.SetCell(1, zv::kBankMarker, "marker");
  const zv::ImportResult result = import(path, table, {});
  Require(result.opened && result.rows >= 0);
  if (result.rows == 0) {
    Require(table.RowCount() == zv::BankTable::kNewBankRows &&
            table.Cell(1, zv::kBankMarker) == "marker");
  }
  if (utf8) {
    Require(static_cast<std::size_t>(result.rows) == rows.size());
    if (!rows.empty()) RequireTableHolds(table, rows);
  } else if (result.rows > 0) {
    // Read as Windows-1252: other texts, the same lines.
    Require(table.RowCount() == result.rows + 1);
    for (const auto& row : Cells(table)) {
      for (const std::string& cell : row) Require(zv::IsValidUtf8(cell));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when available: every run writes a small file.
  std::string base = std::filesystem::is_directory("/dev/shm")
                         ? "/dev/shm"
                         : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/zv_bank_fuzz_XXXXXX";
  Require(::mkdtemp(pattern.data()) != nullptr);
  g_dir = pattern;
  std::atexit(RemoveDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FuzzBankText(bytes);
  FuzzSchedule(bytes, zv::ParseEiBi, zv::ImportEiBi, 255, 511);
  FuzzSchedule(bytes, zv::ParsePerseus, zv::ImportPerseus, 9, 25);
  return 0;
}
