#include "write_step.h"

#include "terminal_win32.h"

// The console guard holds Ctrl+C, Ctrl+Break and the closing of the window
// back while a step runs, and carries them out at the end of the outermost.
WriteStep::WriteStep() { win32::beginWriteStep(); }

WriteStep::~WriteStep() { win32::endWriteStep(); }
