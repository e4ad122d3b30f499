#!/usr/bin/env bash
# zelvar's command line before any window: help and version print and exit 0, a wrong
# option and a session without a display say why and exit 2 (Qt would abort), and the
# screenshots need no display at all.
#   $1 : the zelvar executable
set -euo pipefail
program="$1"
source "$(dirname "$0")/../../support/program_test.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# (arguments, expected status, text expected on stdout or stderr)
check() {
  local expected_status="$1" text="$2"; shift 2
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZELVAR_HOME="$work/settings" \
    timeout 120 "$program" "$@" > "$work/out" 2>&1
  local status=$?
  set -e
  [ "$status" = "$expected_status" ] || fail "zelvar $*: status $status, not $expected_status: $(cat "$work/out")"
  [ -z "$text" ] || grep -qF -- "$text" "$work/out" || fail "zelvar $*: no '$text' in: $(cat "$work/out")"
}
check 0 "Usage: zelvar [-dae] [--screenshots DIR]" --help
check 0 "zelvar " --version
check 2 "unknown option '--bogus' (see --help)" --bogus
check 2 "--screenshots needs a folder" --screenshots
check 2 "no display to show the windows on" -dae
[ -e "$work/settings" ] && fail "a refused start made the settings folder"
# Without a display the screenshots are taken off screen.
check 0 "" --screenshots "$work/shots"
[ -s "$work/shots/main.png" ] || fail "no screenshots without a display"
echo PASS
