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
#include "outcome.h"

struct SelectorState {
    bool any_listed = false;
    bool addon_listed = false;
};

struct SelectorRun {
    Console& console;
    SelectorState state;
};

// Every byte a line of the listing shows lies from the first date to the
// end of the player's name: read as one span of the file.
inline constexpr layout::Field kRosterLineFields{
    layout::start_year.offset,
    layout::rosterRecordOffset(0) + layout::kRecordName + layout::kNameWidth - layout::start_year.offset, true};
static_assert(layout::start_month.offset > layout::start_year.offset &&
                  layout::current_year.offset > layout::start_year.offset &&
                  layout::current_month.offset > layout::start_year.offset &&
                  layout::unit_line1.offset > layout::start_year.offset &&
                  layout::unit_line1.offset + layout::unit_line1.width <=
                      kRosterLineFields.offset + kRosterLineFields.width,
              "the line's fields lie inside the span read for it");

Outcome runSelector(Console& console);
// The selector's command line and help text.
extern const ProgramSyntax kSelectorSyntax;
// The title and help box down to its last row, which is the question.
void showTitleScreen(SelectorRun& run);
// The question on the box's last row; true on S, false on Q (the screen
// is then cleared).
bool waitForStartKey(SelectorRun& run);
Outcome scanCareers(SelectorRun& run);
// The line of `slot`'s career when it has one; an empty career file is
// cleared away.
void listSlot(SelectorRun& run, const CareerSlot& slot);
// The line of `slot` from the fields listSlot read of its file
// (kRosterLineFields).
void printRosterLine(SelectorRun& run, const CareerSlot& slot, const CareerExcerpt& file);

// The texts of a career's listing line, read from its file: the player's
// pilot, the span of the career ("06/39~12/41") and the unit.
struct RosterTexts {
    std::string name;
    std::string span;
    std::string unit;
};
RosterTexts readRosterTexts(const CareerFile& file, const CareerSlot& slot);
// The same from the fields listSlot read (kRosterLineFields).
RosterTexts readRosterTexts(const CareerExcerpt& file, const CareerSlot& slot);

// The career number of a restore as the player types it ("05", "xx"): the
// slot as the file names carry it ("05", "XX"); nothing for anything else.
std::optional<std::string> restoreSlot(std::string_view typed);
// Lists the backups of the career numbered `careerNumber` (as typed, taken
// by restoreSlot) and puts the one the player chooses back in the career's
// place, the career as it was kept as a backup of its own. A number that
// restoreSlot refuses ends it at once with status 2 (the command line
// refuses it first).
Outcome runRestore(Console& console, const std::string& careerNumber);
