// Writes the seed corpus of bank_fuzz into the folder given as the only argument: a bank
// written by WriteBankText (quotes, commas, line breaks and accents in cells, a wider
// row), a semicolon bank from another program, an EiBi list and a Perseus list (UTF-8 and
// Windows-1252, CR LF, fractions, a field over its limit, a title line, blank lines).

#include <cstdio>
#include <fstream>
#include <string>

#include "memory/bank_file.h"
#include "memory/bank_table.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out.good();
}

std::string WrittenBank() {
  zv::BankTable table;
  table.ReplaceAll({{"", "Frequency", "S", "Mode", "Description", "UTC", "Extra"},
                    {"", "6055000", "Y", "AM", "Radio \"Nikkei\", 1", "0000-2400"},
                    {"", "9420500", "N", "USB", " ERA\r\nGreece", "1900-2000", "x"},
                    {"", "7325000", "", "", "Espa\xC3\xB1" "a \xE2\x82\xAC", ""}});
  return zv::WriteBankText(table);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string eibiTitles = "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;\n";
  const bool ok =
      Write(dir + "/bank.zvb", WrittenBank()) &&
      Write(dir + "/bank_semicolon.zvb",
            ";Frequency;S;Mode;Description;UTC\r\n;6055000;Y;AM;\"a;b\";0000-0100\r\n") &&
      Write(dir + "/eibi.csv",
            eibiTitles + "6055;0000-2400;;J;Radio Nikkei 1;J;J\r\n9420.5;1900-2000;Mo;GRC;ERA\r\n"
                         "\r\n1.0005;;;;" + std::string(600, 's') + ";x\r\nabc;t;;;u") &&
      Write(dir + "/eibi_1252.csv", eibiTitles + "7325;0100-0200;;E;Espa\xF1" "a\x80;S\n") &&
      Write(dir + "/perseus.txt",
            "Frequency     UTC      Days       Station\n\n"
            "    6055.000  0000-2400Mo-Fr  J   Radio Nikkei 1\n"
            "  9420,5      1900-2000           ERA\r\n7325\n") &&
      Write(dir + "/perseus_bom.txt", "\xEF\xBB\xBF" "7325          01\n");
  return ok ? 0 : 1;
}
