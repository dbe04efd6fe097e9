#!/usr/bin/env bash
# Every test: the Linux suites over the simulated machine, and the Windows
# binaries (x86_64 and i686) under Wine in fresh prefixes. One ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --preset linux-all -j "$(nproc)" --output-on-failure
# The Linux suites again under AddressSanitizer and UndefinedBehaviorSanitizer
# (any finding fails its test), and a short run of every fuzzer.
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$(nproc)"
ctest --preset linux-asan -j "$(nproc)" --output-on-failure
