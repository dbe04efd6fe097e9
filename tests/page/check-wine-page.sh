#!/usr/bin/env bash
# Opens the report.html that the shipped Cleanup.dll (MSXML under Wine) made, as
# keep-wine-report.sh kept it from the prefix, in headless Chromium, and checks on
# the rendered DOM that every package of the report.xml beside it is shown with its
# name, result and version, that its items are shown failures first, and that this run's
# error lines fill the Error Messages section. Usage: check-wine-page.sh KEPT_REPORT_DIR WORKDIR
set -euo pipefail
kept=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cp "$kept/report.html" "$kept/report.xml" "$work/"
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync "--user-data-dir=$work/profile")
# Chromium refuses to run as root inside its sandbox.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --dump-dom "file://$work/report.html" >"$work/dom.html" 2>"$work/chromium.log"
# This run's error lines, from its log (from its last start line on).
tr -d '\r' <"$kept/TarvoCleanupUtility.log" |
  awk '/^--- Start Time:/ { n = 0 } /^Error::/ { lines[n++] = $0 } END { for (i = 0; i < n; i++) print lines[i] }' >"$work/errors.txt"
python3 "$(dirname "$0")/check_dom.py" "$work/dom.html" "$work/report.xml" - "$work/errors.txt"
