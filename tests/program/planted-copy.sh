# Sourced by the Wine scripts that run the shipped programs on a copy of one planted prefix
# (hostile-wine.sh, interrupted-wine.sh, tests/tarvoclean/tarvoclean-wine.sh).
# planted_copy TEMPLATE BINDIR DESCRIPTION:
# - makes $prefix (TEMPLATE.case) a fresh copy of the template, with its display, and the
#   environment every Wine call of the case needs (the template's architecture); the copy
#   goes when the script ends;
# - starts the description's services (state=running) and processes again in it, plants
#   again what a copy loses (the volatile keys), and lays the programs from BINDIR in
#   $install ($install_win as Windows names it);
# - waits until the inventory of DESCRIPTION finds every item ($inventory holds the last one;
#   an item still absent is a failure through the caller's fail).
# Also gives win (a Wine command, its output without CR) and unix (a Windows path as Linux's).
planted_copy() {
  local template=$1 bindir=$2 desc=$3 tools exe name lost
  tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
  prefix=$template.case
  "$tools/wine-env.sh" cleanup "$prefix" >/dev/null 2>&1
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  cp "$template.display" "$prefix.display"
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=$("$tools/wine-env.sh" arch "$template")
  export WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
  DISPLAY=$("$tools/wine-env.sh" display "$prefix") || { echo "FAIL: no display"; exit 1; }
  export DISPLAY
  trap 'wineserver -k 2>/dev/null; rm -rf "$prefix" "$prefix.display"' EXIT

  # The planted services and processes, running again in this copy.
  while read -r name; do win sc start "$name" >/dev/null; done < <(
    awk -F' [|] ' '/^service / && / [|] state=running( |$)/ { sub(/^service /, "", $1); print $1 }' "$desc")
  while read -r exe; do wine "$exe" 600 >/dev/null 2>&1 & done < <(
    awk -F' [|] ' '/^process / { sub(/^process /, "", $1); print $1 }' "$desc")
  # A key whose parent takes only volatile keys is gone from a copy: planted again.
  lost=$("$tools/inventory.sh" "$prefix" "$desc" | awk -F'\t' '$1 == "absent" && $2 == "key" { print "key " $3 }')
  if [ -n "$lost" ]; then
    # The planter of the description's architecture, as tools/inventory.sh picks it.
    local tree=mingw64
    grep -q '^architecture x86' "$desc" && tree=mingw32
    { grep -E '^(windows|architecture) ' "$desc"; echo "$lost"; } >"$prefix.volatile.txt"
    "$tools/wine-env.sh" run "$prefix" "${TARVO_BIN:-$tools/../build/$tree/bin}/tarvo-planter.exe" plant \
      "Z:$(echo "$prefix.volatile.txt" | tr / '\\')" >/dev/null 2>&1
    rm -f "$prefix.volatile.txt"
  fi
  install_win='C:\Tarvo Tools\Clean Up'
  install=$prefix/drive_c/Tarvo\ Tools/Clean\ Up
  mkdir -p "$install"
  for exe in TarvoCleanupUtil.exe Cleanup.dll difxapi.dll tarvoclean.exe; do
    [ -f "$bindir/$exe" ] && cp "$bindir/$exe" "$install/"
  done
  for _ in $(seq 50); do
    inventory=$("$tools/inventory.sh" "$prefix" "$desc")
    grep -q "^absent" <<<"$inventory" || break
    sleep 0.2
  done
  grep -q "^absent" <<<"$inventory" && fail "the copy does not hold everything planted: $(grep '^absent' <<<"$inventory")"
  return 0
}
win() { wine "$@" 2>/dev/null | tr -d '\r'; }
unix() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
