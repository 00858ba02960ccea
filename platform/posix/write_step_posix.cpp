#include "write_step.h"

#include <csignal>

namespace {

// Steps may nest (a pilot's write inside a larger step): only the outermost
// one blocks and unblocks, so the signals stay held until it ends.
int depth = 0;
sigset_t maskBefore;

}  // namespace

WriteStep::WriteStep() {
    if (depth++ > 0) return;
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGQUIT);
    sigaddset(&held, SIGTSTP);
    sigprocmask(SIG_BLOCK, &held, &maskBefore);
}

WriteStep::~WriteStep() {
    if (--depth > 0) return;
    // A signal that came during the step is delivered here, after its last
    // write: the terminal guard restores the terminal and the process ends.
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}
