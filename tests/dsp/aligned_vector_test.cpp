/*
 * Checks that AlignedVector returns storage aligned to kVectorAlignment and filled with zeros,
 * that a move hands the buffer to the new vector, and that Zero clears the contents again.
 */
#include "dsp/aligned_vector.h"
#include "dsp/sample_types.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zv {
namespace {

TEST(AlignedVector, IsAlignedZeroFilledAndMovable) {
  for (std::size_t n : {1u, 3u, 512u, 2050u}) {
    AlignedVector<cf32> v(n);
    ASSERT_EQ(v.size(), n);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kVectorAlignment, 0u);
    for (const cf32& x : v) EXPECT_EQ(x, cf32(0.0f, 0.0f));
    v[n - 1] = cf32(1.0f, 2.0f);
    AlignedVector<cf32> w(std::move(v));
    // The moved-from vector must report size 0 and a null data pointer.
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(w[n - 1], cf32(1.0f, 2.0f));
    w.Zero();
    EXPECT_EQ(w[n - 1], cf32(0.0f, 0.0f));
  }
  // A zero-length vector holds no buffer at all.
  AlignedVector<float> empty(0);
  EXPECT_EQ(empty.data(), nullptr);
}

}  // namespace
}  // namespace zv
