#!/usr/bin/env bash
# The main job: the real Windows build under Wine, over the shipped
# configuration document, through Cleanup.dll and MSXML.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset mingw64 >/dev/null
cmake --build --preset mingw64 -j "$(nproc)"
prefix=$PWD/build/mingw64/wineprefix-main
tools/wine-env.sh setup "$prefix" >/dev/null
trap 'tools/wine-env.sh cleanup "$prefix"' EXIT
doc="Z:$(echo "$PWD/data/ONDIXCONFIG.XML" | tr / '\\')"
tools/wine-env.sh run "$prefix" build/mingw64/bin/cleanup-probe.exe "$doc"
