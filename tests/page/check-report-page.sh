#!/usr/bin/env bash
# Opens report.html from a small simulated run in headless Chromium and checks
# on the rendered page (its DOM) that every package's name, result and version
# is shown, and every item the run recorded and its error lines. Usage: check-report-page.sh REPORT_SAMPLE STYLESHEET WORKDIR
set -euo pipefail
sample=$1 stylesheet=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
"$sample" "$stylesheet" "$work" >"$work/expected.tsv"
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync "--user-data-dir=$work/profile")
# Chromium refuses to run as root inside its sandbox.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --dump-dom "file://$work/report.html" >"$work/dom.html" 2>"$work/chromium.log"
python3 "$(dirname "$0")/check_dom.py" "$work/dom.html" "$work/expected.tsv" "$work/items.tsv" "$work/errors.txt"
