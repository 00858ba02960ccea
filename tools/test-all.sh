#!/usr/bin/env bash
# Builds everything and runs every test: unit and in-process runs (run as
# root, once more as an unprivileged user), the end-to-end runs through a
# pseudo-terminal, the fault suite, a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, bounded fuzzing, the Windows build under
# wine, the programs built for Windows on arm64 (Zig, not run), the macOS
# builds for arm64 and x86_64 (Zig), the whole suite built
# statically against musl (Zig) and run, a warning-free clang build, the
# portable POSIX build with its suite, and a lint of the hosted CI's
# workflows.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

if command -v clang-format-14 >/dev/null 2>&1; then
  echo "== the code's style (.clang-format)"
  tools/format.sh --check
else
  echo "== the code's style: skipped, clang-format-14 is not installed"
fi

echo "== build and test (${CXX:-gcc}, warnings as errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELV_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

# Players and the hosted macOS runners are not root: the unit tests and
# in-process runs once more as the user nobody, in a build of its own.
echo "== the unit tests as an unprivileged user"
tools/test-unprivileged.sh

# The programs as the demo and a release build them: gcc at -O3 warns of
# things the other builds do not show.
echo "== release build of the programs (${CXX:-gcc}, warnings as errors)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTELV_WERROR=ON -DTELV_TESTS=OFF >/dev/null
cmake --build build-release -j"$jobs"

if command -v clang++ >/dev/null 2>&1; then
  echo "== clang build, warnings as errors"
  cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DTELV_WERROR=ON -DTELV_TESTS=OFF >/dev/null
  cmake --build build-clang -j"$jobs"
fi

echo "== portable POSIX build and test (${CXX:-gcc}; the calls macOS and the BSDs take, warnings as errors)"
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELV_WERROR=ON -DTELV_PORTABLE_POSIX=ON >/dev/null
cmake --build build-portable -j"$jobs"
ctest --test-dir build-portable --output-on-failure -j"$jobs" --timeout 300

if command -v node >/dev/null 2>&1; then
  echo "== the hosted CI's workflows (actionlint)"
  node tools/lint-workflows.mjs
fi

for stage in tools/test-sanitizers.sh tools/fuzz.sh tools/test-windows.sh tools/build-windows-arm64.sh \
  tools/test-macos.sh tools/test-musl.sh; do
  if [ -x "$stage" ]; then
    echo "== $stage"
    "$stage"
  fi
done
echo "== all tests passed"
