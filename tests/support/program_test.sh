# The common ground of the tests that run the programs as a user would (tests/cli/*.sh,
# tests/ui/main/*.sh). Sourced at the top of such a script; gives it
#   $work             a scratch folder, removed on exit
#   XDG_RUNTIME_DIR   $work/run (0700): this test's copies, sockets and CAT links stay
#                     apart from every other test's
#   background PID    a process to stop on exit: SIGTERM first, so it finishes its files
#                     and removes its links as a user's Ctrl-C would, SIGKILL after 10 s
#   alive PID         running and not yet a zombie (kill -0 still reaches a zombie)
#   ended PID         the opposite, for wait_for
#   wait_for WHAT CMD ARG…  up to 60 s for CMD to succeed (a loaded machine starts Qt
#                     slowly), else fail WHAT
#   fail MESSAGE      prints it and every file named in the fail_logs array, exits 1 (a
#                     script that goes on after a failure defines its own)
#   sound_system_sanitizer_options  for runs that wake the sound system (see there)

work="$(mktemp -d)"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail_logs=()
backgrounds=()

alive() { local s; s="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1; [ "${s:0:1}" != Z ]; }
ended() { ! alive "$1"; }

background() { backgrounds+=("$1"); }

stop_backgrounds() {
  local p
  for p in "${backgrounds[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${backgrounds[@]}"; do
    for _ in $(seq 100); do alive "$p" || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  backgrounds=()
}
trap 'stop_backgrounds; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  local f
  for f in "${fail_logs[@]}"; do
    echo "--- $f:"
    cat "$f" 2>/dev/null || true
  done
  exit 1
}

wait_for() {
  local what="$1"
  shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  fail "$what"
}

# In the sanitizer builds, for a program that opens the sound system: its plugins, loaded
# and unloaded while the program runs, keep allocations LeakSanitizer can no longer
# attribute at exit (the program's own leaks are checked by the runs without the sound
# system, --screenshots); the sound system's libraries (PulseAudio behind ALSA) and Qt
# synchronise in code ThreadSanitizer cannot see — only their interceptor calls are
# ignored, and the hand-over of Qt's queued calls (qt.tsan.supp); every other access of
# the program's own code is still checked.
sound_system_sanitizer_options() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  local suppressions
  suppressions="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/qt.tsan.supp"
  export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}ignore_noninstrumented_modules=1:suppressions=$suppressions"
}
