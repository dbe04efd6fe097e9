#!/usr/bin/env bash
# The real run's speed: the shipped TarvoCleanupUtil.exe, silent, under Wine,
# side by side with the batch file an administrator would run instead
# (tools/gen_batch.py), each on a freshly planted demo machine.
#
#   scripts/bench-wine.sh [PAIRS]     (default 5 pairs, x86_64; then the i686 build once)
#
# Two prefixes are made and planted with data/demo-machine.txt once, and kept
# as planted copies; before every run the prefix is restored from its copy.
# The i686 pair runs where that build is for, 32-bit Windows: two 32-bit
# prefixes planted with data/demo-machine-x86.txt by the i686 planter.
# A run's wall time goes from the start of its process to the end of the
# prefix's last process (wineserver -w, the server started with -p0 so it does
# not linger). After every pair both prefixes must hold the same state by the
# planter's inventory: a difference fails the script. Wine's own start and
# shutdown (cmd /c exit on a planted prefix) is measured separately.
# A benchmark: it reports figures and never fails on a time. BENCH_I686=0
# leaves out the i686 pair; TARVO_PROFILE_RUN=1 adds one profiled program run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
pairs=${1:-5}
scripts/setup.sh >/dev/null
for preset in mingw64 mingw32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

work=$root/build/bench-wine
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
grep -qE '^file .*\| held( |$)' "$desc" "$desc32" && fail "a held file cannot be restored from a copy of the prefix"

python3 tools/gen_batch.py --store-entries none -o "$work/cleanup.bat" 2>"$work/refused.txt"
batch_win="Z:$(echo "$work/cleanup.bat" | tr / '\\')"

# One planted prefix and its copy: by default a 64-bit one with the demo machine; with
# "i686" a 32-bit one with the 32-bit demo machine, planted by the i686 planter.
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

# A prefix as planted; unless "bare", with its server up (not lingering after the last
# process, -p0) and the description's processes running (built for $2, default x86_64),
# as on the machine being cleaned.
restore() {
  local name=$1
  WINEPREFIX=$work/$name wineserver -k 2>/dev/null || true
  WINEPREFIX=$work/$name wineserver -w 2>/dev/null || true
  rm -rf "${work:?}/$name"
  cp -a "$work/$name.planted" "$work/$name"
  [ "${2:-}" = bare ] && return
  WINEPREFIX=$work/$name wineserver -p0
  start_processes "$name" "${2:-x86_64}"
}

now() { date +%s.%N; }
seconds() { calc "$2 - $1"; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# Runs its arguments in the prefix and prints the wall time until the prefix's last process ended.
timed() {
  local name=$1
  shift
  export WINEPREFIX=$work/$name
  use_display "$name"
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
  WINEPREFIX=$work/$1 wineserver -w
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Both ends of one pair must leave the same machine.
compare() {
  local program=${2:-program} batch=${3:-batch}
  if ! diff "$work/$program.inventory.$1" "$work/$batch.inventory.$1" >"$work/diff.$1"; then
    echo "pair $1: the program and the batch file left different machines:"
    cat "$work/diff.$1"
    different=1
  fi
}

echo "planting two prefixes with $(basename "$desc") ..."
plant program
plant batch
different=0

# Wine's own costs on a planted prefix: booting it and shutting it down (cmd /c exit,
# no server running), and in the runs' own setting (server up, the planted processes
# running) the least a run can cost: one command that ends those processes.
boot=() floor=()
for i in 1 2 3; do
  restore batch bare
  boot+=("$(WINEPREFIX=$work/batch timed batch "$wine64" cmd /c exit)")
  restore batch
  if [ ${#processes[@]} -gt 0 ]; then
    floor+=("$(timed batch "$wine64" taskkill /f /im "${processes[0]##*\\}")")
  else
    floor+=("$(timed batch "$wine64" cmd /c exit)")
  fi
done
wine_boot=$(printf '%s\n' "${boot[@]}" | median)
wine_own=$(printf '%s\n' "${floor[@]}" | median)
printf "Wine's own boot and shutdown of a prefix (cmd /c exit): %.2f s (runs: %s)\n" "$wine_boot" "${boot[*]}"
printf "Wine's own cost in a run's setting (one taskkill, then the prefix's shutdown): %.2f s (runs: %s)\n" \
  "$wine_own" "${floor[*]}"

program_exe=$root/build/mingw64/bin/TarvoCleanupUtil.exe
# The profiled build of the same program (TARVO_PROFILE=ON in the mingw64 preset), for the profiled run.
profiled_exe=$root/build/mingw64/bin/profiled/TarvoCleanupUtil.exe
[ -f "$program_exe" ] || fail "no $program_exe"
program_times=()
batch_times=()
for i in $(seq 1 "$pairs"); do
  restore program
  restore batch
  # Alternate which goes first, so neither always meets a warm cache.
  if [ $((i % 2)) -eq 1 ]; then
    p=$(timed program "$wine64" "$program_exe" silent)
    b=$(timed batch "$wine64" cmd /c "$batch_win")
  else
    b=$(timed batch "$wine64" cmd /c "$batch_win")
    p=$(timed program "$wine64" "$program_exe" silent)
  fi
  inventory program "$i"
  inventory batch "$i"
  compare "$i"
  program_times+=("$p")
  batch_times+=("$b")
  printf 'pair %d: program %.2f s, batch %.2f s\n' "$i" "$p" "$b"
done
pm=$(printf '%s\n' "${program_times[@]}" | median)
bm=$(printf '%s\n' "${batch_times[@]}" | median)
removed=$(grep -c '^absent' "$work/program.inventory.1" || true)
kept=$(grep -c '^present' "$work/program.inventory.1" || true)
printf 'median: program %.2f s, batch %.2f s (demo machine: %d items removed, %d left)\n' "$pm" "$bm" "$removed" "$kept"
printf "beyond Wine's own cost: program %.2f s, batch %.2f s, ratio %.3f\n" \
  "$(calc "$pm - $wine_own")" "$(calc "$bm - $wine_own")" "$(calc "($pm - $wine_own) / ($bm - $wine_own)")"

if [ "${TARVO_PROFILE_RUN:-0}" = 1 ]; then
  restore program
  rm -f "$work/profile.txt"
  [ -f "$profiled_exe" ] || fail "no $profiled_exe"
  TARVO_PROFILE="Z:$(echo "$work/profile.txt" | tr / '\\')" timed program "$wine64" "$profiled_exe" silent >/dev/null
  echo "profile of one program run: $work/profile.txt"
fi

if [ "${BENCH_I686:-1}" = 1 ]; then
  # The i686 build, once, on 32-bit Windows: two 32-bit prefixes planted with the 32-bit
  # demo machine; the batch runs under the prefix's (32-bit) cmd. Both sides are 32-bit.
  program32=$root/build/mingw32/bin/TarvoCleanupUtil.exe
  [ -f "$program32" ] || fail "no $program32"
  echo "planting two 32-bit prefixes with $(basename "$desc32") ..."
  plant program32 i686
  plant batch32 i686
  restore program32 i686
  restore batch32 i686
  p=$(timed program32 wine "$program32" silent)
  b=$(timed batch32 wine cmd /c "$batch_win")
  inventory program32 i686
  inventory batch32 i686
  compare i686 program32 batch32
  removed32=$(grep -c '^absent' "$work/program32.inventory.i686" || true)
  printf 'i686 once, 32-bit prefix: program %.2f s, batch %.2f s, ratio %.3f (32-bit demo machine: %d items removed)\n' \
    "$p" "$b" "$(calc "$p / $b")" "$removed32"
fi

for name in program batch program32 batch32; do tools/wine-env.sh cleanup "$work/$name" >/dev/null 2>&1 || true; done
printf 'ratio program/batch: %.3f\n' "$(calc "$pm / $bm")"
[ "$different" -eq 0 ] || exit 1
