#!/usr/bin/env bash
# What a Wine prefix holds of everything a machine description names, one
# line per item (docs/machine-description.md):
#   inventory.sh PREFIX DESCRIPTION
# Two inventories of the same description compare with diff.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${1:?usage: inventory.sh PREFIX DESCRIPTION}
desc=$(realpath "${2:?usage: inventory.sh PREFIX DESCRIPTION}")
# The planter of the description's architecture (as tools/plant.sh picks it).
if grep -q '^architecture x86' "$desc"; then tree=mingw32; else tree=mingw64; fi
bin=$(realpath "${TARVO_BIN:-$here/../build/$tree/bin}")
"$here/wine-env.sh" run "$prefix" "$bin/tarvo-planter.exe" inventory "Z:$(echo "$desc" | tr / '\\')" | tr -d '\r'
