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

// Dismisses every message box waiting for an answer, as its Escape key would, after telling
// `to` what it says: on a stop signal nobody may be there to read it, and a box left open
// would hold the shutdown up for good. GUI thread.
void DismissWaitingBoxes(Notifier& to);

}  // namespace zv
