// One line of the career listing: slot, pilot, span of the career, unit.
#include <cstdint>
#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "codes.h"
#include "selector.h"

namespace {

constexpr const char* kAddonSlot = "XX";
constexpr const char* kPointer = "\x10";  // the code page 437 arrow, byte 16

// The text of a date code. A file too short to hold the field has no code
// there at all: it shows nothing, not the January a missing byte (read as 0)
// would stand for.
std::string dateText(const CareerFile& file, const layout::Field& field, layout::Offset shift,
                     std::string (*text)(std::uint8_t)) {
    const layout::Offset offset = layout::at(field, shift);
    return offset < file.size() ? text(file.readByte(offset)) : std::string();
}

}  // namespace

void printRosterLine(SelectorRun& run, const std::string& slot) {
    run.state.any_listed = true;
    const bool addon = slot == kAddonSlot;
    const layout::Offset shift = addon ? layout::kAddonShift : 0;

    // Every text comes from this career's own file: a code without a text
    // shows nothing, never what an earlier line showed.
    std::string startMonth, startYear, currentMonth, currentYear, unit, name;
    {
        CareerFile file = CareerFile::open("Career" + slot + ".sve");
        startYear = dateText(file, layout::start_year, shift, shortYearText);
        startMonth = dateText(file, layout::start_month, shift, shortMonthText);
        currentYear = dateText(file, layout::current_year, shift, shortYearText);
        currentMonth = dateText(file, layout::current_month, shift, shortMonthText);
        unit = file.readText(layout::at(layout::unit_line1, shift), layout::unit_line1.width);
        name = file.readPilotName(layout::at(layout::rosterField(0, layout::kRecordName), shift));
        file.close();
    }

    Console& con = run.console;
    con.printText(" #");
    if (addon) con.setColour(colour::kRed);
    con.printText(slot);
    if (addon) con.setColour(colour::kWhite);
    con.printText(kPointer);
    con.printText(" ");
    con.printText(name);
    con.tabToNextZone();
    con.printText("  ");
    con.printText(startMonth);
    con.printText("/");
    con.printText(startYear);
    con.printText("~");
    con.printText(currentMonth);
    con.printText("/");
    con.printText(currentYear);
    con.printText("  ");
    con.printText(unit);
    con.printLine(" ");

    if (addon) run.state.addon_listed = true;
}
