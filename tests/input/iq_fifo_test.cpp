#include "input/iq_fifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zv {
namespace {

constexpr unsigned kCount = 8;
constexpr unsigned kSize = 4;  // pairs per block: small, so the contents are easy to check

// A TIQFifo32 block whose every word carries `tag`.
std::vector<std::int32_t> Block32(std::int32_t tag) { return std::vector<std::int32_t>(kSize * 2, tag); }

std::int32_t TagOf(const unsigned char* block) {
  std::int32_t v;
  std::memcpy(&v, block, sizeof v);
  return v;
}

TEST(IqFifo, PendingCountsPerReader) {
  TIQFifo32 fifo(kCount, kSize);
  for (int r = 0; r < kFifoReaders; ++r) EXPECT_EQ(fifo.Pending(r), 0u) << "reader " << r;
  const unsigned k = 5;  // below count - 2, where overrun protection starts
  for (unsigned i = 0; i < k; ++i) ASSERT_TRUE(fifo.Write(Block32(i).data()));
  ASSERT_NE(fifo.GetBlock(3), nullptr);
  for (int r = 0; r < kFifoReaders; ++r) EXPECT_EQ(fifo.Pending(r), r == 3 ? k - 1 : k) << "reader " << r;
  fifo.Resync(5);
  EXPECT_EQ(fifo.Pending(5), 0u);
  EXPECT_EQ(fifo.Pending(4), k);
  EXPECT_EQ(fifo.Pending(3), k - 1);
  EXPECT_EQ(fifo.GetBlock(5), nullptr);
}

TEST(IqFifo, ReadsAcrossTheWrapInOrderAndByAddress) {
  TIQFifo32 fifo(kCount, kSize);
  std::int32_t next = 0;
  // Three laps, a reader keeping up two blocks behind: every block comes back intact.
  for (std::int32_t i = 0; i < 3 * static_cast<std::int32_t>(kCount); ++i) {
    ASSERT_TRUE(fifo.Write(Block32(i).data()));
    while (fifo.Pending(0) > 2) {
      const unsigned char* b = fifo.GetBlock(0);
      ASSERT_NE(b, nullptr);
      EXPECT_GE(b, fifo.Base());
      EXPECT_LT(b, fifo.Base() + kCount * fifo.BlockBytes());
      EXPECT_EQ(static_cast<std::size_t>(b - fifo.Base()) % fifo.BlockBytes(), 0u);
      for (unsigned w = 0; w < kSize * 2; ++w) {
        std::int32_t v;
        std::memcpy(&v, b + 4 * w, 4);
        ASSERT_EQ(v, next) << "word " << w;
      }
      EXPECT_EQ(b, fifo.Base() + (next % kCount) * fifo.BlockBytes());
      ++next;
      fifo.Release(0);
    }
  }
  EXPECT_EQ(fifo.Overruns(0), 0u);
  // After whole laps the write position is back at the base.
  fifo.Resync(1);
  fifo.Write(Block32(-1).data());
  EXPECT_EQ(fifo.GetBlock(1), fifo.Base());
}

TEST(IqFifo, LaggingReaderIsResyncedAndCounted) {
  TIQFifo32 fifo(kCount, kSize);
  for (unsigned i = 0; i < kCount - 3; ++i) fifo.Write(Block32(i).data());
  EXPECT_EQ(fifo.Pending(0), kCount - 3);  // still safe
  fifo.Write(Block32(99).data());          // now count - 2 behind
  EXPECT_EQ(fifo.Pending(0), 0u);
  EXPECT_EQ(fifo.Overruns(0), 1u);
  EXPECT_EQ(fifo.Overruns(1), 0u);  // counted for that reader only
  // After the resync the reader takes the next block written, nothing stale.
  fifo.Write(Block32(100).data());
  const unsigned char* b = fifo.GetBlock(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(TagOf(b), 100);
}

TEST(IqFifo, HeldBlockIsNeverOverwritten) {
  TIQFifo32 fifo(kCount, kSize);
  fifo.Write(Block32(0).data());
  const unsigned char* held = fifo.GetBlock(2);
  ASSERT_NE(held, nullptr);
  // Reader 2 stalls on block 0; the writer laps the FIFO.
  for (unsigned i = 1; i < kCount; ++i) EXPECT_TRUE(fifo.Write(Block32(i).data()));
  EXPECT_FALSE(fifo.Write(Block32(777).data()));
  EXPECT_EQ(fifo.DroppedWrites(), 1u);
  EXPECT_EQ(TagOf(held), 0);
  fifo.Release(2);
  EXPECT_TRUE(fifo.Write(Block32(778).data()));
}

TEST(IqFifo, PackedBlocksHaveNoPadding) {
  // 24-bit pairs take 6 bytes; an odd block size still copies every byte.
  for (unsigned size : {1u, 3u, 512u}) {
    TIQFifo24 fifo(8, size);
    ASSERT_EQ(fifo.BlockBytes(), 6u * size);
    std::vector<unsigned char> in(6 * size);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 7 + 1);
    fifo.Write(in.data());
    fifo.Write(in.data());
    const unsigned char* a = fifo.GetBlock(0);
    const unsigned char* b = fifo.GetBlock(0);
    EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(6 * size));
    EXPECT_EQ(std::memcmp(a, in.data(), in.size()), 0);
    EXPECT_EQ(std::memcmp(b, in.data(), in.size()), 0);
  }
  EXPECT_EQ(TIQFifo(4, 512).BlockBytes(), 2048u);
  EXPECT_EQ(TIQFifo32(4, 512).BlockBytes(), 4096u);
}

}  // namespace
}  // namespace zv
