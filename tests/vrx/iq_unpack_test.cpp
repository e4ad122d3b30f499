#include "vrx/iq_unpack.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zv {
namespace {

// Little-endian bytes of one I/Q pair in each FIFO layout.
void PutPair(std::vector<unsigned char>& block, IqSampleFormat format, unsigned n, std::int64_t i,
             std::int64_t q) {
  // Writes the low `bytes` bytes of v, least significant first, so negative values land in two's
  // complement: -1 with 3 bytes gives FF FF FF.
  auto put = [&](std::size_t at, std::int64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) block[at + b] = static_cast<unsigned char>(v >> (8 * b));
  };
  // Pair stride per layout: 4 bytes for 16-bit, 6 for packed 24-bit, 8 for the other layouts.
  switch (format) {
    case IqSampleFormat::kInt16: put(4 * n, i, 2); put(4 * n + 2, q, 2); break;
    case IqSampleFormat::kPacked24: put(6 * n, i, 3); put(6 * n + 3, q, 3); break;
    default: put(8 * n, i, 4); put(8 * n + 4, q, 4); break;
  }
}

TEST(IqUnpack, EveryLayoutBecomes24BitValues) {
  const std::int32_t oneF = std::bit_cast<std::int32_t>(1.0f);
  const std::int32_t minusHalfF = std::bit_cast<std::int32_t>(-0.5f);
  const struct {
    IqSampleFormat format;
    unsigned pairBytes;
    std::int64_t inI, inQ, outI, outQ;
  } cases[] = {
      {IqSampleFormat::kInt24In32, 8, 8388607, -8388608, 8388607, -8388608},
      {IqSampleFormat::kInt16, 4, 32767, -32768, 32767 * 256, -32768 * 256},
      {IqSampleFormat::kInt16, 4, -1, 1, -256, 256},
      {IqSampleFormat::kPacked24, 6, 0x7FFFFF, 0x800000, 8388607, -8388608},  // sign bit 23
      {IqSampleFormat::kPacked24, 6, 0xFFFFFF, 0x000001, -1, 1},
      {IqSampleFormat::kInt32, 8, 0x7FFFFFFF, -0x80000000LL, 0x7FFFFFFF >> 6, -(1 << 25)},
      {IqSampleFormat::kInt32, 8, -1, 127, -1, 1},  // arithmetic, not logical, shift
      {IqSampleFormat::kFloat32, 8, oneF, minusHalfF, oneF, minusHalfF},
  };
  for (const auto& c : cases) {
    // Two sub-blocks; the value sits in pair 5 of the second one.
    std::vector<unsigned char> block(2 * kChainBlock * c.pairBytes, 0);
    PutPair(block, c.format, kChainBlock + 5, c.inI, c.inQ);
    std::vector<std::int32_t> i(kChainBlock, 99), q(kChainBlock, 99);
    // Sub-block 1 starts at byte 512 × pairBytes, so pair kChainBlock + 5 of the buffer is pair 5
    // of the output.
    ASSERT_TRUE(Unpack512(block.data(), c.format, 1, i.data(), q.data()));
    EXPECT_EQ(i[5], c.outI) << "format " << int(c.format) << " in " << c.inI;
    EXPECT_EQ(q[5], c.outQ) << "format " << int(c.format) << " in " << c.inQ;
    // The outputs start at 99, so zeros beside index 5 show that the surrounding zero bytes were
    // unpacked too.
    EXPECT_EQ(i[4], 0);
    EXPECT_EQ(q[6], 0);
  }
  std::vector<unsigned char> block(8 * kChainBlock);
  std::vector<std::int32_t> i(kChainBlock), q(kChainBlock);
  // The kUnroutable layout makes Unpack512 report failure.
  EXPECT_FALSE(Unpack512(block.data(), IqSampleFormat::kUnroutable, 0, i.data(), q.data()));
}

}  // namespace
}  // namespace zv
