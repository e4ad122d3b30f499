#pragma once

#include <iosfwd>
#include <string>

namespace zv {

// zelvar-rx bank: memory bank files from the command line.
//   import-eibi FILE.csv --out BANK.zvb      an EiBi schedule as a bank
//   import-perseus FILE.txt --out BANK.zvb   a Perseus user list as a bank
//   show BANK.zvb [--freq HZ]                the memories (only those on HZ)
struct BankOptions {
  enum class Verb { kImportEiBi, kImportPerseus, kShow };
  Verb verb = Verb::kShow;
  std::string file;    // the schedule or the bank
  std::string out;     // imports: the bank to write
  double freqHz = -1;  // show: only memories on this frequency (whole hertz); -1: all
};

// 0, or 1 with the reason on err (a file that cannot be read or written, nothing to import).
int RunBank(const BankOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zv
