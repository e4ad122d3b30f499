#pragma once

#include <cstdint>

#include "dsp/sample_types.h"
#include "input/sample_hub.h"

namespace zv {

// Pairs the chain processes per call: every stage works on blocks of this size.
inline constexpr unsigned kChainBlock = 512;

// Copies sub-block `subIndex` (512 pairs) of a FIFO block into separate I and Q vectors
// of 24-bit values held in int32, whatever the source delivered:
//   kInt24In32  copied                 (sound card)
//   kInt16      shifted left by 8      (ExtIO types 1, 3)
//   kPacked24   sign-extended from bit 23 (ExtIO type 5, 6 bytes a pair)
//   kInt32      arithmetic shift right by 6 (ExtIO type 6; keeps 26 bits, so strong
//               signals may exceed 24-bit full scale — the float chain takes that)
//   kFloat32    bits copied unchanged  (ExtIO type 7; the chain reads them as floats)
// Returns false, writing nothing, for kUnroutable.
bool Unpack512(const unsigned char* block, IqSampleFormat format, unsigned subIndex,
               std::int32_t* i, std::int32_t* q) noexcept;


}  // namespace zv
