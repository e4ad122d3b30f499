#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "recording/wav_io.h"
#include "support/waiting.h"
#include "support/wav_header_check.h"
#include "wav_files.h"

namespace zv {
namespace {

using test::Auxi;
using test::Chunk;
using test::Fmt;
using test::Ramp16;
using test::Riff;
using test::TempDir;
using test::WriteFile;

// The VRX thread plays a two-file chain, rewinding at the end as playback does, while
// the main thread seeks, rewinds and polls the position, the clock and the shared names.
// Every block must still be a run of consecutive frames (a seek lands between reads,
// never inside one) and the position must stay on whole frames.
TEST(WavIOThreads, MainThreadSeeksWhileTheReaderPlays) {
  TempDir dir;
  WriteFile(dir.File("a.wav"),
            Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16)),
                  Chunk("auxi", Auxi(SystemTime{2012, 2, 2, 28, 23, 0, 0, 0}, 1, "b.wav")),
                  Chunk("data", Ramp16(3000, 0))}));
  WriteFile(dir.File("b.wav"),
            Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16)),
                  Chunk("auxi", Auxi(SystemTime{2012, 2, 2, 28, 23, 0, 1, 0}, 1, "")),
                  Chunk("data", Ramp16(3000, 3000))}));
  PlaybackShared shared;
  WavIO reader;
  reader.SetPlayback(&shared, true);
  ASSERT_EQ(reader.Open(dir.File("a.wav")), WavIO::kOk);

  std::atomic<bool> done{false};
  std::atomic<bool> polling{false};
  std::atomic<int> brokenBlocks{0};
  std::thread vrx([&] {
    std::vector<std::int32_t> i(512), q(512);
    // On a loaded machine the reads could all be over before the main thread runs.
    while (!polling) std::this_thread::yield();
    for (int block = 0; block < 4000; ++block) {
      const std::size_t n = reader.ReadFrames(i.data(), q.data(), 512);
      for (std::size_t k = 1; k < n; ++k) {
        if (i[k] != i[k - 1] + 256 || q[k] != -i[k]) {
          brokenBlocks.fetch_add(1);
          break;
        }
      }
      if (n < 512) reader.Rewind();
    }
    done = true;
  });

  std::mt19937 rng(5);
  std::uniform_real_distribution<double> where(0.0, 1.0);
  int polls = 0;
  polling = true;
  while (!done) {
    switch (rng() % 4) {
      case 0: reader.SeekFraction(where(rng)); break;
      case 1: reader.Rewind(); break;
      case 2: reader.SeekBytes(reader.Position() / 2); break;
      default: break;
    }
    EXPECT_EQ(reader.Position() % 4, 0u);
    EXPECT_LE(reader.Position(), reader.DataLength());
    const PlaybackClock clock = reader.Clock();
    EXPECT_TRUE(clock.hasStartTime);
    EXPECT_FALSE(reader.ClockLabel().empty());
    {
      std::lock_guard lock(shared.fileLock);
      EXPECT_TRUE(shared.inputFilePath.empty() || shared.inputFilePath == dir.File("b.wav"));
    }
    shared.clockChanged.exchange(false);
    ++polls;
    std::this_thread::yield();
  }
  vrx.join();
  EXPECT_EQ(brokenBlocks.load(), 0);
  EXPECT_GT(polls, 0);
}

// A recording process killed outright (SIGKILL: no Finish, no destructor) leaves a file
// that other programs read up to the last size update: its header describes whole
// frames that are in the file.
TEST(WavIOProcess, RecordingKilledMidWayLeavesAValidFile) {
  TempDir dir;
  for (int bits : {16, 24}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    const std::string path = dir.File("killed" + std::to_string(bits) + ".wav");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Odd-sized writes, so the file is almost never at an update when the kill comes.
      WavIO w;
      WavWriterSetup setup;
      setup.rateSps = 2000000;
      setup.bitsPerSample = bits;
      if (!w.Create(path, setup)) ::_exit(1);
      std::vector<std::int32_t> i(1001, 3 << 12), q(1001, -(3 << 12));
      while (w.WriteFrames(i.data(), q.data(), i.size())) {
      }
      ::_exit(2);
    }
    // Several updates' worth, so the kill lands well inside the recording.
    const std::uintmax_t enough = WavIO::kWriterHeaderBytes + 3 * WavDataFile::kSizeUpdateBytes;
    const bool grew = test::Eventually([&] {
      std::error_code ec;
      return std::filesystem::file_size(path, ec) > enough && !ec;
    });
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(grew);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    test::ExpectHeaderAgreesWithFile(path, false);
    // Each update comes at least one update's worth after the one before: with more than
    // three updates' worth written, the second has certainly happened (the third may not).
    EXPECT_GE(test::ReadWavSizes(path).dataSize, 2 * WavDataFile::kSizeUpdateBytes);
  }
}

}  // namespace
}  // namespace zv
