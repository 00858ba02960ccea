// The hand-off to the transfer program: the listing stays on the screen, no
// file is open, and the program's thin main starts the transfer program in
// the selector's place.
#include "selector.h"

Outcome startTransferProgram(SelectorRun& /*run*/) { return Outcome::startTransfer(); }
