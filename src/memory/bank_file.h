#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "memory/bank_table.h"

namespace zv {

// Bank files (".zvb"): comma-separated Windows-1252 text with CR LF line ends, one line per
// table row, header row and column 0 included, columns in logical order.
//
// A field is written as its text with each double quote doubled, in double quotes when it
// holds a double quote, a comma or a line break, or starts with a space (a reader drops
// leading spaces outside quotes). Inside a field each line break is written as the byte
// 0x0B, so a row stays one line. The table keeps every line break as CR LF (see BankTable),
// which is what a 0x0B reads back as.
//
// Readers also take files other programs made: the separator is whichever of
// , ; # TAB | @ * - + & the first two lines agree on, and text that is not UTF-8 is read as
// Windows-1252.
//
// What the format cannot carry back: text whose Windows-1252 bytes happen to be valid UTF-8
// (such as "Ã©", which reads back as "é"), and a file whose first two lines both hold more
// of another candidate than commas outside quotes (never with the bank's own header line,
// which holds no other candidate).

// Bank files larger than this are refused unread (a real bank is a few kilobytes; parsing
// holds each field as its own string).
inline constexpr std::size_t kMaxBankFileBytes = std::size_t{8} << 20;

// The bytes of a bank file for `table`.
std::string WriteBankText(const BankTable& table);
// Parses the bytes of a bank file into rows of UTF-8 cells (row 0 = the header line).
// False, with error "File is empty" for an empty file, and `rows` untouched.
bool ParseBankText(std::string_view bytes, std::vector<std::vector<std::string>>& rows,
                   std::string& error);
// Loads into `table` only when the whole file parsed (a failed load leaves the table as it
// was).
bool LoadBankFile(const std::string& path, BankTable& table, std::string& error);
// Writes through a temporary file in the same folder + fsync + rename, so a crash or a full
// disk never leaves a half-written bank in place of the old one. A replaced file's
// permissions carry over.
bool SaveBankFile(const std::string& path, const BankTable& table, std::string& error);

}  // namespace zv
