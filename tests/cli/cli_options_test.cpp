/*
 * Checks ParseCliOptions against whole command lines: where each accepted value lands, the exact
 * error text for each kind of mistake, and the order in which help and errors take precedence.
 * Table-driven tests build each line from a short prefix that parses on its own, then compare
 * either the error or a predicate over the resulting CliOptions. CliUsage is checked for option
 * lines generated from the parser's tables and for the separate help of each sub-command. A small
 * shell-word splitter pulls the zelvar-rx command lines out of the README's code blocks so every
 * documented example must parse.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

namespace zv {
namespace {

using Action = CliOptions::Action;

TEST(CliOptions, PlayCommand) {
  // Two --vrx options give two receivers, kept in the order given; filter=LOW:HIGH is split into
  // its low and high edges.
  const CliParseResult r = ParseCliOptions({"play", "band.wav", "--vrx", "freq=7074000,mode=USB,filter=200:2800",
                                            "--vrx", "freq=7100000,mode=fm", "--audio-out", "out", "--loop",
                                            "--seek", "0.5", "--seconds", "10", "--lo", "7000000",
                                            "--meter-json", "--realtime"});
  ASSERT_EQ(r.error, "");
  const CliOptions& o = r.options;
  EXPECT_EQ(o.action, Action::kPlay);
  EXPECT_EQ(o.file, "band.wav");
  ASSERT_EQ(o.vrxs.size(), 2u);
  EXPECT_DOUBLE_EQ(o.vrxs[0].frequencyHz, 7074000.0);
  EXPECT_EQ(o.vrxs[0].mode, 4);  // USB
  EXPECT_TRUE(o.vrxs[0].hasFilter);
  EXPECT_FLOAT_EQ(o.vrxs[0].filterLowHz, 200.0f);
  EXPECT_FLOAT_EQ(o.vrxs[0].filterHighHz, 2800.0f);
  EXPECT_EQ(o.vrxs[1].mode, 2);  // FM alone is NFM
  EXPECT_EQ(o.vrxs[1].fmSubMode, 0);
  EXPECT_FALSE(o.vrxs[1].hasFilter);
  EXPECT_FALSE(o.vrxs[1].deemph || o.vrxs[1].hasPdbpf);  // the FM options start off
  EXPECT_EQ(o.audioOutDir, "out");
  EXPECT_TRUE(o.loop && o.meterJson && o.realtime);
  EXPECT_DOUBLE_EQ(o.seek, 0.5);
  EXPECT_DOUBLE_EQ(o.seconds, 10.0);
  EXPECT_DOUBLE_EQ(o.loHz, 7000000.0);
}

TEST(CliOptions, CatServers) {
  // The keys of the second --cat are in capitals, so CAT keys are matched without regard to case.
  // The first --cat gives no baud and falls back to 57600.
  const CliParseResult r = ParseCliOptions({"play", "x.wav", "--vrx", "freq=7074000,mode=USB", "--vrx",
                                            "freq=7100000,mode=LSB", "--audio-out", "d", "--cat", "vrx=0,port=pty",
                                            "--cat", "VRX=1,PORT=ttyUSB0,BAUD=9600"});
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.options.cats.size(), 2u);
  EXPECT_EQ(r.options.cats[0].vrx, 0);
  EXPECT_EQ(r.options.cats[0].port, "pty");
  EXPECT_EQ(r.options.cats[0].baudRate, 57600);
  EXPECT_EQ(r.options.cats[1].vrx, 1);
  EXPECT_EQ(r.options.cats[1].port, "ttyUSB0");
  EXPECT_EQ(r.options.cats[1].baudRate, 9600);
  const struct {
    const char* cat;
    const char* errorPart;
  } bad[] = {{"vrx=0", "needs port="},          {"vrx=0,port=pty,baud=1000", "baud must be one of"},
             {"vrx=16,port=pty", "0 ... 15"},     {"vrx=1,port=pty", "receiver 1, which was not asked for"},
             {"vrx=0,port=pty,parity=E", "unknown CAT setting 'parity'"}};
  for (const auto& b : bad) {
    // Each bad line asks for exactly one receiver, so vrx=1 names a receiver that is not there.
    const CliParseResult e =
        ParseCliOptions({"play", "x.wav", "--vrx", "freq=7074000,mode=USB", "--audio-out", "d", "--cat", b.cat});
    EXPECT_NE(e.error.find(b.errorPart), std::string::npos) << b.cat << ": " << e.error;
  }
}

TEST(CliOptions, SpectrogramCommand) {
  const CliParseResult r = ParseCliOptions({"spectrogram", "rec.wav", "--out", "w.png", "--fft", "4096", "--window",
                                            "Sin^3", "--palette", "Lumora Ext", "--avg", "8", "--width", "800",
                                            "--from", "7000000", "--to", "7200000", "--segments", "4", "--marks",
                                            "60", "--height", "300", "--seek", "0.25", "--seconds", "30"});
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.options.action, Action::kSpectrogram);
  EXPECT_EQ(r.options.file, "rec.wav");
  const SpectrogramOptions& s = r.options.spectrogram;
  EXPECT_EQ(s.out, "w.png");
  EXPECT_EQ(s.fftSize, 4096);
  // A window is stored as its position in the known list (Hann 0, Blackman 1, Hamming 2, Sin^3 3).
  // Palettes are stored the same way, so Lumora Ext is 2.
  EXPECT_EQ(s.window, 3);
  EXPECT_EQ(s.palette, 2);
  EXPECT_EQ(s.averaging, 8.0f);
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.fromHz, 7000000.0);
  EXPECT_EQ(s.toHz, 7200000.0);
  EXPECT_EQ(s.segments, 4);
  EXPECT_EQ(s.markIntervalS, 60);
  EXPECT_EQ(s.height, 300);
  EXPECT_EQ(s.seek, 0.25);
  EXPECT_EQ(s.seconds, 30.0);
}

// The demo is the simulated receiver's live run, which what the user adds may change.
TEST(CliOptions, DemoCommand) {
  const CliParseResult r = ParseCliOptions({"demo", "--seconds", "5", "--audio-out", "mine", "--meter-json"});
  ASSERT_EQ(r.error, "");
  const CliOptions& o = r.options;
  // demo parses as a live run on the sim input at the demo rate. It also turns rdsJson on without
  // being asked and adds three receivers of its own.
  EXPECT_EQ(o.action, Action::kLive);
  EXPECT_EQ(o.live.extio, "sim");
  EXPECT_EQ(o.live.simRateSps, kDemoSimRateSps);
  EXPECT_EQ(o.seconds, 5.0);
  EXPECT_EQ(o.audioOutDir, "mine");
  EXPECT_TRUE(o.meterJson);
  EXPECT_TRUE(o.rdsJson);
  ASSERT_EQ(o.vrxs.size(), 3u);
  // Every receiver lies inside the band the demo's rate gives around its LO.
  for (const VrxRequest& v : o.vrxs) EXPECT_LE(std::abs(v.frequencyHz - o.loHz), kDemoSimRateSps / 2.0);
  // A plain live line leaves simRateSps at 0, so only demo sets the demo rate.
  EXPECT_EQ(ParseCliOptions({"live", "--vrx", "freq=1,mode=AM"}).options.live.simRateSps, 0);
}

TEST(CliOptions, CommandLines) {
  const struct {
    std::vector<std::string_view> args;
    Action action;
    std::string suite;
    // For rows with an error, only this fragment is compared; their action column is never
    // checked.
    std::string errorPart;  // empty: must parse
  } cases[] = {
      {{}, Action::kHelp, "", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"--bench", "primitives"}, Action::kBench, "primitives", ""},
      {{"--bench=primitives"}, Action::kBench, "primitives", ""},
      {{"--bench", "primitives", "--help"}, Action::kHelp, "", ""},
      {{"--bench"}, Action::kHelp, "", "needs a suite"},
      {{"--bench", "chain"}, Action::kBench, "chain", ""},
      {{"--bench", "spectrum"}, Action::kBench, "spectrum", ""},
      {{"--bench", "gpu"}, Action::kHelp, "", "unknown benchmark suite 'gpu'"},
      {{"--bench-time", "0.25", "--bench", "primitives"}, Action::kBench, "primitives", ""},
      {{"--bench-time", "0"}, Action::kHelp, "", "between 0.001 and 60"},
      {{"--bench-time", "1x"}, Action::kHelp, "", "not '1x'"},
      {{"--bench-time", "nan"}, Action::kHelp, "", "between 0.001 and 60"},
      {{"play"}, Action::kHelp, "", "needs a WAV file"},
      {{"play", "x.wav", "--audio-out", "d"}, Action::kHelp, "", "at least one --vrx"},
      {{"play", "x.wav", "--vrx", "freq=7074000,mode=USB"}, Action::kHelp, "", "needs --audio-out"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=XYZ", "--audio-out", "d"}, Action::kHelp, "", "unknown mode 'XYZ'"},
      {{"play", "x.wav", "--vrx", "mode=USB", "--audio-out", "d"}, Action::kHelp, "", "needs freq"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=USB,filter=3000:200", "--audio-out", "d"}, Action::kHelp, "",
       "LOW < HIGH"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=NFM,deem=ON,pdbpf=300:3000", "--audio-out", "d"}, Action::kPlay, "",
       ""},
      {{"play", "x.wav", "--vrx", "freq=1,mode=WFM,pdbpf=10:5950", "--audio-out", "d"}, Action::kPlay, "", ""},
      {{"play", "x.wav", "--vrx", "freq=1,mode=NFM,deem=yes", "--audio-out", "d"}, Action::kHelp, "",
       "deem must be on or off, not 'yes'"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=USB,deem=on", "--audio-out", "d"}, Action::kHelp, "",
       "deem is the NFM and MFM de-emphasis"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=WFM,deem=on", "--audio-out", "d"}, Action::kHelp, "",
       "deem is the NFM and MFM de-emphasis"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=SWFM,pdbpf=300:3000", "--audio-out", "d"}, Action::kHelp, "",
       "pdbpf is the band-pass of NFM, MFM and WFM"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=NFM,pdbpf=3000:300", "--audio-out", "d"}, Action::kHelp, "",
       "LOW 10 ... 2950 below HIGH 100 ... 5950, not '3000:300'"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=NFM,pdbpf=5:3000", "--audio-out", "d"}, Action::kHelp, "",
       "not '5:3000'"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=NFM,pdbpf=300:6000", "--audio-out", "d"}, Action::kHelp, "",
       "not '300:6000'"},
      {{"play", "x.wav", "--seek", "1.5"}, Action::kHelp, "", "--seek takes a number"},
      {{"play", "x.wav", "--bench", "chain"}, Action::kHelp, "", "unknown option '--bench'"},
      {{"--frequency"}, Action::kHelp, "", "unknown option '--frequency'"},
      {{"live", "--extio", "sim", "--vrx", "freq=1,mode=AM", "--record", "r", "--max-mb", "64"}, Action::kLive, "", ""},
      {{"live", "--extio", "sim", "--vrx", "freq=1,mode=AM", "--max-mb", "63"}, Action::kHelp, "", "between 64 and 4096"},
      {{"live", "--extio", "sim", "--jack", "--vrx", "freq=1,mode=AM"}, Action::kHelp, "", "two different inputs"},
      {{"live", "--extio"}, Action::kHelp, "", "needs a value"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=AM", "--audio-out", "d", "--record", "r"}, Action::kHelp, "",
       "unknown option '--record'"},
      {{"demo", "--no-such"}, Action::kHelp, "", "unknown option '--no-such'"},
      {{"settings"}, Action::kHelp, "", "dump or reset"},
      {{"settings", "dump"}, Action::kSettings, "", ""},
      {{"settings", "reset", "A\\B", "--yes"}, Action::kSettings, "", ""},
      {{"settings", "dump", "--yes"}, Action::kHelp, "", "unknown option '--yes'"},
      {{"spectrogram", "x.wav"}, Action::kHelp, "", "needs --out"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--fft", "3000"}, Action::kHelp, "", "power of two"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--window", "Kaiser"}, Action::kHelp, "", "unknown window 'Kaiser'"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--palette", "Viridis"}, Action::kHelp, "", "unknown palette"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--from", "7000000"}, Action::kHelp, "", "go together"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--from", "7100000", "--to", "7000000"}, Action::kHelp, "",
       "below --to"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--segments", "3"}, Action::kHelp, "", "1, 2 or 4"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--avg", "2.5"}, Action::kHelp, "", "whole number"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--vrx", "freq=1,mode=USB"}, Action::kHelp, "", "unknown option"},
  };
  for (const auto& c : cases) {
    const CliParseResult r = ParseCliOptions(c.args);
    // Failures are labelled by the first word, or by "(none)" for the empty line.
    const std::string where = c.args.empty() ? "(none)" : std::string(c.args[0]);
    if (c.errorPart.empty()) {
      EXPECT_EQ(r.error, "") << where;
      EXPECT_EQ(r.options.action, c.action) << where;
      EXPECT_EQ(r.options.benchSuite, c.suite) << where;
      // The only --bench-time row that parses gives 0.25, so that is the value expected here.
      if (c.args.size() > 1 && c.args[0] == "--bench-time") {
        EXPECT_DOUBLE_EQ(r.options.benchSeconds, 0.25);
      }
    } else {
      EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << where << ": " << r.error;
    }
  }
}

// Each kind of value once, with the edges of its range, and the walk's own rules: the exact
// texts a user sees, and where an accepted value goes.
TEST(CliOptions, ValueKindsAndTheirLimits) {
  // Each lead is the shortest line that parses alone for its sub-command. The empty lead lets the
  // words form the whole line, as with bench and settings.
  const std::map<std::string_view, std::vector<std::string_view>> leads = {
      {"", {}},
      {"play", {"play", "x.wav", "--vrx", "freq=1,mode=AM", "--audio-out", "d"}},
      {"live", {"live", "--vrx", "freq=1,mode=AM"}},
      {"spectrogram", {"spectrogram", "x.wav", "--out", "p.png"}},
  };
  const struct {
    std::string_view lead;  // the words before `words`: a sub-command that parses alone
    std::vector<std::string_view> words;
    std::string error;                             // exact; empty: accepted, and then
    // Null means the row is checked only by its error text.
    bool (*holds)(const CliOptions&) = nullptr;   // where the value went
  } cases[] = {
      // A flag, a text.
      {"play", {"--realtime"}, "", [](const CliOptions& o) { return o.realtime; }},
      {"live", {"--extio", "sim"}, "", [](const CliOptions& o) { return o.live.extio == "sim"; }},
      // Numbers: both ends are inside.
      {"play", {"--seek", "0.999999"}, "", [](const CliOptions& o) { return o.seek == 0.999999; }},
      {"play", {"--seconds", "0.001"}, "", [](const CliOptions& o) { return o.seconds == 0.001; }},
      {"play", {"--seconds", "0.0009"}, "--seconds takes a number between 0.001 and 1e+07, not '0.0009'"},
      {"play", {"--lo", "2e9x"}, "--lo takes a number between 0 and 2e+09, not '2e9x'"},
      {"", {"--bench-time", "inf"}, "--bench-time takes a number between 0.001 and 60, not 'inf'"},
      // Whole numbers, into an int or a float.
      {"live", {"--max-mb", "64"}, "", [](const CliOptions& o) { return o.live.maxFileMiB == 64; }},
      {"live", {"--max-mb", "4096"}, "", [](const CliOptions& o) { return o.live.maxFileMiB == 4096; }},
      {"live", {"--max-mb", "4097"}, "--max-mb takes a number between 64 and 4096, not '4097'"},
      {"live", {"--max-mb", "100.5"}, "--max-mb takes a whole number, not 100.5"},
      {"spectrogram", {"--avg", "4096"}, "", [](const CliOptions& o) { return o.spectrogram.averaging == 4096.0f; }},
      // Whole numbers with a rule of their own.
      {"spectrogram", {"--fft", "32768"}, "", [](const CliOptions& o) { return o.spectrogram.fftSize == 32768; }},
      {"spectrogram", {"--fft", "1000"}, "--fft takes a power of two (512 ... 32768)"},
      {"live", {"--rate", "44100"}, "", [](const CliOptions& o) { return o.live.rateSps == 44100; }},
      {"live", {"--rate", "44101"},
       "--rate takes one of 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000"},
      // A name from the list, in any case; another is told the list.
      {"spectrogram", {"--window", "Flat Top P401"}, "", [](const CliOptions& o) { return o.spectrogram.window == 6; }},
      {"spectrogram", {"--window", "HAMMING"}, "", [](const CliOptions& o) { return o.spectrogram.window == 2; }},
      {"spectrogram", {"--palette", "LUMORA ext"}, "", [](const CliOptions& o) { return o.spectrogram.palette == 2; }},
      {"spectrogram", {"--palette", "pelvo's"}, "", [](const CliOptions& o) { return o.spectrogram.palette == 1; }},
      {"spectrogram", {"--palette", "Lumora Extra"},
       "unknown palette 'Lumora Extra' (known: Lumora, \"Pelvo's\", \"Lumora Ext\", Dostel, Tervik)"},
      {"spectrogram", {"--window", "Kaiser"},
       "unknown window 'Kaiser' (known: Hann, Blackman, Hamming, Sin^3, Sin^5, Nuttall, \"Flat Top P401\", "
       "Rectangular)"},
      // List items: each --cat appends one; a bad one says which and why.
      {"play", {"--cat", "vrx=0,port=pty", "--cat", "vrx=0,port=ttyS0"}, "",
       [](const CliOptions& o) { return o.cats.size() == 2 && o.cats[1].port == "ttyS0"; }},
      {"play", {"--vrx", "freq=1"}, "--vrx \"freq=1\": a receiver needs mode=..."},
      // Sound-card devices: a number up to 1000, or default again.
      {"live", {"--audio-device", "1000"}, "", [](const CliOptions& o) { return o.live.outputDevice == 1000; }},
      {"live", {"--input-device", "3", "--input-device", "default"}, "",
       [](const CliOptions& o) { return o.live.inputDevice == -1; }},
      {"live", {"--audio-device", "1001"}, "--audio-device takes a device number (see live --list-devices) or default"},
      // --bench=SUITE in one word; no other option takes NAME=VALUE.
      {"", {"--bench=spectrum"}, "",
       [](const CliOptions& o) { return o.action == Action::kBench && o.benchSuite == "spectrum"; }},
      {"", {"--bench="}, "unknown benchmark suite '' (known: primitives, chain, spectrum)"},
      {"play", {"--seek=0.5"}, "unknown option '--seek=0.5' (see --help)"},
      // The word after an option is its value, whatever it looks like.
      {"play", {"--seek"}, "option --seek needs a value"},
      {"live", {"--record", "--help"}, "", [](const CliOptions& o) { return o.live.recordDir == "--help"; }},
      // Help wins when it comes before the first mistake.
      {"play", {"--help", "--seek", "9"}, "", [](const CliOptions& o) { return o.action == Action::kHelp; }},
      {"play", {"--seek", "9", "--help"}, "--seek takes a number between 0 and 0.999999, not '9'"},
      // Words that are no option: settings takes one KEY.
      {"", {"settings", "reset", "-x", "--yes"}, "",
       [](const CliOptions& o) { return o.settings.key == "-x" && o.settings.yes; }},
      {"", {"settings", "reset", "a", "b"}, "unknown option 'b' (see --help)"},
      // bank: --out belongs to the imports, --freq to show; both take a value.
      {"", {"bank", "show", "b.zvb", "--out", "x"}, "unknown option '--out' (see --help)"},
      {"", {"bank", "show", "b.zvb", "--out"}, "option --out needs a value"},
      {"", {"bank", "import-perseus", "l.txt"}, "import-perseus needs --out BANK.zvb"},
      // The checks over the whole line, in their order.
      {"live", {"--cat", "vrx=1,port=pty", "--cat", "vrx=2,port=pty"}, "--cat names receiver 2, which was not asked for"},
      {"", {"live", "--cat", "vrx=0,port=pty"}, "--cat names receiver 0, which was not asked for"},
      {"", {"play", "x.wav", "--cat", "vrx=0,port=pty"}, "play needs at least one --vrx"},
  };
  for (const auto& c : cases) {
    // map::at throws on a lead missing from the map, which fails the test rather than silently
    // building a wrong line.
    std::vector<std::string_view> args = leads.at(c.lead);
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::string line;
    // The whole line, each word preceded by a space, is rebuilt only to label a failure.
    for (const std::string_view a : args) line += " " + std::string(a);
    const CliParseResult r = ParseCliOptions(args);
    // The comparison is exact, so an accepted line must give an empty error, and a refused one the
    // full message word for word.
    EXPECT_EQ(r.error, c.error) << line;
    if (c.holds != nullptr) {
      EXPECT_TRUE(c.holds(r.options)) << line;
    }
  }
}

// The help's option lines come from the tables: ranges, defaults and name lists as the
// parser has them, and the options a section shares with play named once.
TEST(CliOptions, HelpIsWrittenFromTheTables) {
  // With no argument CliUsage gives the full help; each fragment below must appear verbatim, line
  // breaks and indents included.
  const std::string help = CliUsage();
  for (const char* line : {
           "  --max-mb N      recording files roll over at N MiB, 64 ... 4096 (2048)\n",
           "  --window NAME   Hann, Blackman, Hamming, Sin^3, Sin^5, Nuttall, \"Flat Top P401\",\n"
           "                  Rectangular (Hann)\n",
           "  --seek X, --seconds N, --lo HZ as for play\n",
           "  --input-device N|default  sound-card input (see --list-devices)\n",
       }) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(help.find('{'), std::string::npos) << "a placeholder left unfilled";
}

// Each sub-command has its own help, asked for right after it or among its options, before
// the words it needs.
TEST(CliOptions, EachCommandHasItsOwnHelp) {
  const struct {
    std::vector<std::string_view> line;
    const char* command;
    const char* option;  // one of its own options, shown in its help
  } cases[] = {
      {{"play", "--help"}, "play", "--audio-out"},
      {{"play", "x.wav", "--vrx", "freq=1,mode=AM", "-h"}, "play", "--realtime"},
      {{"synth", "--help"}, "synth", "--seconds"},
      {{"spectrogram", "--help"}, "spectrogram", "--window"},
      {{"settings", "--help"}, "settings", "--yes"},
      {{"settings", "dump", "--help"}, "settings", "--yes"},
      {{"live", "--help"}, "live", "--max-mb"},
      {{"demo", "--help"}, "demo", "live --help"},
      {{"demo", "--seconds", "3", "--help"}, "demo", "live --help"},
      {{"bank", "--help"}, "bank", "--freq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line[0]) + " " + std::string(c.line.back()));
    // Help asked for inside a sub-command parses without error to kHelp, and helpCommand names
    // that sub-command.
    const CliParseResult r = ParseCliOptions(c.line);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.options.action, CliOptions::Action::kHelp);
    EXPECT_EQ(r.helpCommand, c.command);
    const std::string help = CliUsage(r.helpCommand);
    // rfind with a start position of 0 matches only at the beginning, so this tests that the help
    // starts with the Usage line.
    EXPECT_EQ(help.rfind("Usage: zelvar-rx " + std::string(c.command), 0), 0u) << help;
    EXPECT_NE(help.find(c.option), std::string::npos) << help;
    // The title of the full help must be absent, so a sub-command never gets the whole text.
    EXPECT_EQ(help.find("Headless Zelvar receiver"), std::string::npos) << "not the whole help";
  }
  // A bare --help names no sub-command, and CliUsage with no argument is the full text that
  // carries the title.
  EXPECT_EQ(ParseCliOptions({"--help"}).helpCommand, "");
  EXPECT_NE(CliUsage().find("Headless Zelvar receiver"), std::string::npos);
}

// The words a shell makes of a README line: quotes, a comment to the end; no expansions.
std::vector<std::string> ShellWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  // Only a space separates words, so tabs stay inside a word. Repeated spaces give no empty words
  // because of the inWord guard. For example, a "b c"d # e gives the words a and b cd, and the
  // comment is dropped.
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"' || c == '\'') {
      // An unclosed quote runs to the end of the line; min turns the npos from find into the
      // line's length.
      const std::size_t close = std::min(line.find(c, i + 1), line.size());
      word.append(line.substr(i + 1, close - i - 1));
      i = close;
      // Setting inWord keeps an empty quoted word such as "", and it lets text before or after the
      // quotes join the same word.
      inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Every zelvar-rx command line in the README's code blocks parses.
TEST(CliOptions, ReadmeExamplesParse) {
  // The README sits one directory above the tests folder, whose path comes from ZV_TESTS_DIR.
  std::ifstream readme(std::string(ZV_TESTS_DIR) + "/../README.md");
  ASSERT_TRUE(readme.is_open());
  bool inBlock = false;
  int examples = 0;
  std::string line, command;
  while (std::getline(readme, line)) {
    // Each fence line toggles between inside and outside a code block, whatever language tag
    // follows it.
    if (line.starts_with("```")) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock) continue;
    command += line;
    // The backslash is dropped and the next line is appended with no space added, so the
    // separating space must come from the README line itself.
    if (command.ends_with('\\')) {  // continued on the next line
      command.pop_back();
      continue;
    }
    const std::vector<std::string> words = ShellWords(command);
    // scripts/run ARGS is zelvar-rx ARGS, but for the desktop program (gui).
    const bool zelvarRx = !words.empty() && (words[0] == "scripts/run" || words[0].ends_with("zelvar-rx")) &&
                          !(words.size() > 1 && words[1] == "gui");
    if (zelvarRx) {
      // The program word is dropped, since ParseCliOptions takes only the arguments.
      const std::vector<std::string_view> args(words.begin() + 1, words.end());
      EXPECT_EQ(ParseCliOptions(args).error, "") << command;
      ++examples;
    }
    // Cleared after every complete line, whether or not it was a zelvar-rx command, so unrelated
    // lines never join the next one.
    command.clear();
  }
  // Without at least one example the loop would pass even if no README code block were found.
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace zv
