#!/usr/bin/env bash
# The shipped TarvoCleanupUtil.exe under Wine, cut off while it runs and run again.
# Every case starts from a copy of one planted prefix (tests/program/interrupted-machine.txt),
# starts the silent run, ends every process of the prefix at one moment (wineserver -k: a
# power cut, or task manager ending the program with its children), then runs the program
# again and checks: the second run ends with 0, the prefix's inventory is the uninterrupted
# run's (item by item, present or absent), the other maker's items are all there, the log
# holds only whole log lines apart from where the cut fell, and report.xml is a whole report.
#   interrupted-wine.sh prepare TEMPLATE BINDIR PLANTER_BIN  plant the template, and the
#                                                            uninterrupted run on a copy of it
#   interrupted-wine.sh CASE TEMPLATE BINDIR PLANTER_BIN     one cut on a copy of it
#   interrupted-wine.sh cleanup TEMPLATE                     end the template's display, remove it
# CASE: uninstaller | msiexec | processes | services | registry | files | folders | report | restart
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
desc=$here/interrupted-machine.txt
case_name=$1
template=$(realpath -m "$2")

if [ "$case_name" = cleanup ]; then
  "$tools/wine-env.sh" cleanup "$template" >/dev/null 2>&1
  rm -rf "$template" "$template.case" "$template.case.display" "$template.reference"
  exit 0
fi
bindir=$(realpath "$3")
export TARVO_BIN=$(realpath "$4")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }

if [ "$case_name" = prepare ]; then
  "$tools/wine-env.sh" cleanup "$template" >/dev/null 2>&1
  rm -rf "$template" "$template.reference" "$template.reference.packages"
  "$tools/wine-env.sh" setup "$template" >/dev/null || { echo "no prefix"; exit 1; }
  WINEPREFIX=$template WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$tools/plant.sh" "$template" "$desc" || { echo "planting failed"; exit 1; }
  WINEPREFIX=$template wineserver -k 2>/dev/null
  WINEPREFIX=$template wineserver -w 2>/dev/null
fi
[ -f "$template/system.reg" ] || { echo "no planted template at $template"; exit 1; }

source "$here/planted-copy.sh"
planted_copy "$template" "$bindir" "$desc"
temp=$(unix "$(win cmd /c echo %TEMP%)")
log=$temp/TarvoCleanupUtility.log
runonce='HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'
uninstaller=$prefix/drive_c/Program\ Files/Tarvo/Ondix/Bin64/Setup.exe

# Present or absent per item, after the prefix's processes ended as at a restart: a cut stops
# the services and processes, and a service the run marked for deletion goes once it stops,
# so the uninterrupted run is compared as the next restart leaves it too.
presence() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  "$tools/inventory.sh" "$prefix" "$desc" | cut -f1-3
}
lines() { if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi; }
new_lines() { tail -n +$((base + 1)) "$log" 2>/dev/null; }
starts() {
  local n
  n=$(grep -c -- '--- Start Time:' "$log" 2>/dev/null)
  echo "${n:-0}"
}
packages() {
  python3 - "$1" <<'EOF'
import sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
try:
    assert data[:2] == b"\xff\xfe"
    root = ET.fromstring(data[2:].decode("utf-16-le"))
    assert root.tag == "dorvenreport" and root.find("resource") is not None
    print(len(root.findall("./uninstall/package")))
except Exception:
    print(0)
EOF
}
# Lines that are none of a log line, a start line or an empty line; a line ended without CR.
bad_log_lines() {
  tr -d '\r' <"$1" | grep -nvE '^((Info|Success|Error|Exception)::.*::.*|--- Start Time:[A-Z][a-z]{2} [A-Z][a-z]{2} .*|)$'
  [ "$(grep -c $'[^\r]$' "$1")" -eq 0 ] || echo "a line without CR LF"
}

start_silent() {
  base=$(lines)
  before_starts=$(starts)
  wine "$install_win\\TarvoCleanupUtil.exe" silent >/dev/null 2>&1 &
  program=$!
}
# Ends every process of the prefix once the condition holds (checked every 20 ms), or notes
# that the run ended first.
cut_when() {
  cut_in_run=0
  for _ in $(seq 30000); do
    if eval "$1"; then
      kill -0 $program 2>/dev/null && cut_in_run=1
      wineserver -k 2>/dev/null
      break
    fi
    kill -0 $program 2>/dev/null || break
    sleep 0.02
  done
  wineserver -w 2>/dev/null
  wait $program 2>/dev/null
  cut_at=$(new_lines | tail -n 1 | tr -d '\r')
  note "cut after: ${cut_at:0:150}"
}
logged() { grep -qaF -- "$1" <<<"$(new_lines)"; }  # not a pipe: under pipefail a grep -q ending early fails it

# The uninterrupted run, once, on the first copy: its presence list is what every cut must end in.
if [ "$case_name" = prepare ]; then
  start_silent
  wait $program
  rc=$?
  [ $rc -eq 0 ] || fail "the uninterrupted run ended with $rc"
  presence >"$template.reference"
  packages "$temp/report.xml" >"$template.reference.packages"
  note "uninterrupted: $(grep -c '^absent' "$template.reference") items gone, $(grep -c '^present' "$template.reference") kept, $(cat "$template.reference.packages") packages in the report"
  [ $failures -eq 0 ] && echo "template planted" || exit 1
  exit 0
fi
[ -f "$template.reference" ] || { echo "no uninterrupted run at $template.reference"; exit 1; }

case $case_name in
  uninstaller)
    # The install manager's uninstaller, held while it runs, ends with the program.
    touch "$uninstaller.hold"
    start_silent
    cut_when '[ -f "$uninstaller.started" ]'
    rm -f "$uninstaller.hold" "$uninstaller.started"
    ;;
  msiexec)
    # The line that names the command comes just before msiexec starts; it runs for seconds.
    start_silent
    cut_when 'logged "Info::StandaloneHelperUtility::RemoveStandaloneInstallers::"'
    ;;
  processes) start_silent; cut_when 'logged "Info::CDeleteProcesses::StopTarvoProcesses"' ;;
  services) start_silent; cut_when 'logged "Info::CDeleteServices::DeleteTarvoServices::Entered"' ;;
  registry) start_silent; cut_when 'logged "Success::CDeleteRegistry::DeleteRegKey::Deleted"' ;;
  files) start_silent; cut_when 'logged "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted"' ;;
  folders) start_silent; cut_when 'logged "Success::CDeleteFiles::DeleteSpecifiedDir::Deleted"' ;;
  report)
    start_silent
    cut_when '[ -f "$temp/report.xml.xsl" ]'
    if [ $cut_in_run -eq 0 ] || [ "$(packages "$temp/report.xml" 2>/dev/null)" != 0 ]; then
      # The report takes milliseconds: when the cut came after it, the report is cut to half
      # its bytes here, as a cut in the middle of its writing leaves it.
      note "the report was whole at the cut: cut to half its bytes"
      truncate -s $(($(stat -c %s "$temp/report.xml") / 2)) "$temp/report.xml"
      cut_in_run=1
    fi
    ;;
  restart)
    # The interactive run up to its restart question, answered by nobody: the cut falls after
    # Finish. The program writes the RunOnce value and asks for the restart in one breath, so
    # the value is written here as the program writes it; then Windows starts again.
    base=$(lines)
    before_starts=$(starts)
    wine "$install_win\\TarvoCleanupUtil.exe" >/dev/null 2>&1 &
    program=$!
    caption='Tarvo CleanUninstall Utility'
    window() {
      local seen=" $* " id
      for _ in $(seq 600); do
        for id in $(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null); do
          [[ $seen == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.3
      done
      return 1
    }
    press() {
      xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1
      xdotool key --clearmodifiers Return
    }
    consent=$(window) && press "$consent" || fail "no consent box"
    finish_dialog=$(window "$consent") && press "$finish_dialog" || fail "no finish dialog"
    question=$(window "$consent" "$finish_dialog") || fail "no restart question"
    kill -0 $program 2>/dev/null && cut_in_run=1 || cut_in_run=0
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    wait $program 2>/dev/null
    win reg add "$runonce" /v TarvoCleanup /t REG_SZ /d "\"$install_win\\TarvoCleanupUtil.exe\" silent" /f >/dev/null
    wine wineboot -r >/dev/null 2>&1
    for _ in $(seq 600); do
      [ "$(starts)" -ge $((before_starts + 2)) ] && ! pgrep -f 'Clean Up.TarvoCleanupUtil.exe' >/dev/null && break
      sleep 0.5
    done
    [ "$(starts)" -eq $((before_starts + 2)) ] || fail "no resumed run at the next boot"
    win reg query "$runonce" /v TarvoCleanup >/dev/null && fail "the RunOnce value is still there"
    rc=0
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ $cut_in_run -eq 1 ] || fail "the run ended before the cut"
at_cut=$(lines)
cut_log=$(mktemp)
cp "$log" "$cut_log" 2>/dev/null || : >"$cut_log"

if [ "$case_name" != restart ]; then
  wine "$install_win\\TarvoCleanupUtil.exe" silent >/dev/null 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "the run after the cut ended with $rc"
  [ "$(starts)" -eq $((before_starts + 2)) ] || fail "expected the cut run's start line and one more"
fi
wineserver -w 2>/dev/null
after=$(presence)
differs=$(diff "$template.reference" <(echo "$after"))
[ -z "$differs" ] || fail "the machine differs from the uninterrupted run's: $differs"
[ "$(grep -P '^present\t' <<<"$after" | grep -c Vexlow)" -eq 5 ] || fail "another maker's item went"
# The cut run's lines stay as they were; the log's bytes after them are whole lines.
cmp -s -n "$(stat -c %s "$cut_log")" "$cut_log" "$log" || fail "the cut run's lines changed"
bad=$(tail -c +$(($(stat -c %s "$cut_log") + 1)) "$log" >"$cut_log.after"; bad_log_lines "$cut_log.after")
[ -z "$bad" ] || fail "the log after the cut holds: $bad"
bad=$(head -n $((at_cut - 1)) "$cut_log" >"$cut_log.before"; bad_log_lines "$cut_log.before")
[ -z "$bad" ] || fail "the log before the cut holds: $bad"
rm -f "$cut_log" "$cut_log.after" "$cut_log.before"
[ "$(packages "$temp/report.xml")" = "$(cat "$template.reference.packages")" ] || fail "report.xml is not a whole report"
note "reports in the temporary folder: $(cd "$temp" && ls report*.xml | tr '\n' ' ')"

if [ $failures -eq 0 ]; then
  echo "PASS: $case_name"
else
  echo "$failures failure(s) in $case_name"
  exit 1
fi
