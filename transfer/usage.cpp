// TELVXFR.CCT's command line and its help text.
#include "transfer.h"

// The adjacent literals join into one string with nothing between them, so each row must end in
// its own \n or it runs into the next.
const ProgramSyntax kTransferSyntax = {
    kTransferProgram,
    "The transfer program of TELVORA.EXE, which starts it under its listing of\n"
    "the careers: asks for the number of the last (finished) and of the next\n"
    "(new) career, and carries the pilot's service record, some of the old\n"
    "squadron's pilots and the logbook into the new career.\n",
};
