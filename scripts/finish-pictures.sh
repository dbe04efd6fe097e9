#!/usr/bin/env bash
# Pictures of the finish dialog for the engine's three results, taken under
# Xvfb from the program's own dialog code and resources (docs/finish-dialog.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset mingw64 >/dev/null
cmake --build --preset mingw64 -j "$(nproc)" --target tarvo-finish-preview
prefix=$PWD/build/mingw64/wineprefix-pictures
tools/wine-env.sh setup "$prefix" >/dev/null
trap 'tools/wine-env.sh cleanup "$prefix"' EXIT
tests/program/finish-pixels.sh "$prefix" build/mingw64/bin/tarvo-finish-preview.exe docs
