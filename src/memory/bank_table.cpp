/*
 * Implements the bank table, which keeps each row as a Line of cells plus the fileOrder it had
 * before sorting. User edits pass EditCell's column rules and then SetCell, and every cell write
 * turns line breaks into CR LF. ReplaceAll and ResetToNew rebuild the rows, clear the sort state
 * and refit the display order and widths to the new column count. ClickHeader steps through
 * ascending, descending and back to fileOrder. ColumnState and ApplyColumnState carry the display
 * order and widths as text.
 */
#include "memory/bank_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "memory/text_encoding.h"

namespace zv {
namespace {

// The header row written by ResetToNew; the array type ties its length to kBankColumns.
constexpr std::array<const char*, kBankColumns> kHeader = {"", "Frequency", "S", "Mode",
                                                           "Description", "UTC"};
constexpr std::array<int, kBankColumns> kDefaultWidths = {15, 90, 25, 45, 200, 75};
constexpr int kExtraColumnWidth = 64;

// The empty choice lets an edit clear the S and Mode cells.
constexpr std::array<const char*, 3> kStoredChoices = {"", "Y", "N"};
constexpr std::array<const char*, 9> kModeChoices = {"",    "AM",  "SAM", "FM", "CW",
                                                     "DSB", "LSB", "USB", "USER"};
// The order here, not that of kModeChoices, gives the mode index: BankModeIndex("usb") is 4.
constexpr std::array<const char*, 8> kModesByIndex = {"AM",  "SAM", "FM", "LSB",
                                                      "USB", "DSB", "CW", "USER"};

// Cell returns a reference, so reads outside the table need a string that lives as long as the
// program.
const std::string kNoText;

int DefaultWidth(int column) {
  return column < kBankColumns ? kDefaultWidths[column] : kExtraColumnWidth;
}

template <std::size_t N>
bool IsOneOf(const std::string& text, const std::array<const char*, N>& choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// See the class comment: the bank file can only give a line break back as CR LF.
std::string NormalizeLineBreaks(std::string text) {
  // Text with no CR, LF or VT goes back unchanged without a copy.
  if (text.find_first_of("\r\n\v") == std::string::npos) return text;
  std::string out;
  // Twice the size covers the worst case, where every byte is a lone break that grows to two
  // bytes.
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == '\v') {
      out += "\r\n";
      // A CR LF pair counts as one break, so "a\rb", "a\nb" and "a\vb" all become "a\r\nb", while
      // "\n\r" becomes two CR LF pairs.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Only a to z fold; bytes of 0x80 and up stay as they are, so UTF-8 sequences compare byte by
// byte.
int FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Three-way comparison of two non-blank cells. With `digitRuns` two runs of digits compare
// by their values (leading zeros ignored); against any other character a digit compares
// as itself. Cells equal apart from letter case and leading zeros fall back to byte order, so
// the order stays total. UTF-8 byte order is code point order.
int CompareCells(std::string_view a, std::string_view b, bool digitRuns) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // In "R2" against "R10", the letter R matches, then the runs "2" and "10" compare by length, 1
    // against 2, giving -1.
    if (digitRuns && IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
      // When a run is all zeros, find_first_not_of gives npos and min clamps it, leaving an empty
      // view, so "000" equals "0".
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      // Once leading zeros are gone, the longer run is the larger number, and runs of the same
      // length compare correctly as text; no number is built, so long runs cannot overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
      i = ie, j = je;
      continue;
    }
    const int x = FoldAscii(static_cast<unsigned char>(a[i]));
    const int y = FoldAscii(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i, ++j;
  }
  // One cell ran out first while everything up to there matched after folding, so the shorter one
  // sorts first.
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Bytewise tie-break: "ABC" comes before "abc" (0x41 < 0x61), and "007" comes before "7".
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

BankTable::BankTable() { ResetToNew(); }

int BankTable::RowCount() const noexcept { return static_cast<int>(rows_.size()); }

int BankTable::ColumnCount() const noexcept { return columns_; }

const std::string& BankTable::Cell(int row, int column) const {
  // Negative columns are checked here, before the cast to size_t.
  if (row < 0 || row >= RowCount() || column < 0) return kNoText;
  const auto& cells = rows_[row].cells;
  return static_cast<std::size_t>(column) < cells.size() ? cells[column] : kNoText;
}

int BankTable::RowExtent(int row) const noexcept {
  return row >= 0 && row < RowCount() ? static_cast<int>(rows_[row].cells.size()) : 0;
}

bool BankTable::EditCell(int row, int column, const std::string& text) {
  // Row 0 is the header and takes no edits.
  if (row < 1 || row >= RowCount()) return false;
  std::string value = NormalizeLineBreaks(text);
  bool accepted = false;
  switch (column) {
    case kBankFrequency:
      // Digits are ASCII, so the character count equals the byte count; an empty text passes both
      // tests, so a frequency can be cleared.
      accepted = Utf8CharCount(value) <= kMaxFrequencyChars &&
                 std::all_of(value.begin(), value.end(), IsDigit);
      break;
    case kBankStored:
      accepted = IsOneOf(value, kStoredChoices);
      break;
    case kBankMode:
      accepted = IsOneOf(value, kModeChoices);
      break;
    case kBankDescription:
    case kBankUtc:
      accepted = Utf8CharCount(value) <= kMaxTextChars;
      break;
    default:  // column 0 and the extra columns of a wide file have no editor
      break;
  }
  if (accepted) SetCell(row, column, std::move(value));
  return accepted;
}

void BankTable::SetCell(int row, int column, std::string text) {
  // Columns at or past columns_ are ignored, which is why SetCell never widens the table.
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return;
  auto& cells = rows_[row].cells;
  if (static_cast<std::size_t>(column) >= cells.size()) {
    // An empty text past a short row's end leaves the row short instead of padding it, keeping
    // RowExtent small.
    if (text.empty()) return;
    cells.resize(column + 1);
  }
  cells[column] = NormalizeLineBreaks(std::move(text));
}

int BankTable::InsertRowAfter(int row) {
  if (row < 0 || row >= RowCount()) return -1;
  // The new row takes the next fileOrder, so while the rows are sorted, a return to file order
  // puts it after the rows that were numbered before it.
  rows_.insert(rows_.begin() + row + 1, Line{{}, nextFileOrder_++});
  return row + 1;
}

void BankTable::DeleteRow(int row) {
  // The header row is never deleted.
  if (row < 1 || row >= RowCount()) return;
  rows_.erase(rows_.begin() + row);
}

void BankTable::ResetToNew() {
  std::vector<std::vector<std::string>> rows(kNewBankRows);
  rows[0].assign(kHeader.begin(), kHeader.end());
  ReplaceAll(std::move(rows));
}

void BankTable::ClearAndResize(int rows) {
  // At least one row, so the header survives.
  rows = std::max(rows, 1);
  rows_.resize(rows);
  // Each existing data row keeps at most its column 0 cell; rows added by resize start empty, and
  // row 0 is untouched.
  for (int r = 1; r < rows; ++r) rows_[r].cells.resize(std::min<std::size_t>(rows_[r].cells.size(), 1));
  sortColumn_ = -1;
  sortDescending_ = false;
  // The current order, sorted or not, becomes file order.
  RestartFileOrder();
}

void BankTable::ReplaceAll(std::vector<std::vector<std::string>> rows) {
  // Empty input still yields a header row.
  if (rows.empty()) rows.emplace_back();
  rows_.clear();
  rows_.reserve(rows.size());
  // Starting from kBankColumns keeps at least six columns even when every row is shorter.
  std::size_t widest = kBankColumns;
  for (auto& cells : rows) {
    widest = std::max(widest, cells.size());
    for (auto& cell : cells) cell = NormalizeLineBreaks(std::move(cell));
    // fileOrder is a placeholder; RestartFileOrder below numbers the rows by position.
    rows_.push_back(Line{std::move(cells), 0});
  }
  columns_ = static_cast<int>(widest);
  sortColumn_ = -1;
  sortDescending_ = false;
  RestartFileOrder();
  // Must follow the update of columns_, since fitting reads it.
  FitColumnArrangement();
}

void BankTable::SetRow(int row, const BankRow& memory) {
  if (row < 1 || row >= RowCount()) return;
  // Column 0 is left alone, and empty values past a row's end add nothing.
  SetCell(row, kBankFrequency, memory.frequency);
  SetCell(row, kBankStored, memory.stored);
  SetCell(row, kBankMode, memory.mode);
  SetCell(row, kBankDescription, memory.description);
  SetCell(row, kBankUtc, memory.utc);
}

BankRow BankTable::Row(int row) const {
  return BankRow{Cell(row, kBankFrequency), Cell(row, kBankStored), Cell(row, kBankMode),
                 Cell(row, kBankDescription), Cell(row, kBankUtc)};
}

BankSortStyle BankTable::SortStyleOf(int column) noexcept {
  switch (column) {
    case kBankFrequency:
      return BankSortStyle::kNumeric;
    case kBankStored:
    case kBankMode:
      return BankSortStyle::kAlphabetic;
    case kBankDescription:
    case kBankUtc:
      return BankSortStyle::kAlphanumeric;
    default:
      return BankSortStyle::kNone;
  }
}

void BankTable::ClickHeader(int column) {
  const BankSortStyle style = SortStyleOf(column);
  // Fewer than two rows means only the header, so there is nothing to sort.
  if (style == BankSortStyle::kNone || rows_.size() < 2) return;
  // Only an unsorted table renumbers; once sorted, the order from before the first click is kept
  // for the third.
  if (sortColumn_ < 0) RestartFileOrder();
  // The header row stays in place.
  const auto data = rows_.begin() + 1;
  if (sortColumn_ == column && sortDescending_) {
    std::sort(data, rows_.end(),
              [](const Line& a, const Line& b) { return a.fileOrder < b.fileOrder; });
    sortColumn_ = -1;
    sortDescending_ = false;
    return;
  }
  // A second click on the same column sorts descending; a click on any other column starts
  // ascending.
  const bool descending = sortColumn_ == column;
  // Alphabetic columns compare digits as plain characters.
  const bool digitRuns = style != BankSortStyle::kAlphabetic;
  const auto text = [column](const Line& line) -> std::string_view {
    return static_cast<std::size_t>(column) < line.cells.size() ? line.cells[column]
                                                                : std::string_view{};
  };
  std::sort(data, rows_.end(), [&](const Line& a, const Line& b) {
    const std::string_view x = text(a), y = text(b);
    // A blank cell sorts after a filled one in both directions.
    if (x.empty() != y.empty()) return y.empty();
    const int c = x.empty() ? 0 : CompareCells(x, y, digitRuns);
    // Only the cell comparison flips. Ties fall to fileOrder, which makes the order strict for
    // std::sort and keeps equal cells in their earlier order.
    if (c != 0) return descending ? c > 0 : c < 0;
    return a.fileOrder < b.fileOrder;
  });
  sortColumn_ = column;
  sortDescending_ = descending;
}

int BankTable::SortColumn() const noexcept { return sortColumn_; }

bool BankTable::SortDescending() const noexcept { return sortDescending_; }

const std::vector<int>& BankTable::DisplayOrder() const noexcept { return displayOrder_; }

bool BankTable::MoveDisplayColumn(int from, int to) {
  const int n = static_cast<int>(displayOrder_.size());
  // Position 0 is excluded on both sides, so column 0 stays first.
  if (from < 1 || from >= n || to < 1 || to >= n) return false;
  const int column = displayOrder_[from];
  // Erase then insert makes `to` a position in the result: order 0,1,2,3 with 1→3 becomes 0,2,3,1.
  displayOrder_.erase(displayOrder_.begin() + from);
  displayOrder_.insert(displayOrder_.begin() + to, column);
  return true;
}

int BankTable::ColumnWidth(int column) const {
  return column >= 0 && column < columns_ ? widths_[column] : 0;
}

void BankTable::SetColumnWidth(int column, int pixels) {
  // Negative widths clamp to 0.
  if (column >= 0 && column < columns_) widths_[column] = std::max(pixels, 0);
}

std::string BankTable::ColumnState() const {
  std::string text;
  for (std::size_t i = 0; i < displayOrder_.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(displayOrder_[i]);
  }
  text += '/';
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(widths_[i]);
  }
  return text;
}

bool BankTable::ApplyColumnState(const std::string& text) {
  // A comma-separated list of non-negative numbers making up all of `part`.
  const auto readList = [](std::string_view part, std::vector<int>& out) {
    // from_chars takes no leading space or '+', fails on an empty part, and reports values beyond
    // int as an error; "-1" parses but is refused.
    const char* p = part.data();
    const char* end = p + part.size();
    while (true) {
      int value = 0;
      const auto [next, ec] = std::from_chars(p, end, value);
      if (ec != std::errc{} || value < 0) return false;
      out.push_back(value);
      if (next == end) return true;
      if (*next != ',') return false;
      p = next + 1;
    }
  };
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  std::vector<int> order, widths;
  if (!readList(std::string_view(text).substr(0, slash), order) ||
      !readList(std::string_view(text).substr(slash + 1), widths) ||
      order.size() != widths.size() || order[0] != 0) {
    return false;
  }
  std::vector<bool> seen(order.size(), false);
  for (const int column : order) {
    // n values, each below n and none repeated, make the order a permutation of 0 … n-1.
    if (static_cast<std::size_t>(column) >= order.size() || seen[column]) return false;
    seen[column] = true;
  }
  // The state may come from a table of a different width; FitColumnArrangement drops columns past
  // columns_ and appends the missing ones.
  displayOrder_ = std::move(order);
  widths_ = std::move(widths);
  FitColumnArrangement();
  return true;
}

void BankTable::SetFrequencyFilter(std::optional<std::string> frequency) {
  filter_ = std::move(frequency);
}

const std::optional<std::string>& BankTable::FrequencyFilter() const noexcept { return filter_; }

std::vector<int> BankTable::VisibleRows() const {
  std::vector<int> visible;
  for (int row = 1; row < RowCount(); ++row) {
    // Matching is by exact text: "09580000" does not match "9580000".
    if (!filter_ || Cell(row, kBankFrequency) == *filter_) visible.push_back(row);
  }
  return visible;
}

void BankTable::RestartFileOrder() {
  // The header is numbered too (0) but is never moved by a sort.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].fileOrder = i;
  nextFileOrder_ = rows_.size();
}

void BankTable::FitColumnArrangement() {
  std::erase_if(displayOrder_, [this](int column) { return column >= columns_; });
  std::vector<bool> shown(columns_, false);
  for (const int column : displayOrder_) shown[column] = true;
  for (int column = 0; column < columns_; ++column) {
    if (!shown[column]) displayOrder_.push_back(column);
  }
  // Widths the state or the old table already had are kept; only newly added columns get defaults.
  const int kept = std::min(static_cast<int>(widths_.size()), columns_);
  widths_.resize(columns_);
  for (int column = kept; column < columns_; ++column) widths_[column] = DefaultWidth(column);
}

int BankModeIndex(const std::string& name) {
  for (std::size_t i = 0; i < kModesByIndex.size(); ++i) {
    const std::string_view mode = kModesByIndex[i];
    // Sizes are compared first because three-iterator std::equal reads as many characters of
    // `name` as `mode` has.
    if (mode.size() == name.size() &&
        std::equal(mode.begin(), mode.end(), name.begin(), [](char a, char b) {
          return FoldAscii(static_cast<unsigned char>(a)) ==
                 FoldAscii(static_cast<unsigned char>(b));
        })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const char* BankModeName(int modeIndex) {
  return modeIndex >= 0 && modeIndex < static_cast<int>(kModesByIndex.size())
             ? kModesByIndex[modeIndex]
             : "";
}

std::string BankFrequencyText(double hz) {
  // Zero, negative values, NaN (every comparison with it is false) and infinities all give "0".
  if (!(hz > 0.0) || std::isinf(hz)) return "0";  // also NaN, and -0 (printed "-0")
  // The largest finite double printed with %.0f has about 309 digits, so it fits.
  char text[400];
  // std::round rounds halves away from zero, so 2.5 Hz gives "3".
  std::snprintf(text, sizeof text, "%.0f", std::round(hz));
  return text;
}

}  // namespace zv
