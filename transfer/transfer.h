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
#include "career_slot.h"
#include "codes.h"
#include "command_line.h"
#include "console.h"
#include "disk.h"
#include "new_career.h"
#include "outcome.h"
#include "slot_lock.h"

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
    // The two careers, each parsed once from the number the player typed:
    // their files' names and their add-on shifts are the slots' own. Both
    // are set for every stage after the pair's selection.
    std::optional<CareerSlot> old_slot;
    std::optional<CareerSlot> new_slot;
    // The sides the careers are flown for, decided by; their texts are
    // for the screen.
    Side old_side = Side::Unknown;
    Side new_side = Side::Unknown;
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

// What the screens show of a career, read at its fields (the add-on shift
// added, but not to the side): one reading for the old and the new career
// of the pair alike.
struct CareerTexts {
    Side side = Side::Unknown;
    std::string side_text;
    std::string start_year_text;
    std::string start_month_text;
    std::string current_year_text;
    std::string current_month_text;
    std::string unit_line1;
    std::string unit_line2;
};
CareerTexts readCareerTexts(const CareerFile& career, layout::Offset shift);
// The state's texts of both careers of the pair (its slots chosen), from the
// readings that serve the rest of the run, so the texts shown and the bytes
// carried over come from the same reading. Of the new career, its start is
// not shown.
void fillPairTexts(TransferState& state, const CareerFile& oldCareer, const CareerFile& newCareer);


struct TransferRun {
    TransferRun(Console& console_, const Disk& disk_, TransferState state_ = {})
        : console(console_), disk(disk_), state(std::move(state_)) {}

    Console& console;
    // The files of the folder, and the guard of the commit's write step.
    Disk disk;
    TransferState state;
    // The old career as the pair's selection read it, for every stage after
    // it. It is never written, so one reading serves the whole run: a file
    // moved away or rewritten meanwhile cannot turn into zeros or a mixture
    // of two careers. Its slot is held for reading (old_lock) for the whole
    // run: another run may read it too, none may change it meanwhile.
    std::optional<CareerFile> old_career;
    SlotLock old_lock;
    // The new career as the run found it, and the image of it the stages
    // change; put in place whole at the end of the run.
    NewCareer new_career;
};

// The whole program: the stages in the order they run, and the commit of
// the new career after the last of them.
Outcome runTransfer(Console& console, const Disk& disk);
// The transfer program's command line and help text.
extern const ProgramSyntax kTransferSyntax;

// What a stage decided.
enum class Decision {
    GoOn,            // to the next stage
    BackToSelector,  // the pair was refused or the player said N: no file is written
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
