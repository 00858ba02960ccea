#!/usr/bin/env bash
# The Windows build, cross-compiled with MinGW-w64 and tested under wine:
# configures build-win (warnings as errors), builds both programs and the
# unit and in-process tests, runs the tests under wine (tools/wine-run.sh:
# headless, a wine prefix of its own, the console tests on a terminal that
# wine makes a console of) and makes the players' ZIP.
# Skips, saying so, when the cross compiler or wine is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "test-windows: skipped: x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64)"
  exit 0
fi
wine=""
for w in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 || true)"; do
  if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
done
if [ -z "$wine" ]; then
  echo "test-windows: skipped: wine64 not found (Debian package wine64, in /usr/lib/wine/)"
  exit 0
fi
jobs=${TELV_JOBS:-$(nproc)}

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTELV_WERROR=ON >/dev/null
cmake --build build-win -j"$jobs"
# The first start of a wine prefix takes a few seconds; the tests have
# their own timeouts well above that.
TELV_WINE="$wine" ctest --test-dir build-win --output-on-failure --timeout 600

# A ZIP of an earlier version left in the build folder is not this one.
rm -f build-win/telvora-*-windows-x64.zip
cmake --build build-win --target package >/dev/null
zip=$(ls build-win/telvora-*-windows-x64.zip)
listing=$(cmake -E tar tf "$zip")
for f in TELVORA.EXE TELVXFR.CCT PLAYERS.txt LICENSE.txt; do
  if ! grep -q "/$f\$" <<<"$listing"; then
    echo "test-windows: $zip lacks $f" >&2
    exit 1
  fi
done
echo "test-windows: $zip"
