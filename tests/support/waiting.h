#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/notifier.h"

namespace zv::test {

// Polls `done` every millisecond for up to 20 s: a bound for a loaded CI machine, not a
// timing claim — the waits normally end within milliseconds.
template <typename F>
bool Eventually(F done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Keeps every message the code under test shows, from any thread.
class CollectingNotifier final : public Notifier {
 public:
  void ShowError(std::string_view text) override {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace zv::test
