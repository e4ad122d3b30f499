/*
 * Tests the float, complex and byte rings by pushing data through their wrap point. Data must come
 * back in order and Count must track what is queued. A write or read that does not fit must fail
 * whole and leave the contents alone. Peek then Skip must equal Read.
 */
#include "dsp/ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace zv {
namespace {

TEST(Ring, WrappingWritePutsTheTailAtTheStart) {
  TFRing ring(8);
  std::vector<float> skip(6, -1.0f), out(6);
  ASSERT_TRUE(ring.Write(skip.data(), 6));
  ASSERT_TRUE(ring.Read(out.data(), 6));  // both indices now at 6
  std::vector<float> in(5);
  // Values 1 to 5 show whether the split write kept its order.
  std::iota(in.begin(), in.end(), 1.0f);
  ASSERT_TRUE(ring.Write(in.data(), 5));   // 2 at the end, 3 from index 0
  EXPECT_EQ(ring.Count(), 5);
  std::vector<float> got(5);
  ASSERT_TRUE(ring.Read(got.data(), 5));
  EXPECT_EQ(got, in);
  EXPECT_EQ(ring.Count(), 0);
}

TEST(Ring, CountFollowsWritesAndReadsOverManyLaps) {
  TCRing ring(37);
  std::vector<cf32> src(64), dst(64);
  float next = 0.0f, expect = 0.0f;
  // An independent tally of what the ring should hold, checked against Count after every step.
  int queued = 0;
  // Chunk sizes chosen to cross the end at varying offsets.
  const int writes[] = {5, 11, 30, 1, 17, 23, 2, 35};
  const int reads[] = {3, 13, 25, 9, 19, 20, 1, 30};
  for (int lap = 0; lap < 20; ++lap) {
    for (int k = 0; k < 8; ++k) {
      const int n = writes[k];
      for (int i = 0; i < n; ++i) src[i] = cf32(next + i, -(next + i));
      if (ring.Write(src.data(), n)) {
        next += n;
        queued += n;
      } else {
        // Capacity 37 holds at most 36, so a refusal is allowed only past that. next is not
        // advanced, so the next write reuses these values.
        EXPECT_GT(queued + n, 36) << "a write that fits was refused";
      }
      // Reads are clamped to what is queued, so Read must never fail here.
      const int m = std::min(reads[k], queued);
      ASSERT_TRUE(ring.Read(dst.data(), m));
      for (int i = 0; i < m; ++i) ASSERT_EQ(dst[i], cf32(expect + i, -(expect + i)));
      expect += m;
      queued -= m;
      ASSERT_EQ(ring.Count(), queued);
    }
  }
}

TEST(Ring, OverfullWriteAndOverlongReadAreRefusedWhole) {
  TVRing ring(8, 1);
  const std::uint8_t msg[] = {'F', 'A', ';', 'M', 'D', ';', 'I'};
  ASSERT_TRUE(ring.Write(msg, 7));  // capacity - 1 is the most a ring holds
  // With 7 of 7 usable slots full, even one more element is refused and counted.
  EXPECT_FALSE(ring.Write(msg, 1));
  EXPECT_EQ(ring.RefusedWrites(), 1u);
  EXPECT_EQ(ring.Count(), 7);  // queued bytes untouched
  std::uint8_t out[8] = {};
  // Only 7 are queued, so reading or skipping 8 fails. The later 7-element read proves nothing was
  // consumed.
  EXPECT_FALSE(ring.Read(out, 8));
  EXPECT_FALSE(ring.Skip(8));
  ASSERT_TRUE(ring.Read(out, 7));
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 7), std::vector<std::uint8_t>(msg, msg + 7));
}

TEST(Ring, PeekThenSkipEqualsRead) {
  // 3-byte elements, as packed 24-bit ASIO samples; wrap part-way through.
  TVRing a(10, 3), b(10, 3);
  std::vector<std::uint8_t> fill(3 * 7, 0);
  std::vector<std::uint8_t> data(3 * 6);
  std::iota(data.begin(), data.end(), std::uint8_t{10});
  std::vector<std::uint8_t> sink(3 * 7);
  for (TVRing* r : {&a, &b}) {
    // Seven 3-byte elements written and read move both indices to 7 of 10, so the next 6 elements
    // wrap after 3.
    r->Write(fill.data(), 7);
    r->Read(sink.data(), 7);
    ASSERT_TRUE(r->Write(data.data(), 6));
  }
  std::vector<std::uint8_t> peeked(data.size()), read(data.size());
  ASSERT_TRUE(a.Peek(peeked.data(), 6));
  EXPECT_EQ(a.Count(), 6);
  ASSERT_TRUE(a.Skip(6));
  ASSERT_TRUE(b.Read(read.data(), 6));
  EXPECT_EQ(peeked, read);
  EXPECT_EQ(read, data);
  EXPECT_EQ(a.Count(), b.Count());
  // ReadByte walks a 1-byte ring one element at a time.
  TVRing bytes(4, 1);
  const std::uint8_t two[] = {0x41, 0x42};
  bytes.Write(two, 2);
  std::uint8_t c = 0;
  ASSERT_TRUE(bytes.ReadByte(c));
  EXPECT_EQ(c, 0x41);
  ASSERT_TRUE(bytes.ReadByte(c));
  EXPECT_EQ(c, 0x42);
  // The ring is empty after two bytes, so ReadByte reports false.
  EXPECT_FALSE(bytes.ReadByte(c));
}

}  // namespace
}  // namespace zv
