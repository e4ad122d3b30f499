#!/usr/bin/env bash
# Two copies of zelvar side by side, as a user starts them: the second finds copy 0 over
# the copy channel, copy 0 takes a well-formed controller record from another process and
# refuses a spoiled one, only copy 0 takes records, and the second copy ends by itself when
# copy 0 is stopped, both leaving no socket behind.
#   $1 : the zelvar executable   $2 : zv_copy_probe
set -euo pipefail
program="$1"
probe="$2"
source "$(dirname "$0")/../../support/program_test.sh"
fail_logs=("$work/err0" "$work/err1" "$work/err2")
export ZELVAR_HOME="$work/settings"
sockets="$XDG_RUNTIME_DIR/zelvar"
sound_system_sanitizer_options

"$program" 2> "$work/err0" &
copy0=$!
background "$copy0"
wait_for "copy 0 does not listen" test -S "$sockets/Zelvar_Main_0.sock"

# A second copy that saves its windows and ends: it is copy 1 and finds copy 0.
"$program" --screenshots "$work/shots" 2> "$work/err1" || fail "copy 1 (screenshots) failed"
grep -q "Zelvar Main 0 not found" "$work/err1" && fail "copy 1 did not find copy 0"
[ -e "$sockets/Zelvar_Main_1.sock" ] && fail "copy 1 left its socket behind"

[ "$("$probe" "$sockets" "Zelvar Main 0" good)" = 1 ] || fail "copy 0 did not take a good record"
[ "$("$probe" "$sockets" "Zelvar Main 0" spoiled)" = 0 ] || fail "copy 0 took a spoiled record"

"$program" 2> "$work/err2" &
copy1=$!
background "$copy1"
# A copy listens once it has started (and has looked for copy 0).
wait_for "copy 1 does not listen" test -S "$sockets/Zelvar_Main_1.sock"
[ "$("$probe" "$sockets" "Zelvar Main 1" good)" = 0 ] || fail "a copy other than 0 took a record"

kill -TERM "$copy0"
wait_for "copy 0 still runs after SIGTERM" ended "$copy0"
set +e; wait "$copy0"; status0=$?; set -e
[ "$status0" = 0 ] || fail "copy 0 exit status $status0"
# The others end themselves within about a second of copy 0's going.
wait_for "copy 1 still runs without copy 0" ended "$copy1"
set +e; wait "$copy1"; set -e
[ -z "$(ls -A "$sockets")" ] || fail "sockets left: $(ls -A "$sockets")"
echo PASS
