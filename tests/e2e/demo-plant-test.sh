#!/usr/bin/env bash
# The demo machine plants whole into a fresh prefix: every item is there by
# the inventory, and the inventory reads each item of the description once.
# Then the README's way in, from a shell without a display of its own: the
# program started in the planted prefix shows its consent box there (a prefix
# whose desktop started without the prefix's display shows none, and the
# program ends at once), and Cancel ends it with nothing removed.
#   demo-plant-test.sh BIN_DIR PREFIX
set -euo pipefail
unset DISPLAY
src=$(cd "$(dirname "$0")/../.." && pwd)
export TARVO_BIN=${1:?bin folder}
prefix=${2:?prefix}
desc=$src/data/demo-machine.txt
env=$src/tools/wine-env.sh
"$env" setup "$prefix" >/dev/null
trap '"$env" cleanup "$prefix"; rm -rf "$prefix"' EXIT
items=$(grep -cvE '^(#|$|windows |architecture )' "$desc")
"$src/tools/plant.sh" "$prefix" "$desc"
inventory=$("$src/tools/inventory.sh" "$prefix" "$desc")
present=$(grep -c '^present' <<<"$inventory" || true)
grep -v '^present' <<<"$inventory" || true
[ "$present" -eq "$items" ] || { echo "FAIL: $present of $items items present"; exit 1; }

"$env" run "$prefix" "$TARVO_BIN/TarvoCleanupUtil.exe" >/dev/null 2>&1 &
program=$!
display=$("$env" display "$prefix")
box=
for _ in $(seq 200); do
  box=$(DISPLAY=$display xdotool search --onlyvisible --name '^Tarvo CleanUninstall Utility$' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.3
done
[ -n "$box" ] || { echo "FAIL: the program showed no consent box in the planted prefix"; exit 1; }
DISPLAY=$display xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true
DISPLAY=$display xdotool key --clearmodifiers Escape
rc=0
wait "$program" || rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL: the program ended with $rc after Cancel"; exit 1; }
log=$(ls "$prefix"/drive_c/users/*/Temp/TarvoCleanupUtility.log)
! grep -q 'Entered PerformCleanup' "$log" || { echo "FAIL: the cleanup ran after Cancel"; exit 1; }
after=$("$src/tools/inventory.sh" "$prefix" "$desc")
[ "$after" = "$inventory" ] || { echo "FAIL: Cancel changed the machine:"; diff <(echo "$inventory") <(echo "$after"); exit 1; }
echo "consent box shown, Cancel removed nothing"
echo "demo machine planted: $present of $items items present"
