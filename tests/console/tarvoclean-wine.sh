#!/usr/bin/env bash
# The shipped tarvoclean.exe under Wine.
#   tarvoclean-wine.sh usage PREFIX BINDIR   the help (0) and wrong command lines (87), in PREFIX
#   tarvoclean-wine.sh run PREFIX BINDIR     on the demo machine planted in a prefix of its own
#                                            (PREFIX): verify (1), run (0), verify again (0)
# BINDIR holds tarvoclean.exe and difxapi.dll; the run case also needs the planter (tools/plant.sh;
# TARVO_BIN names its folder).
set -uo pipefail
case_name=$1
prefix=$(realpath "$2")
bindir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
wine_env=$root/tools/wine-env.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$case_name" = run ]; then
  "$wine_env" setup "$prefix" >/dev/null 2>&1 </dev/null || { echo "FAIL: no prefix"; exit 1; }
  trap '"$wine_env" cleanup "$prefix" >/dev/null 2>&1; rm -rf "$prefix"' EXIT
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=$("$wine_env" arch "$prefix")
export WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
DISPLAY=$("$wine_env" display "$prefix") || { echo "FAIL: no display"; exit 1; }
export DISPLAY
install=$prefix/drive_c/tarvoclean-$case_name
mkdir -p "$install"
cp "$bindir/tarvoclean.exe" "$bindir/difxapi.dll" "$install/"
out=$(mktemp) err=$(mktemp)
trap_files() { rm -f "$out" "$err"; }
# tarvoclean ARGS...: its exit code in $rc, standard output and error in $out and $err.
tarvoclean() {
  (cd "$install" && timeout 600 wine ./tarvoclean.exe "$@" >"$out" 2>"$err")
  rc=$?
  tr -d '\r' <"$out" >"$out.n" && mv "$out.n" "$out"
  tr -d '\r' <"$err" >"$err.n" && mv "$err.n" "$err"
}
results() { echo "$prefix/drive_c/results/$1"; }

case $case_name in
  usage)
    for word in '/?' -h --help HELP; do
      tarvoclean "$word"
      [ $rc -eq 0 ] || fail "$word: exit $rc"
      grep -qF 'tarvoclean run [/out DIR] [/quiet]' "$out" || fail "$word: no usage on standard output"
      grep -qF '1618' "$out" || fail "$word: the usage lacks the exit codes"
    done
    tarvoclean run /bogus
    [ $rc -eq 87 ] || fail "run /bogus: exit $rc, not 87"
    grep -qF 'tarvoclean: unknown option "/bogus"' "$err" || fail "run /bogus: no message naming the option"
    [ -s "$out" ] && fail "run /bogus printed on standard output"
    tarvoclean frobnicate
    [ $rc -eq 87 ] || fail "frobnicate: exit $rc, not 87"
    tarvoclean run /out
    [ $rc -eq 87 ] || fail "run /out: exit $rc, not 87"
    grep -qF '"/out" needs a folder' "$err" || fail "run /out: no message naming the option"
    [ $failures -eq 0 ] && echo "PASS: tarvoclean usage"
    ;;
  run)
    TARVO_BIN=$bindir "$root/tools/plant.sh" "$prefix" "$root/data/demo-machine.txt" >/dev/null || fail "planting failed"
    tarvoclean verify /out 'C:\results\before'
    [ $rc -eq 1 ] || fail "verify before the run: exit $rc, not 1"
    grep -qF 'left: file C:\\Windows\\System32\\drivers\\tvdisp.sys' "$out" || fail "verify does not list the driver file"
    tarvoclean run /out 'C:\results\run'
    [ $rc -eq 0 ] || { fail "run: exit $rc, not 0"; tail -5 "$out" "$err"; }
    dir=$(results run)
    for f in items.json report.xml report.html TarvoCleanupUtility.log; do
      [ -s "$dir/$f" ] || fail "run: no $f in the results"
    done
    grep -qF '"exitCode": 0,' "$dir/items.json" || fail "run: items.json does not say exit 0"
    head -3 "$dir/TarvoCleanupUtility.log" | grep -qF 'Command:tarvoclean run' || fail "run: the log's part lacks its start line"
    [ -e "$prefix/drive_c/windows/system32/drivers/tvdisp.sys" ] && fail "run: tvdisp.sys is still there"
    tail -1 "$out" | grep -q '^tarvoclean run: exit 0: ' || fail "run: the result line is not last"
    tarvoclean verify /out 'C:\results\after'
    [ $rc -eq 0 ] || { fail "verify after the run: exit $rc, not 0"; grep '^left: ' "$out"; }
    [ $failures -eq 0 ] && echo "PASS: tarvoclean run"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
trap_files
exit $failures
