#!/usr/bin/env bash
# Benchmark: answering the main script from the embedded asset table against
# answering the same bytes from a plain memory buffer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root/web" && npm run build >/dev/null 2>&1)
build="$root/.cache/bench-build"
cmake -S "$root/desktop" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target asset_table_bench >/dev/null
"$build/bench/asset-table/asset_table_bench"
