// TELVXFR.CCT's command line and its help text.
#include "transfer.h"

// Pure data: the program's name and its help as one string. The adjacent literals are joined
// without separators, so every line needs its own \n and the columns are aligned by spaces alone.
// Nothing here parses options; a changed option must be reworded by hand.
const ProgramSyntax kTransferSyntax = {
    kTransferProgram,
    "Usage: TELVXFR.CCT [--help | --version] [FOLDER]\n"
    "The transfer program of TELVORA.EXE, which starts it under its listing of\n"
    "the careers: asks for the number of the last (finished) and of the next\n"
    "(new) career, and carries the pilot's service record, some of the old\n"
    "squadron's pilots and the logbook into the new career.\n"
    "\n"
    "  FOLDER          the savedata folder to work in (default: the current\n"
    "                  folder); the programs need not be copied into it\n"
    "  -h, --help, /?  show this help and end\n"
    "  --version       show the program's name and version and end\n"
    "\n"
    "Before the new career CareerNN.sve is changed, it is copied to\n"
    "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n",
};
