#!/usr/bin/env bash
# Two copies of zelvar side by side, as a user starts them: the second finds copy 0 over
# the copy channel, copy 0 takes a well-formed controller record from another process and
# refuses a spoiled one, only copy 0 takes records, and the second copy ends by itself when
# copy 0 is stopped, both leaving no socket behind.
#   $1 : the zelvar executable   $2 : zv_copy_probe
set -euo pipefail
program="$1"
probe="$2"
home="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
alive() { local s; s="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1; [ "${s:0:1}" != Z ]; }
fail() { echo "FAIL: $*"; for f in "$home"/err*; do echo "--- $f:"; cat "$f"; done; exit 1; }
# Waits up to 60 s for a condition (a loaded machine starts Qt slowly).
wait_for() {
  local what="$1"; shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  fail "$what"
}

export ZELVAR_HOME="$home/settings"
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
sockets="$XDG_RUNTIME_DIR/zelvar"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}ignore_noninstrumented_modules=1"

"$program" 2> "$home/err0" &
pids+=($!)
copy0=$!
wait_for "copy 0 does not listen" test -S "$sockets/Zelvar_Main_0.sock"

# A second copy that saves its windows and ends: it is copy 1 and finds copy 0.
"$program" --screenshots "$home/shots" 2> "$home/err1" || fail "copy 1 (screenshots) failed"
grep -q "Zelvar Main 0 not found" "$home/err1" && fail "copy 1 did not find copy 0"
[ -e "$sockets/Zelvar_Main_1.sock" ] && fail "copy 1 left its socket behind"

[ "$("$probe" "$sockets" "Zelvar Main 0" good)" = 1 ] || fail "copy 0 did not take a good record"
[ "$("$probe" "$sockets" "Zelvar Main 0" spoiled)" = 0 ] || fail "copy 0 took a spoiled record"

"$program" 2> "$home/err2" &
pids+=($!)
copy1=$!
# A copy listens once it has started (and has looked for copy 0).
wait_for "copy 1 does not listen" test -S "$sockets/Zelvar_Main_1.sock"
[ "$("$probe" "$sockets" "Zelvar Main 1" good)" = 0 ] || fail "a copy other than 0 took a record"

kill -TERM "$copy0"
wait_for "copy 0 still runs after SIGTERM" bash -c "! ps -o stat= -p $copy0 | grep -qv Z"
set +e; wait "$copy0"; status0=$?; set -e
[ "$status0" = 0 ] || fail "copy 0 exit status $status0"
# The others end themselves within about a second of copy 0's going.
wait_for "copy 1 still runs without copy 0" bash -c "! ps -o stat= -p $copy1 | grep -qv Z"
set +e; wait "$copy1"; set -e
pids=()
[ -z "$(ls -A "$sockets")" ] || fail "sockets left: $(ls -A "$sockets")"
echo PASS
