#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zv {
namespace {

using namespace std::chrono_literals;

TEST(AutoResetEvent, SetsCollapseAndTheWaitClearsThem) {
  AutoResetEvent e;
  EXPECT_FALSE(e.TryWait());
  e.Set();
  e.Set();
  e.Set();
  EXPECT_TRUE(e.TryWait());   // one wake for all three
  EXPECT_FALSE(e.TryWait());  // cleared by that wait
  e.Set();
  e.Reset();
  EXPECT_FALSE(e.Wait(0ms));
  e.Set();
  EXPECT_TRUE(e.Wait(0ms));   // a zero time-out still reports a signalled event
}

TEST(AutoResetEvent, WaitTimesOutThenWakesFromAnotherThread) {
  AutoResetEvent e;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(e.Wait(30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);  // never returns early
  std::thread setter([&] {
    std::this_thread::sleep_for(10ms);
    e.Set();
  });
  EXPECT_TRUE(e.Wait(kWaitForever));
  setter.join();
}

TEST(AutoResetEvent, WaitEitherPrefersTheFirstAndClearsOnlyIt) {
  AutoResetEvent stop, data;
  data.Set();
  stop.Set();
  EXPECT_EQ(WaitEither(stop, data, 0ms), WaitResult::kFirst);
  EXPECT_EQ(WaitEither(stop, data, 0ms), WaitResult::kSecond);  // data still pending
  EXPECT_EQ(WaitEither(stop, data, 5ms), WaitResult::kTimeout);
}

TEST(AutoResetEvent, EachSignalWakesExactlyOneOfSeveralWaiters) {
  AutoResetEvent e;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (e.Wait(10000ms)) ++woken;
    });
  }
  e.Set();
  for (int i = 0; i < 5000 && woken.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  // Give the other waiters the chance to (wrongly) see the same signal.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(woken.load(), 1);
  for (int n = 2; n <= 4; ++n) {
    e.Set();
    for (int i = 0; i < 5000 && woken.load() < n; ++i) std::this_thread::sleep_for(1ms);
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
}

// A signal thread polls TryWait between blocks while another takes the event with Wait: no
// signal may be lost between the cheap check and the eventfd, and none counted twice.
TEST(AutoResetEvent, PollingAndWaitingTakersNeverLoseOrDoubleASignal) {
  AutoResetEvent e;
  constexpr int kRounds = 20000;
  std::atomic<int> taken{0};
  std::atomic<bool> done{false};
  const auto take = [&](bool poll) {
    while (!done.load()) {
      if (poll ? e.TryWait() : e.Wait(1ms)) ++taken;
    }
  };
  std::thread poller(take, true);
  std::thread waiter(take, false);
  int lost = 0;
  for (int i = 0; i < kRounds && lost == 0; ++i) {
    // One signal at a time, the next once this one was taken: sets never collapse, so
    // every one must be counted exactly once.
    e.Set();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (taken.load() <= i) {
      if (std::chrono::steady_clock::now() > deadline) {
        lost = i + 1;
        break;
      }
      std::this_thread::yield();
    }
  }
  done = true;
  poller.join();
  waiter.join();
  EXPECT_EQ(lost, 0) << "signal " << lost << " was never taken";
  EXPECT_EQ(taken.load(), kRounds);
}

}  // namespace
}  // namespace zv
