#!/usr/bin/env bash
# The planter under Wine: a small description planted into a fresh prefix is
# all there by the inventory, and what Windows' own tools then take away (or
# fail to take away) reads as such in the next inventory.
#   planter-test.sh BIN_DIR PREFIX
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
export TARVO_BIN=${1:?bin folder}
prefix=${2:?prefix}
desc=$src/tests/e2e/planted-machine.txt
env=$src/tools/wine-env.sh
"$env" setup "$prefix" >/dev/null
trap '"$env" cleanup "$prefix"; rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
items=$(grep -cvE '^(#|$|windows |architecture )' "$desc")

"$src/tools/plant.sh" "$prefix" "$desc"
[ "$("$env" winver "$prefix")" = win8 ] || fail "the prefix is not set to the description's Windows 8"
before=$("$src/tools/inventory.sh" "$prefix" "$desc")
echo "$before"
[ "$(grep -c . <<<"$before")" -eq "$items" ] || fail "the inventory does not list all $items items"
! grep -qv '^present' <<<"$before" || fail "an item planted is not there"
grep -qP '^present\tservice\tTarvoPlanterTestSvc\trunning$' <<<"$before" || fail "the service does not run"
grep -qP '^present\tprocess\t.*tvptpanel.exe\t1 running$' <<<"$before" || fail "the process does not run"

# Windows' own tools, 64-bit ones: `wine` starts the 32-bit builds of Wine's tools in a
# prefix that has them, and a 32-bit taskkill cannot read a 64-bit process's name.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
DISPLAY=$("$env" display "$prefix") || fail "no display"
export DISPLAY
win() { WINEPREFIX=$prefix WINEDEBUG=-all "$wine64" "$@" >/dev/null 2>&1 || true; }
win reg delete 'HKLM\SOFTWARE\Wow6432Node\Tarvo\PlanterTest' /f
win taskkill /f /im tvptpanel.exe
win cmd /c del /q "C:\\Program Files\\Tarvo\\Planter Test\\tvpt.log"
# The installer service may still be busy with the planting's own installs (1618,
# another installation in progress) on a loaded machine: ask again, a few times.
for _ in 1 2 3 4 5; do
  rc=0
  WINEPREFIX=$prefix WINEDEBUG=-all "$wine64" msiexec /x '{0A6E3C21-5B4D-4E8F-9A1B-2C3D4E5F6072}' /qn \
    >/dev/null 2>&1 || rc=$?
  [ "$rc" -ne $((1618 & 0xFF)) ] && break
  sleep 2
done
echo "msiexec /x answered $rc"
# The install manager's uninstaller answers 0 and takes its registration away.
"$env" run "$prefix" 'C:\Program Files\Tarvo\Planter Test\Ondix\Bin64\Setup.exe' -UNINSTALL ALL ||
  fail "the uninstaller did not answer 0"
sleep 1
after=$("$src/tools/inventory.sh" "$prefix" "$desc")
changed=$(diff <(echo "$before" | cut -f1-3) <(echo "$after" | cut -f1-3) | grep '^>' | cut -c3- || true)
echo "changed:"
echo "$changed"
expected=$(printf '%s\n' \
  $'absent\tkey\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\PlanterTest' \
  $'absent\tprocess\tC:\\Program Files\\Tarvo\\Planter Test\\tvptpanel.exe' \
  $'absent\tproduct\t{0A6E3C21-5B4D-4E8F-9A1B-2C3D4E5F6071} | {0A6E3C21-5B4D-4E8F-9A1B-2C3D4E5F6072}' \
  $'absent\tinstallmanager\tC:\\Program Files\\Tarvo\\Planter Test\\Ondix\\')
[ "$changed" = "$expected" ] || fail "expected exactly these changes:
$expected"
echo "planter test passed"
