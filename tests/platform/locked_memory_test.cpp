#include "platform/locked_memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <utility>

namespace zv {
namespace {

TEST(LockedMemory, IsPageAlignedZeroFilledAndMovable) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (std::size_t bytes : {std::size_t{1}, page + 1, std::size_t{1} << 20}) {
    LockedMemory m(bytes, bytes);
    ASSERT_NE(m.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.data()) % page, 0u);
    EXPECT_EQ(m.size(), bytes);
    for (std::size_t i = 0; i < bytes; i += 997) EXPECT_EQ(m.data()[i], 0);
    m.data()[bytes - 1] = 0x5A;  // the whole range is writable
    const bool locked = m.Locked();  // either way the memory works (locking is best effort)
    LockedMemory moved(std::move(m));
    EXPECT_EQ(m.data(), nullptr);
    EXPECT_EQ(moved.data()[bytes - 1], 0x5A);
    EXPECT_EQ(moved.Locked(), locked);
  }
}

}  // namespace
}  // namespace zv
