// The other pilots of the old squadron: each one that may go is offered, and
// each one accepted fills the next free record of the new roster. The walk
// over their records is runTransfer's.

#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "rank_titles.h"
#include "transfer.h"

bool offerPilot(TransferRun& run, const std::string& rosterName) {
    using namespace layout;
    const TransferState& s = run.state;
    const Offset record = s.roster_record_offset;

    std::uint8_t rank = 0;
    long missions = 0;
    long victories = 0;
    {
        const CareerFile& old = *run.old_career;
        // The status byte is the first byte of the record's transfer span.
        const std::uint8_t status = old.readByte(at(transferSpan(record), s.old_slot->shift()));
        // An empty slot, or a one-letter name, shows as a blank in second
        // place once the name is filled to its width.
        if (!layout::isOfferableStatus(status) || rosterName.size() < 2 || rosterName[1] == ' ') return false;
        rank = old.readByte(at(recordField(record, kRecordRank), s.old_slot->shift()));
        missions = old.readWord(at(recordField(record, kRecordMissions, 2), s.old_slot->shift()));
        victories = old.readWord(at(recordField(record, kRecordVictories, 2), s.old_slot->shift()));
    }

    // Three rows an offer, each under the last: seven offers stand on one
    // screen within kNeededRows, and more scroll the first ones away.
    const bool firstRecord = record == rosterRecordOffset(1);
    Console& c = run.console;
    if (firstRecord) c.clearScreen();
    c.printLine();
    // The pilot's row is part of the question: said again with it.
    const Question offer = Question(colour::kWhite)
                               .say(" Will " + rankTitle(s.old_side, rank) + " " + rosterName + " <")
                               .number(victories)
                               .say(firstRecord ? "kill(s)/" : "kills(s)/")
                               .number(missions)
                               .say("Mission(s) >")
                               .endRow()
                               .say(" join your new squadron ?")
                               .key(" (Y/N)")
                               .endRow();
    return c.ask(offer, "YN") == 'Y';
}

void transferPilot(TransferRun& run) {
    using namespace layout;
    TransferState& s = run.state;
    ++s.pilots_transferred;
    const Offset target = rosterRecordOffset(static_cast<Offset>(s.pilots_transferred));
    const CareerFile& old = *run.old_career;
    run.new_career.write([&](CareerFile& fresh) {
        copyBytes(old, at(transferSpan(s.roster_record_offset), s.old_slot->shift()), fresh,
                  at(transferSpan(target), s.new_slot->shift()), kTransferSpanWidth);
        fresh.writeByte(at(recordField(target, kRecordUnknown36), s.new_slot->shift()), kUnknown36OnTransfer);
        fresh.writeByte(at(recordField(target, kRecordUnknown38), s.new_slot->shift()), kUnknown38OnTransfer);
    });
}
