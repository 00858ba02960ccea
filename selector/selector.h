// The selector program: title screen, the scan of the career slots with one
// line per career, and the hand-off to the transfer program.
#pragma once

#include <string>

#include "command_line.h"
#include "console.h"
#include "way_out.h"

struct SelectorState {
    bool any_listed = false;
    bool addon_listed = false;
};

struct SelectorRun {
    Console& console;
    SelectorState state;
};

Outcome runSelector(Console& console);
// The selector's command line and help text.
extern const ProgramSyntax kSelectorSyntax;
void showTitleScreen(SelectorRun& run);
// True on S; false on Q (the screen is then cleared).
bool waitForStartKey(SelectorRun& run);
Outcome scanCareers(SelectorRun& run);
void probeSlot(SelectorRun& run, const std::string& slot);
void printRosterLine(SelectorRun& run, const std::string& slot);
Outcome startTransferProgram(SelectorRun& run);
