#!/usr/bin/env bash
# Every command of the README, run in order as a new user would type it, so the examples
# cannot drift from the program. Each ```sh block is read from the README itself; only what
# a test cannot do is changed, and said below:
#   - `scripts/run` is the built zelvar-rx (scripts/run would build first); on its own (the
#     desktop program or the demo), `scripts/test` and the suite's own commands (ctest, cmake,
#     a test program) are left out: this test is part of what they run;
#   - runs that go on until Ctrl-C (live, play --loop), or for 30 s (demo), get `--seconds 2`
#     (a CAT server 60, stopped at the end);
#   - the sound-card devices are the ALSA test devices (input 1 feeds silence, output 0
#     plays into nothing), JACK is a dummy server started here;
#   - the README's schedules (sked-b25.csv, userlist.txt) are small files made here, and
#     the pty a receiver prints replaces the README's /dev/pts/3;
#   - before the first run of the desktop program there is no settings store: a settings
#     command that says so instead of printing passes;
#   - benchmarks measure for a moment (--bench-time 0.002; the benchmark programs' shortest).
#   $1 : the zelvar-rx executable   $2 : README.md   $3 : the ALSA test devices (asoundrc)
#   $4 : the folder of the benchmark programs
set -euo pipefail
rx="$1"
readme="$2"
bench="$4"
source "$(dirname "$0")/../support/program_test.sh"
export ZELVAR_HOME="$work/home"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$3"
export JACK_DEFAULT_SERVER="zv-readme-$$"  # not another test's server
jackd_pid=""
cd "$work"

# The README's own files: a short EiBi schedule and a Perseus user list with 9420 kHz in them.
printf 'kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop\r\n9420;0600-0700;;GRC;Voice of Greece;G;Eu;;1;;\r\n' \
  > sked-b25.csv
printf '%-14s%-20s%s\n' 9420 0600-0700 'Voice of Greece' > userlist.txt

cat_port=""
start_jack() {
  [ -n "$jackd_pid" ] && return 0
  command -v jackd >/dev/null || fail "jackd is not installed"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
  jackd_pid=$!
  background "$jackd_pid"
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.05; done
  fail "the dummy JACK server did not start"
}

# scripts/run COMMAND ARGS…: the built program, as a user runs it, with the changes above.
scripts/run() {
  [ $# -gt 0 ] || { echo "skipped: scripts/run (the desktop program or the demo)"; return 0; }
  local args=("$@") limited=""
  case "$1" in
    --bench) args+=(--bench-time 0.002) ;;
    live | play | demo)
      [[ " $* " == *" --seconds "* || " $* " == *" --list-devices "* || " $* " == *" --help "* ]] || limited=1
      [[ "$1" == play && " $* " != *" --loop "* ]] && limited=""  # a file ends by itself
      # A receiver serving CAT runs on while the next lines talk to it (killed at the end).
      [ -n "$limited" ] && args+=(--seconds "$([[ " $* " == *" --cat "* ]] && echo 60 || echo 2)")
      [[ " $* " == *" --jack "* ]] && start_jack
      ;;
  esac
  if [ "$1" = play ] && [[ " $* " == *" --cat "* ]]; then
    # Runs on while the next lines talk to it over its pty.
    : > "$work/cat.err"
    timeout 90 "$rx" "${args[@]}" > "$work/cat.out" 2> "$work/cat.err" &
    background $!
    for _ in $(seq 100); do
      cat_port="$(sed -n 's/^CAT vrx=0 port=\(.*\)$/\1/p' "$work/cat.err")"
      [ -n "$cat_port" ] && return 0
      sleep 0.1
    done
    cat "$work/cat.err"
    return 1
  fi
  local status=0
  timeout 60 "$rx" "${args[@]}" > "$work/last.out" 2> "$work/last.err" || status=$?
  cat "$work/last.out" "$work/last.err" | tee -a "$work/all.out"
  if [ "$1" = settings ] && [ $status -ne 0 ] && grep -q "no settings are stored yet" "$work/last.err"; then
    return 0
  fi
  return $status
}
scripts/test() { echo "skipped: scripts/test (this is part of it)"; }
# The suite's own commands: this test is part of what they run.
ctest() { echo "skipped: ctest $*"; }
cmake() { echo "skipped: cmake $*"; }
build/default/tests/vrx/zv_vrx_thread_tests() { echo "skipped: a test program of this suite"; }
# The benchmark programs of this build, each for a moment.
build/default/bench/zv_bench() {
  timeout 120 "$bench/zv_bench" --benchmark_min_time=0.0001 "$@" > "$work/bench.out" 2>&1 || return 1
  tail -3 "$work/bench.out"
  # A filter that names no benchmark runs nothing and still exits 0.
  ! grep -q "Failed to match any benchmarks" "$work/bench.out"
}
build/default/bench/zv_spectrum_window_bench() {
  QT_QPA_PLATFORM=offscreen timeout 120 "$bench/zv_spectrum_window_bench" 0.2
}
rigctl() {
  [ -n "$cat_port" ] || fail "rigctl before a receiver printed its CAT port"
  local args=()
  for a in "$@"; do args+=("${a/\/dev\/pts\/3/$cat_port}"); done
  timeout 20 rigctl "${args[@]}"  # the program, not this function
}

# The README's ```sh blocks, each command with its continuation lines.
commands="$work/commands"
awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme" > "$commands"
ran=0
line=""
while IFS= read -r text || [ -n "$text" ]; do
  line+="$text"$'\n'
  [[ "$text" == *\\ ]] && continue
  if [[ "$line" =~ ^[[:space:]]*(#|$) ]]; then line=""; continue; fi
  echo "\$ $line" | head -c 300
  eval "$line" || fail "README command failed: $line"
  ran=$((ran + 1))
  line=""
done < "$commands"

# What the commands promise to leave behind.
for f in out/vrx0.wav out/vrx1.wav out/vrx2.wav band.png am.png b25.zvb my.zvb; do
  [ -s "$f" ] || fail "no $f"
done
ls recordings/Zelvar_*Z_7100kHz.wav > /dev/null || fail "no recording"
grep -q '"ps":"ZELVAR  ".*"stereo":true' "$work/all.out" || fail "no RDS line of the FM station in stereo"
grep -q '^output 0  zvnull' "$work/all.out" || fail "live --list-devices did not list the test devices"
echo "PASS: $ran README commands"
