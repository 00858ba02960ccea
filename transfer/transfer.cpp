// One transfer, from the two career numbers to the farewell, in the order it
// runs, with the roster walk. Each stage returns here with what it decided;
// nothing but runTransfer chooses the stage that follows.

#include <string>

#include "career_file.h"
#include "career_layout.h"
#include "platform_error.h"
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
    // The farewell tells the player the transfer is done: by then every
    // write of the run is on disk, not only in the system's cache.
    run.new_career.flush();
    return sayFarewell(run);
}

}  // namespace

Outcome runTransfer(Console& console) {
    TransferRun run{console, {}};
    // However the run ends before its farewell, once the new career is
    // changed the player must learn how to have it back.
    auto hint = [&run] { return "; the new career may be incomplete; restore it from " + run.state.backup_name; };
    try {
        return transfer(run);
    } catch (const PlatformError& error) {
        if (!run.new_career.changed()) throw;
        throw PlatformError(std::string(error.what()) + hint());
    } catch (const InputEnded&) {
        if (!run.new_career.changed()) throw;
        throw InputEnded(hint());
    } catch (const OutputFailed& failure) {
        if (!run.new_career.changed()) throw;
        throw OutputFailed(failure.reason(), hint());
    }
}

// The roster walk: the old career's 18 records in order, each entered once.
// The player's own, record 0, is entered by transfer() above for the review;
// the others follow in offerOtherPilots.

std::string readRosterName(TransferRun& run, layout::Offset recordOffset) {
    std::string name = oldCareer(run).readPilotName(
        layout::at(layout::recordField(recordOffset, layout::kRecordName), run.state.old_shift));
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

const CareerFile& oldCareer(TransferRun& run) {
    if (!run.old_career) {
        run.old_career = CareerFile::openPresent(run.state.old_career_name);
        run.old_career->close();
    }
    return *run.old_career;
}

NewCareer& newCareer(TransferRun& run) {
    if (!run.new_career.taken()) run.new_career.take(run.state.new_career_name);
    return run.new_career;
}
