#include "platform/notifier.h"

#include <unistd.h>

#include <string>

namespace zv {

void StderrNotifier::ShowError(std::string_view text) {
  // One write(2) per message keeps lines from different threads apart.
  std::string line(text);
  line += '\n';
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace zv
