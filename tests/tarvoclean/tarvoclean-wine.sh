#!/usr/bin/env bash
# The shipped tarvoclean.exe under Wine on the planted demo machine: every command, each exit
# code it can give there, the results it writes, and the preview's proof that it changes
# nothing and would remove what a run removes. Every case starts from a copy of one planted
# prefix (data/demo-machine.txt in a 64-bit prefix, data/demo-machine-x86.txt in a 32-bit one).
#   tarvoclean-wine.sh prepare TEMPLATE BINDIR DESCRIPTION    set up and plant the template
#   tarvoclean-wine.sh CASE TEMPLATE BINDIR DESCRIPTION       one case on a copy of it
#   tarvoclean-wine.sh cleanup TEMPLATE                       end its display, remove it
# CASE: commands | preview | run | held-file | pending-restart | ctrl-c
# BINDIR holds tarvoclean.exe, difxapi.dll, the planter and the tarvo-* stand-ins of the tree
# under test; its planter plants the description (x86_64 tree: 64-bit, i686 tree: 32-bit).
# Exit codes are read through cmd's ERRORLEVEL: Wine hands a Unix parent only the low byte.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
case_name=$1
template=$(realpath -m "$2")
items_py=$here/items.py

if [ "$case_name" = cleanup ]; then
  "$tools/wine-env.sh" cleanup "$template" >/dev/null 2>&1
  rm -rf "$template" "$template.case" "$template.case.display" "$template.work" "$template.preview.json"
  exit 0
fi
bindir=$(realpath "$3")
desc=$(realpath "$4")
export TARVO_BIN=$bindir
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }
# A Wine difference, stated where it is expected.
wine_differs() { echo "-- under Wine: $*"; }
finish() {
  if [ $failures -eq 0 ]; then
    echo "PASS: $case_name"
    exit 0
  fi
  echo "$failures failure(s) in $case_name"
  exit 1
}

if [ "$case_name" = prepare ]; then
  winearch=win64
  grep -q '^architecture x86' "$desc" && winearch=win32
  "$tools/wine-env.sh" cleanup "$template" >/dev/null 2>&1
  rm -rf "$template" "$template.preview.json"
  "$tools/wine-env.sh" setup "$template" --arch $winearch >/dev/null || { echo "no prefix"; exit 1; }
  # Boxes and dialogs as windows of their own (no window manager under Xvfb to hand them to).
  WINEPREFIX=$template WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$tools/plant.sh" "$template" "$desc" || { echo "planting failed"; exit 1; }
  # The planted processes end with the server, which saves the registry before the copies.
  WINEPREFIX=$template wineserver -k 2>/dev/null
  WINEPREFIX=$template wineserver -w 2>/dev/null
  echo "template planted"
  exit 0
fi
[ -f "$template/system.reg" ] || { echo "no planted template at $template"; exit 1; }
[ -f "$bindir/tarvoclean.exe" ] || { echo "no $bindir/tarvoclean.exe"; exit 1; }

work=$template.work/$case_name
rm -rf "$work"
mkdir -p "$work"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

source "$here/../program/planted-copy.sh"
# A fresh copy of the planted machine, with a keeper process that holds its server and desktop
# up for the whole case (so that Wine's own session keys stay as they are between two looks).
fresh_copy() {
  planted_copy "$template" "$bindir" "$desc"
  wine "$bindir/tarvo-sleeper.exe" 1200 >/dev/null 2>&1 &
  mkdir -p "$prefix/drive_c/cli"
  cp "$bindir"/tarvo-{file-holder,service-holder,ctrl-event}.exe "$work/"
  temp_win=$(win cmd /c echo %TEMP%)
  temp=$(unix "$temp_win")
  log=$temp/TarvoCleanupUtility.log
  log_rel=${log#"$prefix/drive_c/"}
  before_inventory=$inventory
}

# tc TAIL: tarvoclean.exe with the command line tail TAIL (as a batch file writes it); sets rc
# and the files $out and $err.
tc_count=0
tc() {
  tc_count=$((tc_count + 1))
  out=$work/out.$tc_count err=$work/err.$tc_count
  local bat=$work/run.$tc_count.bat
  printf '@"%s\\tarvoclean.exe" %s\r\n@echo %%ERRORLEVEL%% >"%s"\r\n' "$install_win" "$1" "$(winpath "$work/rc")" >"$bat"
  rm -f "$work/rc"
  wine cmd /c "$(winpath "$bat")" >"$out" 2>"$err" </dev/null
  rc=$(tr -dc 0-9 <"$work/rc" 2>/dev/null)
  rc=${rc:--1}
  tr -d '\r' <"$out" >"$out.txt"
  tr -d '\r' <"$err" >"$err.txt"
}
# Every file and folder under drive_c with its size and time (the case's own folder aside).
listing() {
  (cd "$prefix/drive_c" && find . -path ./cli -prune -o -printf '%y %s %T@ %p\n' | LC_ALL=C sort)
}
inventory_now() { "$tools/inventory.sh" "$prefix" "$desc"; }
unchanged_inventory() {
  local now
  now=$(inventory_now)
  [ "$now" = "$before_inventory" ] || fail "$1: the machine changed: $(diff <(echo "$before_inventory") <(echo "$now") | grep '^[<>]' | head -5)"
}
results() { echo "$prefix/drive_c/cli/$1"; }
check_items() {
  local file=$1 command=$2 code=$3 wrong
  [ -f "$file" ] || { fail "no $file"; return 1; }
  wrong=$(python3 "$items_py" check "$file" "$command" "$code" 2>&1)
  [ -z "$wrong" ] || fail "$command: items.json: $wrong"
  note "$command items: $(python3 "$items_py" counts "$file")"
}
# The results folder of a run: items.json, report.xml, report.html and this run's part of the log,
# whose leftover line agrees with the items.
check_run_folder() {
  local folder=$1 part left looked
  for f in items.json report.xml report.html; do [ -s "$folder/$f" ] || fail "no $f in the results folder"; done
  part=$(ls "$folder"/*.log 2>/dev/null | head -1)
  if [ -z "$part" ]; then
    fail "no part of the log in the results folder: $(ls "$folder" | tr '\n' ' ')"
    return
  fi
  [ "$(grep -c -- '--- Start Time:' "$part")" -eq 1 ] || fail "the log's part holds $(grep -c -- '--- Start Time:' "$part") start lines, not this run's one"
  left=$(tr -d '\r' <"$part" | sed -n 's/^Info::Main::Leftover check: \([0-9]*\) of \([0-9]*\) items still present$/\1/p')
  looked=$(tr -d '\r' <"$part" | sed -n 's/^Info::Main::Leftover check: \([0-9]*\) of \([0-9]*\) items still present$/\2/p')
  if [ -z "$left" ]; then
    fail "no leftover check line in the log's part"
  else
    local listed
    listed=$(python3 "$items_py" set "$folder/items.json" failed pending-restart | wc -l)
    [ "$left" -le "$listed" ] || fail "the leftover check found $left items, items.json lists $listed failed or pending"
    note "leftover check: $left of $looked items still present"
  fi
}
# Usage on standard output: every command, option and exit code, and where results go.
usage_complete() {
  local f=$1 word
  for word in preview run verify /out /quiet 'SystemRoot%\Logs\TarvoCleanup' items.json; do
    grep -qF -- "$word" "$f" || fail "$2: the usage does not name $word"
  done
  for code in 0 1 87 1602 1603 1618 3010; do
    grep -qE "^ *$code " "$f" || fail "$2: the usage gives no line for exit code $code"
  done
}

case $case_name in
  commands)
    fresh_copy
    state=$(listing)
    # The command line, a case a row: the exit code, where the text goes, and the word the
    # message must name. Nothing on the machine changes, the log included.
    printf 'kept\r\n' >"$prefix/drive_c/cli/a-file.txt"
    state=$(listing)
    rows=(
      "0|/?|"
      "0|-h|"
      "0|--help|"
      "0|help|"
      "0|HeLp|"
      "0|-?|"
      "87||"
      "87|frobnicate|frobnicate"
      "87|run /frobnicate|/frobnicate"
      "87|run -quiet -loud|-loud"
      "87|run /out|/out"
      '87|run /out ""|/out'
      "87|run /out /quiet|/out"
      "87|run /quiet /QUIET|/QUIET"
      '87|verify /out C:\cli\x /out C:\cli\y|/out'
      "87|run preview|preview"
      "87|verify run|run"
      "87|preview /quiet|/quiet"
      "87|help /out C:\\cli\\x|/out"
    )
    for row in "${rows[@]}"; do
      IFS='|' read -r want tail word <<<"$row"
      tc "$tail"
      what="tarvoclean $tail"
      [ "$rc" = "$want" ] || fail "$what: exit code $rc, not $want"
      if [ "$want" = 0 ]; then
        usage_complete "$out.txt" "$what"
        [ ! -s "$err" ] || fail "$what: standard error holds $(head -2 "$err.txt")"
      else
        [ ! -s "$out" ] || fail "$what: standard output holds $(head -2 "$out.txt")"
        [ -s "$err" ] || fail "$what: no message on standard error"
        [ -z "$word" ] || head -3 "$err.txt" | grep -qF -- "$word" || fail "$what: the message does not name $word: $(head -1 "$err.txt")"
        grep -qF 'tarvoclean verify' "$err.txt" || fail "$what: no usage on standard error"
      fi
      now=$(listing)
      [ "$now" = "$state" ] || fail "$what: the prefix changed: $(diff <(echo "$state") <(echo "$now") | grep '^[<>]' | head -3)"
    done
    note "${#rows[@]} command lines: $(head -1 "$work/err.8.txt")"

    # A results folder that cannot be made: an existing file, and a folder below a file.
    for target in 'C:\cli\a-file.txt' 'C:\cli\a-file.txt\below'; do
      tc "run /out $target"
      [ "$rc" = 1603 ] || fail "run /out $target: exit code $rc, not 1603"
      grep -qiF -- "$target" "$err.txt" || fail "run /out $target: the message does not name the folder: $(head -1 "$err.txt")"
    done
    [ "$(cat "$prefix/drive_c/cli/a-file.txt")" = $'kept\r' ] || fail "the file named as results folder changed"
    unchanged_inventory "run with a results folder that cannot be made"

    # verify before any run: the planted items are there.
    tc 'verify /out C:\cli\verify'
    [ "$rc" = 1 ] || fail "verify on the planted machine: exit code $rc, not 1"
    check_items "$(results verify)/items.json" verify "$rc"
    [ -n "$(python3 "$items_py" set "$(results verify)/items.json" would-remove)" ] || fail "verify lists no item on the machine"
    # The default results folder: %SystemRoot%\Logs\TarvoCleanup\<command>-<yyyyMMdd-HHmmss>.
    tc 'VERIFY'
    [ "$rc" = 1 ] || fail "verify (default folder): exit code $rc, not 1"
    default=$(ls -d "$prefix/drive_c/windows/Logs/TarvoCleanup"/verify-* 2>/dev/null | head -1)
    if [[ ${default##*/} =~ ^verify-[0-9]{8}-[0-9]{6}$ ]] && [ -f "$default/items.json" ]; then
      cmp -s <(python3 "$items_py" set "$default/items.json" would-remove) \
        <(python3 "$items_py" set "$(results verify)/items.json" would-remove) || fail "two verify runs disagree"
    else
      fail "no default results folder with items.json: $(ls "$prefix/drive_c/windows/Logs/TarvoCleanup" 2>&1 | head -3)"
    fi
    unchanged_inventory "verify"

    # Another run in progress: the program waiting on its consent box holds the mutex.
    wine "$install_win\\TarvoCleanupUtil.exe" >/dev/null 2>&1 &
    program=$!
    box=
    for _ in $(seq 200); do
      box=$(xdotool search --onlyvisible --name '^Tarvo CleanUninstall Utility$' 2>/dev/null | head -1)
      [ -n "$box" ] && break
      sleep 0.3
    done
    if [ -z "$box" ]; then
      fail "the program shows no consent box"
    else
      for command in 'run /out C:\cli\busy' 'run /quiet'; do
        tc "$command"
        [ "$rc" = 1618 ] || fail "$command while the program waits on its consent box: exit code $rc, not 1618"
        [ -s "$err" ] || [ -s "$out" ] || fail "$command while busy: nothing said"
      done
      unchanged_inventory "run while another run is in progress"
      xdotool windowactivate --sync "$box" >/dev/null 2>&1 || xdotool windowfocus --sync "$box" >/dev/null 2>&1
      xdotool key --clearmodifiers Escape
    fi
    wait $program
    note "the program ended with $? after its consent box was cancelled"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
finish
