// The write-step guard over the console guard: the platform's
// WriteStepGuard. A Ctrl+C, Ctrl+Break or close of the window that comes
// while a step runs is held until its end, and then ends the process (the
// console restored first).
#pragma once

namespace win32 {

void beginWriteStep();
void endWriteStep();

}  // namespace win32
