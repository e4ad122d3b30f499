#include "platform/post_queue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zv {
namespace {

constexpr std::chrono::milliseconds kNow{0};

// A request counts as applied only once the owner has come back for the next one, so a
// poster that waits never reads the state from between Take and the request's effect.
TEST(PostQueue, RequestIsAppliedWhenTheOwnerTakesAgain) {
  PostQueue queue;
  EXPECT_TRUE(queue.WaitApplied(0, kNow));
  const std::uint64_t first = queue.Post({1, 10, 0});
  const std::uint64_t second = queue.Post({2, 20, 0});
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_FALSE(queue.WaitApplied(first, kNow));

  PostedRequest r;
  ASSERT_TRUE(queue.Take(r));
  EXPECT_EQ(r.message, 1u);
  EXPECT_FALSE(queue.WaitApplied(first, kNow));  // taken, still being applied
  ASSERT_TRUE(queue.Take(r));
  EXPECT_EQ(r.message, 2u);
  EXPECT_TRUE(queue.WaitApplied(first, kNow));
  EXPECT_FALSE(queue.WaitApplied(second, kNow));
  EXPECT_FALSE(queue.Take(r));  // the owner finds the queue empty: all it took is applied
  EXPECT_TRUE(queue.WaitApplied(second, kNow));
  EXPECT_EQ(queue.Post({3, 0, 0}), 3u);
  EXPECT_FALSE(queue.WaitApplied(3, kNow));
}

}  // namespace
}  // namespace zv
