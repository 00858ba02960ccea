#!/usr/bin/env bash
# The benchmark: builds both programs in release mode (build-bench) and
# prints what they cost, as medians of repeated rounds.
#   bench/run.sh [--runs N] [--idle seconds] [--sizes 0,300,3000,30000]
#                [--bin <another build's bin folder>]
# A second --bin (say, a release build of main) is measured in the same
# rounds and shown beside this one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TELV_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELV_BENCH=ON -DTELV_TESTS=OFF >/dev/null
cmake --build "$build" -j"${TELV_JOBS:-$(nproc)}" --target telv_bench >/dev/null
exec "$build/bench/telv_bench" --bin "$build/bin" "$@"
