#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs every test there: the unit tests and in-process
# runs, the end-to-end runs and the fault suite (the programs those start
# are the sanitized builds too).
#
# A report ends the process that made it, and is also written to a file of
# its own: a program a test starts may be expected to fail (killed by a
# signal, its input cut off), and its report must not pass unseen for that.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TELV_JOBS:-$(nproc)}
build=${TELV_ASAN_BUILD:-build-asan}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTELV_SANITIZE=ON -DTELV_WERROR=OFF >/dev/null
cmake --build "$build" -j"$jobs"

reports="$PWD/$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:exitcode=86:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86:log_path=$reports/ubsan"

# LeakSanitizer cannot work in a process that is being traced: the fault
# suite injects failed writes through strace, and the programs it traces
# would end with a sanitizer error of their own. They run with every other
# check, but without the leak check.
real_strace=$(command -v strace || true)
if [ -n "$real_strace" ]; then
  shims="$PWD/$build/sanitizer-shims"
  mkdir -p "$shims"
  cat >"$shims/strace" <<SHIM
#!/bin/sh
exec "$real_strace" -E "ASAN_OPTIONS=\$ASAN_OPTIONS:detect_leaks=0" "\$@"
SHIM
  chmod +x "$shims/strace"
  export PATH="$shims:$PATH"
fi

status=0
# Sanitized programs are slower: the timeout is wider than in the plain run.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 || status=$?

if compgen -G "$reports/*" >/dev/null; then
  echo "== sanitizer reports:" >&2
  for f in "$reports"/*; do
    echo "-- $f" >&2
    cat "$f" >&2
  done
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "== the sanitizer run failed" >&2
  exit "$status"
fi
echo "== no sanitizer reports"
