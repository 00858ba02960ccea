// The texts a career's line shows, read from its file: the player's pilot,
// the span of the career ("06/39~12/41") and the unit. The selector's
// listing and the restore's rows show the same texts.
#pragma once

#include <string>

#include "career_excerpt.h"
#include "career_file.h"
#include "career_layout.h"
#include "career_slot.h"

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

struct RosterTexts {
    std::string name;
    std::string span;
    std::string unit;
};
RosterTexts readRosterTexts(const CareerFile& file, const CareerSlot& slot);
// The same from the fields of kRosterLineFields.
RosterTexts readRosterTexts(const CareerExcerpt& file, const CareerSlot& slot);
