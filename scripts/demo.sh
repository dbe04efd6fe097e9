#!/usr/bin/env bash
# The demo: the shipped program, for real, on a demo installation.
#   1. build the x86_64 Windows binaries;
#   2. make a fresh Wine prefix and plant the demo machine into it
#      (data/demo-machine.txt: the full installation of the shipped
#      configuration document, and a few things of another maker);
#   3. run `TarvoCleanupUtil.exe silent` in it;
#   4. print what was removed and what was kept, and why, the run's result,
#      and where its log, report and report page are.
# Everything it keeps lies in build/main-job/. It asks nothing; when a step
# fails it says which, and why, and ends with a non-zero code.
#   scripts/demo.sh --arch i686
# does the same for the 32-bit build on 32-bit Windows: the i686 binaries, a fresh
# 32-bit prefix (WINEARCH=win32), the 32-bit demo machine (data/demo-machine-x86.txt);
# it keeps what it made in build/main-job-i686/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arch=x86_64
if [ $# -gt 0 ]; then
  case "$1 ${2:-}" in
    "--arch x86_64" | "--arch i686") arch=$2 ;;
    *) echo "usage: scripts/demo.sh [--arch x86_64|i686]" >&2; exit 2 ;;
  esac
fi
if [ "$arch" = x86_64 ]; then
  preset=mingw64 winearch=win64 out=$root/build/main-job desc=$root/data/demo-machine.txt
else
  preset=mingw32 winearch=win32 out=$root/build/main-job-i686 desc=$root/data/demo-machine-x86.txt
fi
tree=$root/build/$preset   # the Windows tree of that architecture
prefix=$tree/wineprefix-main
bin=$tree/bin
step="setting up"
trap 'rc=$?; [ $rc -eq 0 ] || echo "demo FAILED while $step (exit code $rc); see the lines above" >&2' EXIT
say() { printf '\n== %s\n' "$*"; }

# Runs a long step with its output in LOG and shows how far it is: its output's latest
# line and the seconds so far, rewritten in place on a terminal, a line every 10 s otherwise.
with_progress() {
  local log=$1 pid rc=0 line shown='' start=$SECONDS next=10 width=90
  shift
  # A rewritten line must not wrap, or the terminal keeps every earlier one.
  [ -t 1 ] && width=$(( $(tput cols 2>/dev/null || echo 80) - 8 ))
  # In a process group of its own, which an interrupt ends whole (a background command
  # of a script ignores the terminal's Ctrl-C itself).
  setsid "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  trap 'kill -TERM -- -"$pid" 2>/dev/null; exit 130' INT TERM
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    line=$(tail -n 1 "$log" 2>/dev/null | tr -d '\r' | cut -c1-"$width")
    if [ -t 1 ]; then
      printf '\r\033[K  %3ds  %s' $((SECONDS - start)) "$line"
    elif [ $((SECONDS - start)) -ge $next ]; then
      [ "$line" != "$shown" ] && printf '  %3ds  %s\n' $((SECONDS - start)) "$line"
      shown=$line next=$((next + 10))
    fi
  done
  wait "$pid" || rc=$?
  trap - INT TERM
  if [ -t 1 ]; then printf '\r\033[K'; fi
  return $rc
}

step="installing the packages it needs (scripts/setup.sh)"
scripts/setup.sh
if ! grep -qs 'add_executable(TarvoCleanupUtil' program/CMakeLists.txt; then
  # A tree without the program yet: the job it had before, the shipped document read
  # through the real Cleanup.dll and MSXML.
  echo "this tree does not build TarvoCleanupUtil.exe yet: reading the shipped document instead"
  cmake --preset mingw64 >/dev/null
  cmake --build --preset mingw64 -j "$(nproc)"
  tools/wine-env.sh setup "$prefix" >/dev/null
  trap 'tools/wine-env.sh cleanup "$prefix"' EXIT
  tools/wine-env.sh run "$prefix" "$bin/cleanup-probe.exe" "Z:$(echo "$root/data/ONDIXCONFIG.XML" | tr / '\\')"
  exit
fi
step="building the $arch Windows binaries"
say "Building the $arch Windows binaries"
cmake --preset $preset >/dev/null
build_log=$root/build/${out##*/}-build.log
with_progress "$build_log" cmake --build --preset $preset -j "$(nproc)" --target TarvoCleanupUtil tarvo-planter ||
  { tail -40 "$build_log"; exit 1; }
echo "built (the build's output: $build_log)"
for exe in TarvoCleanupUtil.exe Cleanup.dll difxapi.dll tarvo-planter.exe; do
  [ -f "$bin/$exe" ] || { echo "the build made no $bin/$exe" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
step="making a fresh Wine prefix"
if [ "$arch" = x86_64 ]; then say "A fresh Wine prefix: $prefix"; else say "A fresh 32-bit Wine prefix: $prefix"; fi
tools/wine-env.sh setup "$prefix" --arch $winearch >/dev/null
trap 'rc=$?; tools/wine-env.sh cleanup "$prefix"; [ $rc -eq 0 ] || echo "demo FAILED while $step (exit code $rc); see the lines above" >&2' EXIT

step="planting the demo machine"
say "Planting the demo machine ($(grep -cvE '^(#|$|windows |architecture )' "$desc") items of $desc)"
TARVO_BIN=$bin with_progress "$out/plant.txt" tools/plant.sh "$prefix" "$desc" || { cat "$out/plant.txt"; exit 1; }
grep -v '^plant.sh: ' "$out/plant.txt" | tr -d '\r' || true
TARVO_BIN=$bin tools/inventory.sh "$prefix" "$desc" >"$out/inventory-before.txt"
if grep -qv '^present' "$out/inventory-before.txt"; then
  grep -v '^present' "$out/inventory-before.txt" >&2
  echo "the planted machine lacks the items above" >&2
  exit 1
fi
echo "every item is in place ($(wc -l <"$out/inventory-before.txt") present)"

step="running TarvoCleanupUtil.exe silent"
say "Running TarvoCleanupUtil.exe silent"
# A silent run shows no window, except a warning box when it cannot go on; such a box
# is answered (and the log says what it was), so the job never waits for a person.
set +e
timeout 900 tools/answer-boxes.sh "$prefix" "Tarvo Clean Uninstall Utility|Tarvo CleanUninstall Utility" \
  "$bin/TarvoCleanupUtil.exe" silent >"$out/console.txt" 2>&1
rc=$?
set -e
echo "TarvoCleanupUtil.exe ended with exit code $rc"
[ $rc -ne 124 ] || { echo "the run did not end within 15 minutes" >&2; exit 1; }

step="reading the machine after the run"
TARVO_BIN=$bin tools/inventory.sh "$prefix" "$desc" >"$out/inventory-after.txt"
temp=$(tools/wine-env.sh run "$prefix" cmd /c echo %TEMP% | tr -d '\r')
temp_unix=$(tools/wine-env.sh run "$prefix" winepath -u "$temp" 2>/dev/null | tr -d '\r')
for f in TarvoCleanupUtility.log report.xml report.xml.xsl report.html ONDIXCONFIG.XML; do
  [ -f "$temp_unix/$f" ] && cp "$temp_unix/$f" "$out/$f"
done
[ -f "$out/TarvoCleanupUtility.log" ] || { echo "the run wrote no log in $temp" >&2; exit 1; }

step="summing up"
say "What the run did"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
args=("$(winpath "$desc")" "$(winpath "$root/data/ONDIXCONFIG.XML")" "$(winpath "$out/inventory-before.txt")"
      "$(winpath "$out/inventory-after.txt")" "$(winpath "$out/TarvoCleanupUtility.log")")
[ -f "$out/report.xml" ] && args+=("$(winpath "$out/report.xml")")
tools/wine-env.sh run "$prefix" "$bin/tarvo-planter.exe" summary "${args[@]}" | tr -d '\r' | tee "$out/summary.txt"

say "Result"
log=$out/TarvoCleanupUtility.log
if grep -q 'Ondix Not Removed Successfully' "$log"; then
  echo "The run stopped: the install manager's uninstaller failed, so nothing else was removed."
elif grep -q '^Info::Main::ONDIXCONFIGXML Path is:' "$log" && [ ! -f "$out/report.xml" ]; then
  echo "The run wrote no report: see the log for why."
fi
if [ -f "$out/report.xml" ]; then
  # The run's result folds the components' results: any Fail, else any Warn, else success.
  results=$(iconv -f UTF-16LE -t UTF-8 "$out/report.xml" | grep -o '<result>[A-Za-z]*</result>' || true)
  if grep -q '>Fail<' <<<"$results"; then
    echo "The TarvoCleanupUtility has not completed successfully."
  elif grep -q '>Warn<' <<<"$results"; then
    echo "The TarvoCleanupUtility has completed with warnings."
  else
    echo "The TarvoCleanupUtility has successfully completed."
  fi
fi
if grep -q 'TAKEN THOUGH NOT NAMED' "$out/summary.txt"; then
  echo "WARNING: the run removed things the configuration document does not name (marked TAKEN above)." >&2
  exit 1
fi

say "Where things are"
echo "log:          $out/TarvoCleanupUtility.log   (in the prefix: $temp\\TarvoCleanupUtility.log)"
[ -f "$out/report.xml" ] && echo "report:       $out/report.xml"
[ -f "$out/report.html" ] && echo "report page:  $out/report.html"
echo "inventories:  $out/inventory-before.txt, $out/inventory-after.txt"
echo "console:      $out/console.txt   (what the program printed: the user hives it searched)"
echo "summary:      $out/summary.txt"
