#!/usr/bin/env bash
# Configures and builds both Windows trees and the Linux tree that also runs their tests
# (build/linux-all; the plain `linux` preset builds build/linux).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in mingw64 mingw32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
cmake --preset linux-all >/dev/null
cmake --build --preset linux-all -j "$jobs"
