#!/usr/bin/env bash
# zelvar with a settings store it cannot use: it says where and why, never waits for a
# box when nobody is there, and never ends with status 0 after settings were lost.
#   $1 : the zelvar executable
set -euo pipefail
program="$1"
source "$(dirname "$0")/../../support/program_test.sh"
fail_logs=("$work/err")
sound_system_sanitizer_options

# --- A store that cannot be opened, in a run without a user: message, status 1, no box.
# (case name, how to break it, the reason the user must read)
check_unusable() {
  local name="$1" store_home="$2" reason="$3"
  set +e
  ZELVAR_HOME="$store_home" timeout 120 "$program" --screenshots "$work/shots" 2> "$work/err"
  local status=$?
  set -e
  [ "$status" = 124 ] && fail "$name: still running after 120 s (a box waiting?)"
  [ "$status" = 1 ] || fail "$name: exit status $status"
  grep -qF "$store_home" "$work/err" || fail "$name: the message does not name the path"
  grep -qF "$reason" "$work/err" || fail "$name: the message does not say '$reason'"
  [ -e "$work/shots" ] && fail "$name: it ran on without its settings"
  return 0
}
echo x > "$work/a-file"
check_unusable "settings folder is a file" "$work/a-file" "Not a directory"
mkdir -p "$work/folder-store/registry.sqlite3"
check_unusable "store is a folder" "$work/folder-store" "Is a directory"

# --- A save that fails at the end: the running program is stopped by SIGTERM after its
# files may no longer grow (as on a full disk); it says so and ends with status 1.
export ZELVAR_HOME="$work/settings"
"$program" 2> "$work/err" &
pid=$!
background "$pid"
for _ in $(seq 600); do
  [ -e "$ZELVAR_HOME/registry.sqlite3-wal" ] && break
  alive "$pid" || fail "zelvar ended by itself"
  sleep 0.1
done
[ -e "$ZELVAR_HOME/registry.sqlite3-wal" ] || fail "no settings store after 60 s"
sleep 1  # the start-up writes are done
limit="$(stat -c %s "$ZELVAR_HOME/registry.sqlite3-wal")"
prlimit --pid "$pid" --fsize="$limit"
kill -TERM "$pid"
status=""
for _ in $(seq 600); do
  if ! alive "$pid"; then
    set +e; wait "$pid"; status=$?; set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "still running 60 s after SIGTERM"
[ "$status" = 1 ] || fail "exit status $status after a lost save"
grep -qF "Settings could not be saved to $ZELVAR_HOME/registry.sqlite3" "$work/err" ||
  fail "no word of the lost save"
echo PASS
