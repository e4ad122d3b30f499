#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

using Action = CliOptions::Action;

TEST(CliOptions, PlayCommand) {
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
  EXPECT_EQ(o.audioOutDir, "out");
  EXPECT_TRUE(o.loop && o.meterJson && o.realtime);
  EXPECT_DOUBLE_EQ(o.seek, 0.5);
  EXPECT_DOUBLE_EQ(o.seconds, 10.0);
  EXPECT_DOUBLE_EQ(o.loHz, 7000000.0);
}

TEST(CliOptions, CatServers) {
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
  EXPECT_EQ(ParseCliOptions({"live", "--vrx", "freq=1,mode=AM"}).options.live.simRateSps, 0);
}

TEST(CliOptions, CommandLines) {
  const struct {
    std::vector<std::string_view> args;
    Action action;
    std::string suite;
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
      {{"spectrogram", "x.wav", "--out", "p.png", "--palette", "lumora"}, Action::kHelp, "", "unknown palette"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--from", "7000000"}, Action::kHelp, "", "go together"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--from", "7100000", "--to", "7000000"}, Action::kHelp, "",
       "below --to"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--segments", "3"}, Action::kHelp, "", "1, 2 or 4"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--avg", "2.5"}, Action::kHelp, "", "whole number"},
      {{"spectrogram", "x.wav", "--out", "p.png", "--vrx", "freq=1,mode=USB"}, Action::kHelp, "", "unknown option"},
  };
  for (const auto& c : cases) {
    const CliParseResult r = ParseCliOptions(c.args);
    const std::string where = c.args.empty() ? "(none)" : std::string(c.args[0]);
    if (c.errorPart.empty()) {
      EXPECT_EQ(r.error, "") << where;
      EXPECT_EQ(r.options.action, c.action) << where;
      EXPECT_EQ(r.options.benchSuite, c.suite) << where;
      if (c.args.size() > 1 && c.args[0] == "--bench-time") {
        EXPECT_DOUBLE_EQ(r.options.benchSeconds, 0.25);
      }
    } else {
      EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << where << ": " << r.error;
    }
  }
}

}  // namespace
}  // namespace zv
