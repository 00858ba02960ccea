#include <optional>
#include <string>
#include <utility>

#include "career_file.h"
#include "career_slot.h"
#include "codes.h"
#include "may_write.h"
#include "platform_error.h"
#include "slot_lock.h"
#include "transfer.h"

namespace {

constexpr const char* kLastCareerLine = " # of the last career (e.g. type 01 for career #01 or type XX";
constexpr const char* kLastCareerPrompt = "                       for the last 'BRELUN career', if any)   Your choice ";
constexpr const char* kNextCareerLine = " # of the next career (e.g. type 01 for career #01 or type XX";
constexpr const char* kNextCareerPrompt = "                       for the next 'BRELUN career', if any)   Your choice ";

bool isCareer(const CareerFile& career) {
    return career.readByte(layout::at(layout::signature, 0)) == layout::kSignatureValue;
}

// From the reading of the old career that serves the rest of the run, so
// the texts shown and the bytes carried over come from the same reading.
void readOldCareer(TransferRun& run) {
    using namespace layout;
    TransferState& s = run.state;
    const CareerFile& career = oldCareer(run);
    const Offset shift = s.old_shift;
    s.old_side_text = sideText(career.readByte(at(side, shift)));
    s.old_start_year_text = yearText(career.readByte(at(start_year, shift)));
    s.old_start_month_text = monthText(career.readByte(at(start_month, shift)));
    s.old_current_year_text = yearText(career.readByte(at(current_year, shift)));
    s.old_current_month_text = monthText(career.readByte(at(current_month, shift)));
    s.old_unit_line1 = career.readText(at(unit_line1, shift), unit_line1.width);
    s.old_unit_line2 = career.readText(at(unit_line2, shift), unit_line2.width);
}

void readNewCareer(TransferState& s, const CareerFile& career) {
    using namespace layout;
    const Offset shift = s.new_shift;
    s.new_side_text = sideText(career.readByte(at(side, shift)));
    s.new_current_year_text = yearText(career.readByte(at(current_year, shift)));
    s.new_current_month_text = monthText(career.readByte(at(current_month, shift)));
    s.new_unit_line1 = career.readText(at(unit_line1, shift), unit_line1.width);
    s.new_unit_line2 = career.readText(at(unit_line2, shift), unit_line2.width);
}

// Both numbers reach one file: a run would read and write that one file
// and lose pilots and logbook entries, so the pair is not taken.
Decision refuseOneFile(TransferRun& run, const CareerFile& career) {
    Console& console = run.console;
    const TransferState& s = run.state;
    console.setColour(colour::kWhite);
    console.printWrappedLine(" #" + s.old_slot + " and #" + s.new_slot + " are the same career file, " +
                             career.diskName() + ": press a key to choose again");
    console.waitForAnyKey();
    return Decision::BackToSelector;
}

// The new career may not be written (a link, read-only, a read-only
// folder): the pair is not taken, and nothing is asked, made or written.
Decision refuseUnwritable(TransferRun& run, const std::string& why) {
    Console& console = run.console;
    console.setColour(colour::kWhite);
    console.printWrappedLine(" " + why + "; press a key to choose again");
    console.waitForAnyKey();
    return Decision::BackToSelector;
}

// The two numbers, as typed, each question of two rows: five rows under
// the selector's listing (scanCareers counts them).
void askCareerNumbers(TransferRun& run) {
    Console& console = run.console;
    console.setColour(colour::kGreen);
    console.printLine("");
    run.state.old_slot = console.askText(Question().say(kLastCareerLine).endRow().say(kLastCareerPrompt));
    run.state.new_slot = console.askText(Question().say(kNextCareerLine).endRow().say(kNextCareerPrompt));
}

}  // namespace

Outcome returnToSelector(TransferRun& /*run*/) { return Outcome::startSelector(); }

Decision selectCareerPair(TransferRun& run) {
    Console& console = run.console;
    TransferState& s = run.state;
    askCareerNumbers(run);

    // An answer that is no career number names no career of the folder: a
    // new career without a file, or an old one that reads as empty.
    const std::optional<CareerSlot> oldSlot = CareerSlot::parse(s.old_slot);
    const std::optional<CareerSlot> newSlot = CareerSlot::parse(s.new_slot);
    if (!newSlot) return Decision::BackToSelector;
    s.old_career_name = oldSlot ? oldSlot->careerName() : std::string();
    s.new_career_name = newSlot->careerName();
    s.backup_name = newSlot->backupName();

    // The new career's name is looked up once: the file found is the one
    // that is validated, changed in memory and replaced at the end, and a
    // second run is kept out of its slot from here to the end of this one.
    // The old career's slot is held as long for reading: other runs may read
    // it too, none may change it while this one reads it.
    std::optional<CareerFile> oldFile;
    bool oneFile = false;
    std::optional<std::string> unwritable;
    {
        // The files of the pair are looked up together: one listing of the
        // folder serves them all.
        FolderLookups lookups;
        // No old career: the pair is refused, and nothing is locked or read.
        if (!oldSlot || !findInFolder(s.old_career_name)) return Decision::BackToSelector;
        run.new_career.take(*newSlot);
        // No new career: the pair is refused, and nothing else is read.
        if (!run.new_career.found().exists()) return Decision::BackToSelector;
        // Held before a byte of it is read, so that a career another run is
        // replacing is refused rather than read as it was before. The same
        // number twice is one slot, held already (and refused below).
        const bool sameSlot = oldSlot && *oldSlot == *newSlot;
        oldFile = CareerFile::openSole(s.old_career_name, [&run, &oldSlot, sameSlot](CareerFile& opened) {
            if (oldSlot && !sameSlot) {
                run.old_lock = SlotLock::take(*oldSlot, SlotLock::Use::Reading, opened.diskName());
            }
        });
        oneFile = oldFile->sameFileAs(run.new_career.found());
        // Before the player answers a question for nothing.
        if (!oneFile) unwritable = whyNotWritable(run.new_career.found());
        if (!oneFile && !unwritable) {
            if (const std::optional<std::string> why = whyNoBackup(*newSlot)) throw PlatformError(*why);
        }
    }
    const CareerFile& fresh = run.new_career.file();
    if (oneFile) return refuseOneFile(run, fresh);
    if (unwritable) return refuseUnwritable(run, *unwritable);

    s.new_shift = newSlot->shift();
    s.old_shift = oldSlot ? oldSlot->shift() : 0;

    // A new career must hold every byte the transfer may write: a shorter
    // file that merely starts like a career would be torn, so it is not
    // taken. Of the old career only what is read must be there; what lies
    // past its end reads as 0.
    if (!isCareer(*oldFile) || !newSlot->isWholeCareer(fresh.bytes())) {
        return Decision::BackToSelector;
    }
    // The readings validated here are the ones the rest of the run uses:
    // the stages change the new career's image, never the file.
    run.old_career = std::move(oldFile);

    console.setColour(colour::kWhite);
    readOldCareer(run);
    readNewCareer(s, fresh);

    s.roster_record_offset = layout::kFirstRosterRecord;
    return Decision::GoOn;
}
