// The re-enlistment: the questions up to the signature, and the player's
// record carried into the new career's image.

#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "transfer.h"

namespace {

// Only 'Y' counts as consent; whatever else the question returns is taken as a no.
bool yes(Console& c, const Question& question) { return c.ask(question, "YN") == 'Y'; }

}  // namespace

// Works on the image in memory through NewCareer::write, so the career on disk stays as it was
// until the commit. Both slots and the old career must be set already, as selectCareerPair does:
// they are dereferenced here without a test.
void writeServiceRecord(TransferRun& run) {
    using namespace layout;
    const TransferState& s = run.state;
    const CareerFile& old = *run.old_career;
    run.new_career.write([&](CareerFile& fresh) {
        const Field record = rosterField(0, 0, kRosterRecordSize);
        // The whole of record 0 goes over in one copy. Each career adds its own slot's shift,
        // since the two may keep the same field at different offsets.
        copyBytes(old, at(record, s.old_slot->shift()), fresh, at(record, s.new_slot->shift()), record.width);
        // These two bytes must follow the copy of the record, which would otherwise put the old
        // career's values back over them.
        fresh.writeByte(at(rosterField(0, kRecordUnknown36), s.new_slot->shift()), kUnknown36OnTransfer);
        fresh.writeByte(at(rosterField(0, kRecordUnknown38), s.new_slot->shift()), kUnknown38OnTransfer);
        copyBytes(old, at(header_block, s.old_slot->shift()), fresh, at(header_block, s.new_slot->shift()),
                  header_block.width);
    });
}

// 22 rows with a change of side, and the cursor's: within kNeededRows.
Enlisted reenlist(TransferRun& run) {
    Console& c = run.console;
    const TransferState& s = run.state;

    c.clearScreen();
    c.printLine();
    c.printLine();
    // With the empty row below it that the screen has always shown.
    const Question enlist = Question()
                                .say(" Thus, you want to enlist again (" + s.new_side_text + " side) ?")
                                .key(" (Y/N)")
                                .endRow()
                                .endRow();
    // Up to the signature a no leaves the image untouched, because nothing has been written to it
    // yet.
    if (!yes(c, enlist)) return Enlisted::Declined;

    // Asked only on a change of side; on the same side the run goes straight to the new unit.
    if (s.new_side != s.old_side) {
        if (!yes(c, Question().say(" Are you sure ??? ").endRow().key(" (Y/N)").endRow())) return Enlisted::Declined;
    }

    c.printLine();
    c.printLine();
    c.printLine(" From " + s.new_current_month_text + " " + s.new_current_year_text + ",");
    c.printLine(" your next unit will be : " + s.new_unit_line1 + "/" + s.new_unit_line2);
    c.printLine();
    c.printLine();
    c.printLine();
    if (!yes(c, Question().say(" Would you sign here, please ?").key(" (Y/N)").endRow())) return Enlisted::Declined;

    // Written before the question about other pilots, so the player's record is carried over
    // whichever way that is answered.
    writeServiceRecord(run);

    c.printLine();
    c.printLine();
    c.printLine();
    c.printLine(" All right ...");
    c.printLine();
    // This question stands in white, as the lines it ends.
    const Question others = Question(colour::kWhite)
                                .say(" By the way, is there any other pilot")
                                .endRow()
                                .say(" from " + s.old_unit_line1 + " / " + s.old_unit_line2)
                                .endRow()
                                .say(" willing to join the " + s.new_unit_line1 + " / " + s.new_unit_line2 + " ?")
                                .key(" (Y/N)")
                                .endRow();
    // A no here declines only the wingmen: the signature stands, and the run goes on to the
    // logbook.
    return yes(c, others) ? Enlisted::WithWingmen : Enlisted::Alone;
}
