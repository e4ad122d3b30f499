#!/usr/bin/env bash
# A real logging-program client: Hamlib's rigctl, as a Kenwood TS-480 (model 2028), reads the
# frequency and mode of a running zelvar-rx over its CAT pseudo-terminal, sets a new frequency
# and mode, and the receiver retunes.
#   $1 : the zelvar-rx executable
set -euo pipefail
rx="$1"
source "$(dirname "$0")/../support/program_test.sh"
fail_logs=("$work/err")

"$rx" synth "$work/band.wav" --seconds 5
# Created here so the polling below never races the background shell opening them.
: > "$work/err"
: > "$work/out.json"
"$rx" play "$work/band.wav" --vrx "freq=7105000,mode=USB" --audio-out "$work/out" --realtime --loop \
  --seconds 60 --meter-json --cat "vrx=0,port=pty" > "$work/out.json" 2> "$work/err" &
background $!

port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^CAT vrx=0 port=\(.*\)$/\1/p' "$work/err")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "no CAT port announced"
# The stable name points at the same terminal.
[ "$(readlink "$XDG_RUNTIME_DIR/zelvar/cat-vrx0")" = "$port" ] || fail "no stable link to $port"

rig() { timeout 10 rigctl -m 2028 -r "$port" -s 57600 "$@"; }
got="$(rig f m)"
[ "$(echo "$got" | sed -n 1p)" = "7105000" ] || fail "frequency read: $got"
[ "$(echo "$got" | sed -n 2p)" = "USB" ] || fail "mode read: $got"

rig F 7110000 M LSB 0
got="$(rig f m)"
[ "$(echo "$got" | sed -n 1p)" = "7110000" ] || fail "frequency after set: $got"
[ "$(echo "$got" | sed -n 2p)" = "LSB" ] || fail "mode after set: $got"
# The receiver itself moved: its meter lines report the new frequency.
for _ in $(seq 100); do
  tail -n 1 "$work/out.json" | grep -q '"freq":7110000' && { echo "PASS"; exit 0; }
  sleep 0.1
done
fail "the receiver did not retune: $(tail -n 1 "$work/out.json")"
