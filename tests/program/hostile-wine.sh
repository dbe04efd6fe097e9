#!/usr/bin/env bash
# The shipped TarvoCleanupUtil.exe, run silently under Wine on a machine that works
# against it, one hostile condition per case. Every case starts from a copy of one
# planted prefix (tests/program/hostile-machine.txt) and checks, after the run: the
# exit code, the message boxes the run showed (answered by tarvo-box-answerer.exe,
# which writes down each one), the log or report lines the case expects, and the
# prefix's inventory: the Tarvo items named by the document gone (or all still there
# when the run must stop before the cleanup), the other maker's items all there.
#   hostile-wine.sh prepare TEMPLATE PLANTER_BIN     set up and plant the template prefix
#   hostile-wine.sh CASE TEMPLATE BINDIR PLANTER_BIN  one case on a copy of it
#   hostile-wine.sh cleanup TEMPLATE                  end the template's display, remove it
# BINDIR holds TarvoCleanupUtil.exe, Cleanup.dll, difxapi.dll and the tarvo-* stand-ins
# of the tree under test; PLANTER_BIN the x86_64 tree's tarvo-planter.exe (the planter
# and its inventory are 64-bit only).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
desc=$here/hostile-machine.txt
case_name=$1
template=$(realpath -m "$2")

if [ "$case_name" = prepare ]; then
  export TARVO_BIN=$(realpath "$3")
  "$tools/wine-env.sh" setup "$template" >/dev/null || { echo "no prefix"; exit 1; }
  # Message boxes as windows of their own, not handed to a window manager: without one
  # (Xvfb alone) Wine waits two seconds for each managed window to be withdrawn, and a
  # run whose log cannot be opened shows one box per line.
  "$tools/wine-env.sh" run "$template" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$tools/plant.sh" "$template" "$desc" || { echo "planting failed"; exit 1; }
  # Registry on disk and no process left: each case copies the prefix and starts the
  # planted service and process again in its copy.
  WINEPREFIX=$template wineserver -k 2>/dev/null
  WINEPREFIX=$template wineserver -w 2>/dev/null
  echo "template planted"
  exit 0
fi
if [ "$case_name" = cleanup ]; then
  "$tools/wine-env.sh" cleanup "$template" >/dev/null 2>&1
  rm -rf "$template" "$template.case" "$template.case.display"
  exit 0
fi

bindir=$(realpath "$3")
export TARVO_BIN=$(realpath "$4")
[ -f "$template/system.reg" ] || { echo "no planted template at $template"; exit 1; }
# The build under test, from the machine field of the program's PE header (0x8664: x86_64).
pe=$(od -An -tu4 -j 60 -N 4 "$bindir/TarvoCleanupUtil.exe" | tr -d ' ')
[ "$(od -An -tx2 -j $((pe + 4)) -N 2 "$bindir/TarvoCleanupUtil.exe" | tr -d ' ')" = 8664 ] && arch=x86_64 || arch=i686
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }
# A Wine difference, stated where it is expected.
wine_differs() { echo "-- under Wine: $*"; }
note "build under test: $arch"

source "$here/planted-copy.sh"
planted_copy "$template" "$bindir" "$desc"
mkdir -p "$prefix/drive_c/hostile"
for helper in file-holder document-writer stubborn-service watchdog box-answerer attributes; do
  cp "$bindir/tarvo-$helper.exe" "$prefix/drive_c/hostile/"
done

# The run's temporary folder: the prefix's own unless the case names another.
temp_win=$(win cmd /c echo %TEMP%)
run_temp_win=$temp_win
set_temp() { run_temp_win=$1; }
temp() { unix "$run_temp_win"; }

boxes=$prefix/drive_c/hostile/boxes.txt
run_program() {
  rm -f "$boxes" "$boxes.stop"
  wine 'C:\hostile\tarvo-box-answerer.exe' 'C:\hostile\boxes.txt' >/dev/null 2>&1 &
  local answerer=$!
  for _ in $(seq 100); do [ -f "$boxes" ] && break; sleep 0.1; done
  # TEMP and TMP for this run only, as a session with another temporary folder would have
  # them; a batch file, as Wine escapes quotes inside a single argument.
  # Started from C:\hostile, so that a path resolved against the current drive lands where
  # the cases look.
  printf '@cd /d C:\\hostile\r\n@set TEMP=%s\r\n@set TMP=%s\r\n@"%s\\TarvoCleanupUtil.exe" silent\r\n@exit /b %%ERRORLEVEL%%\r\n' \
    "$run_temp_win" "$run_temp_win" "$install_win" >"$prefix/drive_c/hostile/run.bat"
  wine cmd /c 'C:\hostile\run.bat' >/dev/null 2>&1
  rc=$?
  touch "$boxes.stop"
  wait "$answerer"
  note "exit code $rc; boxes: $(sort "$boxes" | uniq -c | tr '\n' ';')"
  after=$("$tools/inventory.sh" "$prefix" "$desc")
}
box_count() { grep -cxF -- "$1" "$boxes" || true; }
no_boxes() { [ ! -s "$boxes" ] || fail "boxes shown: $(sort "$boxes" | uniq -c | tr '\n' ';')"; }
only_boxes() {
  local other
  other=$(grep -vxF -e "$1" -e "${2:-$1}" "$boxes")
  [ -z "$other" ] || fail "other boxes shown: $other"
}
log_of() { echo "$(temp)/TarvoCleanupUtility.log"; }
in_log() { grep -qaF -- "$1" "$(log_of)" || fail "no log line: $1"; }
state_of() { grep -P "^(present|absent)\t$1\t" <<<"$after" | head -1 | cut -f1; }

# The other maker's items stay whatever happens.
others_kept() {
  local kept
  kept=$(grep -P '^present\t' <<<"$after" | grep -c Vexlow)
  [ "$kept" -eq 4 ] || fail "another maker's item went: $(grep Vexlow <<<"$after" | grep -v '^present')"
}
# The document's keys, values, files and folder are gone (the service and the process
# have their own expectations per case).
tarvo_removed() {
  local left
  left=$(grep -P '^present\t(key|value|file|folder)\t' <<<"$after" | grep -v Vexlow)
  [ -z "$left" ] || fail "Tarvo items still there: $left"
}
tarvo_untouched() {
  local gone
  gone=$(grep -P '^absent\t' <<<"$after")
  [ -z "$gone" ] || fail "items went although the run stopped before the cleanup: $gone"
}
ran_whole() {
  [ "$rc" -eq 0 ] || fail "the run ended with $rc"
  tarvo_removed
  others_kept
  if [ "$arch" = i686 ]; then
    # The planted process is 64-bit: a 32-bit program cannot read its module names (Windows
    # and Wine alike), so it is not known to be the one named and is never ended.
    [ "$(state_of process)" = present ] || fail "the 32-bit run ended a 64-bit process it cannot name"
  else
    [ "$(state_of process)" = absent ] || fail "the control centre's process still runs"
  fi
}

case $case_name in
  temp-missing)
    # A temporary folder that does not exist: the log's first line creates it with its parents.
    set_temp 'C:\hostile\gone\deeper\Temp'
    run_program
    ran_whole
    no_boxes
    in_log "Info::Main::ONDIXCONFIGXML Path is:C:\\hostile\\gone\\deeper\\Temp\\\\ONDIXCONFIG.XML"
    [ -f "$(temp)/report.xml" ] || fail "no report in the created folder"
    ;;
  temp-readonly)
    # Windows ignores a folder's read-only attribute when files are created in it.
    mkdir -p "$prefix/drive_c/hostile/ReadOnlyTemp"
    attributes=$(win 'C:\hostile\tarvo-attributes.exe' 'C:\hostile\ReadOnlyTemp' readonly)
    # Windows keeps the attribute (11). Wine 8 takes the call and keeps no read-only
    # attribute on a folder (10); the run must then behave as on Windows all the same.
    case $attributes in
      11) ;;
      10) wine_differs "the folder's read-only attribute is not kept (attributes $attributes)" ;;
      *) fail "the folder's attributes are $attributes" ;;
    esac
    set_temp 'C:\hostile\ReadOnlyTemp'
    run_program
    ran_whole
    no_boxes
    in_log "--- Start Time:"
    [ -f "$(temp)/report.xml" ] || fail "no report in the read-only folder"
    ;;
  temp-long)
    # 240 characters: every path the run builds (the log, the payload, the report and its
    # stylesheet, an earlier report's time-stamped name) still fits in 260.
    long='C:\hostile'
    while [ ${#long} -lt 230 ]; do long="$long\\segment-of-twenty-ch"; done
    long=${long:0:240}
    set_temp "$long"
    run_program
    ran_whole
    no_boxes
    in_log "Info::Main::ONDIXCONFIGXML Path is:$long\\\\ONDIXCONFIG.XML"
    [ -f "$(temp)/report.xml" ] || fail "no report in the long folder"
    ;;
  temp-too-long)
    # 300 characters: GetTempPathW fills nothing into the run's 260-character buffer. The
    # log has no folder ("Unable to create folder" on every line), the document cannot be
    # written anywhere, and the run stops before the cleanup with its message box.
    long='C:\hostile'
    while [ ${#long} -lt 300 ]; do long="$long\\segment-of-twenty-ch"; done
    long_unix=$prefix/drive_c/$(tr '\\' / <<<"${long#C:\\}")
    mkdir -p "$long_unix"
    set_temp "$long"
    listing() { ls "$prefix/drive_c" "$prefix/drive_c/hostile" "$install" | grep -vx 'boxes.txt\|boxes.txt.stop\|run.bat'; }
    before_root=$(listing)
    run_program
    [ "$rc" -eq 0 ] || fail "the run ended with $rc"
    tarvo_untouched
    others_kept
    missing='Tarvo Clean Uninstall Utility|Supporting data File is Missing, Please Ensure the file Existance'
    [ "$(box_count "$missing")" -eq 1 ] || fail "the missing-document box was not shown once"
    [ "$(box_count 'Warning|Unable to create folder')" -ge 3 ] || fail "no box for the log's lines"
    only_boxes 'Warning|Unable to create folder' "$missing"
    after_root=$(listing)
    [ "$after_root" = "$before_root" ] || fail "the run left a file outside its folder: $(diff <(echo "$before_root") <(echo "$after_root") | grep '^>')"
    [ -z "$(ls -A "$long_unix")" ] || fail "the too-long folder received a file"
    ;;
  log-held)
    # Another program holds the log open without sharing: the log's warning box on every line,
    # the file left as it was, and the run goes on to the end.
    log=$(unix "$temp_win")/TarvoCleanupUtility.log
    printf 'earlier run\r\n' >"$log"
    wine 'C:\hostile\tarvo-file-holder.exe' "$temp_win\\TarvoCleanupUtility.log" 'C:\hostile\held.txt' 600 \
      >/dev/null 2>&1 &
    for _ in $(seq 100); do [ -s "$prefix/drive_c/hostile/held.txt" ] && break; sleep 0.1; done
    [ "$(cat "$prefix/drive_c/hostile/held.txt" 2>/dev/null)" = held ] || fail "the holder did not take the log"
    run_program
    ran_whole
    [ "$(box_count 'Warning|Unable to open log file for writing')" -ge 100 ] || fail "not one box per line"
    only_boxes 'Warning|Unable to open log file for writing'
    [ "$(cat "$log")" = $'earlier run\r' ] || fail "the held log was changed"
    [ -f "$(temp)/report.xml" ] || fail "no report"
    ;;
  log-folder)
    log=$(unix "$temp_win")/TarvoCleanupUtility.log
    mkdir -p "$log"
    echo kept >"$log/inside.txt"
    run_program
    ran_whole
    [ "$(box_count 'Warning|Unable to open log file for writing')" -ge 100 ] || fail "not one box per line"
    only_boxes 'Warning|Unable to open log file for writing'
    [ "$(cat "$log/inside.txt")" = kept ] || fail "the folder's content went"
    [ -f "$(temp)/report.xml" ] || fail "no report"
    ;;
  report-folder)
    report=$(unix "$temp_win")/report.xml
    mkdir -p "$report"
    echo kept >"$report/inside.txt"
    run_program
    ran_whole
    no_boxes
    in_log "Error::CCleanup::PerformCleanup. Report not written::$temp_win\\\\report.xml"
    [ "$(cat "$report/inside.txt")" = kept ] || fail "the folder's content went"
    ;;
  stylesheet-folder)
    # The stylesheet's name taken: no report is written and the earlier one is not moved.
    temp=$(unix "$temp_win")
    printf 'earlier report' >"$temp/report.xml"
    mkdir -p "$temp/report.xml.xsl"
    echo kept >"$temp/report.xml.xsl/inside.txt"
    run_program
    ran_whole
    no_boxes
    in_log "Error::CCleanup::PerformCleanup. Report not written::$temp_win\\\\report.xml"
    [ "$(cat "$temp/report.xml")" = 'earlier report' ] || fail "the earlier report was changed"
    [ "$(ls "$temp" | grep -c '^report.*\.xml$')" -eq 1 ] || fail "the earlier report was moved: $(ls "$temp")"
    [ "$(cat "$temp/report.xml.xsl/inside.txt")" = kept ] || fail "the folder's content went"
    ;;
  dirtxt-command)
    # Dir.txt holding a command, in the temporary folder and beside the program: a silent
    # run never reads it, nothing of it is started, and nothing it names is removed.
    command='cmd.exe /c del /q "C:\Program Files\Vexlow\Pad\vexpad.exe" & echo started > C:\hostile\started.txt'
    printf '%s\r\n' "$command" >"$(unix "$temp_win")/Dir.txt"
    printf '%s\r\n' "$command" >"$install/Dir.txt"
    run_program
    ran_whole
    no_boxes
    [ -e "$prefix/drive_c/hostile/started.txt" ] && fail "the command in Dir.txt was started"
    grep -qi tarvo <<<"$(win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce')" && fail "a RunOnce value was written"
    ;;
  service-never-stops)
    # The update agent's service replaced by one that answers a stop with stop pending and
    # stays there. The document deletes it: the delete marks it at once, nothing waits.
    win sc stop TarvoUpdateSvc >/dev/null
    for _ in $(seq 100); do grep -q STOPPED <<<"$(win sc query TarvoUpdateSvc)" && break; sleep 0.2; done
    cp "$prefix/drive_c/hostile/tarvo-stubborn-service.exe" "$prefix/drive_c/Program Files/Tarvo/Update Agent/tvupdsvc.exe"
    win sc start TarvoUpdateSvc >/dev/null
    win sc stop TarvoUpdateSvc >/dev/null
    state=$(win sc query TarvoUpdateSvc | grep STATE)
    note "service before the run: $state"
    grep -q STOP_PENDING <<<"$state" || fail "the stand-in service is not stuck in stop pending: $state"
    run_program
    ran_whole
    no_boxes
    in_log "Success::CDeleteServices::DeleteeachService::Successfully Deleted the Service: TarvoUpdateSvc"
    # Marked for deletion, the service stays listed until its process ends.
    [ "$(state_of service)" = present ] || fail "the service that never stops is no longer listed"
    state=$(win sc query TarvoUpdateSvc | grep STATE)
    note "service after the run: $state"
    grep -q STOP_PENDING <<<"$state" || fail "the service left stop pending: $state"
    ;;
  process-restarts)
    # A watchdog (not named by the document) starts the control centre's process again
    # the moment it ends. Each process of the one snapshot is ended once; the run ends.
    wine 'C:\hostile\tarvo-watchdog.exe' 'C:\Program Files\Tarvo\Control Centre\tvccpanel.exe' \
      'C:\hostile\started.txt' >/dev/null 2>&1 &
    for _ in $(seq 100); do [ -s "$prefix/drive_c/hostile/started.txt" ] && break; sleep 0.1; done
    run_program
    [ "$rc" -eq 0 ] || fail "the run ended with $rc"
    tarvo_removed
    others_kept
    no_boxes
    in_log "Success::CDeleteProcesses::StopeachProcess::Stopped the Process:tvccpanel.exe"
    # Ended once each: the planted one and the watchdog's first; the watchdog then started
    # its second and the run did not chase it.
    [ "$(grep -caF 'Success::CDeleteProcesses::StopeachProcess::Stopped the Process:tvccpanel.exe' "$(log_of)")" -eq 2 ] ||
      fail "the processes of the snapshot were not ended once each"
    started=$(tr -d '\r\n' <"$prefix/drive_c/hostile/started.txt")
    [ "$started" -eq 2 ] || fail "the watchdog started the process $started times (the run ended it more than once)"
    [ "$(state_of process)" = present ] || fail "the watchdog's second process does not run"
    # The sim's watchdog starts the process again within the ending call, and the run's one
    # more look reports it (HostileRunTest). This one is woken only once the process has gone
    # and needs a moment to start it again; measured under Wine, its new process appears after
    # that look, and the step is then reported done while the process runs again (a limit of
    # the one more look, on Windows as well). Which of the two happened is printed.
    if grep -qaF "Error::CDeleteProcesses::StopeachProcess::Process still running after it was stopped:tvccpanel.exe" "$(log_of)"; then
      note "the run's one more look saw the process started again"
    else
      note "the watchdog's new process appeared after the run's one more look; the step counts as done"
    fi
    ;;
  document-replaced)
    # Another program tries to write, delete and replace the document once the run has taken
    # it (its path is in the log). The replacement would name the other maker's file.
    doc_win="$temp_win\\ONDIXCONFIG.XML"
    rm -f "$(unix "$doc_win")"
    cat >"$prefix/drive_c/hostile/other.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<ROOT><TarvoApplications><Applications Key="Other" id="{00000000-0000-0000-0000-000000000001}" productver="1" size="1"><FILES><FILE>Program Files\\Vexlow\\Pad\\vexpad.exe</FILE></FILES></Applications></TarvoApplications></ROOT>
EOF
    wine 'C:\hostile\tarvo-document-writer.exe' "$doc_win" 'C:\hostile\other.xml' 'C:\hostile\writer.txt' \
      "$temp_win\\TarvoCleanupUtility.log" >/dev/null 2>&1 &
    writer=$!
    run_program
    wait "$writer"
    attempts=$(tr -d '\r' <"$prefix/drive_c/hostile/writer.txt" 2>/dev/null | tr '\n' ' ')
    note "the other program's attempts: $attempts"
    # Writing and deleting: 32, the name is held without write or delete sharing. Putting
    # another file in its place: refused (Wine 8 answers 5, access denied, as Windows does for
    # a rename over a file in use).
    [[ $attempts =~ ^write\ 32\ delete\ 32\ replace\ [1-9][0-9]*\ $ ]] || fail "the held document was not refused to the writer"
    ran_whole
    no_boxes
    [ -f "$prefix/drive_c/hostile/other.xml" ] || fail "the replacement went in"
    cmp -s "$(unix "$doc_win")" "$here/../../data/ONDIXCONFIG.XML" || fail "the document is not the shipped one"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "inventory after the run:"
sed 's/^/   /' <<<"$after"
if [ $failures -eq 0 ]; then
  echo "PASS: $case_name"
else
  echo "$failures failure(s) in $case_name"
  exit 1
fi
