// The review of the player's own service record, record 0 of the old
// career's roster.

#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "rank_titles.h"
#include "transfer.h"

namespace {

// ■ and ► of code page 437, the mark in front of every line of the record.
constexpr const char* kMark = " \xFE\x10  ";

std::string greetingWord(Side side) {
    if (side == Side::Axis) return " Guten Tag ";
    if (side == Side::British) return " Nice to see you ";
    if (side == Side::American) return " Hi ";
    return "";
}

// Prints the line about missions and victories; a record without a mission
// has none, and then the row is left out altogether.
void printMissionsLine(Console& console, long missions, long victories) {
    const std::string mark = kMark;
    // Missions alone decide this: with 0 missions, a victory count above 0 is not shown either.
    if (missions == 0) return;
    if (missions == 1) {
        if (victories == 0) {
            console.printLine(mark + "You flew only one mission and got no victory");
        } else if (victories == 1) {
            console.printLine(mark + "You flew only one mission and got only one victory");
        } else {
            // From two victories on, the sentence is printed in three pieces around the number.
            // The texts beside it hold no spaces of their own, so any gap has to come from
            // printNumber.
            console.printText(mark + "You flew only one mission and got");
            console.printNumber(victories);
            console.printLine("victories");
        }
        return;
    }
    console.printText(mark + "You flew");
    console.printNumber(missions);
    if (victories == 0) {
        console.printLine("missions but you got no victory");
    } else if (victories == 1) {
        console.printLine("missions and you got only one victory");
    } else {
        console.printText("missions and you got a total of");
        console.printNumber(victories);
        console.printLine("victories");
    }
}

}  // namespace

Decision reviewServiceRecord(TransferRun& run, const std::string& playerName) {
    TransferState& s = run.state;
    ServiceRecord& record = s.service_record;
    record.name = playerName;
    {
        using namespace layout;
        const CareerFile& old = *run.old_career;
        record.rank = old.readByte(at(rosterField(0, kRecordRank), s.old_slot->shift()));
        record.decorations = old.readByte(at(rosterField(0, kRecordDecorations), s.old_slot->shift()));
        record.missions = old.readWord(at(rosterField(0, kRecordMissions, 2), s.old_slot->shift()));
        record.victories = old.readWord(at(rosterField(0, kRecordVictories, 2), s.old_slot->shift()));
        record.points = old.readWord(at(rosterField(0, kRecordPoints, 2), s.old_slot->shift()));
    }

    // 23 rows and the cursor's below the question: all of kNeededRows.
    Console& c = run.console;
    const std::string mark = kMark;
    c.clearScreen();
    c.setColour(colour::kWhite);
    c.printLine();
    c.printLine();
    c.printLine(greetingWord(s.old_side) + " " + rankTitle(s.old_side, record.rank) + " " + record.name);
    c.printLine();
    c.printLine();
    c.printLine();
    c.printLine(mark + "You fought from " + s.old_start_month_text + " " + s.old_start_year_text + " to " +
                s.old_current_month_text + " " + s.old_current_year_text + " on the " + s.old_side_text + " side");
    c.printLine();
    c.printLine();
    c.printLine(mark + "You previously belonged to : " + s.old_unit_line1);
    // The second unit text stands under the first.
    c.printLine(std::string(34, ' ') + s.old_unit_line2);
    c.printLine();
    printMissionsLine(c, record.missions, record.victories);
    c.printLine();
    c.printLine();
    c.printLine(mark + (record.decorations == 0 ? "You were not decorated" : "You were decorated for your bravery"));
    c.printLine();
    c.printLine();
    c.printText(mark + "You got");
    c.printNumber(record.points);
    c.printLine("points");
    c.printLine();
    c.printLine();
    c.printLine();
    // Yellow stays in force after it, as the screen has always left it.
    const Question accurate =
        Question().say(" Is this information accurate ?").key(" (Y/N)").endRow().leaving(colour::kYellow);
    return c.ask(accurate, "YN") == 'Y' ? Decision::GoOn : Decision::BackToSelector;
}
