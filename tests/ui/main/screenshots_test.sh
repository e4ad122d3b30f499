#!/usr/bin/env bash
# zelvar --screenshots in a fresh settings folder: the program starts (taking the
# simulated receiver beside it), runs, and writes its windows as PNG files.
set -euo pipefail
program="$1"
out="$2"
source "$(dirname "$0")/../../support/program_test.sh"
rm -rf "$out"
# No sound system is woken for the pictures: LeakSanitizer checks the whole run.
ZELVAR_HOME="$work/settings" "$program" --screenshots "$out"
for f in main.png rx-control.png rx-ex-control.png options-menu.png \
         main-spectrum.png main-spectrum-sp.png main-spectrum-wf.png main-spectrum-combo.png; do
  # A PNG file starts with these eight bytes; an empty grab is far smaller than 2 kB.
  [ "$(head -c 8 "$out/$f" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "not a PNG: $f"; exit 1; }
  [ "$(stat -c %s "$out/$f")" -gt 2048 ] || { echo "too small: $f"; exit 1; }
done
# Settings were saved on the way out.
[ -e "$work/settings/registry.sqlite3" ] || { echo "no settings saved"; exit 1; }
echo PASS
