/*
 * Checks WavIO as both recorder and player of two-channel I/Q WAV files. A writer goes through
 * Create, any number of WriteFrames calls and Finish. A reader goes through Open, ReadFrames and
 * the seek calls, and follows a chain of files either through the next-file name stored in the
 * header or through a three-digit sequence number in the file name. Readers may share one
 * PlaybackShared, which holds a frame cache, the loop flag and the fields the primary reader
 * publishes when it moves to another file. The writer reads the time through FakeNow, which
 * advances the shared g_fakeNow, so a test must set g_fakeNow before Create whenever start times
 * or rollover names are checked. The input files, including broken ones, are built byte by byte
 * with Riff, Chunk and Fmt.
 */
#include "recording/wav_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/notifier.h"
#include "support/waiting.h"
#include "support/wav_header_check.h"
#include "wav_files.h"

namespace zv {
namespace {

using test::Auxi;
using test::Bytes;
using test::Chunk;
using test::Fmt;
using test::Ramp16;
using test::Rcvr;
using test::Riff;
using test::TempDir;
using test::WriteFile;

// A UTC clock the tests control: every call returns the time and then moves it one
// second on, so consecutive files of a rollover get different start times and names.
SystemTime g_fakeNow;
// Returns the stored time, then moves g_fakeNow one second on by way of CalendarTime. Only the six
// date and time fields are written back; the other two fields keep whatever the test last stored.
// Example: a start of 2013-02-28 23:59:58 returns that time and leaves 23:59:59 for the next call.
SystemTime FakeNow() {
  const SystemTime now = g_fakeNow;
  CalendarTime t = CalendarFromSystemTime(g_fakeNow);
  AddSeconds(t, 1);
  g_fakeNow.year = t.year;
  // CalendarTime months run one lower than SystemTime months (December comes back as 11 in the
  // round-trip test), so one is added when copying back.
  g_fakeNow.month = t.month + 1;
  g_fakeNow.day = t.day;
  g_fakeNow.hour = t.hour;
  g_fakeNow.minute = t.minute;
  g_fakeNow.second = t.second;
  return now;
}
// A clock that stands still: every file gets the same name.
SystemTime FrozenNow() { return SystemTime{2012, 12, 2, 25, 22, 32, 21, 500}; }

using CapturingNotifier = test::CollectingNotifier;

// Writer settings for a test. utcNow is FakeNow, so the file start time and every rollover name
// come from g_fakeNow.
WavWriterSetup WriterSetup(int bits, std::uint32_t rateSps = 48000, double centreHz = 7050000.0) {
  WavWriterSetup s;
  s.rateSps = rateSps;
  s.bitsPerSample = bits;
  s.centreFreqHz = centreHz;
  s.utcNow = FakeNow;
  return s;
}

// Reads everything the reader delivers, `chunk` frames per call, until a short read.
void ReadAll(WavIO& r, std::size_t chunk, std::vector<std::int32_t>& i,
             std::vector<std::int32_t>& q) {
  // Sized once to chunk; after each call only the first n entries are valid.
  std::vector<std::int32_t> bi(chunk), bq(chunk);
  for (;;) {
    const std::size_t n = r.ReadFrames(bi.data(), bq.data(), chunk);
    i.insert(i.end(), bi.begin(), bi.begin() + static_cast<std::ptrdiff_t>(n));
    q.insert(q.end(), bq.begin(), bq.begin() + static_cast<std::ptrdiff_t>(n));
    // Only a short read ends the loop, so a file of exactly m * chunk frames costs one more call,
    // which returns 0.
    if (n < chunk) return;
  }
}

// The 24-bit value a 16-bit file gives back for a written value: the writer keeps the
// top 16 of the 24 bits, the reader puts them back in place.
std::int32_t Through16(std::int32_t v) { return (v >> 8) * 256; }

// ---------------------------------------------------------------------------------
// Writer

TEST(WavIOWriter, RoundTripKeepsSamplesCentreFrequencyAndStartTime) {
  TempDir dir;
  std::mt19937 rng(1234);
  // The full signed 24-bit range, the widest value the writer keeps.
  std::uniform_int_distribution<std::int32_t> sample(-8388608, 8388607);
  // Block-size edges: nothing, one frame, one short of a write block, one block, one
  // more, and several blocks plus an odd tail.
  for (int bits : {16, 24}) {
    // Write blocks of 512 frames are assumed here, so 511, 512 and 513 sit on either side of one
    // block's edge.
    for (std::size_t frames : {0u, 1u, 511u, 512u, 513u, 5001u}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << frames << " frames");
      std::vector<std::int32_t> i(frames), q(frames);
      for (std::size_t k = 0; k < frames; ++k) {
        i[k] = sample(rng);
        q[k] = sample(rng);
      }
      // Reset for each case so every file starts at this exact moment. The reader later expects
      // month 11 because its calendar months start at zero.
      g_fakeNow = SystemTime{2012, 12, 2, 25, 22, 32, 21, 0};
      const std::string path =
          dir.File("rt" + std::to_string(bits) + "_" + std::to_string(frames) + ".wav");
      WavIO w;
      // 7050123.9 Hz is read back as 7050123, so the fraction is cut off, not rounded.
      ASSERT_TRUE(w.Create(path, WriterSetup(bits, 192000, 7050123.9)));
      EXPECT_EQ(w.Path(), path);
      // Uneven pieces: the file must not depend on how the frames were handed over.
      std::size_t done = 0, piece = 1;
      while (done < frames) {
        const std::size_t n = std::min(piece, frames - done);
        ASSERT_TRUE(w.WriteFrames(i.data() + done, q.data() + done, n));
        done += n;
        // Pieces grow 1, 4, 13, 40, 121, 364, 1093, 3280. For 5001 frames they cover 4916 frames,
        // and a last piece of 85 frames finishes the data.
        piece = piece * 3 + 1;
      }
      ASSERT_TRUE(w.Finish(""));

      const std::vector<std::uint8_t> file = test::ReadFile(path);
      // 4 bytes per stereo frame at 16 bits, 6 at 24.
      const std::size_t blockAlign = static_cast<std::size_t>(bits) * 2 / 8;
      // The file is only the fixed header plus packed frames: 5001 frames at 24 bits make 216 +
      // 30006 bytes.
      ASSERT_EQ(file.size(), WavIO::kWriterHeaderBytes + frames * blockAlign);
      // The RIFF size leaves out its own 8-byte header. The data size at byte 212 counts
      // everything after the 216-byte header.
      EXPECT_EQ(test::Le32At(file, 4), file.size() - 8);
      EXPECT_EQ(test::Le32At(file, 212), file.size() - 216);
      // The 12-byte RIFF header and the 24-byte fmt chunk put the next chunk's size field at byte
      // 40. 36 + 8 + 164 = 208 is where the data chunk header begins.
      EXPECT_EQ(test::Le32At(file, 40), 164u);
      EXPECT_EQ(test::Le16At(file, 32), blockAlign);
      // Byte rate is rate times block align: 192000 * 6 = 1152000 at 24 bits.
      EXPECT_EQ(test::Le32At(file, 28), 192000u * blockAlign);
      EXPECT_EQ(test::Le16At(file, 60), 2012u);  // stop time written by Finish
      EXPECT_EQ(file[112], 0) << "the last file of a chain names no next file";

      WavIO r;
      ASSERT_EQ(r.Open(path), WavIO::kOk);
      EXPECT_EQ(r.SampleRate(), 192000u);
      EXPECT_EQ(r.BlockAlign(), static_cast<int>(blockAlign));
      EXPECT_EQ(r.DataLength(), frames * blockAlign);
      EXPECT_TRUE(r.HasCentreFrequency());
      EXPECT_EQ(r.CentreFrequencyHz(), 7050123u);
      const PlaybackClock clock = r.Clock();
      EXPECT_TRUE(clock.hasStartTime);
      EXPECT_EQ(clock.start, (CalendarTime{2012, 11, 25, 22, 32, 21}));
      // Just after Open the playback clock stands at the start time.
      EXPECT_EQ(clock.current, clock.start);

      std::vector<std::int32_t> gi, gq;
      ReadAll(r, 512, gi, gq);
      ASSERT_EQ(gi.size(), frames);
      for (std::size_t k = 0; k < frames; ++k) {
        // 16-bit files lose the low byte of each value, so the expectation goes through Through16.
        const std::int32_t ei = bits == 16 ? Through16(i[k]) : i[k];
        const std::int32_t eq = bits == 16 ? Through16(q[k]) : q[k];
        ASSERT_EQ(gi[k], ei) << "frame " << k;
        ASSERT_EQ(gq[k], eq) << "frame " << k;
      }
    }
  }
}

TEST(WavIOWriter, SaturatesValuesBeyondTheWordWidth) {
  TempDir dir;
  // The int32 extremes and the values one step past each 24-bit limit, followed by both limits
  // themselves.
  const std::vector<std::int32_t> in = {INT32_MAX, INT32_MIN, 8388608, -8388609, 8388607, -8388608};
  struct Case {
    int bits;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {24, {8388607, -8388608, 8388607, -8388608, 8388607, -8388608}},
      {16, {32767 * 256, -32768 * 256, 32767 * 256, -32768 * 256, 32767 * 256, -32768 * 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string path = dir.File("sat" + std::to_string(c.bits) + ".wav");
    WavIO w;
    ASSERT_TRUE(w.Create(path, WriterSetup(c.bits)));
    ASSERT_TRUE(w.WriteFrames(in.data(), in.data(), in.size()));
    ASSERT_TRUE(w.Finish(""));
    WavIO r;
    ASSERT_EQ(r.Open(path), WavIO::kOk);
    std::vector<std::int32_t> i(in.size()), q(in.size());
    ASSERT_EQ(r.ReadFrames(i.data(), q.data(), in.size()), in.size());
    EXPECT_EQ(i, c.expected);
    EXPECT_EQ(q, c.expected);
  }
}

TEST(WavIOWriter, MaxLengthSettingIsClampedTo64To4096MiB) {
  struct Case {
    std::int64_t settingMiB;
    std::uint64_t effectiveMiB;
  };
  // Settings below 64 MiB, including 0 and negative ones, rise to 64, and settings above 4096 fall
  // to 4096. The byte limit is 16384 under the MiB value: 64 gives 67108864 - 16384 = 67092480.
  const Case cases[] = {{10, 64},     {63, 64},     {64, 64}, {2048, 2048}, {4096, 4096},
                        {4097, 4096}, {9999, 4096}, {0, 64},  {-5, 64},     {INT64_MAX, 4096}};
  for (const Case& c : cases) {
    EXPECT_EQ(IqWavMaxDataBytes(c.settingMiB), c.effectiveMiB * 1048576 - 16384) << c.settingMiB;
  }
}

TEST(WavIOWriter, RecordingFileNameCarriesUtcTimeAndLoInKilohertz) {
  const SystemTime t{2012, 12, 2, 25, 22, 32, 21, 0};
  // Date and time are zero-padded UTC with a Z suffix. The LO is rounded half up to whole kHz, so
  // 7049500 Hz gives 7050.
  EXPECT_EQ(RecordingFileName(t, 7050000.0), "Zelvar_20121225_223221Z_7050kHz.wav");
  EXPECT_EQ(RecordingFileName(t, 7049500.0), "Zelvar_20121225_223221Z_7050kHz.wav");  // rounds
  EXPECT_EQ(RecordingFileName(t, 7049499.0), "Zelvar_20121225_223221Z_7049kHz.wav");
  // 100 Hz rounds to 0 kHz, and single-digit fields get a leading zero.
  EXPECT_EQ(RecordingFileName(SystemTime{2001, 2, 0, 3, 4, 5, 6, 0}, 100.0),
            "Zelvar_20010203_040506Z_0kHz.wav");
}

// The limit is passed after the 4th block of 2048 bytes (limit 3 blocks + 100 bytes):
// files of 4, 4 and 2 blocks, each naming the next, the last naming none.
TEST(WavIOChain, RolloverSplitsTheRecordingAndTheFirstFilePlaysThroughAll) {
  TempDir dir;
  g_fakeNow = SystemTime{2013, 2, 4, 28, 23, 59, 58, 0};
  WavWriterSetup setup = WriterSetup(16, 8000, 3500000.0);
  // A limit of 6244 bytes: after 3 blocks a file holds 6144 bytes, still under it, and the 4th
  // block takes it to 8192 and causes the switch.
  setup.maxDataBytes = 3 * 2048 + 100;
  constexpr int kBlocks = 10;
  std::vector<std::int32_t> i(512), q(512);
  WavIO w;
  ASSERT_TRUE(w.Create(dir.File("first.wav"), setup));
  std::vector<std::string> paths = {w.Path()};
  for (int b = 0; b < kBlocks; ++b) {
    for (int k = 0; k < 512; ++k) {
      i[k] = (b * 512 + k) * 256;
      q[k] = -(b * 512 + k) * 256;
    }
    ASSERT_TRUE(w.WriteFrames(i.data(), q.data(), 512));
    // Path changes within the write that rolls over, so each new name is recorded once.
    if (w.Path() != paths.back()) paths.push_back(w.Path());
  }
  // RecordedBytes spans the whole recording across files: 10 * 2048 = 20480.
  EXPECT_EQ(w.RecordedBytes(), kBlocks * 2048u);
  ASSERT_TRUE(w.Finish(""));
  ASSERT_EQ(paths.size(), 3u);

  const std::uint64_t blocksPerFile[] = {4, 4, 2};
  for (std::size_t f = 0; f < paths.size(); ++f) {
    SCOPED_TRACE(paths[f]);
    const std::vector<std::uint8_t> file = test::ReadFile(paths[f]);
    // The 216-byte header plus the blocks that file received.
    ASSERT_EQ(file.size(), 216 + blocksPerFile[f] * 2048);
    EXPECT_EQ(test::Le32At(file, 4), file.size() - 8);
    EXPECT_EQ(test::Le32At(file, 212), file.size() - 216);
    // The next-file name is a zero-terminated string at byte 112. An empty string marks the last
    // file.
    const std::string next(reinterpret_cast<const char*>(&file[112]));
    EXPECT_EQ(next,
              f + 1 < paths.size() ? std::filesystem::path(paths[f + 1]).filename().string() : "");
  }
  // Rollover files are named by the recorder's rule from their own start time.
  EXPECT_EQ(std::filesystem::path(paths[1]).filename(), "Zelvar_20130228_235959Z_3500kHz.wav");

  PlaybackShared shared;
  WavIO r;
  // The second argument true makes this the primary reader, which writes the file changes into
  // shared.
  r.SetPlayback(&shared, true);
  ASSERT_EQ(r.Open(paths[0]), WavIO::kOk);
  std::vector<std::int32_t> gi, gq;
  ReadAll(r, 512, gi, gq);
  // All 5120 frames arrive in one unbroken ramp, so no frame was lost or repeated where the files
  // meet.
  ASSERT_EQ(gi.size(), kBlocks * 512u);
  for (int k = 0; k < kBlocks * 512; ++k) {
    ASSERT_EQ(gi[k], k * 256) << k;
    ASSERT_EQ(gq[k], -k * 256) << k;
  }
  EXPECT_TRUE(shared.fileChanged.load());
  // After the chain ends, shared names the last file reached, not the first.
  EXPECT_EQ(shared.inputFilePath, paths[2]);
  EXPECT_EQ(shared.displayedFileName, std::filesystem::path(paths[2]).filename().string());
  EXPECT_EQ(r.Path(), paths[2]);
  // The end of the chain is not a failure: the reader stays at the end of the last file.
  EXPECT_EQ(r.Position(), r.DataLength());
}

TEST(WavIOWriter, NeverOverwritesAnExistingFile) {
  TempDir dir;
  const std::string taken = dir.File("take.wav");
  WriteFile(taken, Bytes{'k', 'e', 'e', 'p'});
  WavIO w;
  WavWriterSetup setup = WriterSetup(24);
  // With the clock frozen, every rollover asks for the same base name as the one before it.
  setup.utcNow = FrozenNow;  // rollover names collide with each other too
  // A 1-byte limit is exceeded by a single frame, so the three writes below force rollovers.
  setup.maxDataBytes = 1;
  ASSERT_TRUE(w.Create(taken, setup));
  // The taken name gets _1 before the extension instead of being replaced.
  EXPECT_EQ(w.Path(), dir.File("take_1.wav"));
  const std::int32_t i[3] = {1, 2, 3}, q[3] = {-1, -2, -3};
  for (int b = 0; b < 3; ++b) ASSERT_TRUE(w.WriteFrames(&i[b], &q[b], 1));
  const std::string last = w.Path();
  ASSERT_TRUE(w.Finish(""));
  // The existing file keeps its own four bytes.
  EXPECT_EQ(test::ReadFile(taken), (Bytes{'k', 'e', 'e', 'p'}));
  // Because every rollover wants the same name, later files take the next free numbered suffix,
  // and the last one ends with _2.
  EXPECT_EQ(last, dir.File("Zelvar_20121225_223221Z_7050kHz_2.wav"));

  // The chain still names every file exactly, suffixes included.
  WavIO r;
  // Reading from the first file returns all three frames in order, which shows that each stored
  // next name includes its suffix.
  ASSERT_EQ(r.Open(dir.File("take_1.wav")), WavIO::kOk);
  std::vector<std::int32_t> gi, gq;
  ReadAll(r, 16, gi, gq);
  EXPECT_EQ(gi, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(gq, (std::vector<std::int32_t>{-1, -2, -3}));
}

TEST(WavIOWriter, FailedRolloverTellsTheUserAndLeavesTheFileFinishable) {
  TempDir dir;
  // Every name the rollover could take exists already.
  const std::string name = RecordingFileName(FrozenNow(), 7050000.0);
  WriteFile(dir.File(name), {});
  for (int n = 1; n <= 999; ++n) {
    // Fills suffixes _1 through _999, the whole range the writer tries.
    WriteFile(dir.File(name.substr(0, name.size() - 4) + "_" + std::to_string(n) + ".wav"), {});
  }
  CapturingNotifier notifier;
  WavWriterSetup setup = WriterSetup(16);
  setup.utcNow = FrozenNow;
  // 4 bytes: the first 2-frame write is 8 bytes, which passes the limit and starts a rollover.
  setup.maxDataBytes = 4;
  setup.notifier = &notifier;
  WavIO w;
  ASSERT_TRUE(w.Create(dir.File("rec.wav"), setup));
  const std::int32_t i[2] = {256, 512}, q[2] = {-256, -512};
  // false reports the failed switch. The two frames still reach rec.wav, as the read below shows.
  EXPECT_FALSE(w.WriteFrames(i, q, 2));
  // A single message for the whole failed rollover, not one per name tried.
  ASSERT_EQ(notifier.Texts().size(), 1u);
  EXPECT_EQ(notifier.Texts()[0], "Unable to create a new output WAV file " + dir.File(name) +
                                     ": that name and every one from _1 to _999 are taken");
  // The writer keeps recording into its current file, so Finish still completes it.
  ASSERT_TRUE(w.IsWriting());
  ASSERT_TRUE(w.Finish(""));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("rec.wav")), WavIO::kOk);
  std::int32_t gi[4], gq[4];
  EXPECT_EQ(r.ReadFrames(gi, gq, 4), 2u);
  EXPECT_EQ(gi[1], 512);
  EXPECT_EQ(gq[1], -512);
}

// Before Finish, the header on disk follows the data: once a size update's worth has been
// written, another program reads exactly the frames written so far.
TEST(WavIOWriter, SizesFollowTheDataBeforeFinish) {
  TempDir dir;
  for (int bits : {16, 24}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(bits) * 2 / 8;
    // The first update comes with the write that completes kSizeUpdateBytes: these frames
    // end exactly with it.
    const std::size_t frames = (WavDataFile::kSizeUpdateBytes + frameBytes - 1) / frameBytes;
    const std::vector<std::int32_t> i(frames, 1 << 12), q(frames, -(1 << 12));
    const std::string path = dir.File("open" + std::to_string(bits) + ".wav");
    WavIO w;
    ASSERT_TRUE(w.Create(path, WriterSetup(bits)));
    ASSERT_TRUE(w.WriteFrames(i.data(), q.data(), frames));
    test::ExpectHeaderAgreesWithFile(path);
    // The data size written in the header counts exactly the frames written so far.
    EXPECT_EQ(test::ReadWavSizes(path).dataSize, frames * frameBytes);
    // Less than an update more: the header still describes the first part.
    ASSERT_TRUE(w.WriteFrames(i.data(), q.data(), 1000));
    test::ExpectHeaderAgreesWithFile(path, false);
    EXPECT_EQ(test::ReadWavSizes(path).dataSize, frames * frameBytes);
    ASSERT_TRUE(w.Finish(""));
    test::ExpectHeaderAgreesWithFile(path);
  }
}

TEST(WavIOWriter, ShortWriteFailsOnAWholeFrame) {
  TempDir dir;
  WavIO w;
  ASSERT_TRUE(w.Create(dir.File("full.wav"), WriterSetup(24)));
  // A file size limit makes the disk "full" after header + 1000 bytes.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Ignoring SIGXFSZ makes a write past the file size limit fail with an error instead of ending
  // the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The 216-byte header plus 1000 data bytes.
  small.rlim_cur = 216 + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<std::int32_t> i(100, 4096), q(100, -4096);
  bool ok = true;
  int blocks = 0;
  // At most 10 tries, so the loop stops even if every write succeeds.
  while (ok && blocks < 10) {
    ok = w.WriteFrames(i.data(), q.data(), i.size());
    ++blocks;
  }
  // The old limit and handler come back before any check, so the small limit does not reach later
  // tests.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(blocks, 2) << "600 bytes fit, the second block of 600 does not";
  // The disk took 1000 bytes: 166 frames and 4 bytes of the next, which are dropped.
  EXPECT_EQ(w.WrittenDataBytes(), 996u);
  // The sizes are written at once, so even a recording killed now is complete.
  test::ExpectHeaderAgreesWithFile(dir.File("full.wav"));
  ASSERT_TRUE(w.Finish(""));
  test::ExpectHeaderAgreesWithFile(dir.File("full.wav"));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("full.wav")), WavIO::kOk);
  std::vector<std::int32_t> gi(200), gq(200);
  // The reader finds the same 166 frames after Finish.
  EXPECT_EQ(r.ReadFrames(gi.data(), gq.data(), 200), 1000u / 6);
}

TEST(WavIOWriter, CreateRefusesWidthsAndRatesItCannotWrite) {
  TempDir dir;
  // 8 and 32 bits and 0 bits are all refused by the writer, although the reader accepts 8 and 32.
  for (int bits : {8, 32, 0}) {
    WavIO w;
    EXPECT_FALSE(w.Create(dir.File("b.wav"), WriterSetup(bits)));
  }
  WavIO w;
  // A rate of 0 is refused as well.
  EXPECT_FALSE(w.Create(dir.File("b.wav"), WriterSetup(16, 0)));
  // A writer whose Create failed also refuses writes and Finish.
  EXPECT_FALSE(w.WriteFrames(nullptr, nullptr, 0));
  EXPECT_FALSE(w.Finish(""));
  // No refused Create may leave a file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(WavIOWriter, ReadersStayOutWhileTheFileIsRecorded) {
  TempDir dir;
  WavIO w;
  ASSERT_TRUE(w.Create(dir.File("busy.wav"), WriterSetup(16)));
  WavIO r;
  // A file that is still being written cannot be opened for reading. After Finish the same reader
  // object opens it.
  EXPECT_EQ(r.Open(dir.File("busy.wav")), WavIO::kCannotOpen);
  ASSERT_TRUE(w.Finish(""));
  EXPECT_EQ(r.Open(dir.File("busy.wav")), WavIO::kOk);
}

// ---------------------------------------------------------------------------------
// Reader

// A plain conversion of one sample, written from the file format's definition.
std::int32_t Reference(int tag, int bits, const std::uint8_t* p) {
  // Float samples are scaled by 8388607 and cut toward zero. 0.5f gives 4194303, -1.0f gives
  // -8388607, 3.0f clamps to 8388607 and NaN gives 0.
  if (tag == 3) {
    float f;
    std::memcpy(&f, p, 4);
    if (std::isnan(f)) return 0;
    const double v = std::trunc(static_cast<double>(f) * 8388607.0);
    return static_cast<std::int32_t>(std::clamp(v, -8388608.0, 8388607.0));
  }
  switch (bits) {
    // 8-bit samples are unsigned around 128: 128 gives 0, 255 gives 127 * 65536 and 0 gives -128 *
    // 65536.
    case 8: return (p[0] - 128) * 65536;
    case 16: return static_cast<std::int16_t>(p[0] | (p[1] << 8)) * 256;
    case 24: {
      std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      // Sign-extends from bit 23: 0x800000 becomes -8388608.
      if (v & 0x800000) v -= 0x1000000;
      return v;
    }
    default: {
      // 32-bit integers keep their top 24 bits. floor makes the division round toward minus
      // infinity, as an arithmetic shift would, so 0x80000000 gives -8388608.
      const std::int64_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                                       (static_cast<std::uint32_t>(p[3]) << 24));
      return static_cast<std::int32_t>(std::floor(static_cast<double>(v) / 256.0));
    }
  }
}

TEST(WavIOReader, ConvertsEveryFormatAgainstAPlainReference) {
  TempDir dir;
  std::mt19937 rng(99);
  struct Format {
    int tag, channels, bits;
  };
  // Tag 1 is integer PCM and tag 3 is float. The 3-, 4- and 5-channel formats check that only the
  // first two channels are played.
  const Format formats[] = {{1, 2, 8},  {1, 1, 8},  {1, 2, 16}, {1, 1, 16}, {1, 3, 16}, {1, 2, 24},
                            {1, 5, 24}, {1, 2, 32}, {1, 1, 32}, {3, 2, 32}, {3, 1, 32}, {3, 4, 32}};
  std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
  for (const Format& f : formats) {
    for (std::size_t frames : {0u, 1u, 7u, 4097u}) {
      SCOPED_TRACE(testing::Message() << "tag " << f.tag << ", " << f.channels << " ch, " << f.bits
                                      << " bits, " << frames << " frames");
      const std::size_t bytesPerSample = static_cast<std::size_t>(f.bits) / 8;
      Bytes data;
      for (std::size_t k = 0; k < frames * static_cast<std::size_t>(f.channels); ++k) {
        if (f.tag == 3) {
          // Mostly in range, with full scale, beyond it and NaN mixed in.
          const float special[] = {1.0f, -1.0f, 3.0f, -3.0f,
                                   std::numeric_limits<float>::quiet_NaN()};
          // Every 11th sample, starting at index 5, cycles through full scale, beyond full scale
          // and NaN.
          data.F32(k % 11 == 5 ? special[(k / 11) % 5] : unit(rng));
        } else {
          // Integer samples are random bytes, so every bit pattern of each width can occur.
          for (std::size_t b = 0; b < bytesPerSample; ++b) data.U8(rng());
        }
      }
      const std::string path = dir.File("fmt.wav");
      WriteFile(path, Riff({Chunk("fmt ", Fmt(f.tag, f.channels, 44100, f.bits)),
                            Chunk("data", data, -1, false)}));
      WavIO r;
      ASSERT_EQ(r.Open(path), WavIO::kOk);
      std::vector<std::int32_t> i(frames + 3), q(frames + 3);
      // Asking for 3 frames more than exist shows that the read stops at the end of the data.
      ASSERT_EQ(r.ReadFrames(i.data(), q.data(), frames + 3), frames);
      const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(f.channels);
      for (std::size_t k = 0; k < frames; ++k) {
        const std::uint8_t* p = data.data() + k * frameBytes;
        // Mono plays the one channel as I and Q; more channels give channels 1 and 2.
        const std::uint8_t* pq = f.channels >= 2 ? p + bytesPerSample : p;
        ASSERT_EQ(i[k], Reference(f.tag, f.bits, p)) << "frame " << k;
        ASSERT_EQ(q[k], Reference(f.tag, f.bits, pq)) << "frame " << k;
      }
    }
  }
}

TEST(WavIOReader, KnownSampleValues) {
  // Hand-checked anchors for the reference above: zero and full scale of each width.
  TempDir dir;
  struct Case {
    int tag, bits;
    Bytes frame;  // I then Q
    std::int32_t i, q;
  };
  const Case cases[] = {
      {1, 8, Bytes{128, 255}, 0, 127 * 65536},
      {1, 8, Bytes{0, 129}, -128 * 65536, 65536},
      {1, 16, Bytes{0xFF, 0x7F, 0x00, 0x80}, 32767 * 256, -32768 * 256},
      {1, 24, Bytes{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, 8388607, -8388608},
      {1, 32, Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80}, 8388607, -8388608},
      {3, 32, Bytes().F32(0.5f).F32(-1.0f), 4194303, -8388607},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << ", " << c.bits << " bits");
    WriteFile(dir.File("k.wav"),
              Riff({Chunk("fmt ", Fmt(c.tag, 2, 8000, c.bits)), Chunk("data", c.frame)}));
    WavIO r;
    ASSERT_EQ(r.Open(dir.File("k.wav")), WavIO::kOk);
    std::int32_t i = 0, q = 0;
    ASSERT_EQ(r.ReadFrames(&i, &q, 1), 1u);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(q, c.q);
  }
}

TEST(WavIOReader, OpensLongerFmtChunksAndSkipsOtherChunksBeforeData) {
  TempDir dir;
  const Bytes odd = {'a', 'b', 'c'};  // odd size: a pad byte follows
  struct Case {
    const char* name;
    Bytes file;
  };
  const Bytes fmt = Chunk("fmt ", Fmt(1, 2, 48000, 16));
  const Bytes data = Chunk("data", Ramp16(100, 7));
  // Each case moves or surrounds the data chunk differently, but the sample content stays the
  // same.
  const Case cases[] = {
      {"fmt 18", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, -1, 2)), data})},
      {"fmt 40 + LIST", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, -1, 24)),
                              Chunk("LIST", Bytes().Tag("INFO").Zeros(10)), data})},
      {"odd LIST, JUNK, fact", Riff({fmt, Chunk("LIST", odd), Chunk("JUNK", Bytes().Zeros(28)),
                                     Chunk("fact", Bytes().U32(100)), data})},
      {"JUNK before fmt", Riff({Chunk("JUNK", Bytes().Zeros(28)), fmt, data})},
      {"lower-case names",
       [] {
         // Chunk and header names are written in upper or lower case unlike the usual spelling,
         // and the file must still open.
         Bytes b = Riff({Chunk("FMT ", Fmt(1, 2, 48000, 16)), Chunk("DATA", Ramp16(100, 7))});
         std::memcpy(b.data(), "riff", 4);
         std::memcpy(b.data() + 8, "wave", 4);
         return b;
       }()},
      {"other auxi size skipped", Riff({fmt, Chunk("auxi", Bytes().Zeros(100)), data})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("c.wav"), c.file);
    WavIO r;
    ASSERT_EQ(r.Open(dir.File("c.wav")), WavIO::kOk);
    EXPECT_EQ(r.SampleRate(), 48000u);
    // 100 frames of 4 bytes in every case, so no skipped chunk was taken for data.
    EXPECT_EQ(r.DataLength(), 400u);
    EXPECT_FALSE(r.HasCentreFrequency());
    std::int32_t i[100], q[100];
    ASSERT_EQ(r.ReadFrames(i, q, 100), 100u);
    EXPECT_EQ(i[0], 7 * 256);
    EXPECT_EQ(q[99], -106 * 256);
  }
}

TEST(WavIOReader, DataRunsToTheEndOfTheFileWhateverItsSizeSays) {
  TempDir dir;
  // A size of zero, one far too small, and the largest 32-bit value.
  for (std::int64_t claimed : {0LL, 10LL, 0xFFFFFFFFLL}) {
    SCOPED_TRACE(claimed);
    Bytes data = Ramp16(1000, 0);
    data.Zeros(3);  // a partial frame at the end is not played
    WriteFile(dir.File("lie.wav"),
              Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("data", data, claimed, false)}));
    WavIO r;
    ASSERT_EQ(r.Open(dir.File("lie.wav")), WavIO::kOk);
    // 4000 bytes of frames plus 3 more: the length comes from the file's real size after the
    // header.
    EXPECT_EQ(r.DataLength(), 4003u);
    std::vector<std::int32_t> i, q;
    ReadAll(r, 512, i, q);
    ASSERT_EQ(i.size(), 1000u);
    EXPECT_EQ(i[999], 999 * 256);
    // The position stops after the 1000th whole frame, so the 3 extra bytes are never reached.
    EXPECT_EQ(r.Position(), 4000u);
  }
}

TEST(WavIOReader, MonoFilePlaysWithIEqualToQ) {
  TempDir dir;
  Bytes data;
  // k * 97 - 15000 runs from -15000 to 14003, inside the 16-bit range. The unsigned cast keeps the
  // bit pattern written by U16.
  for (int k = 0; k < 300; ++k) data.U16(static_cast<std::uint32_t>(k * 97 - 15000));
  WriteFile(dir.File("mono.wav"), Riff({Chunk("fmt ", Fmt(1, 1, 11025, 16)), Chunk("data", data)}));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("mono.wav")), WavIO::kOk);
  // One 16-bit channel makes a 2-byte frame.
  EXPECT_EQ(r.BlockAlign(), 2);
  std::vector<std::int32_t> i, q;
  ReadAll(r, 64, i, q);
  ASSERT_EQ(i.size(), 300u);
  EXPECT_EQ(i, q);
  EXPECT_EQ(i[299], (299 * 97 - 15000) * 256);
}

TEST(WavIOReader, RcvrChunkGivesRateCentreAndStartTime) {
  TempDir dir;
  struct Case {
    std::uint32_t code, rateSps;
  };
  // Codes 1 to 4 give 250000 to 2000000 samples per second, and codes 0 and 5 both give 125000. In
  // every case the fmt rate of 96000 is overridden.
  const Case cases[] = {{1, 250000},  {2, 500000}, {3, 1000000},
                        {4, 2000000}, {0, 125000}, {5, 125000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // 1330473599 s after 1970 is 2012-02-28 23:59:59 UTC.
    WriteFile(dir.File("x.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 96000, 16)),
                                       Chunk("rcvr", Rcvr(14200000, c.code, 1330473599)),
                                       Chunk("data", Ramp16(4, 0))}));
    WavIO r;
    ASSERT_EQ(r.Open(dir.File("x.wav")), WavIO::kOk);
    EXPECT_EQ(r.SampleRate(), c.rateSps);
    EXPECT_EQ(r.CentreFrequencyHz(), 14200000u);
    // February 2012 appears as month 1 because calendar months start at zero.
    EXPECT_EQ(r.Clock().start, (CalendarTime{2012, 1, 28, 23, 59, 59}));
    // x.wav has no three-digit number in its name, so it gets no sequence.
    EXPECT_EQ(r.Sequence(), 0u);
  }
  // "rcvr" wins over "auxi" for the centre frequency; a "rcvr" too short is ignored.
  WriteFile(dir.File("y.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 96000, 16)),
                                     Chunk("auxi", Auxi(SystemTime{2020, 1, 0, 1}, 1000, "")),
                                     Chunk("rcvr", Rcvr(2000, 1, 0)), Chunk("data", {})}));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("y.wav")), WavIO::kOk);
  EXPECT_EQ(r.CentreFrequencyHz(), 2000u);
  WriteFile(dir.File("z.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 96000, 16)),
                                     Chunk("rcvr", Bytes().U32(5)), Chunk("data", {})}));
  ASSERT_EQ(r.Open(dir.File("z.wav")), WavIO::kOk);
  EXPECT_FALSE(r.HasCentreFrequency());
  EXPECT_EQ(r.SampleRate(), 96000u);
}

TEST(WavIOReader, AuxiOf68BytesGivesCentreAndStartWithoutChain) {
  TempDir dir;
  WriteFile(
      dir.File("a68.wav"),
      Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)),
            Chunk("auxi", Auxi(SystemTime{2013, 2, 4, 28, 23, 59, 59, 0}, 5000000, "", false)),
            Chunk("data", Ramp16(10, 0))}));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("a68.wav")), WavIO::kOk);
  EXPECT_EQ(r.CentreFrequencyHz(), 5000000u);
  EXPECT_EQ(r.Clock().start, (CalendarTime{2013, 1, 28, 23, 59, 59}));
  std::int32_t i[20], q[20];
  EXPECT_EQ(r.ReadFrames(i, q, 20), 10u);
  // 10 frames of 4 bytes end at byte 40.
  EXPECT_EQ(r.Position(), 40u) << "no chain: the reader stays at the end";
}

TEST(WavIOReader, SeeksLandOnWholeFrames) {
  TempDir dir;
  Bytes data;
  for (int k = 0; k < 1000; ++k)
    data.U24(static_cast<std::uint32_t>(k)).U24(static_cast<std::uint32_t>(k + 5000));
  WriteFile(dir.File("s.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 48000, 24)), Chunk("data", data)}));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("s.wav")), WavIO::kOk);
  ASSERT_EQ(r.DataLength(), 6000u);
  struct Case {
    double x;
    std::uint64_t position;  // from a position of 600
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // (trunc(x * 6000 + 0.5) div 6) * 6; x outside [0, 1) leaves the position alone.
  const Case cases[] = {{0.5, 3000}, {0.0, 0},   {0.9999, 5994}, {0.00058, 0}, {0.00059, 0},
                        {0.0011, 6}, {1.0, 600}, {-0.1, 600},    {nan, 600},   {0.33333, 1998}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // Starting each case from 600 shows whether the seek moved the position at all.
    r.SeekBytes(600);
    ASSERT_EQ(r.Position(), 600u);
    r.SeekFraction(c.x);
    EXPECT_EQ(r.Position(), c.position);
    std::int32_t i = -1, q = -1;
    if (c.position < 6000) {
      ASSERT_EQ(r.ReadFrames(&i, &q, 1), 1u);
      EXPECT_EQ(i, static_cast<std::int32_t>(c.position / 6));
      EXPECT_EQ(q, static_cast<std::int32_t>(c.position / 6 + 5000));
    }
  }
  // 4001 falls back to 3996, the start of frame 666.
  r.SeekBytes(4001);
  EXPECT_EQ(r.Position(), 3996u);
  // A position past the end is clamped to the data length, where a read returns nothing.
  r.SeekBytes(UINT64_MAX);
  EXPECT_EQ(r.Position(), 6000u);
  std::int32_t i, q;
  EXPECT_EQ(r.ReadFrames(&i, &q, 1), 0u);
  r.Rewind();
  EXPECT_EQ(r.Position(), 0u);
}

// One big read and reads of random sizes deliver the same frames, across the raw read
// buffer (3640 frames of 9 bytes), the frame cache's chunks (4096 frames) and the files of
// a chain; so do readers sharing one frame cache, reading in turns and drifting apart
// (each chunk of each file converted by whichever comes first).
TEST(WavIOChain, ChunkSizesDoNotChangeWhatIsRead) {
  TempDir dir;
  std::mt19937 rng(7);
  // 12778 frames in all, with a one-frame file and an empty file between two long ones.
  const int frames[] = {5000, 1, 0, 7777};
  const char* names[] = {"c0.wav", "c1.wav", "c2.wav", "c3.wav"};
  int total = 0;
  for (int f = 0; f < 4; ++f) {
    Bytes data;
    for (int k = 0; k < frames[f]; ++k) {
      // The third channel is random and never played. Q is -n packed into 24 bits, which reads
      // back as -n.
      data.U24(static_cast<std::uint32_t>(total + k))
          .U24(static_cast<std::uint32_t>(-(total + k)))
          .U24(rng());
    }
    total += frames[f];
    WriteFile(dir.File(names[f]),
              Riff({Chunk("fmt ", Fmt(1, 3, 48000, 24)),
                    Chunk("auxi", Auxi(SystemTime{2020, 5, 0, 5}, 1, f < 3 ? names[f + 1] : "")),
                    Chunk("data", data)}));
  }
  std::vector<std::int32_t> bi, bq;
  {
    WavIO r;
    ASSERT_EQ(r.Open(dir.File(names[0])), WavIO::kOk);
    // 20000 is more than the total, so this one call must cross all four files.
    ReadAll(r, 20000, bi, bq);
  }
  ASSERT_EQ(bi.size(), static_cast<std::size_t>(total));
  for (int k = 0; k < total; ++k) {
    ASSERT_EQ(bi[k], k);
    ASSERT_EQ(bq[k], -k);
  }
  for (int trial = 0; trial < 5; ++trial) {
    WavIO r;
    ASSERT_EQ(r.Open(dir.File(names[0])), WavIO::kOk);
    std::vector<std::int32_t> ci, cq, ti(9000), tq(9000);
    std::uniform_int_distribution<std::size_t> size(1, 9000);
    for (;;) {
      // Requests of up to 9000 frames, larger than the frame cache's 4096-frame chunks.
      const std::size_t want = size(rng);
      const std::size_t n = r.ReadFrames(ti.data(), tq.data(), want);
      ci.insert(ci.end(), ti.begin(), ti.begin() + static_cast<std::ptrdiff_t>(n));
      cq.insert(cq.end(), tq.begin(), tq.begin() + static_cast<std::ptrdiff_t>(n));
      if (n < want) break;
    }
    EXPECT_EQ(ci, bi);
    EXPECT_EQ(cq, bq);
  }
  PlaybackShared shared;
  // Clears the shared frame cache before any reader uses it.
  shared.frames.Prepare();
  constexpr int kReaders = 3;
  std::array<WavIO, kReaders> readers;
  std::array<std::vector<std::int32_t>, kReaders> si, sq;
  for (int k = 0; k < kReaders; ++k) {
    // Only reader 0 is primary, so only it writes file changes into shared.
    readers[k].SetPlayback(&shared, k == 0);
    ASSERT_EQ(readers[k].Open(dir.File(names[0])), WavIO::kOk);
  }
  std::vector<std::int32_t> ti(3000), tq(3000);
  std::uniform_int_distribution<std::size_t> size(1, 3000);
  for (bool any = true; any;) {
    any = false;
    for (int k = 0; k < kReaders; ++k) {
      if (si[k].size() == static_cast<std::size_t>(total)) continue;
      // Reader k asks for up to k + 1 times as much: the three drift apart.
      const std::size_t want = size(rng) * static_cast<std::size_t>(k + 1) / kReaders + 1;
      const std::size_t n = readers[k].ReadFrames(ti.data(), tq.data(), want);
      si[k].insert(si[k].end(), ti.begin(), ti.begin() + static_cast<std::ptrdiff_t>(n));
      sq[k].insert(sq[k].end(), tq.begin(), tq.begin() + static_cast<std::ptrdiff_t>(n));
      // Rounds go on while some reader received everything it asked for. A reader that already has
      // every frame is skipped.
      any = any || n == want;
    }
  }
  for (int k = 0; k < kReaders; ++k) {
    EXPECT_EQ(si[k], bi) << "reader " << k;
    EXPECT_EQ(sq[k], bq) << "reader " << k;
  }
}

// What was read of a file is not played again in place of what it holds now: a file
// rewritten in place (same inode and size, the same time stamp within a clock tick) plays
// its new samples at the next open, and one cut short while open plays up to its new end.
TEST(WavIOReader, AFileChangedUnderTheReaderPlaysWhatItHoldsNow) {
  TempDir dir;
  const std::string path = dir.File("x.wav");
  const auto file = [](int base) {
    return Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("data", Ramp16(10000, base))});
  };
  WriteFile(path, file(0));
  PlaybackShared shared;
  shared.frames.Prepare();
  // The first pass has no shared cache and the second shares one, so both paths must notice the
  // rewrite.
  for (PlaybackShared* playback : {static_cast<PlaybackShared*>(nullptr), &shared}) {
    WavIO r;
    r.SetPlayback(playback, false);
    std::vector<std::int32_t> gi, gq;
    for (int base : {0, 20000}) {
      // The same byte count is written again with new values, so only the contents differ from
      // what the reader saw before.
      WriteFile(path, file(base));
      // The player forgets the shared chunks at every start, as a reader its own at every open.
      if (playback != nullptr) playback->frames.Prepare();
      ASSERT_EQ(r.Open(path), WavIO::kOk);
      gi.clear();
      gq.clear();
      ReadAll(r, 512, gi, gq);
      ASSERT_EQ(gi.size(), 10000u);
      // base << 8 equals base * 256 for these non-negative bases.
      EXPECT_EQ(gi.front(), base << 8);
      EXPECT_EQ(gi.back(), (base + 9999) << 8);
      r.Close();
    }
    if (playback != nullptr) playback->frames.Prepare();
    ASSERT_EQ(r.Open(path), WavIO::kOk);
    // Cut to 4999 frames and a half while open: the half frame is not played.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4 * 5000 - 2);
    gi.clear();
    gq.clear();
    ReadAll(r, 512, gi, gq);
    ASSERT_EQ(gi.size(), 4999u);
    EXPECT_EQ(gi.back(), (20000 + 4998) << 8);
    EXPECT_EQ(gq.back(), -(20000 + 4998) * 256);
    r.Close();
    // Restores the base-0 file so the next pass starts from the same contents.
    WriteFile(path, file(0));
  }
}

TEST(WavIOChain, RcvrSequenceContinuesWithTheNextNumber) {
  TempDir dir;
  const auto rcvrFile = [&](const std::string& name, int base) {
    WriteFile(dir.File(name),
              Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("rcvr", Rcvr(7000000, 1, 0)),
                    Chunk("data", Ramp16(100, base))}));
  };
  rcvrFile("rec_001.wav", 0);
  rcvrFile("rec_002.wav", 100);
  PlaybackShared shared;
  WavIO r;
  r.SetPlayback(&shared, true);
  ASSERT_EQ(r.Open(dir.File("rec_001.wav")), WavIO::kOk);
  // The three digits before .wav give sequence 1.
  EXPECT_EQ(r.Sequence(), 1u);
  std::vector<std::int32_t> i(150), q(150);
  // 150 frames taken from two files of 100 frames each.
  ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 150), 150u);
  EXPECT_EQ(i[99], 99 * 256);
  EXPECT_EQ(i[100], 100 * 256) << "the second file continues in the same read";
  // The sequence number follows the file now being read.
  EXPECT_EQ(r.Sequence(), 2u);
  EXPECT_EQ(shared.displayedFileName, "rec_002.wav");
  EXPECT_TRUE(shared.fileChanged.exchange(false));
  // rec_003 does not exist: a short read, and the current file starts again.
  ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 150), 50u);
  EXPECT_EQ(r.Position(), 0u);
  EXPECT_EQ(r.Path(), dir.File("rec_002.wav"));
  // A chain that could not continue does not count as a file change.
  EXPECT_FALSE(shared.fileChanged.load());
  ASSERT_EQ(r.ReadFrames(i.data(), q.data(), 1), 1u);
  // After the rewind, the read starts again with rec_002's first frame.
  EXPECT_EQ(i[0], 100 * 256);

  // The sequence ends at 999, and a name without three digits does not chain.
  rcvrFile("end_999.wav", 0);
  rcvrFile("end_1000.wav", 0);
  rcvrFile("abc.wav", 0);
  for (const char* name : {"end_999.wav", "abc.wav"}) {
    ASSERT_EQ(r.Open(dir.File(name)), WavIO::kOk);
    // Each file plays only its own 100 frames and the reader stays on it.
    EXPECT_EQ(r.ReadFrames(i.data(), q.data(), 150), 100u) << name;
    EXPECT_EQ(r.Path(), dir.File(name));
  }
}

TEST(WavIOChain, NextNamesAreFileNamesInTheSameFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "sub");
  const auto wav = [](const std::string& next, int base) {
    return Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)),
                 Chunk("auxi", Auxi(SystemTime{2020, 1, 3, 1}, 1, next)),
                 Chunk("data", Ramp16(10, base))});
  };
  // Candidates beside the first file ("sub") and one folder up.
  WriteFile(dir.File("sub/b.wav"), wav("", 100));
  WriteFile(dir.File("outside.wav"), wav("", 200));
  // A non-WAV file at the name that the last component of /etc/passwd gives inside sub.
  WriteFile(dir.File("sub/passwd"), Bytes{'x'});
  std::filesystem::create_directory(dir.Path() / "sub" / "folder.wav");
  // A FIFO with a .wav name; opening it for reading must not wait for a writer.
  ASSERT_EQ(mkfifo(dir.File("sub/fifo.wav").c_str(), 0600), 0);
  struct Case {
    std::string next;
    int expectedFrames;  // 20 when the chain reached sub/b.wav
  };
  const Case cases[] = {
      {"b.wav", 20},
      {"C:\\Recordings\\b.wav", 20},
      {"/elsewhere/b.wav", 20},
      {"../sub/b.wav", 20},
      {"../outside.wav", 10},  // only "outside.wav" in sub/, which is not there
      {"..", 10},
      {".", 10},
      {"/etc/passwd", 10},         // sub/passwd is not a WAV file
      {"folder.wav", 10},          // not a regular file
      {"fifo.wav", 10},            // not a regular file, and opening it must not hang
      {std::string(96, 'n'), 10},  // no terminator inside the field
      {"a.wav", 10},               // names itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    WriteFile(dir.File("sub/a.wav"), wav(c.next, 0));
    WavIO r;
    ASSERT_EQ(r.Open(dir.File("sub/a.wav")), WavIO::kOk);
    std::int32_t i[64], q[64];
    // 20 means 10 frames of a.wav and then 10 of sub/b.wav.
    ASSERT_EQ(r.ReadFrames(i, q, 64), static_cast<std::size_t>(c.expectedFrames));
    if (c.expectedFrames == 20) {
      EXPECT_EQ(i[10], 100 * 256);
      EXPECT_EQ(r.Path(), dir.File("sub/b.wav"));
    } else {
      EXPECT_EQ(r.Position(), 0u) << "a chain that cannot continue rewinds the current file";
      EXPECT_EQ(r.Path(), dir.File("sub/a.wav"));
    }
  }
}

TEST(WavIOChain, LoopsOfNamesEnd) {
  TempDir dir;
  const auto wav = [](const std::string& next, int frames, int base) {
    return Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)),
                 Chunk("auxi", Auxi(SystemTime{2020, 1, 3, 1}, 1, next)),
                 Chunk("data", Ramp16(frames, base))});
  };
  WriteFile(dir.File("a.wav"), wav("b.wav", 10, 0));
  WriteFile(dir.File("b.wav"), wav("a.wav", 10, 10));
  WriteFile(dir.File("e.wav"), wav("f.wav", 0, 0));  // empty files naming each other
  WriteFile(dir.File("f.wav"), wav("e.wav", 0, 0));
  // alias.wav is a second name for the same file as a.wav.
  std::filesystem::create_hard_link(dir.File("a.wav"), dir.File("alias.wav"));
  WriteFile(dir.File("c.wav"), wav("alias.wav", 10, 0));
  std::int32_t i[64], q[64];
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("a.wav")), WavIO::kOk);
  // Plays a, then b. b names a again, and the chain stops there instead of looping: 20 frames.
  EXPECT_EQ(r.ReadFrames(i, q, 64), 20u);
  EXPECT_EQ(r.Path(), dir.File("b.wav"));
  ASSERT_EQ(r.Open(dir.File("e.wav")), WavIO::kOk);
  // Empty files naming each other end at once with nothing read.
  EXPECT_EQ(r.ReadFrames(i, q, 64), 0u);
  // A second name for a file already played is the same file.
  ASSERT_EQ(r.Open(dir.File("a.wav")), WavIO::kOk);
  WriteFile(dir.File("b.wav"), wav("c.wav", 10, 10));
  // b now leads on to c, and c names alias.wav, which is a under another name. The chain stops
  // after a, b and c: 30 frames.
  EXPECT_EQ(r.ReadFrames(i, q, 64), 30u);
  EXPECT_EQ(r.Path(), dir.File("c.wav"));
}

TEST(WavIOChain, LoopOnKeepsTheReaderOnItsFile) {
  TempDir dir;
  WriteFile(dir.File("a.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)),
                                     Chunk("auxi", Auxi(SystemTime{2020, 1, 3, 1}, 1, "b.wav")),
                                     Chunk("data", Ramp16(10, 0))}));
  WriteFile(dir.File("b.wav"),
            Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("data", Ramp16(10, 10))}));
  PlaybackShared shared;
  // With loop set, the reader neither moves on to b nor rewinds. It stays at byte 40, the end of
  // a.
  shared.loop = true;
  // Every reader honours LOOP, the primary and the others.
  for (bool primary : {true, false}) {
    WavIO r;
    r.SetPlayback(&shared, primary);
    ASSERT_EQ(r.Open(dir.File("a.wav")), WavIO::kOk);
    std::int32_t i[64], q[64];
    EXPECT_EQ(r.ReadFrames(i, q, 64), 10u);
    EXPECT_EQ(r.Path(), dir.File("a.wav"));
    EXPECT_EQ(r.Position(), 40u);
  }
  // Staying on the file is not a file change, even for the primary reader.
  EXPECT_FALSE(shared.fileChanged.load());
}

TEST(WavIOChain, OnlyThePrimaryReaderPublishesTheFileChange) {
  TempDir dir;
  WriteFile(dir.File("a.wav"), Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)),
                                     Chunk("auxi", Auxi(SystemTime{2020, 1, 3, 1}, 1, "b.wav")),
                                     Chunk("data", Ramp16(10, 0))}));
  WriteFile(dir.File("b.wav"),
            Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("data", Ramp16(10, 10))}));
  PlaybackShared shared;
  WavIO other;
  other.SetPlayback(&shared, false);
  ASSERT_EQ(other.Open(dir.File("a.wav")), WavIO::kOk);
  std::int32_t i[64], q[64];
  // The non-primary reader still follows the chain into b: 20 frames.
  EXPECT_EQ(other.ReadFrames(i, q, 64), 20u);
  EXPECT_FALSE(shared.fileChanged.load());
  EXPECT_FALSE(shared.clockChanged.load());
  // Nothing is published into shared by a reader that is not primary.
  EXPECT_TRUE(shared.inputFilePath.empty());
}

// ---------------------------------------------------------------------------------
// Broken and hostile files

TEST(WavIOHostile, BrokenHeadersGiveTheirCode) {
  TempDir dir;
  const Bytes fmt16 = Chunk("fmt ", Fmt(1, 2, 48000, 16));
  const Bytes data = Chunk("data", Ramp16(4, 0));
  // Works on a copy, cut to n bytes.
  const auto truncated = [](Bytes b, std::size_t n) {
    b.resize(n);
    return b;
  };
  const Bytes good = Riff({fmt16, data});
  struct Case {
    const char* name;
    Bytes file;
    int code;
  };
  const Case cases[] = {
      {"empty", {}, WavIO::kNotWav},
      {"RIFF only", Bytes().Tag("RIFF"), WavIO::kNotWav},
      {"RIFX",
       [&] {
         Bytes b = good;
         b[3] = 'X';
         return b;
       }(),
       WavIO::kNotWav},
      {"not WAVE",
       [&] {
         Bytes b = good;
         std::memcpy(&b[8], "AVI ", 4);
         return b;
       }(),
       WavIO::kNotWav},
      {"no chunks", Riff({}), WavIO::kNotWav},
      {"no fmt", Riff({data}), WavIO::kNotWav},
      {"data before fmt", Riff({data, fmt16}), WavIO::kNotWav},
      {"no data", Riff({fmt16}), WavIO::kNotWav},
      {"fmt of 14 bytes", Riff({Chunk("fmt ", truncated(Fmt(1, 2, 48000, 16), 14)), data}),
       WavIO::kNotWav},
      {"fmt cut short", truncated(good, 30), WavIO::kNotWav},
      {"data header cut short", truncated(good, 36 + 6), WavIO::kNotWav},
      {"chunk larger than the file",
       Riff({fmt16, Chunk("LIST", Bytes().Zeros(8), 0xFFFFFFFF), data}), WavIO::kNotWav},
      {"chunk size 0xFFFFFFFE", Riff({fmt16, Chunk("JUNK", {}, 0xFFFFFFFE), data}), WavIO::kNotWav},
      {"fmt size huge", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16), 0xFFFFFFF0), data}),
       WavIO::kNotWav},
      {"many empty chunks",
       [&] {
         // 5000 empty JUNK chunks before the data, with a RIFF size of 0. The file is refused.
         Bytes b = Bytes().Tag("RIFF").U32(0).Tag("WAVE").Append(fmt16);
         for (int k = 0; k < 5000; ++k) b.Tag("JUNK").U32(0);
         return b.Append(data);
       }(),
       WavIO::kNotWav},
      {"format tag 2 (ADPCM)", Riff({Chunk("fmt ", Fmt(2, 2, 48000, 16)), data}), WavIO::kNotPcm},
      {"format tag 0xFFFE", Riff({Chunk("fmt ", Fmt(0xFFFE, 2, 48000, 16, -1, 24)), data}),
       WavIO::kNotPcm},
      {"format tag 0", Riff({Chunk("fmt ", Fmt(0, 2, 48000, 16)), data}), WavIO::kNotPcm},
      {"12 bits", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 12, 4)), data}), WavIO::kBadSampleFormat},
      {"0 bits", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 0, 4)), data}), WavIO::kBadSampleFormat},
      {"64-bit float", Riff({Chunk("fmt ", Fmt(3, 2, 48000, 64)), data}), WavIO::kBadSampleFormat},
      {"16-bit float", Riff({Chunk("fmt ", Fmt(3, 2, 48000, 16)), data}), WavIO::kBadSampleFormat},
      {"0 channels", Riff({Chunk("fmt ", Fmt(1, 0, 48000, 16, 4)), data}), WavIO::kBadSampleFormat},
      {"block align 0", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, 0)), data}),
       WavIO::kBadSampleFormat},
      {"block align 3", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, 3)), data}),
       WavIO::kBadSampleFormat},
      {"block align 8", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, 8)), data}),
       WavIO::kBadSampleFormat},
      {"rate 0", Riff({Chunk("fmt ", Fmt(1, 2, 0, 16)), data}), WavIO::kBadSampleFormat},
      {"65535 channels", Riff({Chunk("fmt ", Fmt(1, 65535, 48000, 32, 0x3FFFC)), data}),
       WavIO::kBadSampleFormat},
      {"frame wider than a read", Riff({Chunk("fmt ", Fmt(1, 8193, 48000, 32)), data}),
       WavIO::kBadSampleFormat},
      {"invalid auxi start time",
       Riff({fmt16, Chunk("auxi", Auxi(SystemTime{2020, 13, 0, 40, 25, 61, 61, 0}, 1, "")), data}),
       WavIO::kOk},
      {"empty data", Riff({fmt16, Chunk("data", {})}), WavIO::kOk},
      {"odd chunk without its pad byte",
       Riff({fmt16, Bytes().Tag("LIST").U32(3).U8('a').U8('b').U8('c'), data}), WavIO::kNotWav},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("h.wav"), c.file);
    WavIO r;
    EXPECT_EQ(r.Open(dir.File("h.wav")), c.code);
    // A failed open leaves the reader closed.
    EXPECT_EQ(r.IsOpen(), c.code == WavIO::kOk);
    // Whatever opened plays what is there and stops.
    std::int32_t i[16], q[16];
    // Each case that opens holds at most the 4 frames of Ramp16(4, 0).
    EXPECT_LE(r.ReadFrames(i, q, 16), 4u);
    r.SeekFraction(0.5);
    r.ReadFrames(i, q, 16);
    // Seeking, reading and rewinding must also work on a reader whose open failed, and leave the
    // position at 0.
    r.Rewind();
    EXPECT_EQ(r.Position(), 0u);
  }
}

TEST(WavIOHostile, PathsThatAreNotFilesCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
  // A missing file, a directory, a FIFO, a character device and an empty path.
  for (const std::string& path : {dir.File("missing.wav"), dir.Path().string(),
                                  dir.File("fifo.wav"), std::string("/dev/null"), std::string()}) {
    SCOPED_TRACE(path);
    WavIO r;
    EXPECT_EQ(r.Open(path), WavIO::kCannotOpen);
    EXPECT_FALSE(r.IsOpen());
    std::int32_t i, q;
    // A reader that never opened returns no frames.
    EXPECT_EQ(r.ReadFrames(&i, &q, 1), 0u);
  }
}

TEST(WavIOReader, OpenErrorTextsAreTheProgramsMessages) {
  EXPECT_STREQ(WavIO::OpenErrorText(1), "Error opening file");
  EXPECT_STREQ(WavIO::OpenErrorText(2), "Not supported WAV file");
  EXPECT_STREQ(WavIO::OpenErrorText(3), "Not uncompressed PCM file");
  EXPECT_STREQ(WavIO::OpenErrorText(4), "Unsupported sample format");
  // Codes outside 1 to 4 give an empty string.
  EXPECT_STREQ(WavIO::OpenErrorText(0), "");
  EXPECT_STREQ(WavIO::OpenErrorText(5), "");
}

TEST(WavIOReader, AFailedOpenClosesTheFileThatWasOpen) {
  TempDir dir;
  WriteFile(dir.File("ok.wav"),
            Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("data", Ramp16(4, 0))}));
  WavIO r;
  ASSERT_EQ(r.Open(dir.File("ok.wav")), WavIO::kOk);
  EXPECT_EQ(r.Open(dir.File("missing.wav")), WavIO::kCannotOpen);
  // Nothing of ok.wav remains: block align and data length both read as zero.
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.BlockAlign(), 0);
  EXPECT_EQ(r.DataLength(), 0u);
}

}  // namespace
}  // namespace zv
