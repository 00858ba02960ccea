// One transfer, from the two career numbers to the farewell, in the order it
// runs, with the roster walk. Each stage returns here with what it decided;
// nothing but runTransfer chooses the stage that follows.

#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "transfer.h"

namespace {

Outcome transfer(TransferRun& run) {
    if (selectCareerPair(run) == Decision::BackToSelector) return returnToSelector(run);

    // The roster walk: the player's own record first, for the review and
    // the signature; then, when the player asks for them, the others
    // (offerOtherPilots, below).
    const std::string player = enterRosterRecord(run);
    if (reviewServiceRecord(run, player) == Decision::BackToSelector) return returnToSelector(run);
    const Enlisted enlisted = reenlist(run);
    if (enlisted == Enlisted::Declined) return returnToSelector(run);
    if (enlisted == Enlisted::WithWingmen) offerOtherPilots(run);

    carryLogbook(run);
    // The one change to the folder: the career as it was kept as its
    // backup, then the transfer put in place whole. The farewell tells the
    // player the transfer is done: by then it is on disk.
    run.new_career.commit(run.disk);
    return sayFarewell(run);
}

}  // namespace

Outcome runTransfer(Console& console, const Disk& disk) {
    TransferRun run{console, disk, {}};
    return transfer(run);
}

// The roster walk: the old career's 18 records in order, each entered once.
// The player's own, record 0, is entered by transfer() above for the review;
// the others follow in offerOtherPilots.

std::string readRosterName(TransferRun& run, layout::Offset recordOffset) {
    std::string name = run.old_career->readPilotName(
        layout::at(layout::recordField(recordOffset, layout::kRecordName), run.state.old_slot->shift()));
    name.resize(layout::kNameWidth, ' ');
    return name;
}

std::string enterRosterRecord(TransferRun& run) {
    std::string name = readRosterName(run, run.state.roster_record_offset);
    ++run.state.roster_count;
    return name;
}

bool nextRosterRecord(TransferRun& run) {
    run.state.roster_record_offset += layout::kRosterRecordSize;
    return run.state.roster_record_offset <= layout::kLastRosterRecord;
}

void offerOtherPilots(TransferRun& run) {
    while (nextRosterRecord(run)) {
        const std::string pilot = enterRosterRecord(run);
        if (offerPilot(run, pilot)) transferPilot(run);
    }
}
