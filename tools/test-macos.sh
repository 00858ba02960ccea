#!/usr/bin/env bash
# The macOS build: both programs, the unit and in-process tests and the
# fuzz targets' seed runs, warnings as errors.
#
# On Linux (the test command): cross-compiled with Zig (cmake/zig.cmake,
# Apple's libc headers and libSystem's link stubs that Zig carries) for
# arm64 and x86_64, into build-macos-arm64/ and build-macos-x86_64/. The
# Mach-O binaries cannot run here; what runs is the layering check, which
# compiles a probe with the programs' include paths.
# On macOS (the hosted CI's macOS job): the same configuration with the
# system's own compiler, for the machine's architecture, and every test run.
#
# On Linux it skips, saying so, when Zig is missing (tools/install-deps.sh
# test installs it from the npm registry).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TELV_JOBS:-$(getconf _NPROCESSORS_ONLN)}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELV_WERROR=ON)

if [ "$(uname -s)" = Darwin ]; then
  arch=$(uname -m)
  build=build-macos-$arch
  cmake -S . -B "$build" "${options[@]}" >/dev/null
  cmake --build "$build" -j"$jobs"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 --no-tests=error
  exit 0
fi

zig=build/tools/zig/zig
if [ ! -x "$zig" ]; then
  echo "test-macos: skipped: no Zig at $zig (tools/install-deps.sh test installs it)"
  exit 0
fi
# A Mach-O 64-bit executable's first eight bytes: its magic and its
# processor, little-endian.
declare -A header=([arm64]="cf fa ed fe 0c 00 00 01" [x86_64]="cf fa ed fe 07 00 00 01")
for target in aarch64-macos x86_64-macos; do
  arch=${target%%-*}
  [ "$arch" = aarch64 ] && arch=arm64
  build=build-macos-$arch
  echo "test-macos: $target into $build"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake -DTELV_ZIG_TARGET="$target" "${options[@]}" >/dev/null
  cmake --build "$build" -j"$jobs"
  for binary in bin/TELVORA.EXE bin/TELVXFR.CCT bin/unit_tests tests/fuzz/fuzz_whole_run_seeds; do
    got=$(od -An -tx1 -N8 "$build/$binary" 2>/dev/null | xargs || true)
    if [ "$got" != "${header[$arch]}" ]; then
      echo "test-macos: $build/$binary is not a Mach-O $arch executable (it starts ${got:-with nothing})" >&2
      exit 1
    fi
  done
  ctest --test-dir "$build" --output-on-failure --timeout 300 -L layering --no-tests=error
done
