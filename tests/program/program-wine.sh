#!/usr/bin/env bash
# The shipped TarvoCleanupUtil.exe under Wine, driven through its windows with
# xdotool as a person would.
#   program-wine.sh CASE PREFIX BINDIR
# CASE: second-instance | finish-yes | finish-no | silent-planted | junctions
# BINDIR holds TarvoCleanupUtil.exe, Cleanup.dll, difxapi.dll and tarvo-report-viewer.exe;
# silent-planted also needs the planter (tools/plant.sh; TARVO_BIN names its folder).
set -uo pipefail
case_name=$1
prefix=$(realpath "$2")
bindir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
if [ "$case_name" = silent-planted ] || [ "$case_name" = junctions ]; then
  # A prefix of its own: what the planted services and files leave behind stays out of the
  # other cases' prefix.
  "$here/../../tools/wine-env.sh" setup "$prefix" >/dev/null 2>&1 </dev/null || { echo "no prefix"; exit 1; }
  trap '"$here/../../tools/wine-env.sh" cleanup "$prefix" >/dev/null 2>&1' EXIT
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
DISPLAY=$("$here/../../tools/wine-env.sh" display "$prefix") || { echo "FAIL: no display"; exit 1; }
export DISPLAY

caption='Tarvo CleanUninstall Utility'
install_win='C:\Tarvo Tools\Clean Up'
install=$prefix/drive_c/Tarvo\ Tools/Clean\ Up
viewer=$prefix/drive_c/Tarvo\ Tools/viewer
elsewhere=$prefix/drive_c/Elsewhere
runonce='HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }

temp_win=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp=$(wine winepath -u "$temp_win" 2>/dev/null | tr -d '\r')
log=$temp/TarvoCleanupUtility.log
starts() {
  if [ -f "$log" ]; then grep -c -- '--- Start Time:' "$log" || true; else echo 0; fi
}

# Visible windows with the caption, other than those given.
find_new_window() {
  local seen=" $* " id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null); do
      [[ $seen == *" $id "* ]] || { echo "$id"; return 0; }
    done
    sleep 0.3
  done
  return 1
}
wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.2
  done
  return 1
}
press() {
  local id=$1
  shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1
  xdotool key --clearmodifiers "$@"
}
runonce_value() { wine reg query "$runonce" /v TarvoCleanup "$@" 2>/dev/null | tr -d '\r' | grep TarvoCleanup; }
program_running() { pgrep -f 'Clean Up.TarvoCleanupUtil.exe' >/dev/null; }

# A fresh install in a folder whose name has a space; a Dir.txt naming another folder,
# where a decoy program would record being started.
rm -rf "$install" "$viewer" "$elsewhere"
mkdir -p "$install" "$viewer" "$elsewhere"
cp "$bindir/TarvoCleanupUtil.exe" "$bindir/Cleanup.dll" "$bindir/difxapi.dll" "$install/"
cp "$bindir/tarvo-report-viewer.exe" "$viewer/"
cp "$bindir/tarvo-report-viewer.exe" "$elsewhere/TarvoCleanupUtil.exe"
rm -f "$temp"/report*.xml "$temp"/report*.html "$temp"/*.xsl "$temp/ONDIXCONFIG.XML" "$temp/difxapi.dll"
printf 'C:\\Elsewhere\\\n' >"$temp/Dir.txt"
wine reg delete "$runonce" /v TarvoCleanup /f >/dev/null 2>&1
wine reg delete "$runonce" /v TarvoCleanup /f /reg:32 >/dev/null 2>&1
wine reg add 'HKCR\HTTP\shell\open\ddeexec\Application' /ve /d 'C:\Tarvo Tools\viewer\tarvo-report-viewer.exe' /f >/dev/null
before=$(starts)

start_program() {
  wine "$install_win\\TarvoCleanupUtil.exe" "$@" &
  program_pid=$!
}

answer_consent() {
  consent=$(find_new_window) || { fail "no consent box"; return 1; }
  press "$consent" Return
  wait_gone "$consent" || fail "consent box stayed"
}

finish_dialog_colour() {
  local id=$1 shot pixels
  shot=$(mktemp --suffix=.png)
  sleep 1
  import -window "$id" "$shot"
  pixels=$(convert "$shot" txt:- | tr a-f A-F)
  rm -f "$shot"
  for c in "1 #22A03C" "0 #F08C14" "-1 #D62828"; do
    set -- $c
    [ "$(grep -c "$2" <<<"$pixels")" -ge 300 ] && { echo "$1"; return; }
  done
  echo none
}

case $case_name in
  second-instance)
    start_program
    first=$(find_new_window) || fail "first instance shows no consent box"
    [ "$(starts)" -eq $((before + 1)) ] || fail "first instance wrote $(( $(starts) - before )) start lines"
    timeout 60 wine "$install_win\\TarvoCleanupUtil.exe"
    rc=$?
    [ $rc -eq 0 ] || fail "second instance ended with $rc"
    [ "$(starts)" -eq $((before + 1)) ] || fail "second instance wrote to the log"
    [ "$(xdotool search --onlyvisible --name "^$caption\$" | wc -l)" -eq 1 ] || fail "second instance showed a window"
    # Cancel in the first one's consent box ends it with 0, nothing cleaned.
    press "$first" Escape
    wait $program_pid
    rc=$?
    [ $rc -eq 0 ] || fail "first instance ended with $rc after Cancel"
    [ -f "$temp/report.xml" ] && fail "a report was written although consent was refused"
    completed=1
    ;;
  finish-yes | finish-no)
    start_program
    answer_consent
    finish=$(find_new_window "$consent") || { fail "no finish dialog"; }
    colour=$(finish_dialog_colour "$finish")
    note "finish dialog picture: result $colour"
    [ "$colour" != none ] || fail "finish dialog shows no status picture"
    if [ "$case_name" = finish-yes ]; then
      # View Report (Tab from Finish, Enter), then back to Finish.
      press "$finish" Tab Return
      for _ in $(seq 50); do [ -s "$viewer/viewer-args.txt" ] && break; sleep 0.2; done
      args=$(tr -d '\r' <"$viewer/viewer-args.txt" 2>/dev/null)
      note "browser started as: $args"
      grep -qF "\"$temp_win\\report.html\"" <<<"$args" || fail "View Report did not open the report page"
      press "$finish" Tab Return
    else
      press "$finish" Return
    fi
    question=$(find_new_window "$consent" "$finish") || fail "no restart question"
    if [ "$case_name" = finish-no ]; then
      press "$question" Tab Return
      wait $program_pid
      rc=$?
      [ $rc -eq 0 ] || fail "run ended with $rc after No"
      runonce_value && fail "RunOnce value written after No"
      runonce_value /reg:32 && fail "RunOnce value written after No (32-bit view)"
      for f in ONDIXCONFIG.XML difxapi.dll; do [ -e "$temp/$f" ] && fail "payload copy $f left after Finish"; done
    else
      press "$question" Return
      # The restart ends the prefix's processes and runs the RunOnce command at once: the
      # resumed run starts silently, writes its own start line and a new report.
      shown=0
      seen=" $consent $finish $question "
      for _ in $(seq 600); do
        [ "$(starts)" -ge $((before + 2)) ] && ! program_running && break
        for id in $(xdotool search --onlyvisible --name "^(Tarvo CleanUninstall Utility|Tarvo Clean Uninstall Utility)\$" 2>/dev/null); do
          [[ $seen == *" $id "* ]] || shown=1
        done
        sleep 0.5
      done
      [ "$(starts)" -eq $((before + 2)) ] || fail "expected one resumed run, log has $(( $(starts) - before )) start lines"
      [ $shown -eq 0 ] || fail "the resumed run showed a window"
      runonce_value && fail "RunOnce value still there after the restart"
      [ -f "$temp/report.xml" ] || fail "no report after the resumed run"
      [ "$(ls "$temp"/report*.xml | wc -l)" -ge 2 ] || fail "the resumed run wrote no new report (no earlier one kept)"
      [ -e "$elsewhere/viewer-args.txt" ] && fail "the folder named by Dir.txt was started"
      tail -n 4 "$log"
    fi
    completed=1
    ;;
  silent-planted)
    # A planted installation, the silent run, and what is left of it.
    desc=$here/planted-machine.txt
    "$here/../../tools/plant.sh" "$prefix" "$desc" >/dev/null || fail "planting failed"
    before_inv=$("$here/../../tools/inventory.sh" "$prefix" "$desc")
    grep -q "^absent" <<<"$before_inv" && fail "not everything was planted: $(grep '^absent' <<<"$before_inv")"
    start_program silent
    shown=0
    while kill -0 $program_pid 2>/dev/null; do
      xdotool search --onlyvisible --name "^$caption\$" >/dev/null 2>&1 && shown=1
      sleep 0.3
    done
    wait $program_pid
    rc=$?
    [ $rc -eq 0 ] || fail "silent run ended with $rc"
    [ $shown -eq 0 ] || fail "the silent run showed a window"
    [ "$(starts)" -eq $((before + 1)) ] || fail "expected one start line"
    after_inv=$("$here/../../tools/inventory.sh" "$prefix" "$desc")
    note "after the run:"
    sed 's/^/   /' <<<"$after_inv"
    # Keys, values, plain files, the process and the install manager go at once; services
    # the run deleted and files it could not delete wait for the restart (the engine's say).
    left=$(grep -P '^present\t(key|value|process|installmanager)\t' <<<"$after_inv" | grep -v Vexlow)
    [ -z "$left" ] || fail "Tarvo items still there: $left"
    grep -qP '^present\tfile\tC:\\Windows\\System32\\drivers\\tvdisp.sys' <<<"$after_inv" && fail "tvdisp.sys still there"
    # The program's own package uninstall reached the maker's devices after Wine's adapter and
    # HID device (neither has a service); the in-box audio class was spared by the engine.
    for inf in oem41.inf oem42.inf; do
      grep -qiF "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::C:\\windows\\inf\\$inf" "$log" ||
        fail "the program did not uninstall the package $inf"
    done
    [ "$(grep -c 'Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully' "$log")" -eq 2 ] ||
      fail "expected two packages uninstalled by the program"
    grep -qP '^present\tpackage\t' <<<"$after_inv" && fail "a package is still there: $(grep -P '^present\tpackage' <<<"$after_inv")"
    grep -qF 'Added ({4D36E96C-E325-11CE-BFC1-08002BE10318}) to InBox Driver List' "$log" ||
      grep -qF 'Already this ID is in list ({4D36E96C-E325-11CE-BFC1-08002BE10318})' "$log" || fail "the audio class is not in-box"
    grep -qP '^present\tfile\tC:\\Windows\\System32\\drivers\\tvaudio.sys' <<<"$after_inv" ||
      fail "the in-box audio driver's file went"
    grep -q 'Performing Cleanup for Component::TarvoAudioDriver' "$log" && fail "the in-box audio components were cleaned"
    [ "$(grep -P '^present\t' <<<"$after_inv" | grep -c Vexlow)" -eq 3 ] || fail "another maker's item went"
    grep -q "Success::Main::Ondix Removed Successfully" "$log" || fail "the install manager was not removed"
    [ -f "$temp/report.xml" ] || fail "no report"
    completed=1
    ;;
  junctions)
    # Wine makes no junction; a Unix symbolic link is its nearest thing (Wine shows a folder's
    # link with the reparse attribute, and its shell deletes through it). The temporary folder
    # is a link to the Windows folder, and a folder the document names holds a link to a
    # folder it does not name.
    windows=$prefix/drive_c/windows
    shaders=$prefix/drive_c/users/$(id -un)/AppData/Local/Tarvo/ShaderCache
    # A folder of the document beside it, without a link (where the i686 build finds it too:
    # no file-system redirection applies).
    profiles=$prefix/drive_c/users/$(id -un)/AppData/Local/Tarvo/DisplayProfiles
    kept=$prefix/drive_c/Kept
    rm -rf "$temp" "$shaders" "$kept"
    mkdir -p "$shaders" "$kept" "$profiles"
    echo keep >"$kept/keep.txt"
    echo shader >"$shaders/shader.bin"
    echo profile >"$profiles/profile.xml"
    ln -s "$kept" "$shaders/link"
    ln -s "$windows" "$temp"
    windows_before=$(find "$windows" -mindepth 1 -maxdepth 1 | sort)
    start_program silent
    wait $program_pid
    rc=$?
    [ $rc -eq 0 ] || fail "silent run ended with $rc"
    # Where Windows puts them: through the link, in the Windows folder.
    [ -L "$temp" ] || fail "the temporary folder is no longer a link"
    grep -q -- '--- Start Time:' "$windows/TarvoCleanupUtility.log" || fail "no log in the folder the link names"
    [ -f "$windows/report.xml" ] || fail "no report in the folder the link names"
    while IFS= read -r item; do
      [ -e "$item" ] || fail "the Windows folder lost $item"
    done <<<"$windows_before"
    # The folder holding a link is refused; what the link names stays; the run goes on.
    grep -q 'Error::CDeleteFiles::DeleteDirs::Not deleted: %LOCALAPPDATA%\\\\Tarvo\\\\ShaderCache, it resolves to .*ShaderCache\\link inside it is a junction or symbolic link (a reparse point)' \
      "$windows/TarvoCleanupUtility.log" || fail "no refusal line for the folder holding a link"
    [ "$(cat "$kept/keep.txt" 2>/dev/null)" = keep ] || fail "the folder the link names was emptied"
    [ -f "$shaders/shader.bin" ] || fail "the folder holding a link was deleted in part"
    [ -e "$profiles" ] && fail "a folder without links was not removed"
    grep 'ShaderCache' "$windows/TarvoCleanupUtility.log" | head -n 3
    rm -f "$shaders/link" "$temp"
    completed=1
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
# A program this script started and left running (after a failure) is ended by its id.
[ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
if [ "${completed:-0}" = 1 ] && [ $failures -eq 0 ]; then
  echo "PASS: $case_name"
else
  echo "$failures failure(s) in $case_name"
  exit 1
fi
