/*
 * Tests the bank file format: a BankTable saved through SaveBankFile or WriteBankText becomes
 * comma-separated CRLF text in Windows-1252, and ParseBankText and LoadBankFile read it back,
 * detecting the separator and the encoding. The helpers build a two-memory table and the exact
 * bytes its file must hold, so saving is checked byte for byte. AllCells flattens tables into cell
 * grids for comparing loads. Further tests pin quoting, separator detection, failures that leave
 * the table untouched, saving into a new file rather than rewriting the old one, and output bounds
 * on hostile input. The TextEncoding tests check the UTF-8 and Windows-1252 conversions the format
 * relies on.
 */
#include "memory/bank_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "memory/text_encoding.h"
#include "support/temp_folder.h"

namespace zv {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using test::TempFolder;

// Row 0 of a table is this header; its first column is empty, so every written line starts with a
// separator.
const std::string kHeaderLine = ",Frequency,S,Mode,Description,UTC\r\n";
// Rows beyond the filled ones are still written, six empty fields wide.
const std::string kEmptyLine = ",,,,,\r\n";

// Binary mode keeps every stored byte, CRs included, for the exact comparisons.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the test reads it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A parse failure is recorded with the parser's message, but the rows are still returned so the
// calling test goes on.
Rows Parse(std::string_view bytes) {
  Rows rows;
  std::string error;
  EXPECT_TRUE(ParseBankText(bytes, rows, error)) << error;
  return rows;
}

// Every cell, ColumnCount() wide, so tables of different shapes compare unequal.
Rows AllCells(const BankTable& table) {
  // Each row gets ColumnCount() cells, so a table one column wider yields longer rows and compares
  // unequal.
  Rows cells(table.RowCount());
  for (int row = 0; row < table.RowCount(); ++row) {
    for (int column = 0; column < table.ColumnCount(); ++column) {
      cells[row].push_back(table.Cell(row, column));
    }
  }
  return cells;
}

// SetRow fills columns 1 to 5, which follow the header's empty first column. The second
// description holds a comma and must be quoted when written.
BankTable TwoMemories() {
  BankTable table;
  table.SetRow(1, {"14230000", "Y", "USB", "", ""});
  table.SetRow(2, {"9580000", "Y", "AM", "Radio Australia, Shepparton", ""});
  return table;
}

// Rows 3 up to kNewBankRows - 1 are written as empty lines, so even a two-memory bank is saved at
// its full new-bank length.
std::string TwoMemoriesFile() {
  std::string text = kHeaderLine + ",14230000,Y,USB,,\r\n" +
                     ",9580000,Y,AM,\"Radio Australia, Shepparton\",\r\n";
  for (int row = 3; row < BankTable::kNewBankRows; ++row) text += kEmptyLine;
  return text;
}

// Entries come in unspecified order; callers only compare against a one-entry list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Moving display columns changes only the view: the file keeps logical column order, and neither
// saving nor loading resets the arrangement.
TEST(BankFile, SavesTheWholeTableInLogicalOrderByteForByte) {
  TempFolder folder("zv_bank_");
  BankTable table = TwoMemories();
  table.MoveDisplayColumn(4, 1);
  table.MoveDisplayColumn(3, 5);
  const std::vector<int> arranged = table.DisplayOrder();
  std::string error;
  ASSERT_TRUE(SaveBankFile(folder / "a.zvb", table, error)) << error;
  EXPECT_EQ(ReadBytes(folder / "a.zvb"), TwoMemoriesFile());
  EXPECT_EQ(table.DisplayOrder(), arranged);

  // Loading into the same table replaces the cells but keeps the display order.
  ASSERT_TRUE(LoadBankFile(folder / "a.zvb", table, error)) << error;
  EXPECT_EQ(table.DisplayOrder(), arranged);
  EXPECT_EQ(AllCells(table), AllCells(TwoMemories()));
}

// Each pair is cell text and its written field. Quoting happens for a quote, a separator or a
// leading space, but not a trailing one. Quotes are doubled, so say "hi" becomes "say ""hi"""
// wrapped in quotes. A CRLF inside a cell is written as \v. Text is converted to single bytes, and
// each character with no byte becomes one '?'.
TEST(BankFile, FieldsAreQuotedAndEncodedAsTheFormatNeeds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", "plain text"},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a, \"b\"", "\"a, \"\"b\"\"\""},
      {"\"", "\"\"\"\""},
      {"line 1\r\nline 2", "\"line 1\vline 2\""},
      {" leading space", "\" leading space\""},
      {"trailing space ", "trailing space "},
      {"Radio \xC3\x96sterreich", "Radio \xD6sterreich"},
      {"\xE2\x82\xAC 5, \xC5\xA0", "\"\x80 5, \x8A\""},
      {"\xE4\xB8\xAD\xE5\x9B\xBD", "??"},  // no Windows-1252 byte
  };
  for (const auto& [cell, field] : cases) {
    BankTable table;
    // Two rows: the header and row 1, so the output is exactly two lines. The description is the
    // fifth field, after four commas and before the UTC field.
    table.ClearAndResize(2);
    table.SetCell(1, kBankDescription, cell);
    EXPECT_EQ(WriteBankText(table), kHeaderLine + ",,,," + field + ",\r\n") << cell;
  }
}

// Three differently shaped files must all yield the cells of TwoMemories().
TEST(BankFile, ReadsOtherSeparatorsLineEndsAndEncodings) {
  const Rows expected = AllCells(TwoMemories());
  const std::vector<std::pair<const char*, std::string>> files = {
      {"semicolons", [] {
         std::string text = ";Frequency;S;Mode;Description;UTC\r\n;14230000;Y;USB;;\r\n"
                            ";9580000;Y;AM;Radio Australia, Shepparton;\r\n";
         for (int row = 3; row < BankTable::kNewBankRows; ++row) text += ";;;;;\r\n";
         return text;
       }()},
      {"LF line ends, no final line end", [] {
         std::string text = TwoMemoriesFile();
         std::string out;
         for (char c : text) {
           if (c != '\r') out += c;
         }
         // Dropping the last '\n' leaves the file without a final line end.
         out.pop_back();
         return out;
       }()},
      {"byte order mark, spaces before fields", [] {
         std::string text = TwoMemoriesFile();
         // The 11 replaced bytes are the comma, the 8-digit frequency, a comma and 'Y'; the spaces
         // added before fields must be skipped by the reader.
         text.replace(text.find(",14230000,Y"), 11, ",  14230000, Y");
         return "\xEF\xBB\xBF" + text;
       }()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    BankTable table;
    table.ReplaceAll(Parse(bytes));
    EXPECT_EQ(AllCells(table), expected);
  }
}

// Reading undoes writing: doubled quotes collapse, \v becomes CRLF inside and outside quotes, and
// spaces before a field are skipped while spaces after it are kept. A trailing separator adds an
// empty last field. An unclosed quote runs to the end, swallowing separators. Valid UTF-8 is kept,
// and other input is read as Windows-1252.
TEST(BankFile, ReaderTurnsFieldsBackIntoCellText) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
      {"\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}},
      {"\"\",\"\"\"\",x", {"", "\"", "x"}},
      {"\"a,b\"", {"a,b"}},
      {"\"1\v2\",3\v4", {"1\r\n2", "3\r\n4"}},
      {"  \" kept\",  b  ,", {" kept", "b  ", ""}},
      {"open \"quote, and,", {"open quote, and,"}},  // a stray quote hides the rest
      {"R\xC3\xB6", {"R\xC3\xB6"}},                  // valid UTF-8 as it is
      {"R\xF6,\x80,\x81", {"R\xC3\xB6", "\xE2\x82\xAC", "\xC2\x81"}},  // else Windows-1252
  };
  for (const auto& [line, fields] : lines) {
    EXPECT_EQ(Parse(line), Rows{fields}) << line;
  }
}

// The separator is decided from the first two lines. A character with the same nonzero count in
// both wins, with ',' preferred on a tie. Counts outside quotes are tried first, then all
// occurrences, and last the highest count in either line. For example, '|' counts 3 and 3, so the
// third line "5,6" stays one field.
TEST(BankFile, SeparatorIsTheOneTheFirstTwoLinesAgreeOn) {
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"a;b;c\r\n1;2;3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      // Equally good: ',' is preferred.
      {"a,b;c\r\n1,2;3\r\n", {{"a", "b;c"}, {"1", "2;3"}}},
      // The third line has no say.
      {"a|b|c|d\r\n1|2|3|4\r\n5,6", {{"a", "b", "c", "d"}, {"1", "2", "3", "4"}, {"5,6"}}},
      // '-' occurs more often, but not as often in both lines.
      {"a-b,c\r\n1-2-3,4", {{"a-b", "c"}, {"1-2-3", "4"}}},
      // Counted outside quotes first: the more frequent ';' is only ever quoted.
      {"\"x;y;z\",b\r\n\"1;2;3\",c", {{"x;y;z", "b"}, {"1;2;3", "c"}}},
      // No agreement outside quotes: then all occurrences, where only ';' agrees.
      {"\"a;b|||\r\nc;\"d|", {{"a;b|||"}, {"c", "d|"}}},
      // No agreement at all: the most in either line.
      {"a&b&c\r\nx", {{"a", "b", "c"}, {"x"}}},
      {"a#b#c*d", {{"a", "b", "c*d"}}},
      {"a\tb\tc\r\n1\t2\t3", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"abc\r\ndef", {{"abc"}, {"def"}}},
  };
  for (const auto& [text, rows] : cases) EXPECT_EQ(Parse(text), rows) << text;
}

// The round trip covers quotes, line breaks, leading spaces, non-ASCII text and a table extended
// by InsertRowAfter(9). The saved bytes are Windows-1252, hence not valid UTF-8, and rewriting the
// loaded table reproduces them exactly.
TEST(BankFile, WrittenFileReadsBackAsTheSameTable) {
  TempFolder folder("zv_bank_");
  BankTable table;
  table.SetRow(1, {"6000000", "N", "SAM", "Radio \xC3\x96sterreich, \"Wien\"", "0600-0700\r\nSa"});
  table.SetRow(2, {"", "", "", " \"", "a\vb"});
  table.SetRow(4, {"1", "", "CW", "\xE2\x82\xAC\xC5\x93 \xC3\xBF", ""});
  table.InsertRowAfter(9);
  std::string error;
  ASSERT_TRUE(SaveBankFile(folder / "b.zvb", table, error)) << error;
  const std::string bytes = ReadBytes(folder / "b.zvb");
  EXPECT_NE(bytes.find("Radio \xD6sterreich"), std::string::npos);
  EXPECT_FALSE(IsValidUtf8(bytes));

  BankTable loaded;
  ASSERT_TRUE(LoadBankFile(folder / "b.zvb", loaded, error)) << error;
  EXPECT_EQ(AllCells(loaded), AllCells(table));
  EXPECT_EQ(WriteBankText(loaded), bytes);
}

// The widest line, 9 fields, sets ColumnCount(). On writing, the first two lines are padded to
// that width, later short lines only to six fields, and the wide line keeps all its cells.
TEST(BankFile, WideLinesKeepTheirCellsAndOnlyTheFirstTwoLinesArePadded) {
  const std::string file = "a,b\r\n"
                           "1\r\n"
                           "2\r\n"
                           ",,,,,,,,wide\r\n";
  BankTable table;
  table.ReplaceAll(Parse(file));
  ASSERT_EQ(table.ColumnCount(), 9);
  const std::string written = WriteBankText(table);
  EXPECT_EQ(written, "a,b,,,,,,,\r\n"
                     "1,,,,,,,,\r\n"
                     "2,,,,,\r\n"
                     ",,,,,,,,wide\r\n");
  BankTable again;
  again.ReplaceAll(Parse(written));
  EXPECT_EQ(AllCells(again), AllCells(table));
}

// Every failure here must leave the rows or table as they were and set a specific message. A file
// holding only a byte order mark counts as empty.
TEST(BankFile, EmptyOrUnreadableFileChangesNothing) {
  TempFolder folder("zv_bank_");
  const BankTable original = TwoMemories();
  BankTable table = TwoMemories();
  std::string error;

  Rows rows = {{"untouched"}};
  EXPECT_FALSE(ParseBankText("", rows, error));
  EXPECT_EQ(error, "File is empty");
  EXPECT_EQ(rows, Rows{{"untouched"}});

  for (const std::string& bytes : {std::string(), std::string("\xEF\xBB\xBF")}) {
    WriteBytes(folder / "empty.zvb", bytes);
    error.clear();
    EXPECT_FALSE(LoadBankFile(folder / "empty.zvb", table, error));
    EXPECT_EQ(error, "File is empty");
    EXPECT_EQ(AllCells(table), AllCells(original));
  }

  error.clear();
  EXPECT_FALSE(LoadBankFile(folder / "missing.zvb", table, error));
  EXPECT_NE(error.find(folder / "missing.zvb"), std::string::npos) << error;

  // The file is one byte over the limit and made only of separators, so nothing but its size can
  // cause the refusal.
  WriteBytes(folder / "huge.zvb", std::string(kMaxBankFileBytes + 1, ','));
  error.clear();
  EXPECT_FALSE(LoadBankFile(folder / "huge.zvb", table, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(AllCells(table), AllCells(original));
}

// A descriptor opened on the old file must still read the old bytes after the save. That holds
// only if the new bank is a new file renamed into place; the 0640 mode must carry over and no
// temporary file may remain.
TEST(BankFile, SaveReplacesTheOldFileWholeAndLeavesNoTemporaryFile) {
  TempFolder folder("zv_bank_");
  const std::string path = folder / "bank.zvb";
  const std::string old = "old contents\r\n";
  WriteBytes(path, old);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // Someone reading the old bank while it is saved sees all of it: the new bank is a new
  // file, never the old one rewritten in place.
  const int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  std::string error;
  ASSERT_TRUE(SaveBankFile(path, TwoMemories(), error)) << error;
  EXPECT_EQ(ReadBytes(path), TwoMemoriesFile());
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"bank.zvb"});
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Asking for one byte more than the old size proves the old file neither grew nor changed.
  std::string seen(old.size() + 1, '\0');
  EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0), static_cast<ssize_t>(old.size()));
  seen.resize(old.size());
  EXPECT_EQ(seen, old);
  ::close(reader);
}

// A missing folder fails before any data is written, and the message names the path and the system
// error. A directory at the target fails only at the rename, and the temporary file must still be
// removed.
TEST(BankFile, FailedSaveSaysWhyAndLeavesNothingBehind) {
  TempFolder folder("zv_bank_");
  std::string error;
  const std::string missingFolder = folder / "no such folder/bank.zvb";
  EXPECT_FALSE(SaveBankFile(missingFolder, TwoMemories(), error));
  EXPECT_NE(error.find(missingFolder), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  // The rename onto a folder fails after the data went out: the temporary file goes too.
  const std::string folderInTheWay = folder / "bank.zvb";
  ASSERT_TRUE(std::filesystem::create_directory(folderInTheWay));
  error.clear();
  EXPECT_FALSE(SaveBankFile(folderInTheWay, TwoMemories(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"bank.zvb"});
  EXPECT_TRUE(std::filesystem::is_directory(folderInTheWay));
}

// For each input the parser must return at least one row, at most one cell more than the input has
// bytes, at most three output bytes per input byte, and only valid UTF-8. Together these keep the
// parser's output linear in the input size.
TEST(BankFile, HostileBytesParseIntoBoundedRows) {
  const std::vector<std::string> inputs = {
      "\"", "\"\"\"", ",", "\r", "\n", "\r\r\r", "\v\v", std::string("\xFF\xFE\x00\x01", 4), "a\"b\"c\"",
      std::string(1000, '\n'), std::string(1000, '"') + ",", std::string(1000, ';'),
      "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80",  // cut short, surrogate, beyond U+10FFFF
  };
  for (const std::string& bytes : inputs) {
    const Rows rows = Parse(bytes);
    std::size_t cells = 0, size = 0;
    for (const auto& row : rows) {
      cells += row.size();
      for (const auto& cell : row) {
        size += cell.size();
        EXPECT_TRUE(IsValidUtf8(cell));
      }
    }
    EXPECT_GE(rows.size(), 1u);
    EXPECT_LE(cells, bytes.size() + 1);
    EXPECT_LE(size, 3 * bytes.size());
  }
}

// All 256 bytes convert to exactly 256 characters and back unchanged, so the mapping loses
// nothing; the listed cases pin single bytes inside and above the 0x80–0x9F range.
TEST(TextEncoding, Windows1252TableAndBack) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string utf8 = Windows1252ToUtf8(everyByte);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8CharCount(utf8), 256u);
  EXPECT_EQ(Utf8ToWindows1252(utf8), everyByte);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x80", "\xE2\x82\xAC"}, {"\x81", "\xC2\x81"}, {"\x8A", "\xC5\xA0"},
      {"\x8D", "\xC2\x8D"},     {"\x8F", "\xC2\x8F"}, {"\x90", "\xC2\x90"},
      {"\x92", "\xE2\x80\x99"}, {"\x99", "\xE2\x84\xA2"}, {"\x9D", "\xC2\x9D"},
      {"\x9F", "\xC5\xB8"},     {"\xA0", "\xC2\xA0"}, {"\xD6", "\xC3\x96"},
      {"\xFF", "\xC3\xBF"},
  };
  for (const auto& [byte, text] : cases) EXPECT_EQ(Windows1252ToUtf8(byte), text);
}

// A character with no byte gives one '?', and broken UTF-8 gives one '?' per byte that cannot be
// used: two for the overlong pair, three for the surrogate. IsValidUtf8 rejects each listed
// malformed form and accepts sequences just inside the limits.
TEST(TextEncoding, CharactersWithoutAByteAndBrokenUtf8BecomeQuestionMarks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xC2\x80", "?"},                 // the C1 control 0x80 is not the euro sign
      {"\xE4\xB8\xAD", "?"},             // CJK
      {"\xF0\x9F\x93\xBB", "?"},         // outside the BMP
      {"a\xC3", "a?"},                   // cut short
      {"\xC0\xAF", "??"},                // overlong
      {"\xED\xA0\x80", "???"},           // surrogate
      {"\xFF", "?"},
  };
  for (const auto& [utf8, bytes] : cases) EXPECT_EQ(Utf8ToWindows1252(utf8), bytes) << utf8;
  for (const std::string bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                "\xF4\x90\x80\x80", "\x80", "\xF8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(IsValidUtf8(bad));
  }
  EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF \xEF\xBF\xBF \xC2\x80 plain"));
}

}  // namespace
}  // namespace zv
