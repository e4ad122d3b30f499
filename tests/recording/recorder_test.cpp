/*
 * Tests Recorder, which writes blocks of I/Q frames into WAV files named from an injected clock
 * and the LO frequency. It is controlled by the REC, PAUSE and STOP handlers and reports errors
 * through an optional notifier. PatternFeed pushes blocks of a frame-numbered pattern through
 * InputBlock. The files are then read back: ExpectPlays checks that exactly the expected frame
 * ranges were written, and ExpectFinished checks the header sizes. The tests cover naming, pause
 * and resume, the LO lock flag, failed creation, size text, rollover to a new file and float
 * conversion. A write failure forced with RLIMIT_FSIZE checks that IdleTick or STOP reports it
 * once.
 */
#include "recording/recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/wav_header_check.h"
#include "support/waiting.h"
#include "wav_files.h"

namespace zv {
namespace {

using test::CollectingNotifier;
using test::TempFolder;

// Frames per block fed to the recorder.
constexpr unsigned kBlock = 512;
// Two channels of three bytes per frame: 512 × 6 = 3072 bytes per block.
constexpr std::uint64_t kBlockBytes24 = kBlock * 6;

// 2012-12-25 22:32:21.500 UTC, every time it is asked.
SystemTime ChristmasNow() { return SystemTime{2012, 12, 2, 25, 22, 32, 21, 500}; }

// 24-bit samples at 192000 per second; only the LO varies between tests.
RecordingStream Stream24(double loHz = 7050000.0) {
  RecordingStream s;
  s.loHz = loHz;
  s.rateSps = 192000;
  s.bitsPerSample = 24;
  return s;
}

// A 24-bit value for every frame number, different for I and Q and covering the whole
// range, so a lost, repeated or shifted frame shows.
std::int32_t PatternI(std::uint64_t frame) {
  // The frame number times 2654435761, kept to 24 bits and shifted into −8388608…8388607. Frame 0
  // gives −8388608; frame 1 gives 3635633 − 8388608 = −4752975.
  return static_cast<std::int32_t>((frame * 2654435761u) & 0xFFFFFF) - 8388608;
}
std::int32_t PatternQ(std::uint64_t frame) { return -PatternI(frame + 977) - 1; }

// Feeds blocks of the pattern, counting frames on from `next`.
struct PatternFeed {
  // Number of the first frame of the next block. It carries over between calls, so later files and
  // resumed recordings continue the count.
  std::uint64_t next = 0;
  std::vector<std::int32_t> i = std::vector<std::int32_t>(kBlock);
  std::vector<std::int32_t> q = std::vector<std::int32_t>(kBlock);

  void Blocks(Recorder& r, int blocks) {
    for (int b = 0; b < blocks; ++b) {
      for (unsigned k = 0; k < kBlock; ++k) {
        i[k] = PatternI(next + k);
        q[k] = PatternQ(next + k);
      }
      // false marks integer samples; the float test passes true with float bit patterns.
      r.InputBlock(i.data(), q.data(), kBlock, false, 192000.0);
      next += kBlock;
    }
  }
};

// Checks that the recording starting at `path` plays the pattern's frames [from, to)
// followed by [from2, to2), and nothing else; reads in chunks so no copy of a long
// recording is held.
void ExpectPlays(const std::string& path,
                 std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
  WavIO r;
  ASSERT_EQ(r.Open(path), WavIO::kOk) << path;
  std::vector<std::int32_t> i(4096), q(4096);
  std::uint64_t played = 0;
  std::size_t range = 0;
  // frame starts at the first range's start; with no ranges, any frame read fails the check below.
  std::uint64_t frame = ranges.empty() ? 0 : ranges[0].first;
  for (;;) {
    const std::size_t n = r.ReadFrames(i.data(), q.data(), i.size());
    for (std::size_t k = 0; k < n; ++k, ++played, ++frame) {
      // When the frame count reaches the end of a range, the check jumps to the next range's
      // start. The while loop also steps over empty ranges.
      while (range < ranges.size() && frame == ranges[range].second) {
        ++range;
        if (range < ranges.size()) frame = ranges[range].first;
      }
      ASSERT_LT(range, ranges.size()) << "extra frame after " << played;
      // Compared plainly first: a gtest assertion per frame is slow in debug builds.
      if (i[k] != PatternI(frame) || q[k] != PatternQ(frame)) {
        ASSERT_EQ(i[k], PatternI(frame)) << "frame " << played;
        ASSERT_EQ(q[k], PatternQ(frame)) << "frame " << played;
      }
    }
    // A short read means the end of the data.
    if (n < i.size()) break;
  }
  std::uint64_t expected = 0;
  for (const auto& [from, to] : ranges) expected += to - from;
  EXPECT_EQ(played, expected);
}

// A finished file carries its sizes; an unfinished one still has the zeros of Create.
void ExpectFinished(const std::string& path) {
  const std::vector<std::uint8_t> file = test::ReadFile(path);
  ASSERT_GE(file.size(), WavIO::kWriterHeaderBytes) << path;
  // Offset 4 holds the RIFF size, the file size minus 8.
  EXPECT_EQ(test::Le32At(file, 4), file.size() - 8) << path;
  // Offset 212 holds the data size, all bytes after the writer's header. An unfinished file still
  // has zero in both.
  EXPECT_EQ(test::Le32At(file, 212), file.size() - WavIO::kWriterHeaderBytes) << path;
  test::ExpectHeaderAgreesWithFile(path);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // directory_iterator has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------------

// Points $HOME somewhere else until the object goes.
class HomeOverride {
 public:
  // The old value is kept only if HOME was set, so the destructor can tell whether to restore it
  // or to unset it.
  explicit HomeOverride(const std::string& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() {
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

TEST(Recorder, FileIsNamedByUtcAndLoInTheFolderAndNeverReplacesTheLastOne) {
  TempFolder home("zv_rec_home_");
  TempFolder dir("zv_rec_");
  HomeOverride homeOverride(home.path());
  struct Case {
    const char* name;
    std::string folderSetting;
    std::string folder;
  } cases[] = {
      {"trailing slash added", dir.path(), dir.path() + "/"},
      {"trailing slash kept", dir.path() + "/", dir.path() + "/"},
      {"empty is the home folder", "", home.path() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No notifier and no LO lock. The injected clock gives every file the same UTC time.
    Recorder rec(nullptr, nullptr, ChristmasNow);
    rec.SetFolder(c.folderSetting);
    EXPECT_EQ(rec.Folder(), c.folder);
    PatternFeed feed;
    ASSERT_TRUE(rec.BRECChange(Stream24(7050000.0)));
    // Date and time in UTC followed by the LO in kHz: 7050000 Hz gives 7050kHz.
    const std::string first = c.folder + "Zelvar_20121225_223221Z_7050kHz.wav";
    EXPECT_EQ(rec.FilePath(), first);
    feed.Blocks(rec, 2);
    ASSERT_TRUE(rec.BSTOPChange());
    EXPECT_EQ(rec.FilePath(), first);
    const std::vector<std::uint8_t> firstBytes = test::ReadFile(first);

    // Same second again: a second file beside the first, which stays as it was.
    ASSERT_TRUE(rec.BRECChange(Stream24(7050000.0)));
    // A file of that name already exists, so _1 is added instead of overwriting it.
    EXPECT_EQ(rec.FilePath(), c.folder + "Zelvar_20121225_223221Z_7050kHz_1.wav");
    feed.Blocks(rec, 1);
    ASSERT_TRUE(rec.BSTOPChange());
    EXPECT_EQ(test::ReadFile(first), firstBytes);
    ExpectPlays(first, {{0, 2 * kBlock}});
    // The feed continued, so the second file holds frames 1024 to 1536.
    ExpectPlays(c.folder + "Zelvar_20121225_223221Z_7050kHz_1.wav", {{2 * kBlock, 3 * kBlock}});

    WavIO r;
    ASSERT_EQ(r.Open(first), WavIO::kOk);
    EXPECT_EQ(r.CentreFrequencyHz(), 7050000u);
    EXPECT_EQ(r.SampleRate(), 192000u);
    EXPECT_EQ(r.BitsPerSample(), 24);
    std::filesystem::remove(first);
    std::filesystem::remove(c.folder + "Zelvar_20121225_223221Z_7050kHz_1.wav");
  }
}

TEST(Recorder, LoIsRoundedToWholeKilohertzInTheNameAndKeptInHertzInTheFile) {
  TempFolder dir("zv_rec_");
  struct Case {
    double loHz;
    const char* name;
  } cases[] = {
      {7049500.0, "Zelvar_20121225_223221Z_7050kHz.wav"},
      {7049499.0, "Zelvar_20121225_223221Z_7049kHz.wav"},
      {145800000.0, "Zelvar_20121225_223221Z_145800kHz.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec(nullptr, nullptr, ChristmasNow);
    rec.SetFolder(dir.path());
    ASSERT_TRUE(rec.BRECChange(Stream24(c.loHz)));
    ASSERT_TRUE(rec.BSTOPChange());
    EXPECT_EQ(rec.FilePath(), dir / c.name);
    WavIO r;
    ASSERT_EQ(r.Open(dir / c.name), WavIO::kOk);
    // The header keeps the LO in whole hertz, the fraction cut by the conversion.
    EXPECT_EQ(r.CentreFrequencyHz(), static_cast<std::uint32_t>(c.loHz));
  }
}

TEST(Recorder, PauseKeepsTheFileOpenAndDropsBlocksUntilRecContinuesIt) {
  TempFolder dir("zv_rec_");
  Recorder rec(nullptr, nullptr, ChristmasNow);
  rec.SetFolder(dir.path());
  // Idle, PAUSE and STOP return false; the display text is empty.
  EXPECT_FALSE(rec.BPAUSEChange()) << "idle: the playback PAUSE";
  EXPECT_FALSE(rec.BSTOPChange()) << "idle: the playback STOP";
  EXPECT_STREQ(rec.StatusText(), "");

  PatternFeed feed;
  // Frames 0 to 511 are fed while idle and are not written, so the recording starts at frame 512.
  feed.Blocks(rec, 1);  // idle: not recorded
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  EXPECT_EQ(rec.State(), RecordState::kRecording);
  EXPECT_STREQ(rec.StatusText(), "RECORDING");
  const std::string path = rec.FilePath();
  feed.Blocks(rec, 3);  // frames 512 .. 2048

  ASSERT_TRUE(rec.BPAUSEChange());
  EXPECT_EQ(rec.State(), RecordState::kPaused);
  EXPECT_STREQ(rec.StatusText(), "R. PAUSED");
  EXPECT_FALSE(rec.BPAUSEChange()) << "already paused";
  feed.Blocks(rec, 2);  // frames 2048 .. 3072 dropped
  // The two paused blocks add no bytes.
  EXPECT_EQ(rec.RecordedBytes(), 3 * kBlockBytes24);

  // REC while paused resumes the same file; the new LO of 1 MHz does not start a new file.
  ASSERT_TRUE(rec.BRECChange(Stream24(1e6)));  // the paused file goes on, LO unchanged
  EXPECT_EQ(rec.State(), RecordState::kRecording);
  EXPECT_EQ(rec.FilePath(), path);
  feed.Blocks(rec, 2);                          // frames 3072 .. 4096
  ASSERT_TRUE(rec.BRECChange(Stream24(1e6)));  // while recording: nothing changes
  EXPECT_EQ(rec.FilePath(), path);
  feed.Blocks(rec, 1);  // frames 4096 .. 4608

  ASSERT_TRUE(rec.BSTOPChange());
  EXPECT_EQ(rec.State(), RecordState::kIdle);
  EXPECT_STREQ(rec.StatusText(), "");
  feed.Blocks(rec, 1);  // stopped: not recorded
  // RecordedBytes keeps its value after STOP.
  EXPECT_EQ(rec.RecordedBytes(), 6 * kBlockBytes24) << "the count stays for the display";

  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"Zelvar_20121225_223221Z_7050kHz.wav"});
  ExpectFinished(path);
  // The paused frames 2048 to 3072 are missing from the file, and the frames before and after join
  // up.
  ExpectPlays(path, {{512, 2048}, {3072, 4608}});
}

TEST(Recorder, StopFromPauseFinishesTheFileAndDestructionFinishesAnOpenOne) {
  TempFolder dir("zv_rec_");
  std::string paused, open;
  {
    Recorder rec(nullptr, nullptr, ChristmasNow);
    rec.SetFolder(dir.path());
    PatternFeed feed;
    ASSERT_TRUE(rec.BRECChange(Stream24()));
    paused = rec.FilePath();
    feed.Blocks(rec, 2);
    ASSERT_TRUE(rec.BPAUSEChange());
    ASSERT_TRUE(rec.BSTOPChange());
    ExpectFinished(paused);
    ExpectPlays(paused, {{0, 1024}});

    ASSERT_TRUE(rec.BRECChange(Stream24()));
    open = rec.FilePath();
    // The recorder is destroyed with this file still open, which must finish it with correct
    // sizes.
    feed.Blocks(rec, 3);
  }
  // Both files are made in the same clock second, so the second gets a different, suffixed name.
  ASSERT_NE(open, paused);
  ExpectFinished(open);
  ExpectPlays(open, {{1024, 2560}});
}

TEST(Recorder, LoLockIsHeldFromRecToStop) {
  TempFolder dir("zv_rec_");
  std::atomic<bool> loLock{false};
  Recorder rec(nullptr, &loLock, ChristmasNow);
  rec.SetFolder(dir.path());
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  EXPECT_TRUE(loLock.load());
  ASSERT_TRUE(rec.BPAUSEChange());
  // The lock stays set through pause and resume, and only STOP clears it.
  EXPECT_TRUE(loLock.load()) << "a paused recording continues in the same band";
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  EXPECT_TRUE(loLock.load());
  ASSERT_TRUE(rec.BSTOPChange());
  EXPECT_FALSE(loLock.load());
}

TEST(Recorder, RecThatCannotCreateTheFileTellsTheUserAndStaysIdle) {
  TempFolder dir("zv_rec_");
  struct Case {
    const char* name;
    std::string folder;
    RecordingStream stream;
    const char* reason;  // what the user reads after the file's path
  } cases[] = {
      {"missing folder", dir / "gone", Stream24(), "No such file or directory"},
      {"word width no file can hold", dir.path(), RecordingStream{7050000.0, 192000, 32},
       "16- or 24-bit samples, not 32-bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectingNotifier notifier;
    std::atomic<bool> loLock{false};
    Recorder rec(&notifier, &loLock, ChristmasNow);
    rec.SetFolder(c.folder);
    EXPECT_FALSE(rec.BRECChange(c.stream));
    ASSERT_EQ(notifier.Texts().size(), 1u);
    const std::string text = notifier.Texts()[0];
    // The message must start with the fixed text and the folder, and then contain the reason.
    EXPECT_EQ(text.rfind("Unable to create a new output WAV file " + c.folder, 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(rec.State(), RecordState::kIdle);
    EXPECT_STREQ(rec.StatusText(), "");
    EXPECT_FALSE(loLock.load());
    EXPECT_FALSE(rec.BSTOPChange());
    PatternFeed feed;
    feed.Blocks(rec, 1);
    // A failed REC leaves no write error behind, so IdleTick has nothing to report.
    EXPECT_FALSE(rec.IdleTick());
    EXPECT_EQ(notifier.Texts().size(), 1u);
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(Recorder, SizeTextShowsGigabytesOfTheCurrentRecording) {
  TempFolder dir("zv_rec_");
  Recorder rec(nullptr, nullptr, ChristmasNow);
  rec.SetFolder(dir.path());
  // Before any recording the size shows four integer digits. After REC it shows the count of the
  // new recording.
  EXPECT_EQ(rec.SizeText(), "0000.000 GB");
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  EXPECT_EQ(rec.SizeText(), "0.000 GB");
  // 350 blocks of 3072 bytes: 1075200 bytes = 0.0010014 GiB.
  PatternFeed feed;
  feed.Blocks(rec, 350);
  EXPECT_EQ(rec.RecordedBytes(), 350 * kBlockBytes24);
  EXPECT_EQ(rec.SizeText(), "0.001 GB");
  ASSERT_TRUE(rec.BSTOPChange());
  EXPECT_EQ(rec.SizeText(), "0.001 GB");
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  // A new REC resets RecordedBytes to 0.
  EXPECT_EQ(rec.SizeText(), "0.000 GB") << "a new recording counts from 0";
  EXPECT_EQ(rec.RecordedBytes(), 0u);
}

// With the smallest file length the first file ends with the block that takes it past
// 64 MiB - 16384 bytes, and the chain plays on seamlessly into the next file.
TEST(Recorder, LongRecordingRollsOverAtTheMaximumLengthAndPlaysAsOne) {
  TempFolder dir("zv_rec_");
  Recorder rec(nullptr, nullptr, ChristmasNow);
  rec.SetFolder(dir.path());
  // 1 MiB is below the smallest accepted length, so 64 MiB is used.
  rec.SetMaxFileLengthMiB(1);  // clamped to 64
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  const std::string first = rec.FilePath();

  // 67108864 − 16384 = 67092480 bytes, exactly 21840 blocks.
  const std::uint64_t limit = 64u * 1048576u - 16384u;
  ASSERT_EQ(limit % kBlockBytes24, 0u);
  const int blocksAtLimit = static_cast<int>(limit / kBlockBytes24);  // 21840
  PatternFeed feed;
  feed.Blocks(rec, blocksAtLimit);
  // After 21840 blocks the file is exactly at the limit; the next block is still written to it and
  // moves the recorder to the next file.
  EXPECT_EQ(rec.FilePath(), first) << "exactly at the limit is not past it";
  feed.Blocks(rec, 1);
  const std::string second = rec.FilePath();
  EXPECT_EQ(second, dir / "Zelvar_20121225_223221Z_7050kHz_1.wav");
  feed.Blocks(rec, 3);
  ASSERT_TRUE(rec.BSTOPChange());

  const std::uint64_t total = (blocksAtLimit + 4) * kBlockBytes24;
  EXPECT_EQ(rec.RecordedBytes(), total);
  // 21844 blocks are 67104768 bytes, 0.0624952 GiB, shown with three decimals.
  EXPECT_EQ(rec.SizeText(), "0.062 GB");  // 67104768 / 2^30 = 0.06250
  // 216 header bytes plus 21841 blocks, the last being the one that went past the limit.
  EXPECT_EQ(std::filesystem::file_size(first), 216 + (blocksAtLimit + 1) * kBlockBytes24);
  EXPECT_EQ(std::filesystem::file_size(second), 216 + 3 * kBlockBytes24);
  ExpectFinished(first);
  ExpectFinished(second);
  ExpectPlays(first, {{0, feed.next}});
  // The second file starts at frame 21841 × 512, where the first ended.
  ExpectPlays(second, {{(blocksAtLimit + 1) * std::uint64_t{kBlock}, feed.next}});
}

// Turns every write past `bytes` in any file into a failure (EFBIG, which the writer
// meets like ENOSPC on a full disk) until the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
    rlimit small = old_;
    small.rlim_cur = bytes;
    // ok_ is true only if both the old limit was read and the new one was set. Lift and Active
    // depend on this.
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() { Lift(); }
  // Safe to call twice: the second call finds ok_ false and SIG_ERR and restores nothing.
  void Lift() {
    if (ok_) ::setrlimit(RLIMIT_FSIZE, &old_);
    if (oldHandler_ != SIG_ERR) std::signal(SIGXFSZ, oldHandler_);
    ok_ = false;
    oldHandler_ = SIG_ERR;
  }
  bool Active() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
  void (*oldHandler_)(int) = SIG_ERR;
};

TEST(Recorder, FullDiskEndsTheRecordingOnceWithAPlayableFile) {
  TempFolder dir("zv_rec_");
  CollectingNotifier notifier;
  std::atomic<bool> loLock{false};
  Recorder rec(&notifier, &loLock, ChristmasNow);
  rec.SetFolder(dir.path());
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  const std::string path = rec.FilePath();
  PatternFeed feed;
  {
    // Ten blocks fit, the eleventh is cut after 4000 bytes (in the middle of a frame,
    // as a disk fills up at its own block size).
    FileSizeLimit limit(216 + 10 * kBlockBytes24 + 4000);
    ASSERT_TRUE(limit.Active());
    feed.Blocks(rec, 10);
    // The ten blocks were written in full, so there is no failure to report yet.
    EXPECT_FALSE(rec.IdleTick());
    feed.Blocks(rec, 30);
    limit.Lift();
    feed.Blocks(rec, 2);  // space again, but the recording has failed: nothing more
  }
  EXPECT_EQ(rec.State(), RecordState::kRecording) << "VRX 0's thread never stops it";
  // The failure is only recorded at this point. The state stays kRecording and nothing is reported
  // until IdleTick.
  EXPECT_TRUE(notifier.Texts().empty());

  // The first IdleTick after the failure reports it once, stops the recording and clears the LO
  // lock.
  EXPECT_TRUE(rec.IdleTick());
  EXPECT_EQ(notifier.Texts(),
            std::vector<std::string>{"Error writing output WAV file. Recording aborted"});
  EXPECT_EQ(rec.State(), RecordState::kIdle);
  EXPECT_FALSE(loLock.load());
  EXPECT_FALSE(rec.IdleTick());
  EXPECT_FALSE(rec.BSTOPChange()) << "already stopped";
  EXPECT_EQ(notifier.Texts().size(), 1u);
  EXPECT_EQ(rec.FilePath(), path);

  ExpectFinished(path);
  // 4000 bytes hold 666 whole frames; the partial frame at the end is not played.
  ExpectPlays(path, {{0, 10 * kBlock + 4000 / 6}});

  // The next REC records again.
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  feed.Blocks(rec, 1);
  ASSERT_TRUE(rec.BSTOPChange());
  ExpectPlays(rec.FilePath(), {{feed.next - kBlock, feed.next}});
  // The new recording works and adds no further message.
  EXPECT_EQ(notifier.Texts().size(), 1u);
}

TEST(Recorder, StopBeforeTheIdleTickStillReportsTheWriteFailureOnce) {
  TempFolder dir("zv_rec_");
  CollectingNotifier notifier;
  Recorder rec(&notifier, nullptr, ChristmasNow);
  rec.SetFolder(dir.path());
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  PatternFeed feed;
  {
    // Room for the header and one block, so the second block's write fails.
    FileSizeLimit limit(216 + kBlockBytes24);
    ASSERT_TRUE(limit.Active());
    feed.Blocks(rec, 3);
  }
  // STOP reports the pending failure itself. Because it is then cleared, the IdleTick below
  // returns false.
  EXPECT_TRUE(rec.BSTOPChange());
  EXPECT_EQ(notifier.Texts(),
            std::vector<std::string>{"Error writing output WAV file. Recording aborted"});
  EXPECT_FALSE(rec.IdleTick());
  EXPECT_EQ(notifier.Texts().size(), 1u);
  ExpectFinished(rec.FilePath());
  ExpectPlays(rec.FilePath(), {{0, kBlock}});
}

// Float samples travel through the same int32 buffers as raw bit patterns.
std::int32_t FloatWord(float x) { return std::bit_cast<std::int32_t>(x); }

TEST(Recorder, FloatSourceIsScaledTo24BitsRoundedAndSaturated) {
  TempFolder dir("zv_rec_");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    std::int32_t out;
  } cases[] = {
      {0.0f, 0},
      {1.0f, 8388607},
      {-1.0f, -8388607},
      {0.25f, 2097152},    // 2097151.75
      {-0.25f, -2097152},  // -2097151.75
      {0.5f, 4194304},     // 4194303.5
      {-0.5f, -4194304},
      {0.6f / 8388607.0f, 1},  // 0.6 of a step rounds up, not down
      {-0.4f / 8388607.0f, 0},
      {1.5f, 8388607},
      {-1.5f, -8388608},
      {3e38f, 8388607},
      {-3e38f, -8388608},
      {inf, 8388607},
      {-inf, -8388608},
      {nan, 0},
      {-nan, 0},
  };
  constexpr std::size_t kCases = sizeof cases / sizeof cases[0];
  // I carries the cases, Q the same cases mirrored, the rest of the block is silence.
  std::vector<std::int32_t> i(kBlock, FloatWord(0.0f)), q(kBlock, FloatWord(0.0f));
  for (std::size_t k = 0; k < kCases; ++k) {
    i[k] = FloatWord(cases[k].in);
    // Q holds the same cases at the end of the block in reverse order, so a swapped channel or
    // reversed order would show.
    q[kBlock - 1 - k] = FloatWord(cases[k].in);
  }
  Recorder rec(nullptr, nullptr, ChristmasNow);
  rec.SetFolder(dir.path());
  ASSERT_TRUE(rec.BRECChange(Stream24()));
  rec.InputBlock(i.data(), q.data(), kBlock, true, 192000.0);
  ASSERT_TRUE(rec.BSTOPChange());

  WavIO r;
  ASSERT_EQ(r.Open(rec.FilePath()), WavIO::kOk);
  std::vector<std::int32_t> gi(kBlock + 1), gq(kBlock + 1);
  // One frame more than the block is asked for. Exactly kBlock frames come back, so nothing extra
  // was written.
  ASSERT_EQ(r.ReadFrames(gi.data(), gq.data(), kBlock + 1), kBlock);
  for (std::size_t k = 0; k < kCases; ++k) {
    SCOPED_TRACE(testing::Message() << "case " << k << ": " << cases[k].in);
    EXPECT_EQ(gi[k], cases[k].out);
    EXPECT_EQ(gq[kBlock - 1 - k], cases[k].out);
  }
  // The frames between the two case regions were silence and must read back as 0.
  for (std::size_t k = kCases; k < kBlock - kCases; ++k) {
    ASSERT_EQ(gi[k], 0) << k;
    ASSERT_EQ(gq[k], 0) << k;
  }
}

}  // namespace
}  // namespace zv
