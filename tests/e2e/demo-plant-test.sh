#!/usr/bin/env bash
# The demo machine plants whole into a fresh prefix: every item is there by
# the inventory, and the inventory reads each item of the description once.
#   demo-plant-test.sh BIN_DIR PREFIX
set -euo pipefail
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
echo "demo machine planted: $present of $items items present"
