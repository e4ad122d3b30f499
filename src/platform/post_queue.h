#pragma once

// Requests posted to an owner thread, applied there in the order they were posted: the
// stand-in for window messages posted (never sent) to a window, so the poster never has to
// wait for the owner. Any thread may post; only the owner takes. A poster that must not act
// before its request has taken effect (a CAT server answering a read that follows a set) may
// wait for it, with a bound.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace zv {

struct PostedRequest {
  std::uint32_t message = 0;  // what is asked (e.g. the CAT requests 0x8032 … 0x8037)
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
};

class PostQueue {
 public:
  // Posts always succeed: the queue grows as needed (posters are control paths, not
  // real-time ones). Returns the request's number (1, 2, … in posting order) for
  // WaitApplied.
  std::uint64_t Post(const PostedRequest& request) {
    std::lock_guard lock(mutex_);
    queue_.push_back(request);
    return ++posted_;
  }
  // The oldest request; false when none is waiting. The owner applies each request before
  // it takes again: taking again (also when that finds the queue empty) marks the request
  // taken before as applied.
  bool Take(PostedRequest& out) {
    std::lock_guard lock(mutex_);
    if (applied_ != taken_) {
      applied_ = taken_;
      appliedChanged_.notify_all();
    }
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    ++taken_;
    return true;
  }
  std::size_t Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  // Waits until request `number` (from Post) has been applied, at most `timeout`; true when
  // it has.
  bool WaitApplied(std::uint64_t number, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return appliedChanged_.wait_for(lock, timeout, [&] { return applied_ >= number; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable appliedChanged_;
  std::deque<PostedRequest> queue_;
  std::uint64_t posted_ = 0;   // requests posted so far
  std::uint64_t taken_ = 0;    // requests the owner has taken
  std::uint64_t applied_ = 0;  // requests known applied: all taken before the latest Take
};

}  // namespace zv
