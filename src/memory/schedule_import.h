#pragma once

// Broadcast schedules imported into a memory bank: the EiBi CSV list and the Perseus user
// list. Both give one memory per schedule entry, in file order (no sorting, duplicates
// kept): Frequency in whole hertz, S "Y", Mode "AM", Description and UTC from the entry.
//
// Characters are counted as code points of the UTF-8 text (a byte that does not belong to
// a well-formed sequence counts as one), so a limit or a column means the same for a file
// read as UTF-8 and for one read as Windows-1252. Lines end at '\n' with an optional '\r'
// before it; a UTF-8 byte order mark before the first line is dropped.
//
// EiBi CSV ("freq;time;days;ITU;station;..."): the first line holds the column titles,
// every further non-empty line is one entry (an empty line is skipped: it names no
// station, and a file of only the title line gives no memories). Fields end only at ';'.
// Field 1, at most 19 characters, is the frequency in kHz with '.' as the decimal
// separator (0 Hz when it is not a number); field 2, at most 255, the UTC times; fields 3
// and 4, at most 255 each, are skipped; field 5, at most 511, the station (Description);
// later fields are ignored. A field longer than its limit is cut to the limit and leaves
// the later fields of that line empty. Lines may be of any length.
//
// Perseus user list: fixed columns. A line is an entry when its characters 1 to 14,
// without the spaces around them, are a number in kHz, with '.' or else ',' as the decimal
// separator; any other line (titles, blank lines) is skipped. UTC is characters 15 to 23,
// Description characters 35 to 59, both as they stand (spaces included); a short line
// simply has fewer of them.
//
// A frequency number is digits with at most one decimal separator (no sign, no exponent);
// its value is taken exactly and rounded to the nearest hertz.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "memory/bank_table.h"

namespace zv {

// Called now and then with the bytes read so far and the file size, so a front end can
// show progress on large files. The last call has done == total. For a stream that cannot
// tell its size, total is 0 until that last call.
using ImportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct ImportResult {
  bool opened = false;
  int rows = 0;  // 0: the table was left as it was
};

// Parsers of UTF-8 text from the stream's current position: the memories in file order.
std::vector<BankRow> ParseEiBi(std::istream& in, const ImportProgress& progress = {});
std::vector<BankRow> ParsePerseus(std::istream& in, const ImportProgress& progress = {});

// Reads the file (as UTF-8 when the whole file is valid UTF-8, else as Windows-1252),
// parses it and, when it holds at least one memory, replaces the table with them (header
// kept, one row per memory). A file that cannot be opened or holds no entries leaves the
// table unchanged.
ImportResult ImportEiBi(const std::string& path, BankTable& table,
                        const ImportProgress& progress = {});
ImportResult ImportPerseus(const std::string& path, BankTable& table,
                           const ImportProgress& progress = {});

}  // namespace zv
