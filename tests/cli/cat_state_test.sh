#!/usr/bin/env bash
# CAT never shows a state the receiver is not in, as a logging program sees it through
# Hamlib's rigctl as a Kenwood TS-2000 (model 2014) on the receiver's pseudo-terminal:
#   - a frequency outside the file's band is refused and not read back;
#   - a read right after a set, in the same session, answers with the new frequency;
#   - a second receiver on a pty gets a link of its own and leaves the first one's alone.
# Every case runs; the script fails when any of them does.
#   $1 : the zelvar-rx executable
set -uo pipefail
rx="$1"
source "$(dirname "$0")/../support/program_test.sh"
links="$XDG_RUNTIME_DIR/zelvar"
failed=0
# Every case runs: a failure is counted, not the end.
fail() { echo "FAIL: $*"; failed=1; }

"$rx" synth "$work/band.wav" --seconds 5 || exit 1

# Starts a receiver on VRX 0 at 7105000 Hz with a CAT pty that plays for $2 seconds; $1
# names its files. Sets `port` and `receiver` (its process).
start_receiver() {
  : > "$work/$1.err"
  "$rx" play "$work/band.wav" --vrx "freq=7105000,mode=USB" --audio-out "$work/$1" --realtime --loop \
    --seconds "$2" --cat "vrx=0,port=pty" > /dev/null 2> "$work/$1.err" &
  receiver=$!
  background "$receiver"
  port=""
  for _ in $(seq 200); do
    port="$(sed -n 's/^CAT vrx=0 port=\(.*\)$/\1/p' "$work/$1.err")"
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "no CAT port announced by $1:"; cat "$work/$1.err"
  exit 1
}
# rigctl commands on stdin, one a line, with the read cache off so every read asks the
# receiver; prints the values read, one a line.
rig() {
  printf '\\set_cache 0\n%s\n' "$2" | timeout 20 rigctl -m 2014 -r "$1" -s 57600 |
    sed -n 's/^.*\(Frequency\|Mode\): *\([^ ]*\)$/\2/p'
}

start_receiver first 120
first="$port"

# Refused: the file's band is 7105000 ± 24000 Hz. The mode set posted after it is applied
# after it, so once the mode reads back, the frequency set has been dealt with too.
rig "$first" $'F 7300000\nM LSB 0' > /dev/null
for _ in $(seq 100); do
  [ "$(rig "$first" m | sed -n 1p)" = "LSB" ] && break
  sleep 0.1
done
got="$(rig "$first" f)"
[ "$got" = "7105000" ] || fail "a frequency outside the band reads back as $got, the receiver is at 7105000"

# A read right after a set answers with the set frequency.
for hz in 7095000 7092000 7110000; do
  got="$(rig "$first" "$(printf 'F %s\nf' "$hz")")"
  [ "$got" = "$hz" ] || fail "read right after F $hz gives $got"
done

# A second receiver: its own link, announced; the first receiver's name stays its own.
start_receiver second 15
second="$port"
secondReceiver="$receiver"
[ "$(readlink "$links/cat-vrx0")" = "$first" ] || fail "cat-vrx0 points at $(readlink "$links/cat-vrx0"), not $first"
secondLink="$(sed -n 's/^CAT vrx=0 link=\(.*\)$/\1/p' "$work/second.err")"
if [ -z "$secondLink" ] || [ "$secondLink" = "$links/cat-vrx0" ] || [ "$(readlink "$secondLink")" != "$second" ]; then
  fail "second receiver's link '$secondLink' is not its own (pty $second)"
fi
# It is a working name for a client.
[ -n "$secondLink" ] && { got="$(rig "$secondLink" f)"; [ "$got" = "7105000" ] || fail "read through $secondLink gives $got"; }
# It ends by itself, as a receiver at the end of its time does.
wait "$secondReceiver"
[ "$(readlink "$links/cat-vrx0")" = "$first" ] || fail "cat-vrx0 is gone or changed after the second receiver ended"
[ -z "$secondLink" ] || [ ! -e "$secondLink" ] || fail "the second receiver left $secondLink behind"

[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
