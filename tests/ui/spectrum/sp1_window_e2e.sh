#!/usr/bin/env bash
# The main spectrum window in a real X session (Xvfb, no window manager), driven by the
# pointer as a user drives it: SP1 in the main window opens it; dragging its bottom-right
# corner resizes the frameless window; a click in the band tunes the receiver to a multiple
# of its 500 Hz step; closing the main window saves the new size and the frequency.
#   sp1_window_e2e.sh ZELVAR ZELVAR_RX   (run under xvfb-run)
set -euo pipefail
zelvar="$1"
zelvar_rx="$2"
home="$(mktemp -d)"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home" "$runtime"' EXIT
export ZELVAR_HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb
# In the sanitizer build: the X11 platform's D-Bus library and the sound system's plugins
# (loaded and unloaded while the program runs) keep allocations at exit that LeakSanitizer
# would report as the program's; the program's own leaks are checked by the tests that run
# it offscreen without the sound system (--screenshots).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() { echo "FAIL: $*"; exit 1; }
# "X Y W H" of a window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

"$zelvar" -dae &
pid=$!
main="$(timeout 30 xdotool search --sync --onlyvisible --name '^Zelvar Main')" || fail "no main window"
read -r mx my _ _ < <(geometry "$main")

# SP1 of VRX 0's row: the rows' box starts at 8, 128; SP1 is 28 … 68 across, 15 high.
xdotool mousemove $((mx + 48)) $((my + 136)) click 1
sp1="$(timeout 30 xdotool search --sync --onlyvisible --name '^SP1 0-0$')" || fail "SP1 did not open the window"
read -r x y w h < <(geometry "$sp1")
[ "$w" -eq 1040 ] && [ "$h" -eq 678 ] || fail "first size ${w}x${h}"

# Drag the bottom-right corner (inside the 5-pixel band) 100 right and 50 down.
xdotool mousemove $((x + w - 2)) $((y + h - 2)) mousedown 1
for step in 1 2 3 4 5; do
  xdotool mousemove $((x + w - 2 + 20 * step)) $((y + h - 2 + 10 * step))
  sleep 0.05
done
xdotool mouseup 1
for _ in $(seq 1 100); do
  read -r x2 y2 w2 h2 < <(geometry "$sp1")
  [ "$w2" -eq 1140 ] && [ "$h2" -eq 728 ] && break
  sleep 0.1
done
[ "$w2" -eq 1140 ] && [ "$h2" -eq 728 ] && [ "$x2" -eq "$x" ] && [ "$y2" -eq "$y" ] \
  || fail "after the corner drag: ${w2}x${h2} at $x2,$y2 (was ${w}x${h} at $x,$y)"

# A click in the band, away from the passband in the middle, 40 rows into the spectrum.
xdotool mousemove $((x2 + 8 + 150)) $((y2 + 28 + 40)) click 1

# The main window's close button ends the program, which saves every window.
xdotool mousemove $((mx + 260 - 8 - 9)) $((my + 6 + 8)) click 1
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
wait "$pid" || fail "the program ended with an error"
pid=""

dump="$("$zelvar_rx" settings dump)"
place="$(grep -o 'workspace0\.mainSpectrum *= *[^ ]* [a-z]*' <<<"$dump" | head -1)"
grep -q "1140,728 shown" <<<"$place" || fail "stored place: $place"
vfo="$(grep -o 'vfoAHz *= *[0-9.]*' <<<"$dump" | head -1 | grep -o '[0-9.]*$')"
[ "$vfo" != "3500000" ] || fail "the click did not tune (VFO A $vfo)"
[ $(( ${vfo%%.*} % 500 )) -eq 0 ] || fail "VFO A $vfo is not a multiple of the step"
echo PASS
