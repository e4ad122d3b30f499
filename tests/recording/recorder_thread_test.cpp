#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "recording/recorder.h"
#include "support/temp_folder.h"
#include "support/waiting.h"
#include "wav_files.h"

namespace zv {
namespace {

using test::Eventually;
using test::TempFolder;

constexpr unsigned kBlock = 512;
constexpr std::uint64_t kBlockBytes = kBlock * 6;

// One second later at every call, so every recording gets a name of its own and the
// names sort in the order the files were made.
std::atomic<int> g_seconds{0};
SystemTime TickingNow() {
  CalendarTime t{2020, 0, 1, 0, 0, 0};
  AddSeconds(t, static_cast<std::uint64_t>(g_seconds.fetch_add(1)));
  return SystemTime{t.year, t.month + 1, 3, t.day, t.hour, t.minute, t.second, 0};
}

// VRX 0's thread feeds blocks whose I is the frame's place in its block and whose Q is
// the block's number, while the control thread pauses, resumes and stops. Every file
// left behind must be finished and hold whole blocks in the order they came; nothing
// may reach a file while it is paused.
TEST(RecorderThreads, ControlThreadTogglesWhileVrxZeroRecords) {
  TempFolder dir("zv_rec_threads_");
  Recorder rec(nullptr, nullptr, TickingNow);
  rec.SetFolder(dir.path());
  RecordingStream stream;
  stream.loHz = 7050000.0;
  stream.rateSps = 2000000;
  stream.bitsPerSample = 24;

  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> fed{0};
  std::thread vrx0([&] {
    std::vector<std::int32_t> i(kBlock), q(kBlock);
    for (unsigned k = 0; k < kBlock; ++k) i[k] = static_cast<std::int32_t>(k);
    while (!done.load()) {
      std::fill(q.begin(), q.end(), static_cast<std::int32_t>(fed.load() & 0x7FFFFF));
      rec.InputBlock(i.data(), q.data(), kBlock, false, 2e6);
      fed.fetch_add(1);
      // A block of 512 frames lasts 256 µs at 2 MS/s.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  constexpr int kCycles = 40;
  std::vector<std::uint64_t> recordedPerFile;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(rec.BRECChange(stream));
    ASSERT_TRUE(Eventually([&] { return rec.RecordedBytes() >= 2 * kBlockBytes; }));
    ASSERT_TRUE(rec.BPAUSEChange());
    const std::uint64_t atPause = rec.RecordedBytes();
    const std::uint64_t fedAtPause = fed.load();
    ASSERT_TRUE(Eventually([&] { return fed.load() >= fedAtPause + 3; }));
    EXPECT_EQ(rec.RecordedBytes(), atPause) << "written while paused";
    char sizeText[32];
    std::snprintf(sizeText, sizeof sizeText, "%5.3f GB", atPause / 1073741824.0);
    EXPECT_EQ(rec.SizeText(), sizeText);
    EXPECT_FALSE(rec.FilePath().empty());
    ASSERT_TRUE(rec.BRECChange(stream));
    ASSERT_TRUE(Eventually([&] { return rec.RecordedBytes() > atPause; }));
    ASSERT_TRUE(rec.BSTOPChange());
    EXPECT_FALSE(rec.IdleTick());
    recordedPerFile.push_back(rec.RecordedBytes());
    EXPECT_EQ(std::filesystem::file_size(rec.FilePath()), 216 + recordedPerFile.back());
  }
  done = true;
  vrx0.join();

  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kCycles));
  std::int64_t lastBlock = -1;
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f]);
    const std::vector<std::uint8_t> bytes = test::ReadFile(files[f]);
    ASSERT_EQ(bytes.size(), 216 + recordedPerFile[f]);
    EXPECT_EQ(test::Le32At(bytes, 212), recordedPerFile[f]) << "finished";
    EXPECT_EQ(recordedPerFile[f] % kBlockBytes, 0u) << "whole blocks only";

    WavIO r;
    ASSERT_EQ(r.Open(files[f]), WavIO::kOk);
    std::vector<std::int32_t> i(kBlock), q(kBlock);
    std::uint64_t blocks = 0;
    while (r.ReadFrames(i.data(), q.data(), kBlock) == kBlock) {
      ++blocks;
      for (unsigned k = 0; k < kBlock; ++k) {
        ASSERT_EQ(i[k], static_cast<std::int32_t>(k)) << "block " << blocks;
        ASSERT_EQ(q[k], q[0]) << "block " << blocks;
      }
      ASSERT_GT(q[0], lastBlock) << "blocks out of order";
      lastBlock = q[0];
    }
    EXPECT_EQ(blocks * kBlockBytes, recordedPerFile[f]);
  }
}

}  // namespace
}  // namespace zv
