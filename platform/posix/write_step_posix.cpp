#include "write_step_posix.h"

#include <csignal>
#include <initializer_list>

namespace {

// Steps may nest (a pilot's write inside a larger step): only the outermost
// one blocks and unblocks, so the signals stay held until it ends.
int depth = 0;
sigset_t maskBefore;

}  // namespace

namespace posix {

void beginWriteStep() {
    if (depth++ > 0) return;
    // Every signal that can be held, whatever it would do. Not the faults
    // the program's own instructions raise: those cannot wait (the kernel
    // ends a process that faults with them blocked, without the handler
    // that restores the terminal).
    sigset_t held;
    sigfillset(&held);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
    sigprocmask(SIG_BLOCK, &held, &maskBefore);
}

void endWriteStep() {
    if (--depth > 0) return;
    // A signal that came during the step is delivered here, after its last
    // write: the terminal guard restores the terminal and the process ends
    // (or, for Ctrl+Z, stops).
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

}  // namespace posix
