#pragma once

#include <string_view>

namespace zv {

// Where the core reports a failure the user must see: the desktop shows a message box,
// the headless receiver writes to stderr. May be called from any thread; an
// implementation that needs its own thread (the GUI) must queue the text.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void ShowError(std::string_view text) = 0;
};

// Writes each text as one line to stderr (atomic per line).
class StderrNotifier final : public Notifier {
 public:
  void ShowError(std::string_view text) override;
};

}  // namespace zv
