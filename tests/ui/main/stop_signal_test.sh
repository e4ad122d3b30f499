#!/usr/bin/env bash
# zelvar stopped by SIGTERM (as kill, timeout and systemd stop it) in a fresh settings
# folder: it leaves its event loop, exits 0 and has saved its settings on the way out.
#   $1 : the zelvar executable   $2 : the zelvar-rx executable (reads the store back)
set -euo pipefail
program="$1"
rx="$2"
home="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
# Running and not yet a zombie (kill -0 still reaches a zombie).
alive() { local s; s="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1; [ "${s:0:1}" != Z ]; }
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$home/err" || true; exit 1; }

export ZELVAR_HOME="$home/settings"
# The copies that talk to each other are those of one user session: a runtime folder of
# its own keeps this one apart from the other tests' copies.
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# In the sanitizer build: the sound system's plugins, loaded and unloaded while the program
# runs, keep allocations LeakSanitizer can no longer attribute at exit; the program's own
# leaks are checked by the tests that run it without the sound system (--screenshots).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# In the ThreadSanitizer build: the sound system's libraries (PulseAudio behind ALSA) and Qt
# synchronise in code TSan cannot see; only their interceptor calls are ignored, every access
# of the program's own code is still checked.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}ignore_noninstrumented_modules=1"
ZELVAR_HOME="$ZELVAR_HOME" "$program" 2> "$home/err" &
pid=$!
# The store is opened after the stop signals are caught: from then on SIGTERM asks.
for _ in $(seq 600); do
  [ -e "$ZELVAR_HOME/registry.sqlite3" ] && break
  alive "$pid" || fail "zelvar ended by itself"
  sleep 0.1
done
[ -e "$ZELVAR_HOME/registry.sqlite3" ] || fail "no settings store after 60 s"
kill -TERM "$pid"
status=""
for _ in $(seq 600); do
  if ! alive "$pid"; then
    set +e
    wait "$pid"
    status=$?
    set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "still running 60 s after SIGTERM"
pid=""
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
dump="$("$rx" settings dump)" || fail "settings dump failed"
echo "$dump" | grep -q 'AppInst_0\\Common' || fail "no settings saved: $dump"
echo PASS
