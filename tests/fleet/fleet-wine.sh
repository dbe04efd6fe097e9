#!/usr/bin/env bash
# The fleet play under Wine: deploy/ansible's play adapted to the controller (fleet-wine.yml,
# connection local) over eight Wine prefixes standing for eight Windows machines
# (inventory.ini), each planted with the demo machine, Ansible running them side by side
# (--forks 8). Two machines differ: on host-07 another program holds one of the files the
# document removes, so the run leaves it; on host-08 another run of the cleanup is in progress
# (its mutex held throughout), so every try answers 1618, the play tries again after a delay and
# then fails the host. The play ends with tools/fleet_summary.py over the results it fetched;
# the script checks that the summary tells those two machines from the six alike.
#   fleet-wine.sh ROOT BINDIR PLANTER_BIN          the proof (prints PASS)
#   fleet-wine.sh ROOT BINDIR PLANTER_BIN --bench  the play's wall time over one prefix and over
#                                                  eight, all alike (prints both; never fails on a time)
# BINDIR holds tarvoclean.exe, difxapi.dll, tarvo-file-holder.exe and tarvo-mutex-holder.exe;
# PLANTER_BIN the x86_64 tarvo-planter.exe. ROOT receives the prefixes (removed at the end)
# and results/, the fetched items.json files, logs, the play's output and the summary (kept).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tools=$repo/tools
root=$(realpath -m "${1:?usage: fleet-wine.sh ROOT BINDIR PLANTER_BIN [--bench]}")
bindir=$(realpath "${2:?bindir}")
export TARVO_BIN=$(realpath "${3:?planter bin}")
mode=${4:-proof}
template=$root/template
results=$root/results
hosts=(host-01 host-02 host-03 host-04 host-05 host-06 host-07 host-08)
held_win='C:\Windows\System32\tvdispum.dll'
mutex=TarvoCleanupUtility
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
export ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=$root/ansible-tmp ANSIBLE_REMOTE_TEMP=$root/ansible-tmp

for exe in tarvoclean.exe difxapi.dll tarvo-file-holder.exe tarvo-mutex-holder.exe; do
  [ -f "$bindir/$exe" ] || { echo "FAIL: no $bindir/$exe"; exit 1; }
done
command -v ansible-playbook >/dev/null || { echo "FAIL: no ansible-playbook (scripts/setup.sh installs it)"; exit 1; }
# A machine's own computer name needs a UTS namespace: root's, or a user namespace of our own.
if unshare --uts true 2>/dev/null; then
  own_name=(unshare --uts)
elif unshare --user --map-root-user --uts true 2>/dev/null; then
  own_name=(unshare --user --map-root-user --uts)
else
  echo "FAIL: cannot give a prefix its own computer name (unshare --uts needs root or user namespaces)"
  exit 1
fi

stop_machines() {
  local h
  for h in "${hosts[@]}"; do
    [ -d "$root/$h" ] && WINEPREFIX=$root/$h wineserver -k 2>/dev/null
  done
}
# The machines, and the template's display they share.
stop_all() {
  stop_machines
  "$tools/wine-env.sh" cleanup "$template" >/dev/null 2>&1
}
remove_prefixes() {
  local h
  for h in "${hosts[@]}"; do rm -rf "${root:?}/$h" "$root/$h.display"; done
}
trap 'stop_all; remove_prefixes; rm -rf "$template" "$template.display" "$root/package" "$root/ansible-tmp"' EXIT

# The template: a fresh prefix planted with the demo machine, its server ended so that the
# registry is on disk.
step_start=$SECONDS
stop_all
remove_prefixes
rm -rf "$template" "$results" "$root/package"
mkdir -p "$root" "$results" "$root/ansible-tmp"
"$tools/wine-env.sh" setup "$template" >/dev/null || { echo "FAIL: no prefix"; exit 1; }
# Message boxes as windows of their own (no window manager under Xvfb).
"$tools/wine-env.sh" run "$template" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$tools/plant.sh" "$template" "$repo/data/demo-machine.txt" >"$root/plant.txt" 2>&1 ||
  { cat "$root/plant.txt"; echo "FAIL: planting failed"; exit 1; }
WINEPREFIX=$template wineserver -k 2>/dev/null
WINEPREFIX=$template wineserver -w 2>/dev/null
note "template planted in $((SECONDS - step_start)) s"

# The package the play lays on every machine.
mkdir -p "$root/package"
cp "$bindir/tarvoclean.exe" "$bindir/difxapi.dll" "$root/package/"

# A machine: a copy of the template (Wine's own libraries, which nothing of a run touches,
# linked rather than copied: 1.3 GB a copy otherwise), the template's display, and its own
# computer name. Wine takes the name from the host's name when a prefix's server starts, so
# each machine's server is started and the prefix booted in a namespace of its own bearing
# the machine's name; every later Wine process of the machine joins that server.
make_machine() {
  local h=$1 prefix=$root/$1
  python3 - "$template" "$prefix" <<'EOF'
import os, shutil, sys
src, dst = sys.argv[1], sys.argv[2]
def copy(s, d):
    with open(s, "rb") as f:
        head = f.read(0x50)
    if head[0x40:0x50] == b"Wine builtin DLL":
        os.link(s, d)
    else:
        shutil.copy2(s, d)
shutil.copytree(src, dst, symlinks=True, copy_function=copy)
EOF
  cp "$template.display" "$prefix.display"
  DISPLAY=$(cat "$template.display") WINEPREFIX=$prefix \
    "${own_name[@]}" sh -c 'hostname "$0" && wineserver -p && wine cmd /c exit' "${h^^}" >/dev/null 2>&1
}
machines_up() {
  local h pids=()
  for h in "$@"; do make_machine "$h" & pids+=($!); done
  wait "${pids[@]}"
  for h in "$@"; do
    name=$("$tools/wine-env.sh" run "$root/$h" cmd /c 'echo %COMPUTERNAME%' 2>/dev/null | tr -d '\r')
    [ "$name" = "${h^^}" ] || fail "$h calls itself '$name'"
  done
}

# Starts a Windows helper in a machine and waits for its ready file to say "held".
hold() {
  local h=$1 exe=$2 what=$3 ready
  mkdir -p "$root/$h/drive_c/hostile"
  cp "$bindir/$exe" "$root/$h/drive_c/hostile/"
  ready=$root/$h/drive_c/hostile/ready.txt
  rm -f "$ready"
  "$tools/wine-env.sh" run "$root/$h" "C:\\hostile\\$exe" "$what" 'C:\hostile\ready.txt' 900 >/dev/null 2>&1 &
  for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
  [ "$(cat "$ready" 2>/dev/null)" = held ] || fail "$h: $exe did not take $what: $(cat "$ready" 2>/dev/null)"
}

play() {
  local out=$1 start
  shift
  start=$EPOCHREALTIME
  ansible-playbook -i "$here/inventory.ini" "$here/fleet-wine.yml" --forks 8 \
    -e fleet_root="$root" -e tarvoclean_source="$root/package/" -e tarvoclean_results="$results" \
    -e tarvoclean_busy_retries=2 -e tarvoclean_busy_delay=5 "$@" >"$out" 2>&1
  play_rc=$?
  play_time=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
}

if [ "$mode" = --bench ]; then
  # Both sides on machines alike, booted, the program's library cache warm from the template.
  machines_up host-01
  play "$root/play-1.txt" --limit host-01
  one=$play_time
  [ $play_rc -eq 0 ] || fail "the play over one prefix ended with $play_rc (see $root/play-1.txt)"
  stop_machines
  remove_prefixes
  rm -rf "$results"
  mkdir -p "$results"
  machines_up "${hosts[@]}"
  play "$root/play-8.txt"
  eight=$play_time
  [ $play_rc -eq 0 ] || fail "the play over eight prefixes ended with $play_rc (see $root/play-8.txt)"
  printf 'fleet play wall time: 1 prefix %.1f s, 8 prefixes %.1f s (%d cores)\n' "$one" "$eight" "$(nproc)"
  awk -v a="$one" -v b="$eight" 'BEGIN { printf "ratio 8/1: %.2f\n", b / a }'
  [ $failures -eq 0 ] || exit 1
  exit 0
fi

step_start=$SECONDS
machines_up "${hosts[@]}"
note "eight machines made and booted in $((SECONDS - step_start)) s"
hold host-07 tarvo-file-holder.exe "$held_win"
hold host-08 tarvo-mutex-holder.exe "$mutex"
# What an earlier play left for host-08 on the controller: a clean run. This play's run writes no
# items.json (the machine is busy), and the summary must not take the old one for it.
mkdir -p "$results/host-08"
printf '{"command": "tarvoclean run", "started": "2026-01-05T09:00:00+00:00", "finished": "2026-01-05T09:00:02+00:00", "computer": "HOST-08", "build": "6.1.7601", "exitCode": 0, "counts": {}, "preCleanup": [], "components": []}\n' \
  >"$results/host-08/items.json"

play "$root/play.txt"
cp "$root/play.txt" "$results/play.txt"
note "the play ended with $play_rc after $(printf '%.1f' "$play_time") s"
sed -n '/^PLAY RECAP/,$p' "$root/play.txt"

# What Ansible says: host-08 tried again and failed with 1618; host-07 failed with items left;
# the six others done.
recap() { grep -E "^$1 +:" "$root/play.txt"; }
for h in host-01 host-02 host-03 host-04 host-05 host-06; do
  recap "$h" | grep -q 'failed=0' || fail "$h failed in the play: $(recap "$h")"
done
recap host-07 | grep -q 'failed=1' || fail "host-07 did not fail in the play: $(recap host-07)"
recap host-08 | grep -q 'failed=1' || fail "host-08 did not fail in the play: $(recap host-08)"
[ "$(grep -c 'FAILED - RETRYING: \[host-08\]' "$root/play.txt")" -eq 2 ] ||
  fail "host-08 was not tried again twice: $(grep -c 'FAILED - RETRYING: \[host-08\]' "$root/play.txt") retries"
grep -q 'FAILED - RETRYING: \[host-0[1-7]\]' "$root/play.txt" && fail "a host that was not busy was tried again"
grep -q 'tarvoclean ended with 1618 (another run was still in progress after the last try)' "$root/play.txt" ||
  fail "the play's message for host-08 is not the 1618 one"
[ $play_rc -eq 2 ] || fail "ansible-playbook ended with $play_rc, not 2 (failed hosts)"
grep -q 'Show the summary' "$root/play.txt" || fail "the play did not end with the summary"

# What the summary says, from the CSV it wrote at the end of the play.
csv=$results/summary.csv
[ -f "$csv" ] || { fail "the play wrote no $csv"; exit 1; }
python3 "$tools/fleet_summary.py" "$results" >"$results/summary.txt" 2>"$results/summary.err"
cat "$results/summary.txt"
python3 - "$csv" "$held_win" <<'EOF' || failures=$((failures + 1))
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8")))
held = sys.argv[2]
# Machines by name as Windows compares them: the runs name themselves HOST-0N, and the one that
# wrote no items.json is named by its folder, the inventory's host-0N.
machines = {r["machine"].upper(): r for r in rows if r["record"] == "machine"}
items = [r for r in rows if r["record"] == "item"]
bad = []
def check(ok, text):
    if not ok:
        bad.append(text)
alike = ["HOST-0%d" % i for i in range(1, 7)]
check(sorted(machines) == alike + ["HOST-07", "HOST-08"], "machines in the summary: %s" % sorted(machines))
if not bad:
    first = machines["HOST-01"]
    for m in alike:
        r = machines[m]
        check((r["exitCode"], r["removed"], r["left"], r["pendingRestart"]) ==
              (first["exitCode"], first["removed"], first["left"], first["pendingRestart"]),
              "%s differs from HOST-01: %s" % (m, r))
    check(first["exitCode"] in ("0", "3010"), "the six ended with %s" % first["exitCode"])
    busy = machines["HOST-08"]
    check((busy["exitCode"], busy["result"], busy["removed"], busy["file"]) ==
          ("1618", "another run in progress (no items.json)", "", "host-08/exit-code.txt"), "HOST-08: %s" % busy)
    left = machines["HOST-07"]
    check(left["exitCode"] == "1", "HOST-07 ended with %s" % left["exitCode"])
    check(int(left["left"]) > int(first["left"]) and int(left["removed"]) < int(first["removed"]),
          "HOST-07 removed %s and left %s, the six %s and %s" % (left["removed"], left["left"], first["removed"],
                                                                first["left"]))
    fold = lambda t: "\\".join(p for p in t.upper().split("\\") if p)
    named = [r for r in items if fold(r["target"]) == fold(held)]
    check(len(named) == 1 and named[0]["machineCount"] == "1" and named[0]["machines"] == "HOST-07 (failed 32)",
          "the held file's line: %s" % named)
    # Anything else still present is so on all seven machines that ran (Wine's, not a host's).
    for r in items:
        if r not in named:
            check(r["machineCount"] == "7", "an item still present on some machines only: %s" % r)
for b in bad:
    print("FAIL: summary: " + b)
sys.exit(1 if bad else 0)
EOF

if [ $failures -eq 0 ]; then
  echo "PASS: fleet play over ${#hosts[@]} prefixes"
else
  echo "$failures failure(s); the play's output is in $results/play.txt"
  exit 1
fi
