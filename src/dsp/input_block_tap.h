#pragma once

#include <cstdint>

namespace zv {

// Something that watches the raw input of VRX 0: every 512-pair input block, as the
// stream delivered it and before any conversion, is handed over once, on VRX 0's
// processing thread. Values are 24-bit scale in int32, except for a float source
// (ExtIO type 7), whose words carry IEEE float bits at full scale ±1.
class InputBlockTap {
 public:
  virtual ~InputBlockTap() = default;
  // n is always 512. Must not block for long: VRX 0's chain waits for it.
  virtual void InputBlock(const std::int32_t* i, const std::int32_t* q, unsigned n, bool floatBits,
                          double inputRateSps) noexcept = 0;
};

}  // namespace zv
