// The selector program: title screen, the scan of the career slots with one
// line per career, and the hand-off to the transfer program; and the restore
// of a career from one of its backups.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "career_excerpt.h"
#include "career_file.h"
#include "career_layout.h"
#include "career_slot.h"
#include "command_line.h"
#include "console.h"
#include "disk.h"
#include "folder_lookups.h"
#include "outcome.h"
#include "roster_texts.h"

struct SelectorState {
    bool any_listed = false;
    bool addon_listed = false;
};

struct SelectorRun {
    Console& console;
    // The files of the folder the scan reads and clears.
    Disk disk;
    SelectorState state;
};

Outcome runSelector(Console& console, const Disk& disk);
// The selector's command line and help text.
extern const ProgramSyntax kSelectorSyntax;
// The title and help box down to its last row, which is the question.
void showTitleScreen(SelectorRun& run);
// The question on the box's last row; true on S, false on Q (the screen
// is then cleared).
bool waitForStartKey(SelectorRun& run);
Outcome scanCareers(SelectorRun& run);
// The line of `slot`'s career when it has one, looked up in the scan's
// listing `folder`; an empty career file is cleared away.
void listSlot(SelectorRun& run, FolderLookups& folder, const CareerSlot& slot);
// The line of `slot` from the fields listSlot read of its file
// (kRosterLineFields).
void printRosterLine(SelectorRun& run, const CareerSlot& slot, const CareerExcerpt& file);

// Lists the backups of the career numbered `careerNumber` (as typed after
// --restore, taken by CareerSlot::parse once) and puts the one the player
// chooses back in the career's place, the career as it was kept as a
// backup of its own. A number that names no slot ends it at once with
// status 2 (the command line refuses it first).
Outcome runRestore(Console& console, const Disk& disk, const std::string& careerNumber);
