// End to end: a generated band with three stations, three receivers, three audio files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/play_command.h"
#include "cli/synth_command.h"
#include "signals/fm_stereo_generator.h"
#include "recording/wav_files.h"
#include "recording/wav_io.h"
#include "support/signals.h"

namespace zv {
namespace {

TEST(Play, ThreeReceiversHearTheirStations) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_play_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  SynthBand band;
  band.seconds = 3.0;
  std::string error;
  ASSERT_TRUE(WriteSynthBand((dir / "band.wav").string(), band, error)) << error;

  const CliParseResult parsed = ParseCliOptions(
      {"play", (dir / "band.wav").string(), "--vrx", "freq=7080000,mode=AM", "--vrx",
       "freq=7105000,mode=USB", "--vrx", "freq=7125000,mode=NFM", "--audio-out", (dir / "out").string()});
  ASSERT_EQ(parsed.error, "");
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(parsed.options, out, err), 0) << err.str();

  const double tones[3] = {SynthBand::kAmToneHz, SynthBand::kUsbToneHz, SynthBand::kNfmToneHz};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("vrx" + std::to_string(k));
    WavIO reader;
    ASSERT_EQ(reader.Open((dir / "out" / ("vrx" + std::to_string(k) + ".wav")).string()), 0);
    EXPECT_EQ(reader.SampleRate(), 48000u);
    std::vector<std::int32_t> left(48000 * 3), right(48000 * 3);
    const std::size_t n = reader.ReadFrames(left.data(), right.data(), left.size());
    ASSERT_GT(n, 48000u * 2);  // nearly all of the 3 s came out
    // The last second, as floats: the station's tone, clean.
    std::vector<float> tail(left.begin() + static_cast<std::ptrdiff_t>(n - 48000), left.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_NEAR(test::ToneFrequency(tail.data(), tail.size(), 48000), tones[k], 1.0);
    EXPECT_GT(test::Rms(tail.data(), tail.size()), 1000.0);  // audible, not a whisper
    EXPECT_EQ(std::vector<std::int32_t>(left.begin(), left.begin() + n),
              std::vector<std::int32_t>(right.begin(), right.begin() + n));
  }
  // A receiver outside the band is refused with exit code 2.
  const CliParseResult outside = ParseCliOptions({"play", (dir / "band.wav").string(), "--vrx",
                                                  "freq=7500000,mode=USB", "--audio-out", (dir / "o2").string()});
  std::ostringstream out2, err2;
  EXPECT_EQ(RunPlay(outside.options, out2, err2), 2);
  EXPECT_NE(err2.str().find("outside the file's band"), std::string::npos);
  // Requests the file cannot carry are refused the same way, never played as silence.
  for (const char* vrx : {"freq=7105000,mode=WFM", "freq=7105000,mode=SWFM"}) {
    const CliParseResult r = ParseCliOptions({"play", (dir / "band.wav").string(), "--vrx", vrx, "--audio-out",
                                              (dir / "o3").string()});
    std::ostringstream o3, e3;
    EXPECT_EQ(RunPlay(r.options, o3, e3), 2) << vrx;
  }
  std::filesystem::remove_all(dir);
}

// --seconds as fast as the machine goes: every receiver takes exactly that span of input,
// however many run and whichever finishes first (the count was VRX 0's, looked at every
// 20 ms: the fast ones read on, the slow ones stopped early). The meter follows the same
// clock: a line per receiver every 0.1 s of input (it was sampled every 20 ms of wall time,
// a few lines for the whole run).
TEST(Play, SecondsGiveEveryReceiverTheSameSpanAndMeterLines) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_span_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  SynthBand band;
  band.seconds = 8.0;
  std::string error;
  ASSERT_TRUE(WriteSynthBand((dir / "band.wav").string(), band, error)) << error;
  std::vector<std::string> args = {"play", (dir / "band.wav").string(), "--audio-out", (dir / "out").string(),
                                   "--seconds", "3", "--meter-json"};
  const char* vrxs[] = {"freq=7080000,mode=AM",  "freq=7105000,mode=USB", "freq=7125000,mode=NFM",
                        "freq=7080000,mode=SAM", "freq=7105000,mode=LSB", "freq=7125000,mode=MFM",
                        "freq=7080000,mode=DSB"};
  for (const char* v : vrxs) args.insert(args.end(), {"--vrx", v});
  const CliParseResult parsed = ParseCliOptions(std::vector<std::string_view>(args.begin(), args.end()));
  ASSERT_EQ(parsed.error, "");
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(parsed.options, out, err), 0) << err.str();
  for (std::size_t k = 0; k < std::size(vrxs); ++k) {
    SCOPED_TRACE(vrxs[k]);
    WavIO reader;
    ASSERT_EQ(reader.Open((dir / "out" / ("vrx" + std::to_string(k) + ".wav")).string()), 0);
    // 3 s of input to the next 512-sample block, as audio at 48 kHz: the chain's filters
    // shift it but neither add nor drop more than a few milliseconds.
    const double seconds = static_cast<double>(reader.DataLength() / reader.BlockAlign()) / reader.SampleRate();
    EXPECT_NEAR(seconds, 3.0, 0.05);
  }
  std::vector<std::vector<double>> times(std::size(vrxs));
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    int vrx = -1;
    double t = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "{\"vrx\":%d,\"t\":%lf", &vrx, &t), 2) << line;
    ASSERT_TRUE(vrx >= 0 && vrx < static_cast<int>(std::size(vrxs))) << line;
    times[static_cast<std::size_t>(vrx)].push_back(t);
  }
  for (std::size_t k = 0; k < std::size(vrxs); ++k) {
    SCOPED_TRACE(vrxs[k]);
    ASSERT_EQ(times[k].size(), 30u);
    // Each 0.1 s mark, at the end of the 512-sample block (5.3 ms at 96 kHz) that passed it,
    // printed to 10 ms.
    for (std::size_t i = 0; i < times[k].size(); ++i) EXPECT_NEAR(times[k][i], 0.1 * static_cast<double>(i + 1), 0.011);
  }
  std::filesystem::remove_all(dir);
}

// A plain 16-bit stereo WAV of `frames` silent frames at `rate`, without a centre frequency.
void WritePlainWav(const std::string& path, std::uint32_t rate, std::uint32_t frames) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f << "RIFF";
  u32(36 + frames * 4);
  f << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  f << "data";
  u32(frames * 4);
  f << std::string(frames * 4, '\0');
}

// Errors and warnings name the file and, where there is one, the fix.
TEST(Play, ErrorsNameTheFileAndTheFix) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_playerr_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "missing.wav").string();
  const std::string text = (dir / "notes.wav").string();
  std::ofstream(text) << "not a recording\n";
  const std::string plain = (dir / "plain.wav").string();
  WritePlainWav(plain, 96000, 96000);
  // 0.1 s under a header that promises 5 s (a copy cut off, a crash before the end): played.
  const std::string cut = (dir / "cut.wav").string();
  test::WriteFile(cut, test::Riff({test::Chunk("fmt ", test::Fmt(1, 2, 96000, 16)),
                                   test::Chunk("data", test::Bytes().Zeros(9600 * 4), 96000 * 5 * 4, false)}));
  // One channel would come in as I = Q, the band mirrored about its centre: refused.
  const std::string mono = (dir / "mono.wav").string();
  test::WriteFile(mono, test::Riff({test::Chunk("fmt ", test::Fmt(1, 1, 96000, 16)),
                                    test::Chunk("data", test::Bytes().Zeros(9600 * 2))}));
  const struct {
    std::string file;
    const char* vrx;
    int status;
    std::string error;
  } cases[] = {
      {missing, "freq=7080000,mode=AM", 1,
       "zelvar-rx: " + missing + ": Error opening file (No such file or directory)\n"},
      {text, "freq=7080000,mode=AM", 1, "zelvar-rx: " + text + ": Not supported WAV file\n"},
      {plain, "freq=7080000,mode=AM", 2,
       "zelvar-rx: receiver 0: 7080000 Hz is outside the file's band (-48000 ... 48000 Hz); the file carries no "
       "centre frequency: give it with --lo HZ\n"},
      {cut, "freq=10000,mode=USB", 0,
       "zelvar-rx: warning: " + cut + " is cut short: its header promises 5.00 s, it holds 0.10 s; playing what is "
       "there\n"},
      {mono, "freq=10000,mode=USB", 1, "zelvar-rx: " + mono + ": 1 channel; an IQ recording has 2 (I and Q)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CliParseResult parsed =
        ParseCliOptions({"play", c.file, "--vrx", c.vrx, "--audio-out", (dir / "out").string()});
    ASSERT_EQ(parsed.error, "");
    std::ostringstream out, err;
    EXPECT_EQ(RunPlay(parsed.options, out, err), c.status);
    EXPECT_EQ(err.str(), c.error);
  }
  std::filesystem::remove_all(dir);
}

// Plays `file` through one receiver set up by `vrx` and returns the last 0.5 s of its left
// channel (the file must give more than a second of audio).
std::vector<float> PlayTail(const std::string& file, const std::string& vrx, const std::filesystem::path& dir) {
  const CliParseResult parsed = ParseCliOptions({"play", file, "--vrx", vrx, "--audio-out", (dir / "out").string()});
  EXPECT_EQ(parsed.error, "");
  std::ostringstream out, err;
  EXPECT_EQ(RunPlay(parsed.options, out, err), 0) << err.str();
  WavIO reader;
  EXPECT_EQ(reader.Open((dir / "out" / "vrx0.wav").string()), 0);
  std::vector<std::int32_t> left(48000 * 2), right(48000 * 2);
  const std::size_t n = reader.ReadFrames(left.data(), right.data(), left.size());
  if (n <= 48000u) {
    ADD_FAILURE() << vrx << ": " << n << " frames of audio";
    return {};
  }
  return std::vector<float>(left.begin() + static_cast<std::ptrdiff_t>(n - 24000), left.begin() + static_cast<std::ptrdiff_t>(n));
}

// CW set up from the command line sits where the panel's CW button puts it: its pass band on
// the pitch, so a carrier tuned exactly is heard as the 700 Hz note (a pass band left around
// 0 Hz would filter the note away and play noise).
TEST(Play, CwHearsACarrierAtThePitch) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_play_cw_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  SynthBand band;
  band.seconds = 2.0;
  std::string error;
  ASSERT_TRUE(WriteSynthBand((dir / "band.wav").string(), band, error)) << error;
  // The USB station's 1500 Hz tone is a carrier 6500 Hz above the centre.
  const double carrierHz = band.centreHz + SynthBand::kUsbOffsetHz + SynthBand::kUsbToneHz;
  const std::vector<float> tail =
      PlayTail((dir / "band.wav").string(), "freq=" + std::to_string(std::lround(carrierHz)) + ",mode=CW", dir);
  ASSERT_FALSE(tail.empty());
  EXPECT_NEAR(test::ToneFrequency(tail.data(), tail.size(), 48000), 700.0, 1.0);
  EXPECT_GT(test::Rms(tail.data(), tail.size()), 1000.0);
  std::filesystem::remove_all(dir);
}

// Writes `seconds` of IQ at `rate` around `centreHz` as a 16-bit recording, the samples
// (full scale ±1) from generate(block, count), called block after block.
void WriteIqRecording(const std::string& path, std::uint32_t rate, double centreHz, double seconds,
                      const std::function<void(std::complex<float>*, std::size_t)>& generate) {
  WavIO writer;
  WavWriterSetup setup;
  setup.rateSps = rate;
  setup.bitsPerSample = 16;
  setup.centreFreqHz = centreHz;
  ASSERT_TRUE(writer.Create(path, setup));
  std::vector<std::complex<float>> iq(4096);
  std::vector<std::int32_t> i(iq.size()), q(iq.size());
  for (std::size_t done = 0; done < static_cast<std::size_t>(seconds * rate); done += iq.size()) {
    generate(iq.data(), iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
      i[k] = static_cast<std::int32_t>(std::lround(iq[k].real() * 8388607.0));
      q[k] = static_cast<std::int32_t>(std::lround(iq[k].imag() * 8388607.0));
    }
    ASSERT_TRUE(writer.WriteFrames(i.data(), q.data(), iq.size()));
  }
  ASSERT_TRUE(writer.Finish(""));
}

// An NFM station modulated by two tones of 1 kHz deviation each, 500 Hz and 4 kHz, 6 kHz
// above the centre (7.1 MHz) of a 48000 samples/s recording.
void WriteTwoToneNfm(const std::string& path, double seconds) {
  std::size_t sample = 0;
  WriteIqRecording(path, 48000, 7100000.0, seconds, [&](std::complex<float>* iq, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k, ++sample) {
      const double t = static_cast<double>(sample) / 48000.0;
      const double phase = 2.0 * std::numbers::pi * 6000.0 * t + (1000.0 / 500.0) * std::sin(2.0 * std::numbers::pi * 500.0 * t) +
                           (1000.0 / 4000.0) * std::sin(2.0 * std::numbers::pi * 4000.0 * t);
      iq[k] = std::polar(0.3f, static_cast<float>(std::fmod(phase, 2.0 * std::numbers::pi)));
    }
  });
}

// The EX control window's NFM audio options from the command line: the de-emphasis tilts
// the audio (4 kHz against 500 Hz), the post-detection band-pass removes what lies outside
// its edges and keeps what is inside.
TEST(Play, NfmDeemphasisAndBandPassShapeTheAudio) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_play_nfm_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "nfm.wav").string();
  WriteTwoToneNfm(file, 2.0);
  struct Tones {
    double low, high;  // amplitudes at 500 Hz and 4 kHz
  };
  const auto play = [&](const std::string& options) {
    const std::vector<float> tail = PlayTail(file, "freq=7106000,mode=NFM" + options, dir);
    return Tones{test::ToneAmplitude(tail.data(), tail.size(), 500.0, 48000.0),
                 test::ToneAmplitude(tail.data(), tail.size(), 4000.0, 48000.0)};
  };
  const Tones plain = play("");
  const Tones deem = play(",deem=on");
  const Tones band = play(",pdbpf=300:3000");
  ASSERT_GT(plain.low, 100.0);
  // Without either, the two tones of equal deviation come out alike.
  EXPECT_NEAR(test::Db(plain.high / plain.low), 0.0, 2.0);
  // A one-pole de-emphasis (its corner near 300 Hz) lowers 4 kHz against 500 Hz by about
  // 20 log(4000 / 500) = 18 dB.
  EXPECT_LT(test::Db(deem.high / deem.low), -12.0);
  // The band-pass keeps 500 Hz and takes 4 kHz, a kilohertz past its edge, far down.
  EXPECT_NEAR(test::Db(band.low / plain.low), 0.0, 1.0);
  EXPECT_LT(test::Db(band.high / plain.high), -30.0);
  std::filesystem::remove_all(dir);
}

// A broadcast station 200 kHz above the centre of a 250000 samples/s recording at 98 MHz.
void WriteStation(const std::string& path, double seconds) {
  signals::FmStereoSignalSpec spec;
  spec.iqRateSps = 250000.0;
  spec.carrierOffsetHz = 60000.0;
  spec.left = {{1000.0, 0.5}};
  spec.right = {{3000.0, 0.5}};
  signals::RdsStation station;
  station.pi = 0xD3C0;
  station.ps = "ZELVAR  ";
  station.rt = "News \"at\" ten";  // quotes must reach a logger escaped
  station.afCodes = {1, 204};
  spec.rds = station;
  spec.cnDb = 30.0;
  signals::FmStereoGenerator generator(spec);
  WriteIqRecording(path, 250000, 98000000.0, seconds,
                   [&](std::complex<float>* iq, std::size_t n) { generator.Generate(iq, n); });
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a logger reads: a line whenever something changes, the station's PI, PS, RT and AF
// once decoded, and a final summary.
TEST(Play, RdsJsonLinesFollowTheStation) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_rds_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  WriteStation((dir / "fm.wav").string(), 4.0);

  const CliParseResult parsed = ParseCliOptions({"play", (dir / "fm.wav").string(), "--vrx",
                                                 "freq=98060000,mode=SWFM", "--audio-out", (dir / "out").string(),
                                                 "--rds-json"});
  ASSERT_EQ(parsed.error, "");
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(parsed.options, out, err), 0) << err.str();
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_GE(lines.size(), 3u);
  // Before the first group nothing is known; the times only go forward.
  EXPECT_NE(lines.front().find("\"pi\":\"0000\",\"ps\":\"\""), std::string::npos) << lines.front();
  double lastT = -1.0;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind("{\"vrx\":0,\"t\":", 0), 0u) << line;
    ASSERT_EQ(line.back(), '}') << line;
    const double t = std::stod(line.substr(line.find("\"t\":") + 4));
    EXPECT_GE(t, lastT);
    lastT = t;
  }
  const std::string& last = lines.back();
  for (const char* expected : {"\"pi\":\"D3C0\"", "\"ps\":\"ZELVAR  \"", "\"rt\":\"News \\\"at\\\" ten\"",
                               "\"af\":[87.6,107.9]", "\"sync\":true", "\"stereo\":true", "\"final\":true"}) {
    EXPECT_NE(last.find(expected), std::string::npos) << expected << " in " << last;
  }
  EXPECT_NE(last.find("\"groups\":{\"0\":"), std::string::npos) << last;
  EXPECT_NEAR(lastT, 4.0, 0.01);
  std::filesystem::remove_all(dir);
}

// Every mode at one AF setting plays a fully modulated station at about the same level, and
// in the upper part of the files' range: AM at 50 %, SSB and CW tones, NFM at ±3 kHz and a
// broadcast station at programme level within a few dB, none quieter than −16 dBFS (the FM
// station played 17 dB under AM, everything under −30 dBFS at the start-up AF). The AF
// slider scales the audio as its square.
TEST(Play, ModesPlayAtOneLevel) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("zv_level_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  std::string error;
  SynthBand hf;
  hf.seconds = 2.0;
  ASSERT_TRUE(WriteSynthBand((dir / "hf.wav").string(), hf, error)) << error;
  SynthBand fm = SynthBand::Of(SynthPlan::kFm);
  fm.seconds = 2.0;
  ASSERT_TRUE(WriteSynthBand((dir / "fm.wav").string(), fm, error)) << error;
  struct Run {
    const char* file;
    std::vector<const char*> vrxs;
  } runs[] = {
      {"hf.wav", {"freq=7080000,mode=AM", "freq=7105000,mode=USB", "freq=7106500,mode=CW", "freq=7125000,mode=NFM",
                  "freq=7080000,mode=AM,af=40"}},
      {"fm.wav", {"freq=98500000,mode=SWFM"}},
  };
  std::vector<double> peaksDb;
  for (const Run& run : runs) {
    std::vector<std::string> args = {"play", (dir / run.file).string(), "--audio-out", (dir / run.file).string() + ".out"};
    for (const char* v : run.vrxs) args.insert(args.end(), {"--vrx", v});
    const CliParseResult parsed = ParseCliOptions(std::vector<std::string_view>(args.begin(), args.end()));
    ASSERT_EQ(parsed.error, "");
    std::ostringstream out, err;
    ASSERT_EQ(RunPlay(parsed.options, out, err), 0) << err.str();
    for (std::size_t k = 0; k < run.vrxs.size(); ++k) {
      WavIO reader;
      ASSERT_EQ(reader.Open((dir / (std::string(run.file) + ".out") / ("vrx" + std::to_string(k) + ".wav")).string()), 0);
      std::vector<std::int32_t> left(48000 * 2), right(48000 * 2);
      const std::size_t n = reader.ReadFrames(left.data(), right.data(), left.size());
      ASSERT_GT(n, 48000u);
      // The last second, past the AGC's and the filters' start.
      std::int32_t peak = 0;
      for (std::size_t i = n - 48000; i < n; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
      peaksDb.push_back(test::Db(peak / 8388608.0));  // the reader gives 24-bit values
    }
  }
  const double amDb = peaksDb[0];
  const char* names[] = {"AM", "USB", "CW", "NFM", "AM af=40", "SWFM"};
  for (std::size_t k = 0; k < peaksDb.size(); ++k) {
    SCOPED_TRACE(names[k]);
    if (k == 4) {
      EXPECT_NEAR(peaksDb[k] - amDb, test::Db((40.0 / 80.0) * (40.0 / 80.0)), 0.5);
      continue;
    }
    EXPECT_GT(peaksDb[k], -16.0);
    EXPECT_LT(peaksDb[k], -3.0);
    EXPECT_NEAR(peaksDb[k], amDb, 4.0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
