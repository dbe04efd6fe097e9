#!/usr/bin/env bash
# tarvo-sim-run --preview over a machine description: the silent run through the preview
# leaves the machine as it was (the front end compares the machine's whole state, the log and
# the scratch folder aside), prints what it would change and run, and what it says would be
# gone is what a real silent run on the same machine takes away (the two inventories after), and
# the items it records as would-remove are the items the run records as taken (kind and target).
#   sim_run_preview.sh TARVO_SIM_RUN DESCRIPTION
set -uo pipefail
run=${1:?tarvo-sim-run} desc=${2:?description}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$run" --preview --out "$out/preview" "$desc" >"$out/preview.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the preview ended with $rc"
grep -q "the machine is unchanged by the preview" "$out/preview.txt" || fail "no unchanged machine: $(grep '^Machine changed' "$out/preview.txt" | head -5)"
grep -q '^Run: TarvoCleanupUtil silent, through the preview' "$out/preview.txt" || fail "not run through the preview"
grep -q '^change: delete key HKEY_' "$out/preview.txt" || fail "no key it would delete"
grep -q '^change: delete \(file\|folder\)' "$out/preview.txt" || fail "no file or folder it would delete"
grep -q '^would run: .*Setup.exe" -UNINSTALL ALL$' "$out/preview.txt" || fail "the install manager's uninstaller is not among what it would run"
grep -q '^would run: .*msiexec.exe /x {' "$out/preview.txt" || fail "no product it would remove"

"$run" --silent --out "$out/run" "$desc" >"$out/run.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the real run ended with $rc"
cmp -s "$out/preview/inventory-before.txt" "$out/run/inventory-before.txt" || fail "the two runs began on different machines"
diff "$out/run/inventory-after.txt" "$out/preview/inventory-after.txt" >"$out/diff.txt" ||
  fail "what the preview would remove differs from what the run removes: $(head -10 "$out/diff.txt")"
grep -q '^absent' "$out/run/inventory-after.txt" || fail "the real run removed nothing"
# The equal set, read as the Wine suite reads tarvoclean's items.json.
items_py=$(dirname "$0")/../tarvoclean/items.py
for side in preview run; do
  [ -s "$out/$side/report.items.json" ] || fail "the $side wrote no report.items.json"
done
[ -n "$(python3 "$items_py" set "$out/preview/report.items.json" would-remove)" ] ||
  fail "the preview records no item as would-remove"
[ -z "$(python3 "$items_py" set "$out/preview/report.items.json" removed pending-restart)" ] ||
  fail "the preview records items as removed"
differs=$(python3 "$items_py" compare "$out/preview/report.items.json" "$out/run/report.items.json") ||
  fail "the preview's would-remove set is not what the run took: $(head -10 <<<"$differs")"
[ $failures -eq 0 ] && echo "PASS: sim-run preview"
exit $((failures > 0))
