#include "signal_guard_posix.h"
#include "linux_fast_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "vt_sequences.h"

namespace posix {

Guard guard;

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Signals after which the process ends (by default), other than SIGPIPE and
// SIGXFSZ, which are ignored: the terminal is restored first.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
                                SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS};
#if TELV_LINUX_FAST_PATHS
    // Linux ends a process on these too; elsewhere they are ignored by default.
    signals.insert(signals.end(), {SIGIO, SIGPWR});
#if defined(SIGSTKFLT)
    signals.push_back(SIGSTKFLT);
#endif
#endif
#if defined(SIGEMT)
    signals.push_back(SIGEMT);
#endif
#if defined(SIGLOST)
    signals.push_back(SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
    return signals;
}

void writeBytes(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(kOut, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: tcsetattr and write only.
void applyFoundModes() {
    if (guard.haveModes) ::tcsetattr(kIn, TCSANOW, &guard.found);
}

void wake() {
    if (guard.wakeWrite < 0) return;
    const char byte = 1;
    (void)!::write(guard.wakeWrite, &byte, 1);
}

void setDefaultAction(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void ignore(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void onEndingSignal(int sig) {
    const int savedErrno = errno;
    restoreTerminal();
    // End as the signal would have ended the process, so that the exit
    // status shows it.
    setDefaultAction(sig);
    ::raise(sig);
    unblock(sig);
    errno = savedErrno;
}

// Returns false, and leaves the signal ignored, when it was ignored.
bool installHandler(int sig, void (*handler)(int), bool unlessIgnored = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No two handlers of the guard run interleaved.
    action.sa_mask = guard.handled;
    struct sigaction old {};
    if (::sigaction(sig, &action, &old) != 0) return false;
    if (unlessIgnored && old.sa_handler == SIG_IGN) {
        ::sigaction(sig, &old, nullptr);
        return false;
    }
    return true;
}

// Back in the foreground after a stop: raw mode again, and the screen is
// to be shown again (the shell, or the player, may have cleared it; to a
// file or a pipe, the question is said again). Its colour comes back with
// it, sent afresh.
void takeTerminalBack() {
    if (!guard.raw || !inForeground()) return;
    applyRawModes();
    guard.continued = 1;
    // A key wait that began just after the handler ran wakes all the same.
    wake();
}

void onStop(int) {
    const int savedErrno = errno;
    const bool wasRaw = guard.raw != 0;
    // The terminal is the shell's from here on, as the shell left it; one
    // that is already another job's (a stop sent from elsewhere to a run in
    // the background) is not touched at all.
    if (inForeground()) {
        if (wasRaw) applyFoundModes();
        if (guard.colour >= 0) writeAll(vt::kResetColoursAndShowCursor);
    }

    setDefaultAction(SIGTSTP);
    ::raise(SIGTSTP);
    unblock(SIGTSTP);  // the process stops here until it is continued

    installHandler(SIGTSTP, onStop);
    // Continued in the background (bg, or kill, which continues a stopped
    // job for its signal), nothing is written: not even the colour, which
    // would stand on what the player types at the shell. In the foreground
    // the console paints the screen again, its colour with it.
    if (wasRaw) takeTerminalBack();
    errno = savedErrno;
}

// Also after a stop that did not pass through onStop (SIGSTOP, or SIGTTIN
// in the background): a shell may have put its own modes on the terminal
// meanwhile. Continued into the background (bg), it leaves the terminal
// alone until it is brought to the foreground.
void onContinue(int) {
    const int savedErrno = errno;
    takeTerminalBack();
    errno = savedErrno;
}

void onWindowChange(int) {
    const int savedErrno = errno;
    guard.windowChanged = 1;
    wake();
    errno = savedErrno;
}

// Non-blocking both ends, and passed on to no program started later.
bool makeWakePipe(int ends[2]) {
#if TELV_LINUX_FAST_PATHS
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
#else
    if (::pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        ::fcntl(ends[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends[i], F_SETFL, ::fcntl(ends[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
#endif
}

}  // namespace

void writeAll(const char* text) { writeBytes(text, std::strlen(text)); }

bool inForeground() {
    const pid_t owner = ::tcgetpgrp(kIn);
    return owner < 0 || owner == ::getpgrp();
}

void applyRawModes() {
    if (guard.haveModes) ::tcsetattr(kIn, TCSANOW, &guard.rawModes);
}

// The handlers are held meanwhile and every flag that makes one act is
// cleared before its part is put back: a Ctrl+Z or a continue in the middle
// can neither put raw mode nor a colour back. So a second call (destructor
// after an explicit restore, exit after a signal path) changes nothing.
void restoreTerminal() {
    if (!guard.raw && !guard.resetPending && guard.colour < 0 && !guard.midRow) return;
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &guard.handled, &before);
    const bool wasRaw = guard.raw != 0;
    const bool reset = guard.resetPending != 0;
    const bool freshRow = guard.midRow != 0 && guard.showsScreen != 0;
    guard.raw = 0;
    guard.resetPending = 0;
    guard.colour = -1;
    guard.midRow = 0;
    // In the background the terminal is another job's (the modes were
    // given back when this one was stopped): touching it would stop us.
    if ((wasRaw || reset || freshRow) && inForeground()) {
        if (wasRaw) applyFoundModes();
        if (reset) writeAll(vt::kResetColoursAndShowCursor);
        if (freshRow) writeAll("\r\n");
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void drainWakePipe() {
    char bytes[16];
    while (guard.wakeRead >= 0 && ::read(guard.wakeRead, bytes, sizeof bytes) > 0) {
    }
}

void installGuard() {
    if (guard.installed) return;
    guard.installed = 1;
    const std::vector<int> ending = endingSignals();
    sigemptyset(&guard.handled);
    for (const int sig : ending) sigaddset(&guard.handled, sig);
    sigaddset(&guard.handled, SIGTSTP);
    sigaddset(&guard.handled, SIGCONT);
    int wakeEnds[2];
    if (makeWakePipe(wakeEnds)) {
        guard.wakeRead = wakeEnds[0];
        guard.wakeWrite = wakeEnds[1];
    }
    // A signal that was ignored when the program started (nohup, a
    // background job) stays ignored: its handler is put in and taken out
    // again with the signals held, so none of them meets it meanwhile.
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &guard.handled, &before);
    for (const int sig : ending) installHandler(sig, onEndingSignal, true);
    installHandler(SIGTSTP, onStop, true);
    installHandler(SIGCONT, onContinue);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // For the whole run: a window changed in the middle of a question puts
    // the screen out of step as much as one changed before the first.
    // Restarted, as a resize by dragging sends a burst of them.
    struct sigaction windowAction {};
    windowAction.sa_handler = onWindowChange;
    windowAction.sa_mask = guard.handled;
    windowAction.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &windowAction, nullptr);
    // A closed output is a failed write, not a signal that could end the
    // process between two writes of one step; a write past a file-size
    // limit fails with EFBIG and is reported like a full disk.
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
    std::atexit([] { restoreTerminal(); });
}

}  // namespace posix
