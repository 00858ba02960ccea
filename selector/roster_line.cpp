// One line of the career listing: slot, pilot, span of the career, unit.
#include <string>

#include "career_excerpt.h"
#include "selector.h"

namespace {

constexpr const char* kPointer = "\x10";  // the code page 437 arrow, byte 16

}  // namespace

void printRosterLine(SelectorRun& run, const CareerSlot& slot, const CareerExcerpt& file) {
    run.state.any_listed = true;
    const bool addon = slot.isAddon();
    const RosterTexts texts = readRosterTexts(file, slot);

    Console& con = run.console;
    con.printText(" #");
    if (addon) con.setColour(colour::kRed);
    con.printText(slot.text());
    if (addon) con.setColour(colour::kWhite);
    con.printText(kPointer);
    con.printText(" ");
    con.printText(texts.name);
    con.tabToNextZone();
    con.printText("  ");
    con.printText(texts.span);
    con.printText("  ");
    con.printText(texts.unit);
    con.printLine(" ");

    if (addon) run.state.addon_listed = true;
}
