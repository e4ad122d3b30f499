#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// Logical columns of a memory bank. Column 0 is the narrow fixed column (always empty);
// row 0 is the header row.
enum BankColumn : int {
  kBankMarker = 0,
  kBankFrequency = 1,    // Hz, digits only, at most 10 characters
  kBankStored = 2,       // "Y", "N" or ""
  kBankMode = 3,         // "", "AM", "SAM", "FM", "CW", "DSB", "LSB", "USB", "USER"
  kBankDescription = 4,  // free text, at most 255 characters
  kBankUtc = 5,          // free text (a schedule), at most 255 characters
};
inline constexpr int kBankColumns = 6;

// The five cells of one memory in logical order (column 0 left out), UTF-8.
struct BankRow {
  std::string frequency, stored, mode, description, utc;
};

// How a column sorts when its header is clicked.
enum class BankSortStyle { kNone, kNumeric, kAlphabetic, kAlphanumeric };

// The table of one memory bank: what the memory panel's grid shows, without the grid.
// Cells are UTF-8 text addressed by row and LOGICAL column; the order the user has dragged
// the columns into on screen is kept apart (DisplayOrder) and never changes what a logical
// column holds, so files are always read and written in logical order.
//
// The table has at least kBankColumns columns; a bank file with wider lines gives it more
// (their cells are kept and saved, nothing else uses them).
//
// Line breaks inside cells are always CR LF: every way of setting a cell turns a lone CR,
// a lone LF and a vertical tab (the bank file's line break inside a field) into CR LF, so a
// cell reads back from a bank file exactly as it was written.
//
// Not synchronised: the control (GUI) thread owns it.
class BankTable {
 public:
  // Rows of a new bank: the header and nine empty rows.
  static constexpr int kNewBankRows = 10;
  // Longest cell text accepted by an edit, in characters (code points).
  static constexpr std::size_t kMaxFrequencyChars = 10;
  static constexpr std::size_t kMaxTextChars = 255;

  // A new bank: header row ("", "Frequency", "S", "Mode", "Description", "UTC") and nine
  // empty rows.
  BankTable();

  int RowCount() const noexcept;
  int ColumnCount() const noexcept;
  // "" outside the table.
  const std::string& Cell(int row, int column) const;
  // The columns of `row` that may hold text: from this one on, every cell of the row is
  // empty (0 outside the table). Lets a writer skip the empty tail of each row of a table
  // made wide by one long line.
  int RowExtent(int row) const noexcept;
  // An edit of a data row through the column's editor rules: Frequency digits only and at
  // most 10 characters; S and Mode one of their drop-down values; Description and UTC at
  // most 255 characters; column 0 and the header row not at all. False (the cell keeps its
  // text) when the edit is refused.
  bool EditCell(int row, int column, const std::string& text);
  // Sets a cell without the editor rules (files, imports, STORE); grows nothing.
  void SetCell(int row, int column, std::string text);

  // A new empty row directly after `row` (1 … RowCount()-1, or 0 for the first data row);
  // returns its index, or -1 (nothing inserted) for a row outside the table.
  int InsertRowAfter(int row);
  // Deletes data row `row` (the header stays).
  void DeleteRow(int row);
  // New bank: sort state cleared, header restored, kNewBankRows rows, every data cell empty.
  void ResetToNew();
  // Clears the sort state and every cell outside row 0 and column 0, then sets the row
  // count (header included, at least 1).
  void ClearAndResize(int rows);
  // Replaces everything with `rows` (row 0 included) as read from a file; the sort state is
  // cleared and the column count becomes that of the widest row (at least kBankColumns).
  void ReplaceAll(std::vector<std::vector<std::string>> rows);
  // Fills data rows 1 … rows.size() from imported memories (the row count must already
  // allow it) and sets nothing else.
  void SetRow(int row, const BankRow& memory);
  BankRow Row(int row) const;

  // --- Sorting (a header click): ascending, descending, then the order before sorting ---
  static BankSortStyle SortStyleOf(int column) noexcept;
  // One header click on logical column `column`. Blank cells sort last both ways; a column
  // of style kNone ignores clicks. Numeric and alphanumeric columns sort in natural order:
  // runs of digits compare by their value ("R2" < "R10", "9580000" < "14230000"), the
  // other characters as alphabetic columns do (ASCII letters ignoring case, the rest by
  // code point). Equal cells keep the order before sorting.
  void ClickHeader(int column);
  // The column the rows are sorted by, or -1 (unsorted, file order).
  int SortColumn() const noexcept;
  bool SortDescending() const noexcept;

  // --- Column arrangement on screen (logical columns in display order) ---
  const std::vector<int>& DisplayOrder() const noexcept;
  // Moves the column shown at display position `from` to position `to` (column 0 stays
  // first). False for positions outside the table.
  bool MoveDisplayColumn(int from, int to);
  // Column widths in pixels by logical column; defaults 15, 90, 25, 45, 200, 75 (64 for
  // the extra columns of a wider file). 0 outside the table; a negative width sets 0.
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int pixels);
  // The "MemColState" text: display order and widths. ApplyColumnState ignores a text it
  // cannot read completely (the arrangement stays as it was) and returns false then.
  // The text is the display order, a slash, the widths by logical column, both lists
  // comma-separated: "0,1,2,3,4,5/15,90,25,45,200,75". A state of a wider or narrower
  // table applies to the columns both have; the others keep their place at the end and
  // their default width.
  std::string ColumnState() const;
  bool ApplyColumnState(const std::string& text);

  // --- Row filter: only data rows whose Frequency text equals `frequency` are visible ---
  void SetFrequencyFilter(std::optional<std::string> frequency);
  const std::optional<std::string>& FrequencyFilter() const noexcept;
  // Data rows shown now, in order (every data row while no filter is active).
  std::vector<int> VisibleRows() const;

 private:
  struct Line {
    std::vector<std::string> cells;
    std::uint64_t fileOrder = 0;  // position before any sorting
  };
  // Makes the current row order the one a third header click returns to.
  void RestartFileOrder();
  // Display order and widths for a changed column count; what both counts share stays.
  void FitColumnArrangement();

  // A row's cells may stop short of columns_; the missing ones are empty.
  std::vector<Line> rows_;
  int columns_ = kBankColumns;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
  std::uint64_t nextFileOrder_ = 0;
  std::vector<int> displayOrder_;
  std::vector<int> widths_;
  std::optional<std::string> filter_;
};

// The memory mode list in the order of the VRX mode index: AM, SAM, FM, LSB, USB, DSB, CW,
// USER. The index of `name` ignoring case, or -1.
int BankModeIndex(const std::string& name);
// The list entry for VRX mode index 0 … 7; "" for any other index.
const char* BankModeName(int modeIndex);
// A frequency cell's text: whole hertz, "#########0" (digits, no separators).
std::string BankFrequencyText(double hz);

}  // namespace zv
