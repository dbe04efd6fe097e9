#!/usr/bin/env bash
# Opens the report.html that the shipped Cleanup.dll (MSXML under Wine) left in a
# prefix's temporary folder in headless Chromium, and checks on the rendered DOM
# that every package of the report.xml beside it is shown with its name, result
# and version. Usage: check-wine-page.sh PREFIX WORKDIR
set -euo pipefail
prefix=$1 work=$2
temp=$(ls -d "$prefix"/drive_c/users/*/Temp | head -n 1)
rm -rf "$work"
mkdir -p "$work"
cp "$temp/report.html" "$temp/report.xml" "$work/"
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync "--user-data-dir=$work/profile")
# Chromium refuses to run as root inside its sandbox.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --dump-dom "file://$work/report.html" >"$work/dom.html" 2>"$work/chromium.log"
python3 "$(dirname "$0")/check_dom.py" "$work/dom.html" "$work/report.xml"
