/*
 * Sets only the calling thread's nice value, -5 for kAboveNormal and otherwise 0, and reports
 * whether setpriority succeeded.
 */
#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv {

bool SetCurrentThreadPriority(ThreadPriority priority) noexcept {
  const int nice = priority == ThreadPriority::kAboveNormal ? -5 : 0;
  // On Linux, PRIO_PROCESS with a thread id changes just that thread.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, tid, nice) == 0;
}

}  // namespace zv
