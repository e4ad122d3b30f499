// zelvar-rx bank end to end: a schedule imported into a bank file, the bank listed back.

#include "cli/bank_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli_options.h"
#include "support/temp_folder.h"

namespace zv {
namespace {

// Parses the words as a whole command line and expects a clean parse into the bank action. It then
// runs RunBank on the parsed bank options, using string streams in place of the real output and
// error streams. The captured texts replace whatever out and err held before, and the exit status
// is returned. A parse failure is only recorded by EXPECT, and the run still goes ahead.
int RunBankLine(const std::vector<std::string_view>& args, std::string& out, std::string& err) {
  const CliParseResult parsed = ParseCliOptions(args);
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.action, CliOptions::Action::kBank);
  std::ostringstream o, e;
  const int code = RunBank(parsed.options.bank, o, e);
  out = o.str();
  err = e.str();
  return code;
}

TEST(BankCommand, ImportsASchedulesAndListsTheMemoriesOfOneFrequency) {
  test::TempFolder dir("zv_bankcli_");
  // Binary mode keeps the CRLF endings exactly as written, so the import must cope with Windows
  // line ends. The first row is the column title, and the three rows after it are the schedule.
  std::ofstream(dir / "sked.csv", std::ios::binary)
      << "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop\r\n"
         "6000;0000-0100;;CUB;Radio Havana Cuba;S;CNA;;1;;\r\n"
         "9420.5;0600-0700;;GRC;Voice of Greece;G;Eu;;1;;\r\n"
         "6000;2200-2300;;CUB;Radio Havana Cuba;E;NAm;;1;;\r\n";
  std::string out, err;
  const std::string bank = dir / "sked.zvb";
  ASSERT_EQ(RunBankLine({"bank", "import-eibi", dir / "sked.csv", "--out", bank}, out, err), 0) << err;
  // Three data rows give three memories, and the message names the bank path exactly as given to
  // --out.
  EXPECT_EQ(out, "3 memories written to " + bank + "\n");

  // --freq is in Hz, so the 6000 kHz of the CSV becomes 6000000. Both Radio Havana Cuba rows
  // match, and the 9420.5 kHz row does not.
  ASSERT_EQ(RunBankLine({"bank", "show", bank, "--freq", "6000000"}, out, err), 0) << err;
  std::istringstream lines(out);
  std::string header, first, second, extra;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // A header and two entries, and nothing more; a fourth line would mean the filter let another
  // frequency through.
  EXPECT_FALSE(std::getline(lines, extra)) << out;
  EXPECT_NE(header.find("Frequency"), std::string::npos);
  // The 0000-0100 broadcast comes first, and the second line is the 2200-2300 one.
  EXPECT_NE(first.find("6000000  Y  AM    Radio Havana Cuba  0000-0100"), std::string::npos) << out;
  EXPECT_NE(second.find("2200-2300"), std::string::npos) << out;

  // Without --freq every memory is listed. 9420.5 kHz appears as 9420500, so the fraction of a kHz
  // survives the import.
  ASSERT_EQ(RunBankLine({"bank", "show", bank}, out, err), 0);
  EXPECT_NE(out.find("9420500"), std::string::npos) << out;
}

TEST(BankCommand, SaysWhyNothingWasImported) {
  test::TempFolder dir("zv_bankcli_");
  // A title row with no data rows; the Perseus list below has only a first line and a blank line.
  std::ofstream(dir / "title.csv") << "kHz;Time(UTC);Days;ITU;Station\n";
  std::ofstream(dir / "list.txt") << "Perseus user list\n\n";
  std::string out, err;
  EXPECT_EQ(RunBankLine({"bank", "import-eibi", dir / "title.csv", "--out", dir / "a.zvb"}, out, err), 1);
  EXPECT_NE(err.find("holds no schedule entries"), std::string::npos) << err;
  EXPECT_EQ(RunBankLine({"bank", "import-perseus", dir / "list.txt", "--out", dir / "b.zvb"}, out, err), 1);
  EXPECT_EQ(RunBankLine({"bank", "import-eibi", dir / "none.csv", "--out", dir / "c.zvb"}, out, err), 1);
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  // a.zvb was the target of the first refused import, so the refusal must leave no file behind.
  EXPECT_FALSE(std::ifstream(dir / "a.zvb").good()) << "no bank is written for nothing";
  EXPECT_EQ(RunBankLine({"bank", "show", dir / "none.zvb"}, out, err), 1);
}

// A file that is not what the command reads is refused by name, never turned into
// thousands of memories at 0 Hz or pages of garbage; every message starts "zelvar-rx:".
TEST(BankCommand, RefusesFilesThatAreNotWhatItReads) {
  test::TempFolder dir("zv_bankcli_");
  {
    std::ofstream wav(dir / "band.wav", std::ios::binary);
    // A RIFF/WAVE-style start with zero bytes, followed by a long run of control bytes, so every
    // reader must judge the file not to be text.
    wav << "RIFF" << std::string(4, '\0') << "WAVEfmt " << std::string(4000, '\x01') << '\n';
  }
  // Semicolon-separated text with no frequency column: it is text, but it holds nothing to import.
  std::ofstream(dir / "notes.csv") << "shopping;list\nmilk;bread\n";
  std::ofstream(dir / "sked.csv") << "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop\n"
                                     "6000;0000-0100;;CUB;Radio Havana Cuba;S;CNA;;1;;\n";
  const std::string bank = dir / "sked.zvb";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"bank", "import-eibi", dir / "band.wav", "--out", dir / "a.zvb"}, 1,
       "zelvar-rx: " + (dir / "band.wav") + " is not a text file; bank import reads an EiBi schedule (CSV text)\n"},
      {{"bank", "import-perseus", dir / "band.wav", "--out", dir / "a.zvb"}, 1,
       "zelvar-rx: " + (dir / "band.wav") + " is not a text file; bank import reads a Perseus user list (text)\n"},
      {{"bank", "show", dir / "band.wav"}, 1,
       "zelvar-rx: " + (dir / "band.wav") + " is not a text file; bank show reads a bank file (.zvb text)\n"},
      {{"bank", "import-eibi", dir / "notes.csv", "--out", dir / "a.zvb"}, 1,
       "zelvar-rx: " + (dir / "notes.csv") + " holds no schedule entries with a frequency (is it an EiBi CSV file?)\n"},
      {{"bank", "import-eibi", dir / "sked.csv", "--out", bank}, 0, ""},
      // kHz by mistake: listed as nothing, with the hint.
      {{"bank", "show", bank, "--freq", "6000"}, 0,
       "zelvar-rx: nothing on 6000 Hz; --freq is in Hz (did you mean 6000000?)\n"},
  };
  // The rows run in order: the successful sked.csv import creates the bank that the last row
  // lists, so reordering the rows would break that row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    std::string out, err;
    EXPECT_EQ(RunBankLine(std::vector<std::string_view>(c.args.begin(), c.args.end()), out, err), c.status);
    EXPECT_EQ(err, c.error);
  }
  // Every refused import wrote to a.zvb, so its absence shows none of them created a file.
  EXPECT_FALSE(std::ifstream(dir / "a.zvb").good()) << "nothing written for a refused file";
}

TEST(BankCommand, CommandLineMistakes) {
  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } cases[] = {
      {{"bank"}, "bank needs import-eibi"},
      {{"bank", "export", "x"}, "bank needs import-eibi"},
      {{"bank", "import-eibi", "x.csv"}, "needs --out"},
      {{"bank", "show", "x.zvb", "--out", "y"}, "unknown option '--out'"},
      {{"bank", "show", "x.zvb", "--freq", "abc"}, "--freq takes a frequency"},
      {{"bank", "show", "x.zvb", "--freq"}, "needs a value"},
  };
  // Only ParseCliOptions is called here, so nothing is read or written; each error must contain
  // its row's fragment.
  for (const auto& c : cases) {
    const CliParseResult r = ParseCliOptions(c.args);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace zv
