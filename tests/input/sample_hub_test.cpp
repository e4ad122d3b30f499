#include "input/sample_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zv {
namespace {

using namespace std::chrono_literals;

TEST(SampleHub, ExtIoTypesMapToTheirLayouts) {
  const struct { int type; IqSampleFormat format; } cases[] = {
      {1, IqSampleFormat::kInt16},    {3, IqSampleFormat::kInt16},
      {5, IqSampleFormat::kPacked24}, {6, IqSampleFormat::kInt32},
      {7, IqSampleFormat::kFloat32},  {2, IqSampleFormat::kUnroutable},
      {4, IqSampleFormat::kUnroutable}, {0, IqSampleFormat::kUnroutable},
      {8, IqSampleFormat::kUnroutable},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOfExtIoType(c.type), c.format) << "type " << c.type;
}

TEST(SampleHub, RefusesBlocksThatDoNotSplitIntoSubBlocks) {
  SampleHub hub;
  for (unsigned size : {0u, 511u, 1000u}) {
    EXPECT_THROW(hub.Open({IqSourceKind::kExtIo, 6, IqSampleFormat::kInt32, size}, 8),
                 std::invalid_argument) << size;
  }
  EXPECT_THROW(hub.Open({IqSourceKind::kExtIo, 4, IqSampleFormat::kUnroutable, 512}, 8),
               std::invalid_argument);
  EXPECT_FALSE(hub.Write(nullptr));  // nothing open: refused, not a crash
  IqBlockRef ref;
  EXPECT_FALSE(hub.TakeBlock(0, ref));
}

TEST(SampleHub, WriteWakesEveryAttachedReader) {
  SampleHub hub;
  hub.Open({IqSourceKind::kSoundCard, 0, IqSampleFormat::kInt24In32, 512}, 16);
  AutoResetEvent e0, e5;
  hub.AttachReader(0, &e0);
  hub.AttachReader(5, &e5);
  std::vector<std::int32_t> block(1024, 42);
  ASSERT_TRUE(hub.Write(block.data()));
  EXPECT_TRUE(e0.TryWait());
  EXPECT_TRUE(e5.TryWait());
  IqBlockRef ref;
  ASSERT_TRUE(hub.TakeBlock(5, ref));
  EXPECT_EQ(ref.blockSize, 512u);
  EXPECT_EQ(ref.kind, IqSourceKind::kSoundCard);
  EXPECT_EQ(ref.format, IqSampleFormat::kInt24In32);
  EXPECT_EQ(hub.Pending(0), 1u);
  hub.DetachReader(5);
  ASSERT_TRUE(hub.Write(block.data()));
  EXPECT_TRUE(e0.TryWait());
  EXPECT_FALSE(e5.TryWait());
}

// A driver callback keeps writing while the engine opens and closes the FIFO, and a
// reader keeps polling: nothing may touch freed memory (run under the sanitizers).
// (Dereferencing a taken block after Close is the caller's fault: the engine stops
// every VRX thread before it closes the FIFO.)
TEST(SampleHub, WritersAndReadersRacingOpenAndClose) {
  SampleHub hub;
  std::atomic<bool> done{false};
  std::vector<std::int16_t> block(2 * 1024, 7);
  std::thread writer([&] {
    while (!done.load()) hub.Write(block.data());
  });
  std::thread reader([&] {
    IqBlockRef ref;
    while (!done.load()) {
      if (hub.Pending(2) > 0 && hub.TakeBlock(2, ref)) hub.Release(2);
    }
  });
  for (int i = 0; i < 200; ++i) {
    hub.Open({IqSourceKind::kExtIo, 3, IqSampleFormat::kInt16, 1024}, 512);
    std::this_thread::sleep_for(100us);
    hub.Close();
  }
  done = true;
  writer.join();
  reader.join();
}

}  // namespace
}  // namespace zv
