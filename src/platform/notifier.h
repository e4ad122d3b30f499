#pragma once

#include <atomic>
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

// Passes each text on to the notifier routed to last: the desktop shows boxes while its
// user is there, and writes lines once a stop signal has ended the session (nobody would
// answer a box then).
class NotifierSwitch final : public Notifier {
 public:
  explicit NotifierSwitch(Notifier& to) : to_(&to) {}
  void RouteTo(Notifier& to) { to_.store(&to); }
  bool RoutedTo(const Notifier& to) const { return to_.load() == &to; }
  void ShowError(std::string_view text) override { to_.load()->ShowError(text); }

 private:
  std::atomic<Notifier*> to_;
};

}  // namespace zv
