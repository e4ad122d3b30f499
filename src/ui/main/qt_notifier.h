#pragma once

#include <string_view>

#include "platform/notifier.h"

namespace zv {

// The core's messages as message boxes. The core shows them from the control (GUI)
// thread; a message from any other thread is queued to the GUI thread rather than
// touching a widget from the wrong thread.
class QtNotifier final : public Notifier {
 public:
  void ShowError(std::string_view text) override;
};

}  // namespace zv
