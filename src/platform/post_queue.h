#pragma once

// Requests posted to an owner thread, applied there in the order they were posted: the
// stand-in for window messages posted (never sent) to a window, so the poster never waits
// for the owner. Any thread may post; only the owner takes.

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
  // real-time ones).
  void Post(const PostedRequest& request) {
    std::lock_guard lock(mutex_);
    queue_.push_back(request);
  }
  // The oldest request; false when none is waiting.
  bool Take(PostedRequest& out) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
  }
  std::size_t Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<PostedRequest> queue_;
};

}  // namespace zv
