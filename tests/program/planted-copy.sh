# Sourced by the Wine scripts that run the shipped program on a copy of one planted prefix
# (hostile-wine.sh, interrupted-wine.sh). planted_copy TEMPLATE BINDIR DESCRIPTION:
# - makes $prefix (TEMPLATE.case) a fresh copy of the template, with its display, and the
#   environment every Wine call of the case needs; the copy goes when the script ends;
# - starts the planted service and process again in it, and lays the program from BINDIR in
#   $install ($install_win as Windows names it);
# - waits until the inventory of DESCRIPTION finds every item ($inventory holds the last one;
#   an item still absent is a failure through the caller's fail).
# Also gives win (a Wine command, its output without CR) and unix (a Windows path as Linux's).
planted_copy() {
  local template=$1 bindir=$2 desc=$3 tools
  tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
  prefix=$template.case
  "$tools/wine-env.sh" cleanup "$prefix" >/dev/null 2>&1
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  cp "$template.display" "$prefix.display"
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
  DISPLAY=$("$tools/wine-env.sh" display "$prefix") || { echo "FAIL: no display"; exit 1; }
  export DISPLAY
  trap 'wineserver -k 2>/dev/null; rm -rf "$prefix" "$prefix.display"' EXIT

  # The planted service and process, running again in this copy.
  win sc start TarvoUpdateSvc >/dev/null
  wine 'C:\Program Files\Tarvo\Control Centre\tvccpanel.exe' 600 >/dev/null 2>&1 &
  install_win='C:\Tarvo Tools\Clean Up'
  install=$prefix/drive_c/Tarvo\ Tools/Clean\ Up
  mkdir -p "$install"
  cp "$bindir/TarvoCleanupUtil.exe" "$bindir/Cleanup.dll" "$bindir/difxapi.dll" "$install/"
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
