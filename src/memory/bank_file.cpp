/*
 * Reads and writes memory bank tables as delimited text. On save, cells are quoted as needed,
 * joined by commas and ended with CRLF, and the text is converted to Windows-1252. On load, the
 * file is read up to a size cap and decoded from UTF-8 if valid, otherwise from Windows-1252. The
 * separator is guessed from the first two lines, and every line is split into fields. A CRLF
 * inside a cell travels as a vertical tab, so each table row stays on one text line.
 */
#include "memory/bank_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "memory/text_encoding.h"
#include "platform/whole_file.h"

namespace zv {
namespace {

constexpr char kSeparator = ',';
// In order of preference: the first of equally good candidates wins.
constexpr std::string_view kSeparatorCandidates = ",;#\t|@*-+&";
constexpr char kFieldLineBreak = '\v';

void AppendField(std::string& out, std::string_view cell) {
  // A leading space forces quotes because SplitFields drops spaces at the start of a field.
  const bool quoted = cell.find_first_of("\",\r\n") != std::string_view::npos ||
                      (!cell.empty() && cell.front() == ' ');
  if (quoted) out += '"';
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '"') {
      out += "\"\"";
    } else if (cell.substr(i, 2) == "\r\n") {
      out += kFieldLineBreak;
      ++i;
    } else {
      out += cell[i];
    }
  }
  if (quoted) out += '"';
}

std::size_t Occurrences(std::string_view line, char c, bool outsideQuotesOnly) {
  std::size_t count = 0;
  bool inQuotes = false;
  for (const char x : line) {
    // A doubled quote toggles the flag twice, so it leaves the in-quotes state unchanged.
    if (x == '"') inQuotes = !inQuotes;
    if (x == c && !(outsideQuotesOnly && inQuotes)) ++count;
  }
  return count;
}

// The separator two sample lines (the first two of the file, or its only line twice)
// agree on best.
char FindSeparator(std::string_view first, std::string_view second) {
  // The first pass counts only separators outside quotes; the second also counts quoted ones.
  for (const bool outsideQuotesOnly : {true, false}) {
    char best = 0;
    std::size_t bestCount = 0;
    for (const char c : kSeparatorCandidates) {
      const std::size_t n = Occurrences(first, c, outsideQuotesOnly);
      // A candidate must occur equally often in both lines, and the strict > keeps the earlier
      // candidate on a tie. For example, "a;b;c" and "d;e;f" give ';' with a count of 2.
      if (n > bestCount && n == Occurrences(second, c, outsideQuotesOnly)) {
        best = c;
        bestCount = n;
      }
    }
    if (best != 0) return best;
  }
  // If no candidate is consistent, the most frequent in either line wins; a comma is used when
  // none occurs at all.
  char best = kSeparator;
  std::size_t bestCount = 0;
  for (const char c : kSeparatorCandidates) {
    const std::size_t n = std::max(Occurrences(first, c, false), Occurrences(second, c, false));
    if (n > bestCount) {
      best = c;
      bestCount = n;
    }
  }
  return best;
}

std::vector<std::string> SplitFields(std::string_view line, char separator) {
  // Starts with one empty field, so an empty line gives one empty field and "a,,b" gives three
  // fields.
  std::vector<std::string> fields(1);
  bool inQuotes = false;
  bool atFieldStart = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (atFieldStart && c == ' ') continue;
    atFieldStart = false;
    std::string& field = fields.back();
    if (c == '"') {
      // Inside quotes, a doubled quote is one literal quote: "x""y" gives x"y.
      if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        inQuotes = !inQuotes;
      }
    } else if (c == separator && !inQuotes) {
      fields.emplace_back();
      atFieldStart = true;
    } else if (c == kFieldLineBreak) {
      field += "\r\n";
    } else {
      field += c;
    }
  }
  return fields;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Reads the whole file, refusing one beyond kMaxBankFileBytes.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + path + ": " + ErrnoText(errno);
    return false;
  }
  std::array<char, 65536> buffer;
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "Cannot read " + path + ": " + ErrnoText(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (bytes.size() + static_cast<std::size_t>(n) > kMaxBankFileBytes) {
      error = path + " is too large for a memory bank (more than " +
              std::to_string(kMaxBankFileBytes >> 20) + " MiB)";
      ok = false;
    } else {
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}


}  // namespace

// Writes one CRLF-terminated line per row, joined by commas.
std::string WriteBankText(const BankTable& table) {
  std::string text;
  for (int row = 0; row < table.RowCount(); ++row) {
    // The first two lines decide the separator when the file is read, so both carry every
    // column; further rows stop after their last cell that may hold text.
    const int fields =
        row <= 1 ? table.ColumnCount() : std::max(kBankColumns, table.RowExtent(row));
    for (int column = 0; column < fields; ++column) {
      if (column > 0) text += kSeparator;
      AppendField(text, table.Cell(row, column));
    }
    text += "\r\n";
  }
  // The file is written in Windows-1252; ParseBankText accepts that as well as valid UTF-8.
  return Utf8ToWindows1252(text);
}

bool ParseBankText(std::string_view bytes, std::vector<std::vector<std::string>>& rows,
                   std::string& error) {
  // Bytes that are not valid UTF-8 are taken as Windows-1252.
  std::string text = IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
  // Editors that save UTF-8 may put a byte order mark first; it is no part of the header.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // This check guarantees that lines[0] below exists.
  if (text.empty()) {
    error = "File is empty";
    return false;
  }
  std::vector<std::string_view> lines;
  // A final newline adds no empty last line: "a\r\nb\r\n" gives the lines "a" and "b".
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  // A one-line file compares its only line with itself.
  const char separator = FindSeparator(lines[0], lines[lines.size() > 1 ? 1 : 0]);
  std::vector<std::vector<std::string>> parsed;
  parsed.reserve(lines.size());
  for (const std::string_view line : lines) parsed.push_back(SplitFields(line, separator));
  // `rows` is replaced only on success.
  rows = std::move(parsed);
  return true;
}

bool LoadBankFile(const std::string& path, BankTable& table, std::string& error) {
  std::string bytes;
  std::vector<std::vector<std::string>> rows;
  // The table is changed only when both reading and parsing succeed.
  if (!ReadFileBytes(path, bytes, error) || !ParseBankText(bytes, rows, error)) return false;
  table.ReplaceAll(std::move(rows));
  return true;
}

bool SaveBankFile(const std::string& path, const BankTable& table, std::string& error) {
  return ReplaceWholeFile(path, WriteBankText(table), error);
}

}  // namespace zv
