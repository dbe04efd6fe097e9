#!/usr/bin/env bash
# Lays a machine description (docs/machine-description.md) into a Wine prefix
# made by `tools/wine-env.sh setup PREFIX`:
#   plant.sh PREFIX DESCRIPTION
# It sets the prefix's Windows version, builds one MSI per product with wixl
# and installs it with msiexec, lets tarvo-planter.exe lay everything else,
# and starts a holder for the held files. An x64 description goes into a 64-bit
# prefix with the x86_64 planter, an x86 one into a 32-bit prefix (`setup PREFIX
# --arch win32`) with the i686 planter. TARVO_BIN names the folder holding
# tarvo-planter.exe and its helpers (default: build/mingw64/bin or build/mingw32/bin).
# Each stage starts with a line "plant.sh: ...", so that a caller can show how far it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${1:?usage: plant.sh PREFIX DESCRIPTION}
desc=$(realpath "${2:?usage: plant.sh PREFIX DESCRIPTION}")
wine_env=$here/wine-env.sh
fail() { echo "plant.sh: $*" >&2; exit 1; }
stage() { echo "plant.sh: $*"; }
[ -d "$prefix/drive_c" ] || fail "$prefix is not a Wine prefix (tools/wine-env.sh setup makes one)"

# The description's machine and the prefix must be of one architecture.
if grep -q '^architecture x86' "$desc"; then want=win32 tree=mingw32; else want=win64 tree=mingw64; fi
[ "$("$wine_env" arch "$prefix")" = "$want" ] ||
  fail "$(basename "$desc") describes a ${want#win}-bit machine; $prefix is a $("$wine_env" arch "$prefix") prefix"
bin=$(realpath "${TARVO_BIN:-$here/../build/$tree/bin}")
planter=$bin/tarvo-planter.exe
[ -f "$planter" ] || fail "no $planter (build the $tree tree first)"
winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }
run() { "$wine_env" run "$prefix" "$@"; }

# The version first: what is planted next may depend on it.
version=$(awk '$1 == "windows" { print $2 }' "$desc")
case $version in
  "" | 6.1*) winver=win7 ;;
  6.2*) winver=win8 ;;
  6.3*) winver=win81 ;;
  10.*) winver=win10 ;;
  *) fail "no Wine version for Windows $version" ;;
esac
stage "setting the prefix to $winver"
now=$("$wine_env" winver "$prefix" "$winver")
[ "$now" = "$winver" ] || fail "the prefix reports $now after switching to $winver"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Products: the planter writes one WiX source each, wixl builds them, msiexec installs them.
run "$planter" wxs "$(winpath "$desc")" "$(winpath "$work")" >"$work/products" || fail "tarvo-planter wxs failed"
products=$(tr -d '\r' <"$work/products" | grep -c . || true)
n=0
tr -d '\r' <"$work/products" | while read -r platform name; do
  n=$((n + 1))
  stage "product $n of $products: $name (wixl, msiexec /i)"
  wixl -a "$platform" -o "$work/$name.msi" "$work/$name.wxs" || fail "wixl could not build $name"
  set +e
  run msiexec /i "$(winpath "$work/$name.msi")" /qn >"$work/$name.log" 2>&1
  rc=$?
  set -e
  [ $rc -eq 0 ] || fail "msiexec /i $name.msi ended with $rc: $(grep -h 'product' "$work/$name.wxs" | head -1)"
done

stage "registry, folders, files, packages, services and processes (tarvo-planter)"
run "$planter" plant "$(winpath "$desc")" || fail "tarvo-planter could not lay every item (see above)"

# Held files stay open for as long as the holder runs (until the prefix ends).
if grep -qE '^file .*\| held( |$)' "$desc"; then
  stage "holding the held files"
  ready=$prefix.holder.ready
  rm -f "$ready"
  run "$planter" hold "$(winpath "$desc")" "Z:$(echo "$ready" | tr / '\\')" >"$prefix.holder.log" 2>&1 &
  holder=$!
  # A loaded machine can take long to start a Wine process: wait for as long as the holder
  # lives (at most ten minutes), not for a fixed guess.
  for _ in $(seq 1 6000); do
    [ -f "$ready" ] && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$ready" ] || fail "the holder did not start: $(cat "$prefix.holder.log")"
fi
