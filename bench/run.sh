#!/usr/bin/env bash
# The benchmark: builds both programs in release mode (build-bench) and
# prints what they cost, as medians of repeated runs.
#   bench/run.sh [--runs N] [--idle seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TELV_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELV_BENCH=ON -DTELV_TESTS=OFF >/dev/null
cmake --build "$build" -j"${TELV_JOBS:-$(nproc)}" --target telv_bench >/dev/null
echo "nproc: $(nproc)"
exec "$build/bench/telv_bench" --bin "$build/bin" "$@"
