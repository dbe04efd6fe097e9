#!/usr/bin/env bash
# Builds and runs the engine benchmark (optimised, over the simulated machine)
# and ends with the growth of CPU time from the shipped document to the
# document 100 times its size.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BENCH=ON >/dev/null
cmake --build build/bench --target engine_bench -j "$(nproc)" >/dev/null
out=build/bench/engine_bench.json
build/bench/bin/engine_bench --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
print(f"scaling 100x/1x: {runs['BM_Generated100x']['cpu_time'] / runs['BM_Shipped']['cpu_time']:.1f}")
PY
