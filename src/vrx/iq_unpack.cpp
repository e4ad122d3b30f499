#include "vrx/iq_unpack.h"

#include <bit>
#include <cstring>

namespace zv {
namespace {

// memcpy allows unaligned reads without breaking aliasing rules; the value is taken in host byte
// order.
template <typename T>
T Load(const unsigned char* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Little-endian 24-bit two's complement at p, sign-extended to 32 bits.
std::int32_t Load24(const unsigned char* p) noexcept {
  const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  // The left shift puts bit 23 into the sign bit, and the arithmetic right shift copies it back
  // down. Bytes FF FF FF give 0xFFFFFF, then 0xFFFFFF00 (-256), then -1.
  return static_cast<std::int32_t>(u << 8) >> 8;
}

}  // namespace

bool Unpack512(const unsigned char* block, IqSampleFormat format, unsigned subIndex,
               std::int32_t* i, std::int32_t* q) noexcept {
  switch (format) {
    case IqSampleFormat::kInt24In32:
    case IqSampleFormat::kFloat32: {
      // Float samples share this path: 8 bytes a pair, bits moved unchanged. Sub-block 2 starts at
      // 2 × 512 × 8 = 8192 bytes.
      const unsigned char* p = block + std::size_t{subIndex} * kChainBlock * 8;
      for (unsigned n = 0; n < kChainBlock; ++n, p += 8) {
        i[n] = Load<std::int32_t>(p);
        q[n] = Load<std::int32_t>(p + 4);
      }
      return true;
    }
    case IqSampleFormat::kInt16: {
      const unsigned char* p = block + std::size_t{subIndex} * kChainBlock * 4;
      for (unsigned n = 0; n < kChainBlock; ++n, p += 4) {
        // Multiply rather than shift a negative value: same result, defined behaviour.
        i[n] = std::int32_t{Load<std::int16_t>(p)} * 256;
        q[n] = std::int32_t{Load<std::int16_t>(p + 2)} * 256;
      }
      return true;
    }
    case IqSampleFormat::kPacked24: {
      const unsigned char* p = block + std::size_t{subIndex} * kChainBlock * 6;
      for (unsigned n = 0; n < kChainBlock; ++n, p += 6) {
        i[n] = Load24(p);
        q[n] = Load24(p + 3);
      }
      return true;
    }
    case IqSampleFormat::kInt32: {
      const unsigned char* p = block + std::size_t{subIndex} * kChainBlock * 8;
      for (unsigned n = 0; n < kChainBlock; ++n, p += 8) {
        // The shift rounds toward minus infinity: 64 gives 1, -1 stays -1.
        i[n] = Load<std::int32_t>(p) >> 6;  // arithmetic shift (C++20)
        q[n] = Load<std::int32_t>(p + 4) >> 6;
      }
      return true;
    }
    case IqSampleFormat::kUnroutable: break;
  }
  // Reached for kUnroutable or an unlisted value; i and q are left untouched.
  return false;
}


}  // namespace zv
