#!/usr/bin/env bash
# The profile under Wine: the profiled build's probe (bin/profiled/, over the profiled
# Cleanup.dll beside it) run with TARVO_PROFILE set appends its module's summary (the calls
# made, counted and timed); run without it, it writes none; the shipped probe writes none
# even with the variable set.
#   profile_wine.sh PREFIX SHIPPED-cleanup-probe.exe PROFILED-cleanup-probe.exe CONFIG
set -uo pipefail
prefix=${1:?prefix} shipped=${2:?shipped probe} probe=${3:?profiled probe} config=${4:?config}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"
# The prefix's display: COM's apartment window starts Wine's desktop, and a desktop started
# without a display leaves the prefix unable to show any window while its server lives (the
# next case's dialogs then cannot be made).
DISPLAY=$("$(dirname "$0")/../../tools/wine-env.sh" display "$prefix") || { echo "FAIL: no display"; exit 1; }
export DISPLAY
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
profile=$work/profile.txt
winconfig=$("$wine64" winepath -w "$config" 2>/dev/null | tr -d '\r')
winprofile=$("$wine64" winepath -w "$profile" 2>/dev/null | tr -d '\r')

TARVO_PROFILE=$winprofile wine "$shipped" "$winconfig" >/dev/null 2>&1 || { echo "FAIL: the shipped probe failed"; exit 1; }
[ -e "$profile" ] && { echo "FAIL: a profile from the shipped build"; exit 1; }

wine "$probe" "$winconfig" >/dev/null 2>&1 || { echo "FAIL: the probe failed"; exit 1; }
[ -e "$profile" ] && { echo "FAIL: a profile without TARVO_PROFILE"; exit 1; }

TARVO_PROFILE=$winprofile wine "$probe" "$winconfig" >/dev/null 2>&1 || { echo "FAIL: the profiled probe failed"; exit 1; }
tr -d '\r' <"$profile" >summary.txt  # written in text mode
profile=summary.txt
cat "$profile"
status=0
grep -q '^== .*profiled.Cleanup\.dll: .* ms from its first platform call to its exit' "$profile" || { echo "FAIL: no header"; status=1; }
grep -Eq '^XmlDocument +load +1 ' "$profile" || { echo "FAIL: the document load is not counted once"; status=1; }
grep -Eq '^-- calls [0-9]+, of them mutating [0-9]+$' "$profile" || { echo "FAIL: no totals"; status=1; }
exit $status
