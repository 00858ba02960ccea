// TELVORA.EXE's command line and its help text.
#include "selector.h"

const ProgramSyntax kSelectorSyntax = {
    kSelectorProgram,
    "Usage: TELVORA.EXE [--help | --version] [FOLDER]\n"
    "Carries a pilot's service record from a finished career of ZYN into a\n"
    "career just started. TELVORA.EXE lists the careers of the savedata folder\n"
    "(Career00.sve to Career20.sve, CareerXX.sve) and starts TELVXFR.CCT, which\n"
    "asks for the two careers and makes the transfer.\n"
    "\n"
    "  FOLDER          the savedata folder to work in (default: the current\n"
    "                  folder); the programs need not be copied into it\n"
    "  -h, --help, /?  show this help and end\n"
    "  --version       show the program's name and version and end\n"
    "\n"
    "Before the new career CareerNN.sve is changed, it is copied to\n"
    "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n",
};
