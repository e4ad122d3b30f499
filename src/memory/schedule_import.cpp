#include "memory/schedule_import.h"

#include <cstddef>
#include <fstream>
#include <optional>
#include <string_view>

#include "memory/text_encoding.h"

namespace zv {
namespace {

constexpr std::uint64_t kProgressStep = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of text (line end removed); `first` for the first line of the stream.
using EntryParser = std::optional<BankRow> (*)(std::string_view line, bool first);

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of character `n` (0-based), or text.size() when the text has no more than
// `n` characters. A byte other than a continuation byte starts a character, so a cut
// never splits a UTF-8 sequence and text that is not UTF-8 still has a length.
std::size_t CharOffset(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i]) && chars++ == n) break;
  }
  return i;
}

// Characters first … first+count-1 (0-based); fewer, or none, past the end of the text.
std::string_view Chars(std::string_view text, std::size_t first, std::size_t count) {
  const std::size_t from = CharOffset(text, first);
  const std::string_view rest = text.substr(from);
  return rest.substr(0, CharOffset(rest, count));
}

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whole hertz of a kHz number (digits with at most one `separator`, spaces around), or
// nothing when the text is not such a number. The decimal digits are taken exactly: the
// first three fractional digits are whole hertz and the fourth rounds. Values beyond the
// 64-bit range stay at its top.
std::optional<std::uint64_t> KilohertzTextToHertz(std::string_view text, char separator) {
  text = TrimSpaces(text);
  std::uint64_t value = 0;  // kHz scaled by 10^fractionDigits
  int fractionDigits = 0;
  bool anyDigit = false, pastSeparator = false, roundUp = false;
  for (const char c : text) {
    if (c == separator && !pastSeparator) {
      pastSeparator = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (pastSeparator && fractionDigits == 3) {
      roundUp = digit >= 5;
      ++fractionDigits;
    }
    if (pastSeparator && fractionDigits > 3) continue;
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value))
      value = UINT64_MAX;
    if (pastSeparator) ++fractionDigits;
  }
  if (!anyDigit) return std::nullopt;
  for (int scale = fractionDigits; scale < 3; ++scale) {
    if (__builtin_mul_overflow(value, 10u, &value)) value = UINT64_MAX;
  }
  if (roundUp && value != UINT64_MAX) ++value;
  return value;
}

BankRow Memory(std::uint64_t hertz, std::string_view utc, std::string_view description) {
  return BankRow{BankFrequencyText(static_cast<double>(hertz)), "Y", "AM",
                 std::string(description), std::string(utc)};
}

std::optional<BankRow> EiBiEntry(std::string_view line, bool first) {
  if (first || line.empty()) return std::nullopt;  // the column titles; a line of nothing
  // Frequency, time, days, country, station.
  constexpr std::size_t kLimits[] = {19, 255, 255, 255, 511};
  std::string_view fields[std::size(kLimits)];
  std::size_t pos = 0;
  for (std::size_t f = 0; f < std::size(kLimits) && pos <= line.size(); ++f) {
    const std::size_t end = std::min(line.find(';', pos), line.size());
    const std::string_view field = line.substr(pos, end - pos);
    const std::size_t cut = CharOffset(field, kLimits[f]);
    fields[f] = field.substr(0, cut);
    if (cut < field.size()) break;  // over its limit: the later fields stay empty
    pos = end + 1;
  }
  return Memory(KilohertzTextToHertz(fields[0], '.').value_or(0), fields[1], fields[4]);
}

std::optional<BankRow> PerseusEntry(std::string_view line, bool) {
  const std::string_view frequency = Chars(line, 0, 14);
  std::optional<std::uint64_t> hertz = KilohertzTextToHertz(frequency, '.');
  if (!hertz) hertz = KilohertzTextToHertz(frequency, ',');
  if (!hertz) return std::nullopt;
  return Memory(*hertz, Chars(line, 14, 9), Chars(line, 34, 25));
}

// Bytes from the current position to the end, or 0 when the stream cannot tell.
std::uint64_t RemainingBytes(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) return 0;
  std::uint64_t total = 0;
  if (in.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = in.tellg();
    if (end != std::istream::pos_type(-1) && end >= start)
      total = static_cast<std::uint64_t>(end - start);
  }
  in.clear();
  in.seekg(start);
  return total;
}

std::vector<BankRow> ParseLines(std::istream& in, bool windows1252,
                                const ImportProgress& progress, EntryParser entry) {
  const std::uint64_t total = progress ? RemainingBytes(in) : 0;
  if (progress) progress(0, total);
  std::vector<BankRow> rows;
  std::uint64_t done = 0, reported = 0;
  std::string raw, decoded;
  for (bool first = true; std::getline(in, raw); first = false) {
    done += raw.size() + (in.eof() ? 0 : 1);
    std::string_view line = raw;
    if (windows1252) {
      decoded = Windows1252ToUtf8(raw);
      line = decoded;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    if (std::optional<BankRow> row = entry(line, first)) rows.push_back(std::move(*row));
    if (progress && done - reported >= kProgressStep) {
      reported = done;
      progress(done, total);
    }
  }
  if (progress) progress(done, done);
  return rows;
}

// Whether the stream from its current position to the end is UTF-8; the position is
// restored. Line by line: a line end never falls inside a UTF-8 sequence.
bool ReadsAsUtf8(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  bool valid = true;
  std::string line;
  while (valid && std::getline(in, line)) valid = IsValidUtf8(line);
  in.clear();
  in.seekg(start);
  return valid;
}

ImportResult Import(const std::string& path, BankTable& table, const ImportProgress& progress,
                    EntryParser entry) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const bool windows1252 = !ReadsAsUtf8(in);
  const std::vector<BankRow> rows = ParseLines(in, windows1252, progress, entry);
  ImportResult result{.opened = true, .rows = static_cast<int>(rows.size())};
  if (rows.empty()) return result;
  table.ClearAndResize(result.rows + 1);
  for (int r = 1; r <= result.rows; ++r) {
    table.SetRow(r, rows[static_cast<std::size_t>(r - 1)]);
    // ClearAndResize keeps column 0, where a bank file from elsewhere may have put text.
    table.SetCell(r, kBankMarker, "");
  }
  return result;
}

}  // namespace

std::vector<BankRow> ParseEiBi(std::istream& in, const ImportProgress& progress) {
  return ParseLines(in, false, progress, EiBiEntry);
}

std::vector<BankRow> ParsePerseus(std::istream& in, const ImportProgress& progress) {
  return ParseLines(in, false, progress, PerseusEntry);
}

ImportResult ImportEiBi(const std::string& path, BankTable& table,
                        const ImportProgress& progress) {
  return Import(path, table, progress, EiBiEntry);
}

ImportResult ImportPerseus(const std::string& path, BankTable& table,
                           const ImportProgress& progress) {
  return Import(path, table, progress, PerseusEntry);
}

}  // namespace zv
