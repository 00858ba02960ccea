// TELVORA.EXE's command line and its help text.
#include <string_view>

#include "selector.h"

namespace {

// Asks restoreSlot itself, so the command line accepts the same numbers as runRestore: "05" and
// "xx" pass, and what gives no slot is refused. The slot found is dropped here.
bool isCareerNumber(std::string_view value) { return restoreSlot(value).has_value(); }

// The wording of the accepted values is written by hand, here and in the help text below. If
// restoreSlot comes to take other numbers, both must be changed with it.
constexpr OptionSpec kRestoreOption[] = {
    {"--restore", CommandLine::Action::Run, true, isCareerNumber, "a career number, 00 to 20 or XX"},
};

}  // namespace

// A const at namespace scope is local to its source file unless declared extern first. The
// declaration in selector.h does that, so without the include other files could not link to this.
const ProgramSyntax kSelectorSyntax = {
    kSelectorProgram,
    "Usage: TELVORA.EXE [--help | --version | --restore NN] [FOLDER]\n"
    "Carries a pilot's service record from a finished career of ZYN into a\n"
    "career just started. TELVORA.EXE lists the careers of the savedata folder\n"
    "(Career00.sve to Career20.sve, CareerXX.sve) and starts TELVXFR.CCT, which\n"
    "asks for the two careers and makes the transfer.\n"
    "\n"
    "  FOLDER          the savedata folder to work in (default: the current\n"
    "                  folder); the programs need not be copied into it\n"
    "  --restore NN    undo a transfer: list the backups of career NN (00 to 20,\n"
    "                  or XX), newest first, and put the one you choose back as\n"
    "                  CareerNN.sve; the career it replaces is kept as the next\n"
    "                  BackupNN.sve.1, .2, ...\n"
    "  -h, --help, /?  show this help and end\n"
    "  --version       show the program's name and version and end\n"
    "\n"
    "Before the new career CareerNN.sve is changed, it is copied to\n"
    "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n",
    kRestoreOption,
};
