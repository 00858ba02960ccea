#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, headless:
#   tools/wine-run.sh <program.exe> [arguments...]
# ctest uses it as the emulator of the Windows build (cmake/mingw-w64.cmake).
#
# - Every run gets a wine prefix of its own in a temporary folder, removed
#   afterwards (the first start of a prefix takes a few seconds).
# - The program runs from a copy of its folder (the test binary finds the
#   two programs beside it there).
# - Run as root, wine runs as the user nobody: wine keeps a file's read-only
#   attribute as its Unix write bits, which do not bind root, and the tests
#   of read-only careers must see them bind as they do on Windows.
# - TELV_WINE_PTY=1 gives the program a terminal (a pseudo-terminal this
#   script makes), which wine turns into a Windows console: the tests of the
#   console path run only there. Without it, input and output are plain
#   pipes or files, as when a player redirects them.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <program.exe> [arguments...]" >&2
  exit 2
fi
exe=$1
shift

wine=${TELV_WINE:-}
if [ -z "$wine" ]; then
  for w in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "wine-run: wine64 not found (Debian package wine64)" >&2
  exit 2
fi
wineserver="$(dirname "$wine")/wineserver"

work=$(mktemp -d "${TMPDIR:-/tmp}/telv-wine.XXXXXX")
as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
cleanup() {
  if [ -x "$wineserver" ]; then
    "${as[@]}" env WINEPREFIX="$work/prefix" "$wineserver" -k >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin"
cp -p "$(dirname "$exe")"/* "$work/bin/" 2>/dev/null || true
if [ "$(id -u)" -eq 0 ]; then chown -R 65534:65534 "$work"; fi

run_env=(env HOME="$work" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=)
cd "$work/bin"
program="./$(basename "$exe")"

if [ "${TELV_WINE_PTY:-0}" = 1 ]; then
  # A pseudo-terminal of 80 columns whose output is copied through; nothing
  # is ever typed into it (the tests feed the console's input buffer).
  cat >"$work/ptyrun.c" <<'EOF'
#define _XOPEN_SOURCE 600
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
int main(int argc, char** argv) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) { perror("pty"); return 2; }
    struct winsize size = {25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(ptsname(master), O_RDWR);
        if (slave < 0) _exit(2);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0); dup2(slave, 1); dup2(slave, 2);
        if (slave > 2) close(slave);
        close(master);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) {
        if (write(1, buf, (size_t)n) < 0) break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
EOF
  cc -O1 -o "$work/ptyrun" "$work/ptyrun.c"
  # wine draws its console on the terminal with the cursor hidden and shown
  # around every character: taken out, the test report reads as text.
  set +e
  "$work/ptyrun" "${as[@]}" "${run_env[@]}" "$wine" "$program" "$@" </dev/null |
    sed -u -e 's/\x1b\[?25[lh]//g' -e 's/\x1b\[K\x1b\[1C/ /g' -e 's/\x1b\[[0-9;]*[mHJ]//g' -e 's/\r//g'
  status=${PIPESTATUS[0]}
  set -e
else
  status=0
  "${as[@]}" "${run_env[@]}" "$wine" "$program" "$@" </dev/null || status=$?
fi
exit "$status"
