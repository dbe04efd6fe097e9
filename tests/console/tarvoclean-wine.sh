#!/usr/bin/env bash
# The shipped tarvoclean.exe under Wine.
#   tarvoclean-wine.sh usage PREFIX BINDIR   the help (0) and wrong command lines (87), in PREFIX
#   tarvoclean-wine.sh run PREFIX BINDIR     on the demo machine planted in a prefix of its own
#                                            (PREFIX): verify (1), run (0), verify again (0)
#   tarvoclean-wine.sh undo PREFIX BINDIR    on the demo machine in a prefix of its own: run, then
#                                            restore: the inventory, the files' bytes and the
#                                            registry's export equal those before the run but for
#                                            what cannot come back; a bundle with one changed byte
#                                            is refused; reg import reads the bundle's undo.reg
# BINDIR holds tarvoclean.exe and difxapi.dll; the run case also needs the planter (tools/plant.sh;
# TARVO_BIN names its folder). A fourth argument names another machine description for run and
# undo (data/demo-machine-x86.txt: a 32-bit prefix, for the i686 build on 32-bit Windows).
set -uo pipefail
case_name=$1
prefix=$(realpath "$2")
bindir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
wine_env=$root/tools/wine-env.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The machine planted for run and undo: the 64-bit demo machine, or the one given (the 32-bit
# demo machine gets a 32-bit prefix).
machine=${4:-$root/data/demo-machine.txt}
arch=win64
case $(basename "$machine") in *-x86.txt) arch=win32 ;; esac
if [ "$case_name" = run ] || [ "$case_name" = undo ]; then
  "$wine_env" setup "$prefix" --arch "$arch" >/dev/null 2>&1 </dev/null || { echo "FAIL: no prefix"; exit 1; }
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
    TARVO_BIN=$bindir "$root/tools/plant.sh" "$prefix" "$machine" >/dev/null || fail "planting failed"
    tarvoclean verify /out 'C:\results\before'
    [ $rc -eq 1 ] || fail "verify before the run: exit $rc, not 1"
    grep -qF 'left: file C:\\Windows\\System32\\drivers\\tvdisp.sys' "$out" || fail "verify does not list the driver file"
    # TARVO_RUN_ARGS: more options for the run (the benchmark of the undo bundle passes /noundo).
    start=$(date +%s.%N)
    tarvoclean run /out 'C:\results\run' ${TARVO_RUN_ARGS:-}
    end=$(date +%s.%N)
    echo "run ${TARVO_RUN_ARGS:-}: $(echo "$end - $start" | bc) s"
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
  undo)
    TARVO_BIN=$bindir "$root/tools/plant.sh" "$prefix" "$machine" >/dev/null || fail "planting failed"
    work=$(mktemp -d)
    # What the machine holds: the planter's inventory, every file's bytes under drive_c (the
    # results, the log, the temporary folder and Wine's own folders aside) and the registry as
    # regedit exports it (Wine's own keys that change by themselves aside). Products and
    # processes cannot come back; the install manager's own uninstaller takes its key.
    snapshot() {
      TARVO_BIN=$bindir "$root/tools/inventory.sh" "$prefix" "$machine" |
        grep -v -P '\t(product|process|installmanager)\t' | grep -v -F 'CurrentVersion\Uninstall\{' >"$work/$1.inventory"
      (cd "$prefix/drive_c" && find . -path ./results -prune -o -path ./users -prune -o -path ./windows/Installer -prune \
         -o -path ./windows/inf -prune -o -path ./windows/temp -prune -o -path ./tarvoclean-undo -prune \
         -o -path ./windows/logs -prune -o -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/$1.files"
      # Whole sections aside: what msiexec and the install manager's uninstaller take with the
      # products (the planted products' own "Tarvo Installer Records" among them), and Wine's own
      # keys that change by themselves.
      for key in 'HKEY_LOCAL_MACHINE\SOFTWARE' 'HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services' 'HKEY_CURRENT_USER\Software'; do
        (cd "$install" && wine regedit /e 'C:\tarvoclean-undo\export.reg' "$key" >/dev/null 2>&1)
        iconv -f UTF-16LE -t UTF-8 "$install/export.reg" | tr -d '\r' | awk '
          /^\[/ { skip = ($0 ~ /Kelby Technologies\\Install|Tarvo Installer Records|\\Classes\\Installer\\|CurrentVersion\\Installer|CurrentVersion\\Uninstall\\\{|Cryptography\\RNG/) }
          !skip { print }'
      done >"$work/$1.registry"
    }
    snapshot before
    start=$(date +%s.%N)
    tarvoclean run /out 'C:\results\run'
    end=$(date +%s.%N)
    echo "run with the undo bundle: $(echo "$end - $start" | bc) s"
    [ $rc -eq 0 ] || { fail "run: exit $rc, not 0"; tail -5 "$out" "$err"; }
    grep -q '^undo: ' "$out" || fail "run: no undo line"
    bundle=$(results run)/undo
    for f in manifest.txt undo.reg; do [ -s "$bundle/$f" ] || fail "run: no $f in the bundle"; done
    [ -e "$prefix/drive_c/windows/system32/drivers/tvdisp.sys" ] && fail "run: tvdisp.sys is still there"
    # One changed byte in a copy of the bundle: refused, nothing restored.
    cp -r "$bundle" "$(results run)/tampered"
    first=$(ls "$(results run)/tampered/files" | head -1)
    printf 'X' | dd of="$(results run)/tampered/files/$first" bs=1 seek=0 conv=notrunc 2>/dev/null
    tarvoclean restore 'C:\results\run\tampered'
    [ $rc -eq 87 ] || fail "restore of a changed bundle: exit $rc, not 87"
    grep -qF 'the bundle is refused, nothing was restored' "$err" || fail "restore of a changed bundle: no refusal"
    [ -e "$prefix/drive_c/windows/system32/drivers/tvdisp.sys" ] && fail "the changed bundle restored something"
    start=$(date +%s.%N)
    tarvoclean restore 'C:\results\run\undo'
    end=$(date +%s.%N)
    [ $rc -eq 0 ] || { fail "restore: exit $rc, not 0"; grep '^not restored' "$out"; tail -3 "$err"; }
    echo "restore: $(grep -c '^restored: ' "$out") restored, $(grep -c '^cannot come back: ' "$out") cannot come back, $(echo "$end - $start" | bc) s"
    snapshot after
    # Wine 8's SetupCopyOEMInfW publishes a package under its INF's own name in C:\windows\inf,
    # not as oemN.inf (the mark of DriverPackagesContract.CopyIntoTheStorePublishesThePackageOnce):
    # the inventory then finds the store folder only. The package counts as back when an INF in
    # C:\windows\inf holds its store INF's bytes.
    while IFS= read -r line; do
      case $line in
        *$'\tpackage\t'*$'\tstore folder only')
          folder=$(printf '%s' "$line" | cut -f3)
          inf=$(ls "$prefix/drive_c/windows/system32/DriverStore/FileRepository/${folder##*\\}"/*.inf 2>/dev/null | head -1)
          published=
          for candidate in "$prefix"/drive_c/windows/inf/*.inf; do
            [ -n "$inf" ] && cmp -s "$inf" "$candidate" && published=$candidate
          done
          if [ -n "$published" ]; then
            printf '%s\n' "$line" | cut -f1-3
          else
            fail "package ${folder##*\\} is not published again" >&2
            printf '%s\n' "$line"
          fi
          ;;
        *) printf '%s\n' "$line" ;;
      esac
    done <"$work/after.inventory" >"$work/after.inventory.marked"
    mv "$work/after.inventory.marked" "$work/after.inventory"
    for part in inventory files registry; do
      diff "$work/before.$part" "$work/after.$part" >"$work/$part.diff" || { fail "after restore the $part differs"; head -20 "$work/$part.diff"; }
    done
    echo "compared: $(wc -l <"$work/before.inventory") inventory lines, $(wc -l <"$work/before.files") files, $(wc -l <"$work/before.registry") registry lines"
    # Windows' own reader takes the bundle's registry file.
    cp "$bundle/undo.reg" "$install/undo.reg"
    (cd "$install" && timeout 300 wine reg import 'C:\tarvoclean-undo\undo.reg' >"$out" 2>"$err")
    rc=$?
    [ $rc -eq 0 ] || { fail "reg import undo.reg: exit $rc"; cat "$err"; }
    rm -rf "$work"
    [ $failures -eq 0 ] && echo "PASS: tarvoclean undo"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
trap_files
exit $failures
