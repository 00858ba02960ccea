#include "write_step_win32.h"

#include "console_guard_win32.h"

namespace win32 {

void beginWriteStep() {
    installGuard();
    Locked l;
    ++guard.stepDepth;
}

void endWriteStep() {
    bool end = false;
    {
        Locked l;
        // Steps may nest: only the end of the outermost one carries out an
        // event held back during it.
        if (guard.stepDepth > 0 && --guard.stepDepth == 0) end = guard.eventHeld;
    }
    if (end) endAsInterrupted();
}

}  // namespace win32
