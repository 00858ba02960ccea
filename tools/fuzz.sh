#!/usr/bin/env bash
# Bounded fuzzing: builds the libFuzzer targets (tests/fuzz/) with clang in
# build-fuzz and runs each for a short time, starting from the seed corpus
# the targets write themselves. Fails when a target finds a crash or a
# broken invariant; the input is kept in build-fuzz/findings/.
#
#   TELV_FUZZ_SECONDS   seconds per target (default 20)
#   TELV_FUZZ_TARGETS   which targets (default: key_decoder line_parser whole_run)
#
# A finding replays in any ordinary build:
#   build/tests/fuzz/fuzz_<target>_seeds build-fuzz/findings/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
seconds=${TELV_FUZZ_SECONDS:-20}
targets=${TELV_FUZZ_TARGETS:-"key_decoder line_parser whole_run"}
jobs=${TELV_JOBS:-$(nproc)}

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "fuzzing skipped: clang++ is not installed"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
cat >"$probe/probe.cpp" <<'CPP'
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
CPP
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  echo "fuzzing skipped: $cxx cannot build libFuzzer targets (is libclang-rt-14-dev installed?)"
  sed 's/^/  /' "$probe/log" | head -5
  exit 0
fi

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DTELV_FUZZ=ON -DTELV_WERROR=OFF >/dev/null
build_targets=()
for t in $targets; do build_targets+=(--target "fuzz_$t" --target "fuzz_${t}_seeds"); done
if ! cmake --build "$build" -j"$jobs" "${build_targets[@]}" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "the fuzz targets did not build" >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for t in $targets; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  "$build/tests/fuzz/fuzz_${t}_seeds" --write-seeds "$corpus" >/dev/null
  echo "== fuzzing $t for ${seconds}s"
  # Absolute paths: the whole-run target works in a folder of its own.
  if "$build/tests/fuzz/fuzz_$t" "$corpus" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
       -artifact_prefix="$findings/" -print_final_stats=1 >"$build/fuzz-$t.log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-$t.log" | tr '\n' ' '
    echo
  else
    echo "!! $t found a fault; the input is in $findings/" >&2
    grep -E "fuzz invariant broken|ERROR: |runtime error|SUMMARY" "$build/fuzz-$t.log" | head -10 >&2 || true
    tail -40 "$build/fuzz-$t.log" >&2
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "== fuzzing found nothing"
