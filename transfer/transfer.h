// The transfer program: its run state and its stages. Each stage hands over
// to the next with `return nextStage(run);`; what comes out of the first
// stage is the outcome of the whole run (start the selector, or end).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "career_file.h"
#include "career_layout.h"
#include "command_line.h"
#include "console.h"
#include "way_out.h"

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
    // Set once the first byte of the new career has been written: from then
    // on a failure must tell the player to restore the backup.
    bool new_career_changed = false;
};

struct TransferRun {
    explicit TransferRun(Console& console_, TransferState state_ = {}) : console(console_), state(std::move(state_)) {}

    Console& console;
    TransferState state;
    // The old career as the validation read it (or, for a stage driven on
    // its own, as first needed). It is never written, so one reading serves
    // the whole run: opening and reading it again at every step cost
    // several times the work itself, and a file moved away meanwhile cannot
    // turn into zeros.
    std::optional<CareerFile> old_career;
    // The new career as the run found it: the one file that is backed up,
    // validated and written. It stays open, for reading only, for the whole
    // run, holding the lock that keeps a second run out of it.
    std::optional<CareerFile> new_career;
    // Writes made to the new career since it was last flushed to disk.
    bool new_career_unflushed = false;
};

// The old career's bytes (read on first use when the validation did not;
// fails when it is not there).
const CareerFile& oldCareer(TransferRun& run);
// The new career opened for a write step: the file the run found (taken
// and locked on first use when the pair selection did not), checked to be
// that same file still.
CareerFile newCareerForWriting(TransferRun& run);

// The whole program: the first stage, and the report of a failed write.
Outcome runTransfer(Console& console);
// The transfer program's command line and help text.
extern const ProgramSyntax kTransferSyntax;

// Career pair selection, backup and validation.
Outcome selectCareerPair(TransferRun& run);
Outcome returnToSelector(TransferRun& run);
// The add-on shift of a slot as typed: only "XX" and "xx" select it.
layout::Offset shiftForSlot(const std::string& slot);

// The roster walk and the service record review.
Outcome enterRosterRecord(TransferRun& run);
std::string readRosterName(TransferRun& run, layout::Offset recordOffset);
Outcome reviewServiceRecord(TransferRun& run);

// Re-enlistment and the score transfer.
Outcome reenlist(TransferRun& run);
void writeServiceRecord(TransferRun& run);

// Wingmen.
Outcome offerPilot(TransferRun& run, const std::string& rosterName);
Outcome transferPilot(TransferRun& run);
Outcome nextRosterRecord(TransferRun& run);

// The logbook and the farewell.
Outcome carryLogbook(TransferRun& run);
void copyWholeLogbook(TransferRun& run);
void keepNewestMissions(TransferRun& run, long n);
void keepEventMissions(TransferRun& run);
void eraseLogbook(TransferRun& run);
Outcome sayFarewell(TransferRun& run);

// The text on the farewell's signature line.
inline constexpr const char* kSignatureText = "TELVORA/TELVXFR 1.1a";
