// The transfer program: its run state and its stages. The stages run one
// after the other in runTransfer (transfer.cpp), the one place that tells a
// whole transfer in the order it runs; each stage returns what it decided,
// and runTransfer goes on, goes back to the selector, or ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "career_file.h"
#include "career_layout.h"
#include "command_line.h"
#include "console.h"
#include "new_career.h"
#include "outcome.h"

// The player's values from record 0 of the old career.
struct ServiceRecord {
    std::string name;  // always exactly 20 characters
    std::uint8_t rank = 0;
    std::uint8_t decorations = 0;
    std::uint16_t missions = 0;
    std::uint16_t victories = 0;
    std::uint16_t points = 0;
};

struct TransferState {
    std::string old_slot;
    std::string new_slot;
    std::string old_career_name;
    std::string new_career_name;
    std::string backup_name;
    layout::Offset old_shift = 0;
    layout::Offset new_shift = 0;
    std::string old_side_text;
    std::string old_start_year_text;
    std::string old_start_month_text;
    std::string old_current_year_text;
    std::string old_current_month_text;
    std::string old_unit_line1;
    std::string old_unit_line2;
    std::string new_side_text;
    std::string new_current_year_text;
    std::string new_current_month_text;
    std::string new_unit_line1;
    std::string new_unit_line2;
    layout::Offset roster_record_offset = layout::kFirstRosterRecord;
    int roster_count = 0;
    int pilots_transferred = 0;
    ServiceRecord service_record;
};

struct TransferRun {
    explicit TransferRun(Console& console_, TransferState state_ = {}) : console(console_), state(std::move(state_)) {}

    Console& console;
    TransferState state;
    // The old career as the validation read it (or, for a stage driven on
    // its own, as first needed). It is never written, so one reading serves
    // the whole run: opening and reading it again at every step cost
    // several times the work itself, and a file moved away meanwhile cannot
    // turn into zeros. Chosen with the pair, it stays open with a shared
    // lock for the whole run: another run may read it too, but none may
    // change it meanwhile.
    std::optional<CareerFile> old_career;
    // The new career as the run found it: the one file that is backed up,
    // validated and written, held for the whole run; every write to it goes
    // through it.
    NewCareer new_career;
};

// The old career's bytes (read on first use when the validation did not,
// as for a stage driven on its own, and then not held; fails when it is
// not there).
const CareerFile& oldCareer(TransferRun& run);
// The new career (taken and locked on first use when the pair selection
// did not, as for a stage driven on its own).
NewCareer& newCareer(TransferRun& run);

// The whole program: the stages in the order they run, and the report of a
// failed write.
Outcome runTransfer(Console& console);
// The transfer program's command line and help text.
extern const ProgramSyntax kTransferSyntax;

// What a stage decided.
enum class Decision {
    GoOn,            // to the next stage
    BackToSelector,  // the pair was refused or the player said N: nothing is written
};

// Career pair selection, backup and validation.
Decision selectCareerPair(TransferRun& run);
Outcome returnToSelector(TransferRun& run);

// The roster walk (transfer.cpp): the record it stands at entered (its
// name read, the record counted), and the walk moved on to the next record
// (false past the last).
std::string enterRosterRecord(TransferRun& run);
bool nextRosterRecord(TransferRun& run);
std::string readRosterName(TransferRun& run, layout::Offset recordOffset);
// The rest of the walk after the player's own record: each other pilot of
// the old squadron in turn, offered when he may go, and carried over when
// the player takes him.
void offerOtherPilots(TransferRun& run);

// The review of the player's own service record, record 0 of the roster.
Decision reviewServiceRecord(TransferRun& run, const std::string& playerName);

// Re-enlistment and the score transfer.
enum class Enlisted {
    Declined,     // N before the signature: back to the selector
    Alone,        // signed, no other pilot wanted: on to the logbook
    WithWingmen,  // signed, and the other pilots are to be offered
};
Enlisted reenlist(TransferRun& run);
void writeServiceRecord(TransferRun& run);

// Wingmen: the pilot of the record the walk stands at offered, when he may
// go (true when the player takes him), and written into the next free
// record of the new roster.
bool offerPilot(TransferRun& run, const std::string& rosterName);
void transferPilot(TransferRun& run);

// The logbook: the dialogue and the one operation chosen; and the farewell.
void carryLogbook(TransferRun& run);
void copyWholeLogbook(TransferRun& run);
void keepNewestMissions(TransferRun& run, long n);
void keepEventMissions(TransferRun& run);
void eraseLogbook(TransferRun& run);
Outcome sayFarewell(TransferRun& run);

// The text on the farewell's signature line.
inline constexpr const char* kSignatureText = "TELVORA/TELVXFR 1.1a";
