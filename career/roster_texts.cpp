// The texts of a career's line, each from this career's own file.
#include <cstdint>
#include <string>

#include "codes.h"
#include "roster_texts.h"

namespace {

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
