/*
 * Unit tests for BankTable, a grid whose row 0 is the header and whose data rows start at 1, and
 * for the free functions BankModeName, BankModeIndex and BankFrequencyText. Most tests build a
 * table with TableWithColumn or SetCell, change it through one entry point (EditCell,
 * InsertRowAfter, ClickHeader, MoveDisplayColumn, ApplyColumnState, SetFrequencyFilter) and read
 * it back with Cell, ColumnCells, DisplayOrder or ColumnState. SetCell writes past the per-column
 * editor rules, while EditCell applies them. Sorting keeps a file order taken before the first
 * header click, and the third click on a column restores that order.
 */
#include "memory/bank_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zv {
namespace {

using Grid = std::vector<std::vector<std::string>>;

// A table whose data rows hold `column`'s cells, one row each, in this (file) order.
BankTable TableWithColumn(int column, const std::vector<std::string>& cells) {
  BankTable table;
  // The count includes the header row, so three cells give four rows and cell i lands in row i +
  // 1.
  table.ClearAndResize(static_cast<int>(cells.size()) + 1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    table.SetCell(static_cast<int>(i) + 1, column, cells[i]);
  }
  return table;
}

std::vector<std::string> ColumnCells(const BankTable& table, int column) {
  std::vector<std::string> cells;
  // Starts at row 1, so the header is never part of the result, and it reads rows in their current
  // order, sorted or not.
  for (int row = 1; row < table.RowCount(); ++row) cells.push_back(table.Cell(row, column));
  return cells;
}

TEST(BankTable, NewBankHasHeaderNineEmptyRowsAndDefaultArrangement) {
  BankTable table;
  table.SetCell(3, kBankDescription, "leftover");
  // Moves display position 1 to position 4, giving the order 0,2,3,4,1,5 that must survive the
  // reset below.
  table.MoveDisplayColumn(1, 4);
  table.ResetToNew();

  ASSERT_EQ(table.RowCount(), BankTable::kNewBankRows);
  ASSERT_EQ(table.ColumnCount(), kBankColumns);
  const std::vector<std::string> header = {"", "Frequency", "S", "Mode", "Description", "UTC"};
  // A fresh table's width for each logical column, in the same order as the header texts above.
  const std::vector<int> widths = {15, 90, 25, 45, 200, 75};
  for (int column = 0; column < kBankColumns; ++column) {
    EXPECT_EQ(table.Cell(0, column), header[column]);
    EXPECT_EQ(table.ColumnWidth(column), widths[column]);
    for (int row = 1; row < table.RowCount(); ++row) EXPECT_EQ(table.Cell(row, column), "");
  }
  // A new bank is new contents; how the user arranged the grid stays.
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 2, 3, 4, 1, 5}));
  // Reads outside the grid return an empty string: here a negative row, a column equal to
  // kBankColumns and a row equal to RowCount().
  EXPECT_EQ(table.Cell(-1, 1), "");
  EXPECT_EQ(table.Cell(1, kBankColumns), "");
  EXPECT_EQ(table.Cell(BankTable::kNewBankRows, 1), "");
}

// One EditCell attempt, and whether that column's rules should accept the text.
struct EditCase {
  int column;
  std::string text;
  bool accepted;
};

TEST(BankTable, EditsFollowEachColumnsEditorRules) {
  // The description limit counts characters, not bytes: 255 two-byte characters (510 bytes) fit,
  // and 256 do not.
  std::string accents255, accents256;
  for (int i = 0; i < 255; ++i) accents255 += "\xC3\xA9";  // é
  accents256 = accents255 + "\xC3\xA9";
  // Frequency takes up to 10 digits or nothing; S takes Y, N or nothing, case-sensitive; Mode
  // takes the upper-case names from the mode list or nothing; Description and UTC take up to 255
  // characters; the marker column refuses every edit.
  const std::vector<EditCase> cases = {
      {kBankFrequency, "14230000", true},
      {kBankFrequency, "1234567890", true},
      {kBankFrequency, "", true},
      {kBankFrequency, "12345678901", false},
      {kBankFrequency, "1423000a", false},
      {kBankFrequency, "14 230", false},
      {kBankFrequency, "-1", false},
      {kBankStored, "Y", true},
      {kBankStored, "N", true},
      {kBankStored, "", true},
      {kBankStored, "y", false},
      {kBankStored, "X", false},
      {kBankMode, "USB", true},
      {kBankMode, "USER", true},
      {kBankMode, "", true},
      {kBankMode, "usb", false},
      {kBankMode, "NFM", false},
      {kBankDescription, accents255, true},  // 510 bytes, 255 characters
      {kBankDescription, accents256, false},
      {kBankDescription, std::string(256, 'd'), false},
      {kBankUtc, std::string(255, 'u'), true},
      {kBankUtc, std::string(256, 'u'), false},
      {kBankMarker, "x", false},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " text \"" + c.text.substr(0, 20) + "\"");
    BankTable table;
    // SetCell seeds "old" so that a refused edit can be seen to leave the cell as it was.
    table.SetCell(2, c.column, "old");
    EXPECT_EQ(table.EditCell(2, c.column, c.text), c.accepted);
    EXPECT_EQ(table.Cell(2, c.column), c.accepted ? c.text : "old");
  }
}

// Edits to the header row, or to a row or column past the grid, are refused and neither grow the
// table nor change the header.
TEST(BankTable, EditsOutsideTheDataRowsAreRefused) {
  BankTable table;
  EXPECT_FALSE(table.EditCell(0, kBankDescription, "Name"));
  EXPECT_EQ(table.Cell(0, kBankDescription), "Description");
  EXPECT_FALSE(table.EditCell(table.RowCount(), kBankDescription, "x"));
  EXPECT_FALSE(table.EditCell(1, kBankColumns, "x"));
  EXPECT_EQ(table.RowCount(), BankTable::kNewBankRows);
  EXPECT_EQ(table.ColumnCount(), kBankColumns);
}

TEST(BankTable, EveryLineBreakInACellIsHeldAsCrLf) {
  BankTable table;
  // Each of LF, CR, VT and CR LF becomes a single CR LF, both through SetCell and through the
  // checked EditCell.
  for (const std::string text : {"a\nb", "a\rb", "a\vb", "a\r\nb"}) {
    table.SetCell(1, kBankUtc, text);
    EXPECT_EQ(table.Cell(1, kBankUtc), "a\r\nb");
    ASSERT_TRUE(table.EditCell(1, kBankDescription, text));
    EXPECT_EQ(table.Cell(1, kBankDescription), "a\r\nb");
  }
  // ReplaceAll normalises line breaks as well, including in the header row.
  table.ReplaceAll({{"h\n"}, {"", "1", "", "", "x\ry"}});
  EXPECT_EQ(table.Cell(0, 0), "h\r\n");
  EXPECT_EQ(table.Cell(1, kBankDescription), "x\r\ny");
  // CR LF counts as two characters towards the limit, as it will in the file.
  EXPECT_FALSE(table.EditCell(1, kBankDescription, std::string(254, 'd') + "\n"));
}

TEST(BankTable, RowsAreInsertedAfterARowAndDeletedBelowTheHeader) {
  BankTable table = TableWithColumn(kBankFrequency, {"1", "2", "3"});
  // In {1,2,3}, inserting after row 0 puts an empty row at 1; inserting after row 3, which now
  // holds "2", returns row 4, giving "",1,2,"",3.
  EXPECT_EQ(table.InsertRowAfter(0), 1);
  EXPECT_EQ(table.InsertRowAfter(3), 4);
  EXPECT_EQ(ColumnCells(table, kBankFrequency), (std::vector<std::string>{"", "1", "2", "", "3"}));
  // A row index of RowCount() or less than 0 is refused with -1.
  EXPECT_EQ(table.InsertRowAfter(table.RowCount()), -1);
  EXPECT_EQ(table.InsertRowAfter(-1), -1);

  // Row 2 holds "1"; deleting the header row or a row at RowCount() does nothing.
  table.DeleteRow(2);
  table.DeleteRow(0);  // the header stays
  table.DeleteRow(table.RowCount());
  EXPECT_EQ(table.Cell(0, kBankFrequency), "Frequency");
  EXPECT_EQ(ColumnCells(table, kBankFrequency), (std::vector<std::string>{"", "2", "", "3"}));
}

TEST(BankTable, ClearAndResizeEmptiesTheDataRowsAndKeepsTheHeader) {
  BankTable table = TableWithColumn(kBankDescription, {"b", "a"});
  table.ClickHeader(kBankDescription);
  // Also drops the active sort, which the SortColumn check below shows as -1.
  table.ClearAndResize(4);
  EXPECT_EQ(table.RowCount(), 4);
  EXPECT_EQ(table.SortColumn(), -1);
  EXPECT_EQ(table.Cell(0, kBankDescription), "Description");
  EXPECT_EQ(ColumnCells(table, kBankDescription), (std::vector<std::string>{"", "", ""}));
  // Zero data rows still leave the header, so the table never has fewer than one row.
  table.ClearAndResize(0);
  EXPECT_EQ(table.RowCount(), 1);
}

TEST(BankTable, ReplaceAllTakesRaggedRowsAndTheWidestLinesColumnCount) {
  BankTable table;
  table.SetRow(1, {"9580000", "Y", "AM", "old", ""});
  // The first line becomes the header and the widest line sets the column count, here 8 from the
  // third line; shorter lines read as empty past their end, and the empty last line is a row of
  // empty cells.
  table.ReplaceAll({{"", "F"}, {"", "1", "Y"}, {"", "2", "", "", "", "", "", "extra"}, {}});
  EXPECT_EQ(table.RowCount(), 4);
  EXPECT_EQ(table.ColumnCount(), 8);
  EXPECT_EQ(table.Cell(0, 1), "F");
  EXPECT_EQ(table.Cell(0, 2), "");
  EXPECT_EQ(table.Cell(2, 7), "extra");
  EXPECT_EQ(table.Cell(3, 5), "");
  // A column past the known ones gets width 64.
  EXPECT_EQ(table.ColumnWidth(7), 64);
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Cells of a short row within the table's columns can still be set.
  table.SetCell(1, 6, "six");
  EXPECT_EQ(table.Cell(1, 6), "six");
  // Column 8 is past the eight columns, so the write is ignored and the read gives "".
  table.SetCell(1, 8, "outside");
  EXPECT_EQ(table.Cell(1, 8), "");

  // With no lines at all the table falls back to a header-only grid with kBankColumns columns.
  table.ReplaceAll({});
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.ColumnCount(), kBankColumns);
}

TEST(BankTable, RowsReadAndWriteTheFiveMemoryCells) {
  BankTable table;
  const BankRow memory{"14230000", "Y", "USB", "SSTV", "0000-2400"};
  // SetRow maps the five BankRow fields to columns Frequency to UTC and leaves the marker column
  // alone.
  table.SetRow(3, memory);
  const BankRow back = table.Row(3);
  EXPECT_EQ(back.frequency, "14230000");
  EXPECT_EQ(back.stored, "Y");
  EXPECT_EQ(back.mode, "USB");
  EXPECT_EQ(back.description, "SSTV");
  EXPECT_EQ(back.utc, "0000-2400");
  EXPECT_EQ(table.Cell(3, kBankMarker), "");
  // SetRow on row 0 is refused, so the header text stays.
  table.SetRow(0, memory);  // the header is not a memory
  EXPECT_EQ(table.Cell(0, kBankFrequency), "Frequency");
}

struct SortCase {
  const char* name;
  int column;
  std::vector<std::string> cells;  // file order
  std::vector<std::string> ascending;
  std::vector<std::string> descending;
};

TEST(BankTable, HeaderClicksSortAscendingThenDescendingThenRestoreFileOrder) {
  // Empty cells sort last in both directions. Alphabetic ignores case but compares digits as
  // characters, so "M10" precedes "M9"; alphanumeric compares digit runs by value, so "R2 b"
  // precedes "R10" and "900-1000" falls between the 0800 and 1000 schedules.
  const std::vector<SortCase> cases = {
      {"numeric by value",
       kBankFrequency,
       {"14230000", "", "9580000", "100", "", "0099"},
       {"0099", "100", "9580000", "14230000", "", ""},
       {"14230000", "9580000", "100", "0099", "", ""}},
      {"alphabetic ignores case, digits are characters",
       kBankMode,
       {"USB", "", "am", "M9", "M10", "LSB"},
       {"am", "LSB", "M10", "M9", "USB", ""},
       {"USB", "M9", "M10", "LSB", "am", ""}},
      {"alphanumeric compares digit runs by value",
       kBankDescription,
       {"R10", "Radio", "", "r2", "R2 b", "R1"},
       {"R1", "r2", "R2 b", "R10", "Radio", ""},
       {"Radio", "R10", "R2 b", "r2", "R1", ""}},
      {"alphanumeric on schedules",
       kBankUtc,
       {"2100-2200", "900-1000", "0800-0900", "", "1000-1100"},
       {"0800-0900", "900-1000", "1000-1100", "2100-2200", ""},
       {"2100-2200", "1000-1100", "900-1000", "0800-0900", ""}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    BankTable table = TableWithColumn(c.column, c.cells);
    table.ClickHeader(c.column);
    EXPECT_EQ(table.SortColumn(), c.column);
    EXPECT_FALSE(table.SortDescending());
    EXPECT_EQ(ColumnCells(table, c.column), c.ascending);
    table.ClickHeader(c.column);
    EXPECT_TRUE(table.SortDescending());
    EXPECT_EQ(ColumnCells(table, c.column), c.descending);
    table.ClickHeader(c.column);
    EXPECT_EQ(table.SortColumn(), -1);
    EXPECT_EQ(ColumnCells(table, c.column), c.cells);
    // Sorting moves data rows only: the header matches a fresh table's.
    EXPECT_EQ(table.Cell(0, c.column), BankTable().Cell(0, c.column));
  }
}

TEST(BankTable, EqualCellsKeepFileOrderBothWays) {
  // Enough rows that an unstable sort would show.
  const std::vector<std::string> modes = {"USB", "AM", "CW"};
  BankTable table;
  // Header plus 60 rows; modes cycle by row % 3, so each mode holds 20 rows, and the frequency
  // cell holds the row's file position.
  table.ClearAndResize(61);
  for (int row = 1; row < table.RowCount(); ++row) {
    table.SetCell(row, kBankMode, modes[row % 3]);
    table.SetCell(row, kBankFrequency, std::to_string(row));
  }
  // Within each mode block the file positions must rise, in the descending sort too, which shows
  // equal keys are not reversed.
  const auto expectFileOrderWithinModes = [&](const std::vector<std::string>& modeOrder) {
    int row = 1;
    for (const std::string& mode : modeOrder) {
      int previous = 0;
      for (int i = 0; i < 20; ++i, ++row) {
        ASSERT_EQ(table.Cell(row, kBankMode), mode) << row;
        const int fileRow = std::stoi(table.Cell(row, kBankFrequency));
        EXPECT_GT(fileRow, previous) << mode;
        previous = fileRow;
      }
    }
  };
  table.ClickHeader(kBankMode);
  expectFileOrderWithinModes({"AM", "CW", "USB"});
  table.ClickHeader(kBankMode);
  expectFileOrderWithinModes({"USB", "CW", "AM"});
}

TEST(BankTable, FileOrderIsTheOrderBeforeTheFirstClick) {
  BankTable table = TableWithColumn(kBankDescription, {"c", "a", "b"});
  // File order is c, new, a, b once the new row goes in at row 2.
  table.InsertRowAfter(1);  // unsorted: the new row's place is part of the file order
  table.SetCell(2, kBankDescription, "new");
  table.ClickHeader(kBankDescription);
  // Clicking a different column starts again at ascending for that column instead of going back to
  // file order.
  table.ClickHeader(kBankFrequency);  // another column: ascending by it, same file order
  EXPECT_EQ(table.SortColumn(), kBankFrequency);
  EXPECT_FALSE(table.SortDescending());
  // Inserted while sorted, the row is appended to the file order, so the restore puts "sorted"
  // last.
  table.InsertRowAfter(0);  // sorted: no place in the file order, so it goes last
  table.SetCell(1, kBankDescription, "sorted");
  // The second click on Frequency gives descending and the third gives file order.
  table.ClickHeader(kBankFrequency);
  table.ClickHeader(kBankFrequency);
  EXPECT_EQ(table.SortColumn(), -1);
  EXPECT_EQ(ColumnCells(table, kBankDescription),
            (std::vector<std::string>{"c", "new", "a", "b", "sorted"}));
}

TEST(BankTable, ColumnsWithoutASortStyleIgnoreClicks) {
  BankTable table = TableWithColumn(kBankMarker, {"b", "a"});
  EXPECT_EQ(BankTable::SortStyleOf(kBankMarker), BankSortStyle::kNone);
  table.ClickHeader(kBankMarker);
  // A column index equal to kBankColumns is ignored too.
  table.ClickHeader(kBankColumns);
  EXPECT_EQ(table.SortColumn(), -1);
  EXPECT_EQ(ColumnCells(table, kBankMarker), (std::vector<std::string>{"b", "a"}));
}

TEST(BankTable, DisplayColumnsMoveWithoutChangingLogicalColumns) {
  BankTable table;
  table.SetRow(1, {"9580000", "Y", "AM", "Radio Australia", ""});
  // Arguments are display positions: moving position 4 (logical column 4) to position 1 gives
  // 0,4,1,2,3,5, and moving position 1 back to 5 gives 0,1,2,3,5,4.
  EXPECT_TRUE(table.MoveDisplayColumn(4, 1));
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 4, 1, 2, 3, 5}));
  EXPECT_TRUE(table.MoveDisplayColumn(1, 5));
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 1, 2, 3, 5, 4}));
  // Position 0 can be neither source nor target, and positions at or past the column count are
  // refused.
  for (const auto& [from, to] : {std::pair{0, 2}, {2, 0}, {6, 1}, {1, 6}, {-1, 2}}) {
    EXPECT_FALSE(table.MoveDisplayColumn(from, to)) << from << " -> " << to;
  }
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 1, 2, 3, 5, 4}));
  // Cells are addressed by logical column, so moving display columns leaves them where they are.
  EXPECT_EQ(table.Cell(1, kBankDescription), "Radio Australia");
  EXPECT_EQ(table.Cell(0, kBankDescription), "Description");
}

TEST(BankTable, ColumnStateRoundTripsIntoAnotherTable) {
  BankTable table;
  // Moving position 5 to 2 gives the order 0,1,5,2,3,4 that opens the state text.
  table.MoveDisplayColumn(5, 2);
  table.SetColumnWidth(kBankDescription, 321);
  // A negative width is stored as 0.
  table.SetColumnWidth(kBankMode, -4);
  EXPECT_EQ(table.ColumnWidth(kBankMode), 0);
  const std::string state = table.ColumnState();
  // The format is the display order, a slash, then the widths in logical column order.
  EXPECT_EQ(state, "0,1,5,2,3,4/15,90,25,0,321,75");

  BankTable other;
  ASSERT_TRUE(other.ApplyColumnState(state));
  EXPECT_EQ(other.DisplayOrder(), table.DisplayOrder());
  EXPECT_EQ(other.ColumnState(), state);
}

TEST(BankTable, ColumnStateThatCannotBeReadCompletelyChangesNothing) {
  BankTable table;
  table.MoveDisplayColumn(1, 3);
  table.SetColumnWidth(kBankUtc, 99);
  const std::string before = table.ColumnState();
  // Each text is refused as a whole and leaves the state as it was: wrong separators, order and
  // width lists of unequal length, a first column other than 0, a repeated or unknown column, a
  // negative, too large or spaced number, or trailing text.
  for (const std::string text : {
           "", "garbage", "0,1,2,3,4,5", "/", "0,1,2,3,4,5/", "0,1,2,3,4,5/15,90,25,45,200",
           "1,0,2,3,4,5/15,90,25,45,200,75",    // column 0 not first
           "0,1,1,3,4,5/15,90,25,45,200,75",    // a column twice
           "0,1,2,3,4,6/15,90,25,45,200,75",    // no such column
           "0,1,2,3,4,5/15,90,25,45,200,-75",   // negative width
           "0,1,2,3,4,5/15,90,25,45,200,75x",   // trailing junk
           "0,1,2,3,4,5/15,90,25,45,200,75,",   // trailing comma
           "0,1,2,3,4,5/15,90,25,45,200,99999999999",
           "0, 1,2,3,4,5/15,90,25,45,200,75",
       }) {
    EXPECT_FALSE(table.ApplyColumnState(text)) << text;
    EXPECT_EQ(table.ColumnState(), before) << text;
  }
}

TEST(BankTable, DisplayOrderFollowsTheColumnCountAndKeepsWhatItCan) {
  BankTable table;
  table.MoveDisplayColumn(3, 1);  // 0,3,1,2,4,5
  // Widening to eight columns keeps the existing order and appends the new columns 6 and 7.
  table.ReplaceAll({{"", "F", "S", "M", "D", "U", "x", "y"}});
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 3, 1, 2, 4, 5, 6, 7}));
  table.MoveDisplayColumn(7, 1);  // 0,7,3,1,2,4,5,6
  table.SetColumnWidth(7, 40);
  const std::string wide = table.ColumnState();
  // Back to six columns, the order drops 6 and 7 and keeps the rest in the same relative order.
  table.ResetToNew();
  EXPECT_EQ(table.DisplayOrder(), (std::vector<int>{0, 3, 1, 2, 4, 5}));

  // The state of a wider table applies to the columns this one has.
  BankTable other;
  // Entries for columns this table lacks are dropped, as are their widths.
  ASSERT_TRUE(other.ApplyColumnState(wide));
  EXPECT_EQ(other.DisplayOrder(), (std::vector<int>{0, 3, 1, 2, 4, 5}));
  // A shorter state sets the columns it lists, and the rest follow in logical order with their
  // current widths 45, 200 and 75.
  ASSERT_TRUE(other.ApplyColumnState("0,2,1/1,2,3"));
  EXPECT_EQ(other.DisplayOrder(), (std::vector<int>{0, 2, 1, 3, 4, 5}));
  EXPECT_EQ(other.ColumnState(), "0,2,1,3,4,5/1,2,3,45,200,75");
}

TEST(BankTable, FrequencyFilterShowsOnlyRowsWithThatFrequencyText) {
  BankTable table = TableWithColumn(kBankFrequency, {"9580000", "", "95800000", "9580000"});
  EXPECT_EQ(table.VisibleRows(), (std::vector<int>{1, 2, 3, 4}));
  // The filter compares the whole text, so "95800000" and the empty cell are hidden and rows 1 and
  // 4 show.
  table.SetFrequencyFilter("9580000");
  EXPECT_EQ(table.FrequencyFilter(), std::optional<std::string>("9580000"));
  EXPECT_EQ(table.VisibleRows(), (std::vector<int>{1, 4}));
  // It is no prefix match: "958" shows nothing.
  table.SetFrequencyFilter("958");
  EXPECT_TRUE(table.VisibleRows().empty());
  // An empty filter shows only the rows whose frequency is empty.
  table.SetFrequencyFilter("");
  EXPECT_EQ(table.VisibleRows(), (std::vector<int>{2}));
  // No filter shows every data row.
  table.SetFrequencyFilter(std::nullopt);
  EXPECT_EQ(table.VisibleRows(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(BankModes, ListFollowsTheVrxModeIndexAndLookupIgnoresCase) {
  // Index i names the i-th mode, and lookup takes an exact name in any letter case.
  const std::vector<std::string> modes = {"AM", "SAM", "FM", "LSB", "USB", "DSB", "CW", "USER"};
  for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
    EXPECT_EQ(BankModeName(i), modes[i]);
    EXPECT_EQ(BankModeIndex(modes[i]), i);
  }
  EXPECT_EQ(BankModeIndex("usb"), 4);
  EXPECT_EQ(BankModeIndex("User"), 7);
  for (const std::string name : {"", "NFM", "US", "USBX", "AM "}) EXPECT_EQ(BankModeIndex(name), -1);
  // Indexes outside 0 to 7 give an empty name.
  EXPECT_STREQ(BankModeName(-1), "");
  EXPECT_STREQ(BankModeName(8), "");
}

TEST(BankFrequencyText, WholeHertzRoundedAndNeverNegative) {
  // Rounds to the nearest hertz (9579999.5 gives 9580000, 0.4 gives 0); negative, NaN and infinite
  // input give "0"; values above the editor's 10 digits are still written in full.
  const std::vector<std::pair<double, std::string>> cases = {
      {14230000.0, "14230000"},
      {9579999.5, "9580000"},
      {9580000.49, "9580000"},
      {0.4, "0"},
      {12345678901.0, "12345678901"},
      {-5.0, "0"},
      {-0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [hz, text] : cases) EXPECT_EQ(BankFrequencyText(hz), text) << hz;
  // The largest double prints as all its 309 integer digits, with no exponent form.
  EXPECT_EQ(BankFrequencyText(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace
}  // namespace zv
