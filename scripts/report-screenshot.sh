#!/usr/bin/env bash
# Takes the picture of the report page shown in docs/report.md: a small run
# over the simulated machine (one failed, one warned component), rendered by
# headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux --target report-sample >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/linux/bin/report-sample data/report.xsl "$work" >/dev/null
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --hide-scrollbars "--user-data-dir=$work/profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --window-size=900,1020 --screenshot="$PWD/docs/report-page.png" "file://$work/report.html" \
  2>"$work/chromium.log"
echo "docs/report-page.png"
