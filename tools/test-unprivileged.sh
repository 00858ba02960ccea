#!/usr/bin/env bash
# The unit tests and the in-process runs as a player runs them: not as
# root. Run as root (CI, a container), the suite is built and run as the
# user nobody (uid 65534, through setpriv) in build-unprivileged/, a build
# that user owns (or, where that user cannot reach the tree, in a copy of
# the sources in a temporary folder); permission bits then bind as they do
# for a player, and a test that needs root says so and skips.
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
as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --)
source=$PWD
if ! "${as[@]}" test -r "$source/CMakeLists.txt"; then
  # The tree lies where that user cannot go (a clone under /root, say): the
  # sources are copied to a folder it can reach, for this run.
  source=$(mktemp -d "${TMPDIR:-/tmp}/telv-unprivileged.XXXXXX")
  trap 'rm -rf "$source"' EXIT
  tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$source"
  chmod 755 "$source"
  build=$source/build
  echo "test-unprivileged: uid $uid cannot reach $PWD: building a copy in $source"
else
  build=$PWD/$build
fi

mkdir -p "$build/home" "$build/tmp"
chown -R "$uid:$uid" "$build"
as+=(env HOME="$build/home" TMPDIR="$build/tmp")
"${as[@]}" cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELV_WERROR=ON >/dev/null
"${as[@]}" cmake --build "$build" -j"$jobs" --target unit_tests
"${as[@]}" ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 -L unit --no-tests=error
