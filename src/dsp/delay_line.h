#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

namespace zv {

// Fixed delay of d samples on blocks of 512: the output block is the input stream
// d samples late. Used to line a signal up with the group delay of a filter on a
// parallel path (a look-ahead limiter, a Hilbert pair, a band-pass).
template <typename T>
class DelayLine {
 public:
  static constexpr std::size_t kBlock = 512;

  // capacity : samples the line holds, >= 512 + the largest delay it will be asked for
  explicit DelayLine(std::size_t capacity) : line_(capacity) {
    if (capacity < kBlock) throw std::invalid_argument("delay line shorter than one block");
  }

  // src : 512 samples in; dst : 512 samples out (may equal src); d : delay in samples,
  // 0 <= d <= capacity - 512.
  void Delay(const T* src, T* dst, std::size_t d) noexcept {
    T* line = line_.data();
    std::memcpy(line + d, src, kBlock * sizeof(T));
    std::memcpy(dst, line, kBlock * sizeof(T));
    // The newest d samples become the head of the next block.
    std::memmove(line, line + kBlock, d * sizeof(T));
  }
  void Delay(T* srcDst, std::size_t d) noexcept { Delay(srcDst, srcDst, d); }

  void Reset() noexcept { line_.Zero(); }
  std::size_t Capacity() const noexcept { return line_.size(); }

 private:
  AlignedVector<T> line_;
};

using TFDelay = DelayLine<float>;
using TCDelay = DelayLine<cf32>;

}  // namespace zv
