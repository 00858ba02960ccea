// One line of the career listing: slot, pilot, span of the career, unit.
#include <cstdint>
#include <string>

#include "career_excerpt.h"
#include "career_file.h"
#include "career_layout.h"
#include "codes.h"
#include "selector.h"

namespace {

constexpr const char* kPointer = "\x10";  // the code page 437 arrow, byte 16

// Whether the file reaches the byte at `offset` (and, for an excerpt, the
// byte was read).
bool holds(const CareerFile& file, layout::Offset offset) { return offset < file.size(); }
bool holds(const CareerExcerpt& file, layout::Offset offset) { return file.has(offset); }

// The text of a date code. A file too short to hold the field has no code
// there at all: it shows nothing, not the January a missing byte (read as 0)
// would stand for.
template <typename File>
std::string dateText(const File& file, const layout::Field& field, layout::Offset shift,
                     std::string (*text)(std::uint8_t)) {
    const layout::Offset offset = layout::at(field, shift);
    return holds(file, offset) ? text(file.readByte(offset)) : std::string();
}

template <typename File>
RosterTexts textsOf(const File& file, const CareerSlot& slot) {
    const layout::Offset shift = slot.shift();
    // Every text comes from this career's own file: a code without a text
    // shows nothing, never what an earlier line showed.
    const std::string startYear = dateText(file, layout::start_year, shift, shortYearText);
    const std::string startMonth = dateText(file, layout::start_month, shift, shortMonthText);
    const std::string currentYear = dateText(file, layout::current_year, shift, shortYearText);
    const std::string currentMonth = dateText(file, layout::current_month, shift, shortMonthText);
    RosterTexts texts;
    texts.span = startMonth + "/" + startYear + "~" + currentMonth + "/" + currentYear;
    texts.unit = file.readText(layout::at(layout::unit_line1, shift), layout::unit_line1.width);
    texts.name = file.readPilotName(layout::at(layout::rosterField(0, layout::kRecordName), shift));
    return texts;
}

}  // namespace

RosterTexts readRosterTexts(const CareerFile& file, const CareerSlot& slot) { return textsOf(file, slot); }

RosterTexts readRosterTexts(const CareerExcerpt& file, const CareerSlot& slot) { return textsOf(file, slot); }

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
