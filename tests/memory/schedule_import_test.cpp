/*
 * Tests for schedule import: ParseEiBi and ParsePerseus turn a text stream into BankRows, and
 * ImportEiBi and ImportPerseus read a file, decode it, parse it, replace the table's rows and
 * report progress. EiBi files are semicolon-separated with a titles line first; Perseus files have
 * fixed character columns. Helpers build inputs byte by byte and flatten rows or whole tables into
 * vectors of cells for comparison. In every case here an imported memory has S "Y" and mode "AM",
 * and a failed or empty import leaves the table as it was.
 */
#include "memory/schedule_import.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace zv {
namespace {

using Cells = std::vector<std::string>;  // Frequency, S, Mode, Description, UTC

Cells CellsOf(const BankRow& row) {
  // Same order as the table's columns 1 to 5, without the marker column.
  return {row.frequency, row.stored, row.mode, row.description, row.utc};
}

std::vector<Cells> CellsOf(const std::vector<BankRow>& rows) {
  std::vector<Cells> cells;
  for (const BankRow& row : rows) cells.push_back(CellsOf(row));
  return cells;
}

// Every cell of the table, row by row.
std::vector<Cells> TableCells(const BankTable& table) {
  // Includes the header row and the marker column, so a test can compare the whole grid.
  std::vector<Cells> cells(static_cast<std::size_t>(table.RowCount()));
  for (int r = 0; r < table.RowCount(); ++r) {
    for (int c = 0; c < table.ColumnCount(); ++c) cells[r].push_back(table.Cell(r, c));
  }
  return cells;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::vector<BankRow> EiBi(const std::string& text) {
  std::istringstream in(text);
  return ParseEiBi(in);
}

std::vector<BankRow> Perseus(const std::string& text) {
  std::istringstream in(text);
  return ParsePerseus(in);
}

// The first line of every EiBi input here; the parser treats the first line as titles whatever it
// holds.
const std::string kEiBiTitles =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
    "Start:60;Stop:60;\n";

// Perseus columns: 1-14 frequency, 15-23 UTC, 24-34 other data, 35-59 station. Padded in
// bytes: a text with multi-byte characters comes padded to its column already.
std::string PerseusLine(const std::string& khz, const std::string& utc,
                        const std::string& station) {
  auto padded = [](std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  // 14 + 9 + 11 bytes put the station at byte 35, which matches character 35 only when the first
  // three fields are single-byte text.
  return padded(khz, 14) + padded(utc, 9) + padded("Mo-Fr  CAN", 11) + station;
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(EiBiParse, OneMemoryPerLineFromFrequencyTimeAndStation) {
  struct Case {
    std::string line;
    Cells memory;
  };
  // Field 1 (kHz) becomes whole hertz, field 2 the UTC cell and field 5 the description; fields 3
  // and 4 are skipped. Rounding happens at the fourth decimal of kHz: 15000.0005 kHz is 15000000.5
  // Hz and rounds up to 15000001, while 15000.00049 rounds down.
  const Case cases[] = {
      {"6055;0000-2400;;;Radio Nikkei 1;J;J;;1;;",
       {"6055000", "Y", "AM", "Radio Nikkei 1", "0000-2400"}},
      // Fractions in exact hertz, rounded at the fourth decimal; binary floating point
      // misses some of these (1.005 kHz is 1004.99… Hz as a double).
      {"9420.5;1900-2000;Mo;GRC;ERA;G;Eu", {"9420500", "Y", "AM", "ERA", "1900-2000"}},
      {"1.005;0100-0200;;;a", {"1005", "Y", "AM", "a", "0100-0200"}},
      {"15000.0005;;;;b", {"15000001", "Y", "AM", "b", ""}},
      {"15000.00049;;;;b", {"15000000", "Y", "AM", "b", ""}},
      {".5;;;;c", {"500", "Y", "AM", "c", ""}},
      {" 7325 ;;;;d", {"7325000", "Y", "AM", "d", ""}},
      // Not a number: 0 Hz, the rest as it stands.
      {"abc;0000-0100;;;e", {"0", "Y", "AM", "e", "0000-0100"}},
      {"7,325;;;;f", {"0", "Y", "AM", "f", ""}},
      {"6.0.5;;;;g", {"0", "Y", "AM", "g", ""}},
      {"-5;;;;h", {"0", "Y", "AM", "h", ""}},
      {";;;;i", {"0", "Y", "AM", "i", ""}},
      // Fewer fields than five: the missing ones are empty. Quotes and commas are text.
      {"6000;0300-0400", {"6000000", "Y", "AM", "", "0300-0400"}},
      {"6000;\"0300;0400\";x;y;z", {"6000000", "Y", "AM", "y", "\"0300"}},
      {"6000;a,b;;;\"St, Name\";x", {"6000000", "Y", "AM", "\"St, Name\"", "a,b"}},
      {"6000;t;;;Name\r", {"6000000", "Y", "AM", "Name", "t"}},
  };
  for (const Case& c : cases) {
    // Each line gets a newline appended, so each case checks one line after the titles.
    EXPECT_EQ(CellsOf(EiBi(kEiBiTitles + c.line + "\n")), std::vector<Cells>{c.memory}) << c.line;
  }
}

TEST(EiBiParse, EveryLineAfterTheTitlesInFileOrderButEmptyLines) {
  // Empty input, titles only, and a lone data line (taken as titles) all give no rows.
  EXPECT_TRUE(EiBi("").empty());
  EXPECT_TRUE(EiBi(kEiBiTitles).empty());
  EXPECT_TRUE(EiBi("6055;0000-2400;;;Not titles\n").empty());
  EXPECT_TRUE(EiBi(kEiBiTitles + "\n\r\n\n").empty());
  // Empty and CR-only lines are skipped, duplicates are kept, and a last line without a line end
  // still counts.
  const auto rows = EiBi(kEiBiTitles + "7000;;;;B\n\n6000;;;;A\n7000;;;;B\r\n\r\n6000;;;;A");
  std::vector<std::string> order;
  for (const BankRow& row : rows) order.push_back(row.frequency + " " + row.description);
  EXPECT_EQ(order, (std::vector<std::string>{"7000000 B", "6000000 A", "7000000 B", "6000000 A"}));
}

TEST(EiBiParse, AFieldOverItsLimitIsCutAndEmptiesTheLaterFieldsOfItsLineOnly) {
  // Limits shown by the cases: 19 characters for the frequency, 255 for UTC and for fields 3 and
  // 4, 511 for the station.
  const std::string time255 = Repeat("t", 255), station511 = Repeat("s", 511);
  // Characters, not bytes: 255 two-byte characters still fit a 255-character field.
  const std::string accents255 = Repeat("\xC3\xA9", 255);
  struct Case {
    std::string line;
    Cells memory;
  };
  const Case cases[] = {
      {Repeat("0", 17) + "605;t;;;s", {"60000", "Y", "AM", "", ""}},  // 20: first 19 kept
      {Repeat("0", 16) + "605;t;;;s", {"605000", "Y", "AM", "s", "t"}},
      {"6000;" + time255 + "x;d;c;s", {"6000000", "Y", "AM", "", time255}},
      {"6000;" + time255 + ";d;c;s", {"6000000", "Y", "AM", "s", time255}},
      {"6000;" + accents255 + ";d;c;s", {"6000000", "Y", "AM", "s", accents255}},
      {"6000;t;" + Repeat("d", 256) + ";c;s", {"6000000", "Y", "AM", "", "t"}},
      {"6000;t;d;" + Repeat("c", 256) + ";s", {"6000000", "Y", "AM", "", "t"}},
      {"6000;t;d;" + Repeat("c", 255) + ";s", {"6000000", "Y", "AM", "s", "t"}},
      {"6000;t;d;c;" + station511 + "s;more", {"6000000", "Y", "AM", station511, "t"}},
      {"6000;t;d;c;" + station511, {"6000000", "Y", "AM", station511, "t"}},
  };
  for (const Case& c : cases) {
    // A second line follows each case to show the cut never reaches the next line.
    const auto rows = EiBi(kEiBiTitles + c.line + "\n7000;next;;;N\n");
    ASSERT_EQ(rows.size(), 2u) << c.line;
    EXPECT_EQ(CellsOf(rows[0]), c.memory) << c.line;
    EXPECT_EQ(CellsOf(rows[1]), (Cells{"7000000", "Y", "AM", "N", "next"})) << c.line;
  }
}

TEST(PerseusParse, EntriesAreTheLinesStartingWithAFrequency) {
  struct Case {
    std::string line;
    std::vector<Cells> memories;
  };
  const Case cases[] = {
      {PerseusLine("    6055.000", "0000-2400", "Radio Nikkei 1") + "  more",
       {{"6055000", "Y", "AM", "Radio Nikkei 1  more", "0000-2400"}}},
      {PerseusLine("  9420,5", "1900-2000", "ERA"), {{"9420500", "Y", "AM", "ERA", "1900-2000"}}},
      {PerseusLine("1.005", "", "a"), {{"1005", "Y", "AM", "a", "         "}}},
      // Columns as they stand: spaces kept, the station cut after 25 characters.
      {PerseusLine("7325", " 0100 ", Repeat("x", 24) + "yz  ") + "\r",
       {{"7325000", "Y", "AM", Repeat("x", 24) + "y", " 0100    "}}},
      // Short lines: what is there.
      {"7325", {{"7325000", "Y", "AM", "", ""}}},
      {"7325          01", {{"7325000", "Y", "AM", "", "01"}}},
      // Counted in characters: two-byte characters shift nothing.
      {PerseusLine("7325", "\xC3\xA4\xC3\xA4       ", Repeat("\xC3\xA9", 26)),
       {{"7325000", "Y", "AM", Repeat("\xC3\xA9", 25), "\xC3\xA4\xC3\xA4       "}}},
      {"\xEF\xBB\xBF" + PerseusLine("7325", "t", "s"), {{"7325000", "Y", "AM", "s", "t        "}}},
      // Not entries.
      {PerseusLine("Frequency", "UTC", "Station"), {}},
      {PerseusLine("--------------", "---------", "-------"), {}},
      {"", {}},
      {Repeat(" ", 40), {}},
      {PerseusLine("1.234,5", "t", "s"), {}},
      {PerseusLine("7325 kHz", "t", "s"), {}},
  };
  for (const Case& c : cases) {
    // Each case yields zero or one memory from its single line.
    EXPECT_EQ(CellsOf(Perseus(c.line + "\n")), c.memories) << c.line;
  }
}

TEST(ScheduleImport, ReplacesTheTableWithTheMemories) {
  test::TempFolder temp("zv_schedule_");
  BankTable table;
  // Seven columns with an "Extra" one and a marker, then sorted, so the test can show what an
  // import keeps.
  table.ReplaceAll({{"", "Frequency", "S", "Mode", "Description", "UTC", "Extra"},
                    {"m", "1", "N", "FM", "old", "old", "x"},
                    {"", "2", "N", "FM", "old", "old", "x"}});
  table.ClickHeader(kBankFrequency);
  WriteFile(temp / "eibi.csv", kEiBiTitles + "7000;0100-0200;;;B\n6000;0000-0100;;;A\n");
  const ImportResult result = ImportEiBi(temp / "eibi.csv", table);
  EXPECT_TRUE(result.opened);
  EXPECT_EQ(result.rows, 2);
  // The header and the column count stay; data rows are replaced in file order with the marker and
  // extra cells empty.
  EXPECT_EQ(TableCells(table),
            (std::vector<Cells>{{"", "Frequency", "S", "Mode", "Description", "UTC", "Extra"},
                                {"", "7000000", "Y", "AM", "B", "0100-0200", ""},
                                {"", "6000000", "Y", "AM", "A", "0000-0100", ""}}));
  // The import drops the active sort.
  EXPECT_EQ(table.SortColumn(), -1);
}

// A file is UTF-8 only when all of it is: one stray Windows-1252 byte anywhere makes the
// whole file Windows-1252, and the columns are counted after decoding.
TEST(ScheduleImport, ReadsUtf8OrElseWindows1252) {
  test::TempFolder temp("zv_schedule_");
  struct Case {
    const char* name;
    std::string perseus;
    std::vector<Cells> memories;
  };
  // In the third case the first line alone would be valid UTF-8, but the stray byte on the second
  // line makes the whole file Windows-1252, so the two bytes decode as two characters and fill two
  // of the nine UTC columns, leaving seven spaces.
  const Case cases[] = {
      {"utf8", PerseusLine("6000", "t", "Espa\xC3\xB1" "a") + "\n",
       {{"6000000", "Y", "AM", "Espa\xC3\xB1" "a", "t        "}}},
      {"1252", PerseusLine("6000", "\xE9", "Espa\xF1" "a\x80") + "\n",
       {{"6000000", "Y", "AM", "Espa\xC3\xB1" "a\xE2\x82\xAC", "\xC3\xA9        "}}},
      {"utf8-like then 1252", PerseusLine("6000", "\xC3\xA9", "A") + "\n" +
                                  PerseusLine("7000", "t", "\xE9") + "\n",
       {{"6000000", "Y", "AM", "A", "\xC3\x83\xC2\xA9       "},
        {"7000000", "Y", "AM", "\xC3\xA9", "t        "}}},
  };
  for (const Case& c : cases) {
    WriteFile(temp / c.name, c.perseus);
    BankTable table;
    ASSERT_EQ(ImportPerseus(temp / c.name, table).rows, static_cast<int>(c.memories.size()));
    std::vector<Cells> memories;
    // Reads back through the table, so decoding and column counting are checked end to end.
    for (int r = 1; r < table.RowCount(); ++r) memories.push_back(CellsOf(table.Row(r)));
    EXPECT_EQ(memories, c.memories) << c.name;
  }
}

TEST(ScheduleImport, NoEntriesOrNoFileLeaveTheTableAsItWas) {
  test::TempFolder temp("zv_schedule_");
  using Importer = ImportResult (*)(const std::string&, BankTable&, const ImportProgress&);
  struct Case {
    const char* name;
    Importer import;
    const char* content;  // nullptr: no such file
  };
  // A missing file reports opened false; a file with titles only, blank lines or nothing at all
  // reports opened true; both import zero rows.
  const Case cases[] = {
      {"missing.csv", ImportEiBi, nullptr},
      {"missing.txt", ImportPerseus, nullptr},
      {"titles.csv", ImportEiBi, "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;\n"},
      {"titles-no-end.csv", ImportEiBi, "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;"},
      {"titles-blank.csv", ImportEiBi, "kHz;Time;Days;ITU;Station\r\n\r\n\n"},
      {"empty.csv", ImportEiBi, ""},
      {"titles.txt", ImportPerseus, "Frequency     UTC      Days       Station\n\n   \n"},
  };
  for (const Case& c : cases) {
    if (c.content) WriteFile(temp / c.name, c.content);
    BankTable table;
    // A marked cell shows that nothing in the table changes when there is nothing to import.
    ASSERT_TRUE(table.EditCell(2, kBankDescription, "kept"));
    const std::vector<Cells> before = TableCells(table);
    int calls = 0;
    const ImportResult result =
        c.import(temp / c.name, table, [&](std::uint64_t, std::uint64_t) { ++calls; });
    EXPECT_EQ(result.opened, c.content != nullptr) << c.name;
    EXPECT_EQ(result.rows, 0) << c.name;
    EXPECT_EQ(TableCells(table), before) << c.name;
    // A file that cannot be opened reports no progress at all; opened files may report progress
    // even when empty.
    if (!c.content) {
      EXPECT_EQ(calls, 0) << c.name;
    }
  }
}

// The fixed 1 kB line buffer of older readers is no limit here: neither a long station
// nor long trailing fields stop the import or spill into the next line.
TEST(ScheduleImport, LinesOfAHundredKilobytes) {
  test::TempFolder temp("zv_schedule_");
  // "Station " repeated 12800 times is 102400 bytes.
  const std::string longStation = Repeat("Station ", 100 * 1024 / 8);
  WriteFile(temp / "long.csv", kEiBiTitles + "6000;t;;;" + longStation + "\n" +
                                   "7000;u;;;A;" + Repeat("remarks;", 100 * 1024 / 8) + "\n" +
                                   "8000;v;;;B\n");
  BankTable table;
  // The station is cut to 511 characters, and a line with thousands of extra fields still ends
  // where its line ends.
  ASSERT_EQ(ImportEiBi(temp / "long.csv", table).rows, 3);
  EXPECT_EQ(CellsOf(table.Row(1)), (Cells{"6000000", "Y", "AM", longStation.substr(0, 511), "t"}));
  EXPECT_EQ(CellsOf(table.Row(2)), (Cells{"7000000", "Y", "AM", "A", "u"}));
  EXPECT_EQ(CellsOf(table.Row(3)), (Cells{"8000000", "Y", "AM", "B", "v"}));

  WriteFile(temp / "long.txt", PerseusLine("6000", "t", longStation) + "\n" +
                                   PerseusLine("7000", "u", "A") + "\n");
  // The second import replaces the three rows with two, and the Perseus station is cut to 25
  // characters.
  ASSERT_EQ(ImportPerseus(temp / "long.txt", table).rows, 2);
  EXPECT_EQ(table.Cell(1, kBankDescription), longStation.substr(0, 25));
  EXPECT_EQ(CellsOf(table.Row(2)), (Cells{"7000000", "Y", "AM", "A", "u        "}));
}

TEST(ScheduleImport, ProgressRunsThroughTheFileSizeToTheEnd) {
  test::TempFolder temp("zv_schedule_");
  // 8000 data lines plus a last line without a line end give 8001 rows.
  std::string text = kEiBiTitles;
  for (int i = 0; i < 8000; ++i) text += std::to_string(3000 + i) + ";0000-2400;;;Station\n";
  text += "9999;;;;last without line end";
  for (const bool windows1252 : {false, true}) {
    // The added byte makes the file Windows-1252 on the second pass, so progress must still count
    // file bytes, not decoded ones.
    if (windows1252) text += "\xE9";
    WriteFile(temp / "eibi.csv", text);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    BankTable table;
    const ImportResult result = ImportEiBi(
        temp / "eibi.csv", table, [&](std::uint64_t done, std::uint64_t total) {
          calls.emplace_back(done, total);
        });
    ASSERT_EQ(result.rows, 8001);
    // Progress starts at 0, never goes back, always reports the file size as the total, and ends
    // at that size.
    ASSERT_GE(calls.size(), 3u) << "a start, an end and some steps between";
    EXPECT_EQ(calls.front().first, 0u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, text.size()) << i;
      if (i > 0) {
        EXPECT_GE(calls[i].first, calls[i - 1].first) << i;
      }
    }
    EXPECT_EQ(calls.back().first, text.size());
  }
}

}  // namespace
}  // namespace zv
