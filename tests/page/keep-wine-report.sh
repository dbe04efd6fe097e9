#!/usr/bin/env bash
# Runs a command in a prefix, then keeps the report.xml, report.html and log it left in
# the prefix's temporary folder in DEST, so that a later check reads this run's
# report whatever other tests of the prefix do in between.
# Usage: keep-wine-report.sh PREFIX DEST COMMAND...
set -uo pipefail
prefix=$1 dest=$2
shift 2
"$@"
rc=$?
temp=$(ls -d "$prefix"/drive_c/users/*/Temp | head -n 1)
rm -rf "$dest"
mkdir -p "$dest"
cp "$temp/report.html" "$temp/report.xml" "$dest/" 2>/dev/null || echo "keep-wine-report: no report to keep in $temp"
cp "$temp/TarvoCleanupUtility.log" "$dest/" 2>/dev/null || echo "keep-wine-report: no log to keep in $temp"
exit $rc
