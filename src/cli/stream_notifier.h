#pragma once

// Messages the user must see, for the headless receiver: one "zelvar-rx: " line each on a
// stream (standard error).

#include <ostream>
#include <string_view>

#include "platform/notifier.h"

namespace zv {

class StreamNotifier final : public Notifier {
 public:
  explicit StreamNotifier(std::ostream& err) : err_(err) {}
  void ShowError(std::string_view text) override { err_ << "zelvar-rx: " << text << std::endl; }

 private:
  std::ostream& err_;
};

}  // namespace zv
