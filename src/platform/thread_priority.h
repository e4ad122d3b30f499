#pragma once

namespace zv {

enum class ThreadPriority { kNormal, kAboveNormal };

// Sets the calling thread's scheduling priority. On Linux a thread's nice value is
// per thread: above normal is nice -5, which needs CAP_SYS_NICE or a raised
// RLIMIT_NICE. Returns false (and changes nothing) when not permitted: the audio
// thread then runs at normal priority, which is still correct, only less robust
// under load.
bool SetCurrentThreadPriority(ThreadPriority priority) noexcept;

}  // namespace zv
