#!/usr/bin/env bash
# The unit tests and the in-process runs as a player runs them: not as
# root. Run as root (CI, a container), the suite is built and run as the
# user nobody (uid 65534, through setpriv) in build-unprivileged/, a build
# that user owns; permission bits then bind as they do for a player, and a
# test that needs root says so and skips.
#
# Run as another user, the test command's own build already ran the suite
# without root: this stage says so and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TELV_JOBS:-$(nproc)}
build=build-unprivileged
uid=65534

if [ "$(id -u)" -ne 0 ]; then
  echo "test-unprivileged: skipped: the suite already ran as uid $(id -u), not root"
  exit 0
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "test-unprivileged: no setpriv (Debian package util-linux)" >&2
  exit 1
fi
as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --
    env HOME="$PWD/$build/home" TMPDIR="$PWD/$build/tmp")
if ! "${as[@]}" test -r CMakeLists.txt; then
  echo "test-unprivileged: uid $uid cannot read the source tree at $PWD" >&2
  exit 1
fi

mkdir -p "$build/home" "$build/tmp"
chown -R "$uid:$uid" "$build"
"${as[@]}" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELV_WERROR=ON >/dev/null
"${as[@]}" cmake --build "$build" -j"$jobs" --target unit_tests
"${as[@]}" ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 -L unit --no-tests=error
