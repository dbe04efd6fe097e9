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
  # What the case's commands wrote stays beside the template for a look afterwards.
  [ -n "${prefix:-}" ] && [ -d "$prefix/drive_c/cli" ] && cp -r "$prefix/drive_c/cli" "$work/results" 2>/dev/null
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
  temp=$(realpath -m "$(unix "$temp_win")")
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
  for f in items.json report.xml report.html; do
    [ -s "$folder/$f" ] || fail "no $f in the results folder (it holds: $(ls "$folder" | tr '\n' ' '))"
  done
  [ -s "$folder/report.html" ] || note "the log on the page: $(grep -aiE 'page|html|Report' "$folder"/*.log | grep -v '^Success' | head -5 | tr -d '\r' | tr '\n' ';')"
  part=$(ls "$folder"/*.log 2>/dev/null | head -1)
  if [ -z "$part" ]; then
    fail "no part of the log in the results folder: $(ls "$folder" | tr '\n' ' ')"
    return
  fi
  [ "$(grep -c -- '--- Start Time:' "$part")" -eq 1 ] || fail "the log's part holds $(grep -c -- '--- Start Time:' "$part") start lines, not this run's one"
  head -1 "$part" | grep -qE -- '^--- Start Time:.* Command:tarvoclean run'$'\r''?$' || fail "the log's part does not start with the run's start line: $(head -1 "$part")"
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

# ctrl_event EVENT TAIL...: tarvoclean with TAIL on a console of its own; EVENT ("c" or "break")
# goes to it once the log gains a removal line. Sets sent (what the helper says) and rc.
stop_text='Success::CDeleteRegistry::DeleteRegKey::Deleted'
ctrl_event() {
  local event=$1
  shift
  rm -f "$work/ctrl.txt"
  wine "$work/tarvo-ctrl-event.exe" "$event" "$temp_win\\TarvoCleanupUtility.log" "$stop_text" \
    "$(winpath "$work/ctrl.txt")" "$install_win\\tarvoclean.exe" "$@" >"$work/ctrl.$event.out" 2>"$work/ctrl.$event.err" </dev/null
  sent=$(head -1 "$work/ctrl.txt" 2>/dev/null | tr -d '\r')
  rc=$(sed -n 's/^exit //p' "$work/ctrl.txt" 2>/dev/null | tr -d '\r')
  rc=${rc:--1}
  note "Ctrl+${event/c/C}: ${sent:-no word from the helper}, exit code $rc"
}
state_of() { "$tools/prefix-state.sh" "$prefix" "$desc" "$1" cli "$log_rel"; }
same_state() {
  local f d
  for f in inventory.txt HKLM.reg HKCU.reg HKU.reg files.txt; do
    d=$(diff "$1/$f" "$2/$f" | grep '^[<>]' | head -8)
    [ -z "$d" ] || fail "$3: $f differs: $d"
  done
}
# The Tarvo items of the description still there, and the other maker's items all there.
tarvo_left() { inventory_now | grep -P '^present\t' | grep -vic vexlow; }
others_kept() {
  local before now
  before=$(grep -P '^present\t' <<<"$before_inventory" | grep -ic vexlow)
  now=$(inventory_now | grep -P '^present\t' | grep -ic vexlow)
  [ "$now" -eq "$before" ] || fail "$1: another maker's item went ($now of $before left)"
}
set_of() { python3 "$items_py" set "$@"; }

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
    # Wine's Windows folder has its "logs" in lower case: looked up case-blind, as Windows would.
    default=$(find "$prefix/drive_c/windows" -maxdepth 3 -type d -ipath '*/windows/logs/tarvocleanup/verify-*' | head -1)
    if [[ ${default##*/} =~ ^verify-[0-9]{8}-[0-9]{6}$ ]] && [ -f "$default/items.json" ]; then
      cmp -s <(python3 "$items_py" set "$default/items.json" would-remove) \
        <(python3 "$items_py" set "$(results verify)/items.json" would-remove) || fail "two verify runs disagree"
    else
      fail "no default results folder with items.json: $(find "$prefix/drive_c/windows" -maxdepth 3 -iname '*tarvoclean*')"
    fi
    unchanged_inventory "verify"

    # Ctrl+C during verify: it ends, and changes nothing.
    ctrl_event c verify /out 'C:\cli\verify-stopped'
    if [ "$sent" = sent ]; then
      [ "$rc" = 1602 ] || fail "a verify stopped by Ctrl+C ended with $rc, not 1602"
      check_items "$(results verify-stopped)/items.json" verify "$rc"
    else
      fail "Ctrl+C was not sent to verify: $sent"
    fi
    unchanged_inventory "verify stopped by Ctrl+C"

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
  preview)
    fresh_copy
    # The first console window of a prefix makes Wine's console host write its settings key
    # (HKCU\Console): opened once before the first look, with nothing run in it.
    wine "$work/tarvo-ctrl-event.exe" c "$(winpath "$work/none")" none "$(winpath "$work/ctrl.txt")" \
      'C:\windows\system32\cmd.exe' /c exit >/dev/null 2>&1 </dev/null
    state_of "$work/before"
    # Ctrl+C during a preview ends it; it changes nothing either (the look below covers both).
    ctrl_event c preview /out 'C:\cli\stopped'
    if [ "$sent" = sent ]; then
      [ "$rc" = 1602 ] || fail "a preview stopped by Ctrl+C ended with $rc, not 1602"
    else
      fail "Ctrl+C was not sent to the preview: $sent"
    fi
    tc 'preview /out C:\cli\preview'
    [ "$rc" = 0 ] || fail "preview: exit code $rc, not 0"
    check_items "$(results preview)/items.json" preview "$rc"
    would=$(set_of "$(results preview)/items.json" would-remove)
    [ -n "$would" ] || fail "the preview would remove nothing"
    note "the preview would remove $(wc -l <<<"$would") items"
    state_of "$work/after"
    same_state "$work/before" "$work/after" "after the preview"
    note "registry: $(cat "$work/after"/HK*.reg | wc -l) lines exported, files: $(grep -vc '^folder ' "$work/after/files.txt") hashed, $(grep -c '^folder ' "$work/after/files.txt") folders"
    cp "$(results preview)/items.json" "$template.preview.json"
    ;;
  run)
    if [ ! -f "$template.preview.json" ]; then
      # The preview's record of an identical prefix (the preview case keeps one; else made here).
      fresh_copy
      tc 'preview /out C:\cli\preview'
      [ "$rc" = 0 ] || fail "preview: exit code $rc, not 0"
      cp "$(results preview)/items.json" "$template.preview.json"
    fi
    fresh_copy
    tc 'run /out C:\cli\run'
    note "run: exit code $rc; standard output: $(wc -l <"$out.txt") lines, the last: $(tail -1 "$out.txt")"
    [ "$rc" = 0 ] || [ "$rc" = 1 ] || fail "run on the demo machine: exit code $rc"
    check_items "$(results run)/items.json" run "$rc"
    check_run_folder "$(results run)"
    [ "$rc" = 1 ] && note "left, as items.json lists them: $(set_of "$(results run)/items.json" failed | tr '\n' ';')"
    [ "$(wc -l <"$out.txt")" -ge 3 ] || fail "run printed $(wc -l <"$out.txt") lines: a line per step and the result expected"
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n"); sys.exit(b"\r" in d)' "$out" ||
      fail "the redirected output redraws lines in place (a CR inside a line)"
    # The equal set: what the preview of an identical prefix would remove is what the run took.
    differs=$(python3 "$items_py" compare "$template.preview.json" "$(results run)/items.json")
    if [ -z "$differs" ]; then
      note "equal sets: the preview would remove the $(set_of "$(results run)/items.json" removed pending-restart failed | wc -l) items the run took"
    else
      fail "the preview's would-remove set is not what the run took:"
      sed 's/^/     /' <<<"$differs"
    fi
    others_kept run
    # verify after it: nothing left (or exactly what the run listed as left).
    tc 'verify /out C:\cli\verify'
    check_items "$(results verify)/items.json" verify "$rc"
    if [ "$(set_of "$(results run)/items.json" failed)" = "" ]; then
      [ "$rc" = 0 ] || fail "verify after a run that left nothing: exit code $rc, not 0: $(set_of "$(results verify)/items.json" would-remove | head -5)"
    else
      [ "$rc" = 1 ] || fail "verify after a run that left items: exit code $rc, not 1"
    fi
    # A second run on the cleaned machine, quiet: one line, nothing left.
    tc 'RUN /QUIET /out C:\cli\again'
    [ "$rc" = "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["exitCode"])' "$(results run)/items.json")" ] ||
      fail "the second run ended with $rc"
    [ "$(grep -c . "$out.txt")" -eq 1 ] || fail "run /quiet printed $(grep -c . "$out.txt") lines: $(head -3 "$out.txt")"
    check_items "$(results again)/items.json" run "$rc"
    [ -z "$(set_of "$(results again)/items.json" removed)" ] || fail "the second run removed items: $(set_of "$(results again)/items.json" removed | head -3)"
    ;;
  held-file)
    # Another program holds a configured file open without sharing: the run cannot take it.
    fresh_copy
    held='C:\Windows\System32\tvgl.dll'
    wine "$work/tarvo-file-holder.exe" "$held" "$(winpath "$work/held.txt")" 600 >/dev/null 2>&1 &
    for _ in $(seq 100); do [ -s "$work/held.txt" ] && break; sleep 0.1; done
    [ "$(cat "$work/held.txt" 2>/dev/null)" = held ] || fail "the holder did not take $held"
    tc 'run /out C:\cli\held'
    [ "$rc" = 1 ] || fail "run with a held file: exit code $rc, not 1"
    check_items "$(results held)/items.json" run "$rc"
    check_run_folder "$(results held)"
    found=$(python3 "$items_py" find "$(results held)/items.json" file 'System32\tvgl.dll')
    note "the held file in items.json: $found"
    [ "$(cut -f1 <<<"$found" | sort -u)" = failed ] || fail "the held file is not failed in items.json: $found"
    [ "$(set_of "$(results held)/items.json" failed | wc -l)" -eq 1 ] ||
      fail "other items failed: $(set_of "$(results held)/items.json" failed | head -5)"
    # Looked up from Linux: winepath runs as a 32-bit program here and would name SysWOW64.
    [ -n "$(find "$prefix/drive_c/windows/system32" -maxdepth 1 -iname tvgl.dll)" ] || fail "the held file went"
    ;;
  pending-restart)
    # A program holds the update agent's service open: its deletion only marks it.
    fresh_copy
    service=TarvoUpdateSvc
    wine "$work/tarvo-service-holder.exe" $service "$(winpath "$work/held.txt")" 600 >/dev/null 2>&1 &
    holder=$!
    for _ in $(seq 100); do [ -s "$work/held.txt" ] && break; sleep 0.1; done
    [ "$(cat "$work/held.txt" 2>/dev/null)" = held ] || fail "the holder did not open $service: $(cat "$work/held.txt" 2>/dev/null)"
    tc 'run /out C:\cli\marked'
    [ "$rc" = 3010 ] || fail "run with a service held open: exit code $rc, not 3010"
    check_items "$(results marked)/items.json" run "$rc"
    check_run_folder "$(results marked)"
    found=$(python3 "$items_py" find "$(results marked)/items.json" service $service)
    note "the held service in items.json: $found"
    [ "$(cut -f1 <<<"$found" | sort -u)" = pending-restart ] || fail "the service is not pending-restart: $found"
    grep -q STATE <<<"$(win sc query $service)" || fail "the marked service is no longer listed while it is held"
    # Once its last handle closes, the marked service goes.
    kill $holder 2>/dev/null
    win taskkill /f /im tarvo-service-holder.exe >/dev/null
    for _ in $(seq 50); do grep -q STATE <<<"$(win sc query $service)" || break; sleep 0.2; done
    grep -q STATE <<<"$(win sc query $service)" && fail "the marked service stays after its last handle closed"
    ;;
  ctrl-c)
    # Ctrl+C while the run removes: it stops at the next item with 1602, and writes its results.
    fresh_copy
    ctrl_event c run /out 'C:\cli\stopped'
    [ "$sent" = sent ] || fail "Ctrl+C was not sent: $sent"
    [ "$rc" = 1602 ] || fail "a run stopped by Ctrl+C ended with $rc, not 1602"
    check_items "$(results stopped)/items.json" run "$rc"
    done_items=$(set_of "$(results stopped)/items.json" removed)
    [ -n "$done_items" ] || fail "the stopped run lists nothing it removed"
    left=$(tarvo_left)
    note "the stopped run removed $(grep -c . <<<"$done_items") items; $left planted Tarvo items are still there"
    [ "$left" -gt 0 ] || fail "the stopped run went on to the end"
    tc 'verify /out C:\cli\verify'
    [ "$rc" = 1 ] || fail "verify after the stopped run: exit code $rc, not 1"
    both=$(comm -12 <(echo "$done_items") <(set_of "$(results verify)/items.json" would-remove))
    [ -z "$both" ] || fail "items the stopped run reports removed are still there: $(head -5 <<<"$both")"
    others_kept "the stopped run"
    # Ctrl+Break, to the run's own process group.
    ctrl_event break run /out 'C:\cli\break'
    case $sent in
      sent) [ "$rc" = 1602 ] || fail "a run stopped by Ctrl+Break ended with $rc, not 1602" ;;
      "not sent (6)")
        # Wine 8's GenerateConsoleCtrlEvent answers 6 (invalid handle) for Ctrl+Break, with a
        # process group or without; the run then goes to its end.
        wine_differs "Ctrl+Break cannot be sent (GenerateConsoleCtrlEvent answers 6); the run went to its end"
        [ "$rc" = 0 ] || fail "the run after the stopped one ended with $rc, not 0"
        ;;
      *) fail "Ctrl+Break: $sent" ;;
    esac
    check_items "$(results break)/items.json" run "$rc"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
finish
