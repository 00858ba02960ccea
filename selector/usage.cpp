// TELVORA.EXE's command line and its help text.
#include <string_view>

#include "selector.h"

namespace {

// Keeps only whether restoreSlot finds a slot, so the option takes exactly the values restoreSlot
// can resolve.
bool isCareerNumber(std::string_view value) { return restoreSlot(value).has_value(); }

// The range 00 to 20 or XX is only text here; isCareerNumber decides, so both must change
// together.
constexpr OptionSpec kRestoreOption[] = {
    {"--restore", CommandLine::Action::Run, true, isCareerNumber, "a career number, 00 to 20 or XX", "--restore NN",
     "undo a transfer: list the backups of career NN (00 to 20,\n"
     "or XX), newest first, and put the one you choose back as\n"
     "CareerNN.sve; the career it replaces is kept as the next\n"
     "BackupNN.sve.1, .2, ..."},
};

}  // namespace

const ProgramSyntax kSelectorSyntax = {
    kSelectorProgram,
    "Carries a pilot's service record from a finished career of ZYN into a\n"
    "career just started. TELVORA.EXE lists the careers of the savedata folder\n"
    "(Career00.sve to Career20.sve, CareerXX.sve) and starts TELVXFR.CCT, which\n"
    "asks for the two careers and makes the transfer.\n",
    kRestoreOption,
};
