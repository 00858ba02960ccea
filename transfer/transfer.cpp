// One transfer, from the two career numbers to the farewell, in the order it
// runs. Each stage returns here with what it decided; nothing but this
// function chooses the stage that follows.

#include <string>

#include "career_file.h"
#include "platform_error.h"
#include "transfer.h"

void offerOtherPilots(TransferRun& run) {
    while (nextRosterRecord(run)) {
        const std::string pilot = enterRosterRecord(run);
        if (offerPilot(run, pilot)) transferPilot(run);
    }
}

namespace {

Outcome transfer(TransferRun& run) {
    if (selectCareerPair(run) == Decision::BackToSelector) return returnToSelector(run);

    // The roster walk: the player's own record first, for the review and
    // the signature; then, when the player asks for them, the others
    // (offerOtherPilots, above).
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
    try {
        return transfer(run);
    } catch (const PlatformError& error) {
        if (!run.new_career.changed()) throw;
        throw PlatformError(std::string(error.what()) + "; the new career may be incomplete; restore it from " +
                            run.state.backup_name);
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
