#!/usr/bin/env bash
# zelvar stopped by SIGTERM (as kill, timeout and systemd stop it) in a fresh settings
# folder: it leaves its event loop, exits 0 and has saved its settings on the way out.
#   $1 : the zelvar executable   $2 : the zelvar-rx executable (reads the store back)
set -euo pipefail
program="$1"
rx="$2"
source "$(dirname "$0")/../../support/program_test.sh"
fail_logs=("$work/err")
export ZELVAR_HOME="$work/settings"
sound_system_sanitizer_options
"$program" 2> "$work/err" &
pid=$!
background "$pid"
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
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
dump="$("$rx" settings dump)" || fail "settings dump failed"
echo "$dump" | grep -q 'AppInst_0\\Common' || fail "no settings saved: $dump"
echo PASS
