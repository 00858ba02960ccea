#!/usr/bin/env bash
# The whole suite on a second C library: the programs, the unit and
# in-process tests, the end-to-end runs and the fault suite built statically
# against musl with Zig (cmake/zig.cmake, x86_64-linux-musl, libc++), into
# build-musl/, and run here.
#
# The end-to-end runs read the screen through Debian's libvterm: its static
# library is linked in, and its two headers are copied into the build
# folder, so that nothing else of /usr/include (glibc's) reaches the build.
#
# Skips, saying so, when Zig is missing (tools/install-deps.sh test
# installs it from the npm registry) or this machine is not x86_64 Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TELV_JOBS:-$(nproc)}
build=build-musl

zig=build/tools/zig/zig
if [ ! -x "$zig" ]; then
  echo "test-musl: skipped: no Zig at $zig (tools/install-deps.sh test installs it)"
  exit 0
fi
if [ "$(uname -s)-$(uname -m)" != Linux-x86_64 ]; then
  echo "test-musl: skipped: the musl build runs on x86_64 Linux, not $(uname -s)-$(uname -m)"
  exit 0
fi

vterm=()
libdir=$(pkg-config --variable=libdir vterm 2>/dev/null || true)
includedir=$(pkg-config --variable=includedir vterm 2>/dev/null || true)
if [ -f "$libdir/libvterm.a" ] && [ -f "$includedir/vterm.h" ]; then
  mkdir -p "$build/vterm-include"
  cp "$includedir"/vterm.h "$includedir"/vterm_keycodes.h "$build/vterm-include/"
  vterm=(-DVTERM_INCLUDE_DIR="$PWD/$build/vterm-include" -DVTERM_LIBRARY="$libdir/libvterm.a")
else
  echo "test-musl: no static libvterm (Debian package libvterm-dev): the end-to-end runs are not built"
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake -DTELV_ZIG_TARGET=x86_64-linux-musl \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELV_WERROR=ON "${vterm[@]}" >/dev/null
cmake --build "$build" -j"$jobs"

# Every program the suite runs is a static one of musl's: no C library of
# this machine's is loaded behind the test's back.
for binary in "$build"/bin/* "$build"/tests/fuzz/fuzz_*_seeds "$build"/tests/pty/pty_helper; do
  if readelf -l "$binary" 2>/dev/null | grep -q "program interpreter"; then
    echo "test-musl: $binary is linked dynamically" >&2
    exit 1
  fi
done

ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 --no-tests=error
