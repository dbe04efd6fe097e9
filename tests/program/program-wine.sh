#!/usr/bin/env bash
# The shipped TarvoCleanupUtil.exe under Wine, driven through its windows with
# xdotool as a person would.
#   program-wine.sh CASE PREFIX BINDIR
# CASE: second-instance | finish-yes | finish-no | silent-planted | junctions | silent-demo |
#       ondix-fails
# BINDIR holds TarvoCleanupUtil.exe, Cleanup.dll, difxapi.dll and tarvo-report-viewer.exe;
# silent-planted, silent-demo and ondix-fails also need the planter (tools/plant.sh; TARVO_BIN
# names its folder). The cases that make a prefix of their own make a 64-bit one, or a 32-bit
# one when TARVO_WINEARCH is win32; the others run in the prefix given, whatever it is.
set -uo pipefail
case_name=$1
prefix=$(realpath "$2")
bindir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
wine_env=$here/../../tools/wine-env.sh
case $case_name in
  silent-planted | junctions | silent-demo)
    # A prefix of its own: what the planted services and files leave behind stays out of the
    # other cases' prefix.
    "$wine_env" setup "$prefix" --arch "${TARVO_WINEARCH:-win64}" >/dev/null 2>&1 </dev/null ||
      { echo "no prefix"; exit 1; }
    trap '"$wine_env" cleanup "$prefix" >/dev/null 2>&1' EXIT
    # The demo machine's prefix is large; what the case found is kept beside it ($prefix.out).
    [ "$case_name" = silent-demo ] && trap '"$wine_env" cleanup "$prefix" >/dev/null 2>&1; rm -rf "$prefix"' EXIT
    ;;
esac
arch=$("$wine_env" arch "$prefix")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=$arch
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
# The log's lines of the latest run (the log grows across runs in a prefix).
this_run() { tr -d '\r' <"$log" | awk '/--- Start Time:/ { run = "" } { run = run $0 "\n" } END { printf "%s", run }'; }
starts() {
  if [ -f "$log" ]; then grep -c -- '--- Start Time:' "$log" || true; else echo 0; fi
}

# Visible windows with the caption, other than those given.
find_new_window() {
  local seen=" $* " id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^${find_caption:-$caption}\$" 2>/dev/null); do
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

# The silent run, watched while it runs: it must end with 0, show no box or dialog of either
# caption, and write one start line.
silent_run_unseen() {
  local shown=0 rc
  start_program silent
  while kill -0 $program_pid 2>/dev/null; do
    xdotool search --onlyvisible --name "^(Tarvo CleanUninstall Utility|Tarvo Clean Uninstall Utility)\$" >/dev/null 2>&1 && shown=1
    sleep 0.3
  done
  wait $program_pid
  rc=$?
  [ $rc -eq 0 ] || fail "silent run ended with $rc"
  [ $shown -eq 0 ] || fail "the silent run showed a window"
  [ "$(starts)" -eq $((before + 1)) ] || fail "expected one start line"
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
    silent_run_unseen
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
    # The run's items beside its report: strict JSON whose removed files and folders are gone,
    # and the leftover check's line in this run's part of the log.
    items=$("$here/check-items-json.py" "$temp/report.items.json" "$prefix/drive_c" 2>&1) ||
      fail "report.items.json does not agree with the prefix: $items"
    note "report.items.json: $items"
    grep -q '^Info::Main::Leftover check: [0-9]* of [0-9]* items still present$' <<<"$(this_run)" || fail "no leftover check line"
    note "$(this_run | grep '^Info::Main::Leftover check')"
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
  silent-demo)
    # The demo machine of the prefix's architecture, planted whole; the silent run; and what
    # the run did, item by item (tarvo-planter summary, as the main job prints it).
    if [ "$arch" = win32 ]; then desc=$here/../../data/demo-machine-x86.txt; else desc=$here/../../data/demo-machine.txt; fi
    desc=$(realpath "$desc")
    out=$prefix.out
    rm -rf "$out"
    mkdir -p "$out"
    "$here/../../tools/plant.sh" "$prefix" "$desc" >"$out/plant.txt" 2>&1 </dev/null || fail "planting failed: $(tail -3 "$out/plant.txt")"
    "$here/../../tools/inventory.sh" "$prefix" "$desc" >"$out/before.txt"
    grep "^absent" "$out/before.txt" && fail "not everything was planted"
    silent_run_unseen
    "$here/../../tools/inventory.sh" "$prefix" "$desc" >"$out/after.txt"
    z() { echo "Z:$(echo "$1" | tr / '\\')"; }
    wine "$(z "${TARVO_BIN:-$bindir}/tarvo-planter.exe")" summary "$(z "$desc")" "$(z "$(realpath "$here/../../data/ONDIXCONFIG.XML")")" \
      "$(z "$out/before.txt")" "$(z "$out/after.txt")" "$(z "$log")" "$(z "$temp/report.xml")" 2>&1 | tr -d '\r' >"$out/summary.txt"
    sed 's/^/   /' "$out/summary.txt"
    grep -q '^Items: ' "$out/summary.txt" || fail "no summary"
    # The run's items beside its report: strict JSON whose removed files and folders are gone,
    # and whose removed items the planter's inventory finds absent (the file is kept with what
    # the case found, as the prefix goes).
    [ -f "$temp/report.items.json" ] || fail "no report.items.json"
    cp "$temp/report.items.json" "$out/"
    items=$("$here/check-items-json.py" "$temp/report.items.json" "$prefix/drive_c" "$out/after.txt" 2>&1) ||
      fail "report.items.json does not agree with the prefix: $items"
    note "report.items.json: $items"
    grep -q 'TAKEN' "$out/summary.txt" && fail "the run took what the document does not name"
    grep -q 'never there' "$out/summary.txt" && fail "an item was not there before the run"
    # Every item the run kept is kept by a rule: another maker's (the description's last
    # section), a vendor key with another maker's subkey, a device (the program removes its
    # package, not the device), a deleted service the manager lists until the restart, or a
    # driver-store package whose uninstall the engine's step logged as failed with its code
    # (under Wine an uninstall without force deletes nothing: SetupUninstallOEMInfW with
    # flags 0; and a package a present device uses is not taken without force).
    foreign=$(sed -n "/^# Another maker's things/,\$p" "$desc")
    store_kept='the log says: Error::CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is::'
    while IFS= read -r line; do
      item=${line#  kept: }
      item=${item%% -- *}
      case $line in
        *' -- not named by the configuration document')
          grep -qiF -- "$item" <<<"$foreign" || fail "a Tarvo item the document does not name: $line" ;;
        *' -- a vendor key stays while it has subkeys: '*' is left') ;;
        *' -- a device stays: the program removes its driver package, not the device') ;;
        *' -- the service manager still lists it (its registry key is gone; it goes at the next restart)') ;;
        *'\DriverStore\FileRepository\'*" -- $store_kept"*) ;;
        *) fail "kept without a rule: $line" ;;
      esac
    done < <(grep '^  kept: ' "$out/summary.txt")
    # Another maker's things, all of them, are still there.
    [ "$(grep -c Vexlow "$desc" | tr -d ' ')" -gt 0 ] || fail "the description has no other maker"
    grep -P '^absent\t' "$out/after.txt" | grep -i 'vexlow\|vexpad' && fail "another maker's item went"
    # The install manager of the machine's architecture, removed by its own uninstaller, and the
    # DIFxAPI payload of the machine's architecture (PE machine 0x14c i386, 0x8664 amd64).
    if [ "$arch" = win32 ]; then machine=14c; else machine=8664; fi
    ondix=$(this_run | grep -A6 -- '^Info::Main::Ondix Exists')
    note "the install manager's lines:"
    sed 's/^/   /' <<<"$ondix"
    if [ "$arch" = win32 ]; then
      grep -qxF 'Info::RemoveOndix::"C:\Program Files\Tarvo\Ondix\Bin\Setup.exe" -UNINSTALL ALL' <<<"$ondix" ||
        fail "the 32-bit branch did not log the uninstaller's command line"
    else
      grep -q '^Info::RemoveOndix::' <<<"$ondix" && fail "the 64-bit branch logged a command line"
    fi
    grep -q '^Info::Remove Ondix::CreateProcess succeeded (' <<<"$ondix" || fail "no success line of the uninstaller"
    grep -q '^Success::Main::Ondix Removed Successfully' <<<"$ondix" || fail "the install manager was not removed"
    grep -qP '^absent\tinstallmanager\t' "$out/after.txt" || fail "the install manager's key is still there"
    pe=$(od -An -tx4 -j60 -N4 "$temp/difxapi.dll" 2>/dev/null | tr -d ' ')
    got=$([ -n "$pe" ] && od -An -tx2 -j$((0x$pe + 4)) -N2 "$temp/difxapi.dll" | tr -d ' ')
    [ -n "$got" ] && [ $((16#$got)) -eq $((16#$machine)) ] || fail "the DIFxAPI payload is for machine ${got:-none}, not $machine"
    # The program's own driver-package step, through our difxapi.dll of this build, with force:
    # a package a present device of the maker uses is uninstalled.
    # grep -q on the run's text itself: under pipefail, a grep that ends at its first match would
    # leave the writer of a long log to die of SIGPIPE and the pipe to answer failure.
    if ! grep -q '^Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully' <<<"$(this_run)"; then
      fail "the program uninstalled no driver package"
      # What the driver step saw, for the failure's reader.
      this_run | grep -E '::DriverHelperUtility::|::Main::.*[Dd]river' | head -40 | sed 's/^/   /'
    fi
    grep -q 'Components: \([0-9]*\) in the configuration document, \1 in the report' "$out/summary.txt" ||
      fail "the report does not hold every component"
    [ -f "$temp/report.xml" ] || fail "no report"
    completed=1
    ;;
  ondix-fails)
    # The install manager whose uninstaller fails: the run stops with its warning box (shown in
    # a silent run too), removes nothing else and writes no report. Laid with the planter, so the
    # key and the uninstaller are those of the prefix's architecture.
    # reg.exe in the planter's (the machine's native) view.
    if [ "$arch" = win32 ]; then
      machine=x86 key='HKLM\SOFTWARE\Kelby Technologies' view=()
    else
      machine=x64 key='HKLM\SOFTWARE\Wow6432Node\Kelby Technologies' view=(/reg:64)
    fi
    desc=$prefix.ondix-fails.txt
    folder='C:\Tarvo Failing\Ondix\'
    printf 'windows 6.1.7601\narchitecture %s\ninstallmanager %s | exitcode=1603\nkey HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display\n' \
      "$machine" "$folder" >"$desc"
    # The shared prefix goes on with other cases: the install manager must not outlive this one.
    trap 'wine reg delete "$key" /f "${view[@]}" >/dev/null 2>&1
          wine reg delete "HKLM\SOFTWARE\Tarvo\Display" /f "${view[@]}" >/dev/null 2>&1
          rm -rf "$desc" "$desc.log" "$prefix/drive_c/Tarvo Failing"' EXIT
    "$here/../../tools/plant.sh" "$prefix" "$desc" >"$desc.log" 2>&1 </dev/null || fail "planting failed: $(tail -3 "$desc.log")"
    rm -f "$temp/report.xml"
    start_program silent
    box=$(find_caption='Tarvo Clean Uninstall Utility' find_new_window) || fail "no warning box"
    [ -n "${box:-}" ] && press "$box" Return
    wait $program_pid
    rc=$?
    [ $rc -eq 0 ] || fail "the stopped run ended with $rc"
    run=$(this_run)
    sed 's/^/   /' <<<"$run"
    if [ "$arch" = win32 ]; then
      grep -qxF 'Info::RemoveOndix::"C:\Tarvo Failing\Ondix\Bin\Setup.exe" -UNINSTALL ALL' <<<"$run" ||
        fail "no command line of the 32-bit branch"
    else
      grep -q '^Info::RemoveOndix::' <<<"$run" && fail "the 64-bit branch logged a command line"
    fi
    grep -qF 'Inside bWait of LaunchExeByCreateProcess. Process Exitcode is (1603).' <<<"$run" || fail "no exit code line"
    grep -qx 'Error::Main::Ondix Not Removed Successfully' <<<"$run" || fail "no error line"
    grep -q 'Success::Main::Ondix\|Entered PerformCleanup\|UnInstallDriver\|StandaloneHelperUtility' <<<"$run" &&
      fail "the run went on after the install manager failed"
    [ -f "$temp/report.xml" ] && fail "a report was written"
    wine reg query 'HKLM\SOFTWARE\Tarvo\Display' "${view[@]}" >/dev/null 2>&1 || fail "something was removed after the failure"
    wine reg query "$key\\Install\\Kelby Brisel Install Manager" /v InstallDir "${view[@]}" >/dev/null 2>&1 ||
      fail "the install manager's key went although its uninstaller failed"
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
