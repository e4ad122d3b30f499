#include "cli/bank_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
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

// Schedules and banks are text: a NUL byte in the first 64 KiB means a recording, a
// picture or an archive was named by mistake. True when it reads as text (or cannot be
// read at all: the loader then says why).
bool LooksLikeText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char buffer[65536];
  in.read(buffer, sizeof buffer);
  return std::find(buffer, buffer + in.gcount(), '\0') == buffer + in.gcount();
}

int NotText(const BankOptions& o, std::ostream& err) {
  const char* what = o.verb == BankOptions::Verb::kImportEiBi     ? "an EiBi schedule (CSV text)"
                     : o.verb == BankOptions::Verb::kImportPerseus ? "a Perseus user list (text)"
                                                                   : "a bank file (.zvb text)";
  err << "zelvar-rx: " << o.file << " is not a text file; bank " << (o.verb == BankOptions::Verb::kShow ? "show" : "import")
      << " reads " << what << '\n';
  return 1;
}

int Import(const BankOptions& o, std::ostream& out, std::ostream& err) {
  if (!LooksLikeText(o.file)) return NotText(o, err);
  BankTable table;
  const ImportResult r = o.verb == BankOptions::Verb::kImportEiBi ? ImportEiBi(o.file, table, TerminalProgress())
                                                                 : ImportPerseus(o.file, table, TerminalProgress());
  if (!r.opened) {
    err << "zelvar-rx: cannot read " << o.file << '\n';
    return 1;
  }
  // A schedule line without a frequency is no memory: a file that is all of them is not
  // the schedule it was taken for.
  int tuned = 0;
  for (int row = 1; row < table.RowCount(); ++row) {
    const std::string& f = table.Row(row).frequency;
    tuned += !f.empty() && f.find_first_not_of("0") != std::string::npos ? 1 : 0;
  }
  if (r.rows == 0 || tuned == 0) {
    err << "zelvar-rx: " << o.file << " holds no schedule entries with a frequency"
        << (o.verb == BankOptions::Verb::kImportEiBi ? " (is it an EiBi CSV file?)\n" : " (is it a Perseus user list?)\n");
    return 1;
  }
  std::string error;
  if (!SaveBankFile(o.out, table, error)) {
    err << "zelvar-rx: " << error << '\n';
    return 1;
  }
  out << r.rows << " memories written to " << o.out << '\n';
  return 0;
}

int Show(const BankOptions& o, std::ostream& out, std::ostream& err) {
  if (!LooksLikeText(o.file)) return NotText(o, err);
  BankTable table;
  std::string error;
  if (!LoadBankFile(o.file, table, error)) {
    err << "zelvar-rx: " << o.file << ": " << error << '\n';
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
  int listed = 0;
  for (int r : rows) {
    const BankRow m = table.Row(r);
    if (!(m.frequency + m.stored + m.mode + m.description + m.utc).empty()) {
      line(r);
      ++listed;
    }
  }
  // Short-wave frequencies typed in kHz (15770.5) name nothing in a bank kept in Hz.
  if (listed == 0 && o.freqHz > 0 && o.freqHz < 100000) {
    err << "zelvar-rx: nothing on " << BankFrequencyText(o.freqHz) << " Hz; --freq is in Hz (did you mean "
        << BankFrequencyText(o.freqHz * 1000) << "?)\n";
  }
  return 0;
}

}  // namespace

int RunBank(const BankOptions& o, std::ostream& out, std::ostream& err) {
  return o.verb == BankOptions::Verb::kShow ? Show(o, out, err) : Import(o, out, err);
}

}  // namespace zv
