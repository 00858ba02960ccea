// The re-enlistment: the questions up to the signature, and the player's
// record carried into the new career's image.

#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "transfer.h"

namespace {

// A question in green with its answer keys in yellow, the line ended and
// white set again.
void askYesNo(Console& c, const std::string& question) {
    c.setColour(colour::kGreen);
    c.printText(question);
    c.setColour(colour::kYellow);
    c.printLine(" (Y/N)");
    c.setColour(colour::kWhite);
}

}  // namespace

void writeServiceRecord(TransferRun& run) {
    using namespace layout;
    const TransferState& s = run.state;
    const CareerFile& old = oldCareer(run);
    newCareer(run).write([&](CareerFile& fresh) {
        const Field record = rosterField(0, 0, kRosterRecordSize);
        copyBytes(old, at(record, s.old_shift), fresh, at(record, s.new_shift), record.width);
        fresh.writeByte(at(rosterField(0, kRecordUnknown36), s.new_shift), kUnknown36OnTransfer);
        fresh.writeByte(at(rosterField(0, kRecordUnknown38), s.new_shift), kUnknown38OnTransfer);
        copyBytes(old, at(header_block, s.old_shift), fresh, at(header_block, s.new_shift), header_block.width);
    });
}

// 22 rows with a change of side, and the cursor's: within kNeededRows.
Enlisted reenlist(TransferRun& run) {
    Console& c = run.console;
    const TransferState& s = run.state;

    c.clearScreen();
    c.printLine();
    c.printLine();
    c.setColour(colour::kGreen);
    c.printText(" Thus, you want to enlist again (" + s.new_side_text + " side) ?");
    c.setColour(colour::kYellow);
    c.printText(" (Y/N)");
    c.setColour(colour::kWhite);
    c.printLine();
    c.printLine();
    if (c.waitForChoice("YN") == 'N') return Enlisted::Declined;

    if (s.new_side_text != s.old_side_text) {
        c.setColour(colour::kGreen);
        c.printLine(" Are you sure ??? ");
        c.setColour(colour::kYellow);
        c.printLine(" (Y/N)");
        c.setColour(colour::kWhite);
        if (c.waitForChoice("YN") == 'N') return Enlisted::Declined;
    }

    c.printLine();
    c.printLine();
    c.printLine(" From " + s.new_current_month_text + " " + s.new_current_year_text + ",");
    c.printLine(" your next unit will be : " + s.new_unit_line1 + "/" + s.new_unit_line2);
    c.printLine();
    c.printLine();
    c.printLine();
    askYesNo(c, " Would you sign here, please ?");
    if (c.waitForChoice("YN") == 'N') return Enlisted::Declined;

    writeServiceRecord(run);

    c.printLine();
    c.printLine();
    c.printLine();
    c.printLine(" All right ...");
    c.printLine();
    c.printLine(" By the way, is there any other pilot");
    c.printLine(" from " + s.old_unit_line1 + " / " + s.old_unit_line2);
    // This question stands in white, as the lines it ends.
    c.printText(" willing to join the " + s.new_unit_line1 + " / " + s.new_unit_line2 + " ?");
    c.setColour(colour::kYellow);
    c.printLine(" (Y/N)");
    c.setColour(colour::kWhite);
    return c.waitForChoice("YN") == 'Y' ? Enlisted::WithWingmen : Enlisted::Alone;
}
