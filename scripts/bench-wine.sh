#!/usr/bin/env bash
# The real run's speed: the shipped TarvoCleanupUtil.exe, silent, under Wine,
# side by side with the batch file an administrator would run instead
# (tools/gen_batch.py) and with its limit, each on a copy of one freshly planted
# demo machine.
#
#   scripts/bench-wine.sh [PAIRS]     (default 5 pairs, x86_64; then the i686 build once)
#   scripts/bench-wine.sh --smoke     (one pair, x86_64 alone, nothing built, no extra figures)
#   scripts/bench-wine.sh --smoke-cli (one round of the command line's figures alone, nothing built)
#
# The limit is tarvo-limit.exe (bench/win32/LimitMain.cpp): the platform calls the
# run cannot avoid, for the same items in the same order, replayed from the call
# list that tarvo-call-list (bench/CallList.cpp) takes from the same run over the
# simulated machine loaded from the same description.
# One prefix is made and planted with data/demo-machine.txt, and kept as the
# planted copy; before every run a prefix is restored from it. The i686 pair runs
# where that build is for, 32-bit Windows: a 32-bit prefix planted with
# data/demo-machine-x86.txt by the i686 planter.
# A run's wall time goes from the start of its process to that process's end,
# with the prefix's server (wineserver -p, persistent) and Windows' services
# already up: the restored prefix is booted before the timing, so no side pays
# Wine's boot or shutdown. The old figure, to the end of the prefix's last
# process (the server started with -p0), is taken once per side and printed on
# its own line. After every pair the prefixes must hold the same state by the
# planter's inventory: a difference fails the script.
# The command line (tarvoclean.exe) on the same planted copy, x86_64: per round the silent program,
# `tarvoclean run` and `tarvoclean preview`, each on a restored prefix, in turning order; then
# `tarvoclean verify` alone on the cleaned machine (nothing left) and on the previewed one
# (everything there). The run beyond the silent program is what its results (items.json, the
# report's copies, the log's part), its leftover check and its console lines cost. The run must
# leave the program's machine, the preview the planted one; a difference fails the script.
# A benchmark: it reports figures and never fails on a time. BENCH_I686=0
# leaves out the i686 pair; TARVO_PROFILE_RUN=1 adds one profiled program run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
smoke=0
cli_only=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  pairs=1
  BENCH_I686=0
elif [ "${1:-}" = --smoke-cli ]; then
  smoke=1
  cli_only=1
  pairs=1
  BENCH_I686=0
else
  pairs=${1:-5}
fi
jobs=${BENCH_JOBS:-4}
# The smoke run (a test) uses the trees as they are built; the benchmark builds them.
if [ "$smoke" = 0 ]; then
  scripts/setup.sh >/dev/null
  for preset in mingw64 mingw32 linux-all; do
    cmake --preset "$preset" >/dev/null
  done
  for preset in mingw64 mingw32; do cmake --build --preset "$preset" -j "$jobs" >/dev/null; done
  cmake --build --preset linux-all --target tarvo-call-list -j "$jobs" >/dev/null
fi
call_list=${TARVO_CALL_LIST:-$root/build/linux-all/bin/tarvo-call-list}

work=$root/build/bench-wine
[ "$smoke" = 1 ] && work=$root/build/bench-wine-smoke
[ "$cli_only" = 1 ] && work=$root/build/bench-wine-cli-smoke
desc=$root/data/demo-machine.txt
desc32=$root/data/demo-machine-x86.txt
mkdir -p "$work"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64)
fail() { echo "bench-wine.sh: $*" >&2; exit 1; }
# Every Wine process of a prefix sees the prefix's display (tools/wine-env.sh).
use_display() {
  DISPLAY=$(tools/wine-env.sh display "$work/$1") || fail "no display for $1"
  export DISPLAY
}
# However the script ends: no server (they are persistent) and no display left behind.
stop_all() {
  for name in program batch limit clirun clipreview program32 batch32 limit32; do
    if [ -d "$work/$name" ]; then WINEPREFIX=$work/$name wineserver -k 2>/dev/null || true; fi
  done
  for name in program program32; do tools/wine-env.sh cleanup "$work/$name" >/dev/null 2>&1 || true; done
}
trap stop_all EXIT
grep -qE '^file .*\| held( |$)' "$desc" "$desc32" && fail "a held file cannot be restored from a copy of the prefix"

python3 tools/gen_batch.py -o "$work/cleanup.bat" 2>"$work/refused.txt"
batch_win="Z:$(echo "$work/cleanup.bat" | tr / '\\')"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
# The limit's call lists: the run's changes over the simulated machine of each description.
if [ "$cli_only" = 0 ]; then
  [ -x "$call_list" ] || fail "no $call_list (build the linux-all tree's tarvo-call-list)"
  "$call_list" "$desc" >"$work/calls.txt" || fail "tarvo-call-list failed on $desc"
fi
[ "${BENCH_I686:-1}" = 1 ] && { "$call_list" "$desc32" >"$work/calls32.txt" || fail "tarvo-call-list failed on $desc32"; }

# One planted prefix and its copy: by default a 64-bit one with the demo machine; with
# "i686" a 32-bit one with the 32-bit demo machine, planted by the i686 planter. Every
# side's prefix is restored from this one copy (and shares its display).
plant() {
  local name=$1 arch=${2:-x86_64} d=$desc tree=mingw64 winearch=win64 loader=$wine64
  [ "$arch" = i686 ] && d=$desc32 tree=mingw32 winearch=win32 loader=wine
  tools/wine-env.sh setup "$work/$name" --arch $winearch >/dev/null
  TARVO_BIN=$root/build/$tree/bin tools/plant.sh "$work/$name" "$d" >"$work/$name.plant.log" 2>&1 ||
    fail "planting $name failed: $(tail -5 "$work/$name.plant.log")"
  # The planted processes end so that the server exits by itself and saves the registry
  # before the copy is taken; every restore starts them again.
  use_display "$name"
  for exe in "${processes[@]}"; do
    WINEPREFIX=$work/$name "$loader" taskkill /f /im "${exe##*\\}" >/dev/null 2>&1 || true
  done
  WINEPREFIX=$work/$name wineserver -w
  rm -rf "$work/$name.planted"
  cp -a "$work/$name" "$work/$name.planted"
}
# Another side's prefix, restored from the copy planted as $2.
share() {
  rm -rf "${work:?}/$1.planted"
  ln -s "$work/$2.planted" "$work/$1.planted"
  cp "$work/$2.display" "$work/$1.display"
}

# The description's running processes, started again in a restored prefix (both demo
# machines run the same ones; in a 32-bit prefix they are the i686 sleeper its planter laid).
mapfile -t processes < <(awk -F' [|] ' '/^process / { sub(/^process /, "", $1); print $1 }' "$desc")
mapfile -t processes32 < <(awk -F' [|] ' '/^process / { sub(/^process /, "", $1); print $1 }' "$desc32")
[ "${processes[*]}" = "${processes32[*]}" ] || fail "the two demo machines run different processes"
start_processes() {
  local name=$1 arch=${2:-x86_64} exe loader=$wine64
  export WINEPREFIX=$work/$name
  use_display "$name"
  [ "$arch" = i686 ] && loader=wine
  for exe in "${processes[@]}"; do
    "$loader" "$exe" 3600 >/dev/null 2>&1 &
  done
  for exe in "${processes[@]}"; do
    for _ in $(seq 1 100); do
      "$loader" tasklist 2>/dev/null | tr -d '\r' | grep -qi "^${exe##*\\}" && break
      sleep 0.1
    done
  done
}

# A prefix as planted; unless "bare", with its server up and the description's processes
# running (built for $2, default x86_64), as on the machine being cleaned. The server is
# persistent (-p) and the prefix booted (Windows' services up) before anything is timed;
# with "shutdown" as $3 it is started with -p0 instead, so that the prefix shuts down after
# its last process (the old figure's setting).
restore() {
  local name=$1 loader=$wine64
  [ "${2:-}" = i686 ] && loader=wine
  WINEPREFIX=$work/$name wineserver -k 2>/dev/null || true
  WINEPREFIX=$work/$name wineserver -w 2>/dev/null || true
  rm -rf "${work:?}/$name"
  cp -a "$work/$name.planted/." "$work/$name"
  [ "${2:-}" = bare ] && return
  [ -f "$work/$name.display" ] && export DISPLAY=$(cat "$work/$name.display")
  if [ "${3:-}" = shutdown ]; then
    WINEPREFIX=$work/$name wineserver -p0 >/dev/null 2>&1
  else
    WINEPREFIX=$work/$name wineserver -p >/dev/null 2>&1
    WINEPREFIX=$work/$name "$loader" cmd /c exit >/dev/null 2>&1 || true
  fi
  start_processes "$name" "${2:-x86_64}"
}

now() { date +%s.%N; }
seconds() { calc "$2 - $1"; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# Runs its arguments in the prefix and prints the wall time from the start of the process to
# its end (the prefix stays up: its server is persistent).
timed() {
  local name=$1
  shift
  export WINEPREFIX=$work/$name
  use_display "$name"
  local start end
  start=$(now)
  "$@" >"$work/$name.out" 2>&1 || true
  end=$(now)
  seconds "$start" "$end"
}
# The same, until the end of the prefix's last process (wineserver -w; the server started with -p0).
timed_to_shutdown() {
  local name=$1
  shift
  export WINEPREFIX=$work/$name
  [ -f "$work/$name.display" ] && export DISPLAY=$(cat "$work/$name.display")
  local start end
  start=$(now)
  "$@" >"$work/$name.out" 2>&1 || true
  wineserver -w
  end=$(now)
  seconds "$start" "$end"
}

inventory() {
  local d=$desc tree=mingw64
  [ "$2" = i686 ] && d=$desc32 tree=mingw32
  TARVO_BIN=$root/build/$tree/bin tools/inventory.sh "$work/$1" "$d" >"$work/$1.inventory.$2"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Both ends of one pair, and the limit, must leave the same machine.
compare() {
  local program=${2:-program} other=${3:-batch} what=${4:-the batch file}
  if ! diff "$work/$program.inventory.$1" "$work/$other.inventory.$1" >"$work/diff.$other.$1"; then
    echo "pair $1: the program and $what left different machines:"
    cat "$work/diff.$other.$1"
    different=1
  fi
}

echo "planting a prefix with $(basename "$desc") ..."
plant program
share batch program
share limit program
different=0
calls_win=$(winpath "$work/calls.txt")
limit_exe=$root/build/mingw64/bin/tarvo-limit.exe
program_exe=$root/build/mingw64/bin/TarvoCleanupUtil.exe
# The profiled build of the same program (TARVO_PROFILE=ON in the mingw64 preset), for the profiled run.
profiled_exe=$root/build/mingw64/bin/profiled/TarvoCleanupUtil.exe
[ -f "$program_exe" ] || fail "no $program_exe"
[ "$cli_only" = 1 ] || [ -f "$limit_exe" ] || fail "no $limit_exe"

if [ "$smoke" = 0 ]; then
  # Wine's own costs on a planted prefix: booting it and shutting it down (cmd /c exit,
  # no server running), and in the old figure's setting (server up, -p0, the planted
  # processes running) the least a run cost there: one command that ends those processes.
  boot=() floor=()
  for i in 1 2 3; do
    restore batch bare
    boot+=("$(WINEPREFIX=$work/batch timed_to_shutdown batch "$wine64" cmd /c exit)")
    restore batch x86_64 shutdown
    if [ ${#processes[@]} -gt 0 ]; then
      floor+=("$(timed_to_shutdown batch "$wine64" taskkill /f /im "${processes[0]##*\\}")")
    else
      floor+=("$(timed_to_shutdown batch "$wine64" cmd /c exit)")
    fi
  done
  wine_boot=$(printf '%s\n' "${boot[@]}" | median)
  wine_own=$(printf '%s\n' "${floor[@]}" | median)
  printf "Wine's own boot and shutdown of a prefix (cmd /c exit): %.2f s (runs: %s)\n" "$wine_boot" "${boot[*]}"
  printf "Wine's own cost with the server up, to the prefix's shutdown (one taskkill): %.2f s (runs: %s)\n" \
    "$wine_own" "${floor[*]}"
fi

# The command line's rounds: the silent program, `tarvoclean run` and `tarvoclean preview`, each
# on a restored, booted prefix; then verify alone on the cleaned and on the previewed prefix.
cli_exe=$root/build/mingw64/bin/tarvoclean.exe
[ -f "$cli_exe" ] || fail "no $cli_exe"
share clirun program
share clipreview program
cli_rounds=${BENCH_CLI_ROUNDS:-$pairs}
cli_prog=() cli_run=() cli_preview=() cli_verify_clean=() cli_verify_planted=() cli_process=()
# Exit code and record of a command, from its results folder in the prefix.
cli_result() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(d["exitCode"], d["counts"]["removed"], d["counts"]["would-remove"])' \
    "$work/$1/drive_c/bench/$2/items.json" 2>/dev/null || echo "none"
}
run_cli_side() {
  case $1 in
    program) timed program "$wine64" "$program_exe" silent ;;
    clirun) timed clirun "$wine64" "$cli_exe" run /out 'C:\bench\run' ;;
    clipreview) timed clipreview "$wine64" "$cli_exe" preview /out 'C:\bench\preview' ;;
  esac
}
for i in $(seq 1 "$cli_rounds"); do
  jobs_up=()
  for side in program clirun clipreview; do
    restore "$side" &
    jobs_up+=($!)
  done
  wait "${jobs_up[@]}"
  # Wine's own cost of one process on the booted prefix (its start and end, nothing done).
  cli_process+=("$(timed clipreview "$wine64" cmd /c exit)")
  [ "$i" = 1 ] && inventory clipreview planted
  case $((i % 3)) in
    1) order="program clirun clipreview" ;;
    2) order="clirun clipreview program" ;;
    0) order="clipreview program clirun" ;;
  esac
  for side in $order; do
    t=$(run_cli_side "$side")
    case $side in
      program) cli_prog+=("$t") ;;
      clirun) cli_run+=("$t") ;;
      clipreview) cli_preview+=("$t") ;;
    esac
  done
  cli_verify_clean+=("$(timed clirun "$wine64" "$cli_exe" verify /out 'C:\bench\verify')")
  cli_verify_planted+=("$(timed clipreview "$wine64" "$cli_exe" verify /out 'C:\bench\verify')")
  jobs_up=()
  for side in program clirun clipreview; do
    inventory "$side" "cli.$i" &
    jobs_up+=($!)
  done
  wait "${jobs_up[@]}"
  compare "cli.$i" program clirun "tarvoclean run"
  if ! diff "$work/clipreview.inventory.planted" "$work/clipreview.inventory.cli.$i" >"$work/diff.clipreview.$i"; then
    echo "round $i: the preview changed the planted machine:"
    cat "$work/diff.clipreview.$i"
    different=1
  fi
  printf 'round %d: program %.2f s, tarvoclean run %.2f s, preview %.2f s, verify %.2f s (cleaned) %.2f s (planted); run %s, preview %s (exit code, removed, would-remove)\n' \
    "$i" "${cli_prog[-1]}" "${cli_run[-1]}" "${cli_preview[-1]}" "${cli_verify_clean[-1]}" "${cli_verify_planted[-1]}" \
    "$(cli_result clirun run)" "$(cli_result clipreview preview)"
done
cp_m=$(printf '%s\n' "${cli_prog[@]}" | median)
cr_m=$(printf '%s\n' "${cli_run[@]}" | median)
cv_m=$(printf '%s\n' "${cli_preview[@]}" | median)
cvc_m=$(printf '%s\n' "${cli_verify_clean[@]}" | median)
cvp_m=$(printf '%s\n' "${cli_verify_planted[@]}" | median)
proc_m=$(printf '%s\n' "${cli_process[@]}" | median)
printf 'command line, median of %d: program %.2f s, tarvoclean run %.2f s, preview %.2f s, verify %.2f s (cleaned) %.2f s (planted); one Wine process %.2f s\n' \
  "$cli_rounds" "$cp_m" "$cr_m" "$cv_m" "$cvc_m" "$cvp_m" "$proc_m"
printf 'the run beyond the silent program (results, leftover check, console): %.2f s, %.3f of the program beyond one Wine process\n' \
  "$(calc "$cr_m - $cp_m")" "$(calc "($cr_m - $cp_m) / ($cp_m - $proc_m)")"
if [ "$different" -eq 0 ]; then
  echo "cli end states: tarvoclean run left the program's machine, the preview the planted one, in every round"
fi
printf 'ratio preview/run: %.3f\n' "$(calc "$cv_m / $cr_m")"
if [ "$cli_only" = 1 ]; then
  [ "$different" -eq 0 ] || exit 1
  exit 0
fi

# Every pair: the program, the batch file and the limit, each on a restored, booted prefix.
# The order turns with every pair, so that none always meets a warm cache.
program_times=()
batch_times=()
limit_times=()
run_side() {
  case $1 in
    program) timed program "$wine64" "$program_exe" silent ;;
    batch) timed batch "$wine64" cmd /c "$batch_win" ;;
    limit) timed limit "$wine64" "$limit_exe" "$calls_win" ;;
  esac
}
for i in $(seq 1 "$pairs"); do
  # The three prefixes are restored and booted side by side, before anything is timed.
  jobs_up=()
  for side in program batch limit; do
    restore "$side" &
    jobs_up+=($!)
  done
  wait "${jobs_up[@]}"
  case $((i % 3)) in
    1) order="program batch limit" ;;
    2) order="batch limit program" ;;
    0) order="limit program batch" ;;
  esac
  for side in $order; do
    t=$(run_side "$side")
    case $side in
      program) p=$t ;;
      batch) b=$t ;;
      limit) l=$t ;;
    esac
  done
  jobs_up=()
  for side in program batch limit; do
    inventory "$side" "$i" &
    jobs_up+=($!)
  done
  wait "${jobs_up[@]}"
  compare "$i"
  compare "$i" program limit "the limit"
  program_times+=("$p")
  batch_times+=("$b")
  limit_times+=("$l")
  printf 'pair %d: program %.2f s, batch %.2f s, limit %.2f s\n' "$i" "$p" "$b" "$l"
done
cp "$work/limit.out" "$work/limit-calls.txt"
pm=$(printf '%s\n' "${program_times[@]}" | median)
bm=$(printf '%s\n' "${batch_times[@]}" | median)
lm=$(printf '%s\n' "${limit_times[@]}" | median)
removed=$(grep -c '^absent' "$work/program.inventory.1" || true)
kept=$(grep -c '^present' "$work/program.inventory.1" || true)
printf 'median: program %.2f s, batch %.2f s, limit %.2f s (demo machine: %d items removed, %d left)\n' \
  "$pm" "$bm" "$lm" "$removed" "$kept"
echo "the limit's calls (last run): $(tr -d '\r' <"$work/limit-calls.txt" | tail -1)"
if [ "$different" -eq 0 ]; then
  echo "end states: the program, the batch file and the limit left the same machine in every pair"
fi

if [ "$smoke" = 0 ]; then
  # The old figure: to the end of the prefix's last process, once per side.
  restore program x86_64 shutdown
  op=$(timed_to_shutdown program "$wine64" "$program_exe" silent)
  restore batch x86_64 shutdown
  ob=$(timed_to_shutdown batch "$wine64" cmd /c "$batch_win")
  printf 'to the prefix'"'"'s shutdown (as before, once each): program %.2f s, batch %.2f s, ratio %.3f\n' \
    "$op" "$ob" "$(calc "$op / $ob")"
fi

if [ "${TARVO_PROFILE_RUN:-0}" = 1 ]; then
  restore program
  rm -f "$work/profile.txt"
  [ -f "$profiled_exe" ] || fail "no $profiled_exe"
  TARVO_PROFILE="Z:$(echo "$work/profile.txt" | tr / '\\')" timed program "$wine64" "$profiled_exe" silent >/dev/null
  echo "profile of one program run: $work/profile.txt"
fi

if [ "${BENCH_I686:-1}" = 1 ]; then
  # The i686 build, once, on 32-bit Windows: a 32-bit prefix planted with the 32-bit demo
  # machine; the batch runs under the prefix's (32-bit) cmd. All sides are 32-bit.
  program32=$root/build/mingw32/bin/TarvoCleanupUtil.exe
  limit32=$root/build/mingw32/bin/tarvo-limit.exe
  [ -f "$program32" ] || fail "no $program32"
  [ -f "$limit32" ] || fail "no $limit32"
  echo "planting a 32-bit prefix with $(basename "$desc32") ..."
  plant program32 i686
  share batch32 program32
  share limit32 program32
  restore program32 i686
  restore batch32 i686
  restore limit32 i686
  p=$(timed program32 wine "$program32" silent)
  b=$(timed batch32 wine cmd /c "$batch_win")
  l=$(timed limit32 wine "$limit32" "$(winpath "$work/calls32.txt")")
  inventory program32 i686
  inventory batch32 i686
  inventory limit32 i686
  compare i686 program32 batch32
  compare i686 program32 limit32 "the limit"
  removed32=$(grep -c '^absent' "$work/program32.inventory.i686" || true)
  printf 'i686 once, 32-bit prefix: program %.2f s, batch %.2f s, limit %.2f s, program/batch %.3f, program/limit %.3f (32-bit demo machine: %d items removed)\n' \
    "$p" "$b" "$l" "$(calc "$p / $b")" "$(calc "$p / $l")" "$removed32"
fi

printf 'limit: %.2f s\n' "$lm"
printf 'ratio program/limit: %.3f\n' "$(calc "$pm / $lm")"
printf 'ratio program/batch: %.3f\n' "$(calc "$pm / $bm")"
[ "$different" -eq 0 ] || exit 1
