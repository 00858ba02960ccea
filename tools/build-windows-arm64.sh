#!/usr/bin/env bash
# The two programs compiled and linked for Windows on arm64 with Zig
# (cmake/zig.cmake, aarch64-windows-gnu, against the UCRT), warnings as
# errors, into build-windows-arm64/. Build only: nothing here runs an arm64
# Windows program, so no archive is made of them.
#
# Skips, saying so, when Zig is missing (tools/install-deps.sh test
# installs it from the npm registry).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TELV_JOBS:-$(nproc)}
build=build-windows-arm64

zig=build/tools/zig/zig
if [ ! -x "$zig" ]; then
  echo "build-windows-arm64: skipped: no Zig at $zig (tools/install-deps.sh test installs it)"
  exit 0
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake -DTELV_ZIG_TARGET=aarch64-windows-gnu \
  -DCMAKE_BUILD_TYPE=Release -DTELV_WERROR=ON -DTELV_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target telvora telvxfr
# A PE executable for arm64: "PE\0\0" at the offset the header gives at
# 0x3C, then the machine 0xAA64, little-endian.
for program in TELVORA.EXE TELVXFR.CCT; do
  file="$build/bin/$program"
  at=$(od -An -tu4 -j60 -N4 "$file" | xargs)
  got=$(od -An -tx1 -j"$at" -N6 "$file" | xargs)
  if [ "$got" != "50 45 00 00 64 aa" ]; then
    echo "build-windows-arm64: $file is not a Windows arm64 program (${got:-nothing at its header})" >&2
    exit 1
  fi
done
echo "build-windows-arm64: $build/bin/TELVORA.EXE and TELVXFR.CCT (built, not run)"
