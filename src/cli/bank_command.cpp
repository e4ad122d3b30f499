#include "cli/bank_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "memory/bank_file.h"
#include "memory/bank_table.h"
#include "memory/schedule_import.h"

namespace zv {
namespace {

// Percent done on stderr, for schedules of tens of thousands of lines.
ImportProgress TerminalProgress() {
  if (::isatty(STDERR_FILENO) != 1) return {};
  return [last = -1](std::uint64_t done, std::uint64_t total) mutable {
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent == last) return;
    last = percent;
    std::fprintf(stderr, "\r%3d%%%s", percent, percent == 100 ? "\n" : "");
    std::fflush(stderr);
  };
}

int Import(const BankOptions& o, std::ostream& out, std::ostream& err) {
  BankTable table;
  const ImportResult r = o.verb == BankOptions::Verb::kImportEiBi ? ImportEiBi(o.file, table, TerminalProgress())
                                                                 : ImportPerseus(o.file, table, TerminalProgress());
  if (!r.opened) {
    err << "cannot read " << o.file << '\n';
    return 1;
  }
  if (r.rows == 0) {
    err << o.file << " holds no schedule entries\n";
    return 1;
  }
  std::string error;
  if (!SaveBankFile(o.out, table, error)) {
    err << error << '\n';
    return 1;
  }
  out << r.rows << " memories written to " << o.out << '\n';
  return 0;
}

int Show(const BankOptions& o, std::ostream& out, std::ostream& err) {
  BankTable table;
  std::string error;
  if (!LoadBankFile(o.file, table, error)) {
    err << o.file << ": " << error << '\n';
    return 1;
  }
  if (o.freqHz >= 0) table.SetFrequencyFilter(BankFrequencyText(o.freqHz));
  const std::vector<int> rows = table.VisibleRows();
  // Columns as wide as their widest cell (in bytes; good enough for a terminal listing).
  std::size_t width[kBankColumns] = {};
  for (int c = kBankFrequency; c < kBankColumns; ++c) {
    width[c] = table.Cell(0, c).size();
    for (int r : rows) width[c] = std::max(width[c], table.Cell(r, c).size());
  }
  auto line = [&](int row) {
    std::string text;
    for (int c = kBankFrequency; c < kBankColumns; ++c) {
      const std::string& cell = table.Cell(row, c);
      // Frequencies right-aligned like the grid shows them.
      if (c == kBankFrequency) text += std::string(width[c] - cell.size(), ' ') + cell;
      else text += cell + (c + 1 < kBankColumns ? std::string(width[c] - cell.size(), ' ') : "");
      if (c + 1 < kBankColumns) text += "  ";
    }
    out << text.substr(0, text.find_last_not_of(' ') + 1) << '\n';
  };
  line(0);
  for (int r : rows) {
    const BankRow m = table.Row(r);
    if (!(m.frequency + m.stored + m.mode + m.description + m.utc).empty()) line(r);
  }
  return 0;
}

}  // namespace

int RunBank(const BankOptions& o, std::ostream& out, std::ostream& err) {
  return o.verb == BankOptions::Verb::kShow ? Show(o, out, err) : Import(o, out, err);
}

}  // namespace zv
