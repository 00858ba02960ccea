#include <optional>
#include <string>
#include <utility>

#include "career_file.h"
#include "codes.h"
#include "platform_error.h"
#include "transfer.h"

namespace {

constexpr const char* kLastCareerLine = " # of the last career (e.g. type 01 for career #01 or type XX";
constexpr const char* kLastCareerPrompt =
    "                       for the last 'BRELUN career', if any)   Your choice ";
constexpr const char* kNextCareerLine = " # of the next career (e.g. type 01 for career #01 or type XX";
constexpr const char* kNextCareerPrompt =
    "                       for the next 'BRELUN career', if any)   Your choice ";

bool isCareer(const CareerFile& career) {
    return career.readByte(layout::at(layout::signature, 0)) == layout::kSignatureValue;
}

// A new career must hold every byte the transfer may write; a shorter file
// that merely starts like a career would be torn, so it is not taken.
bool longEnoughForTransfer(const CareerFile& career, layout::Offset shift) {
    return career.size() >= static_cast<std::size_t>(layout::kEndOfRoster) + shift;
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

// The new career as the run takes it: the one file its name stands for,
// locked until the run ends.
CareerFile takeNewCareer(const std::string& name) {
    CareerFile career = CareerFile::openSole(name);
    career.lock();
    return career;
}

// Both numbers reach one file: a run would read and write that one file
// and lose pilots and logbook entries, so the pair is not taken.
Outcome refuseOneFile(TransferRun& run, const CareerFile& career) {
    Console& console = run.console;
    const TransferState& s = run.state;
    console.setColour(colour::kWhite);
    console.printWrappedLine(" #" + s.old_slot + " and #" + s.new_slot + " are the same career file, " +
                             career.diskName() + ": press a key to choose again");
    console.waitForAnyKey();
    return returnToSelector(run);
}

}  // namespace

layout::Offset shiftForSlot(const std::string& slot) {
    // Any spelling of XX names the add-on career's file (names are matched
    // without regard to case), so it must also get that career's layout:
    // reading or writing it at the offsets of a numbered career would
    // damage it.
    const bool addon = slot.size() == 2 && (slot[0] == 'X' || slot[0] == 'x') && (slot[1] == 'X' || slot[1] == 'x');
    return addon ? layout::kAddonShift : 0;
}

Outcome runTransfer(Console& console) {
    TransferRun run{console, {}};
    try {
        return selectCareerPair(run);
    } catch (const PlatformError& error) {
        if (!run.state.new_career_changed) throw;
        throw PlatformError(std::string(error.what()) + "; the new career may be incomplete; restore it from " +
                            run.state.backup_name);
    }
}

CareerFile newCareerForWriting(TransferRun& run) {
    if (!run.new_career) run.new_career = takeNewCareer(run.state.new_career_name);
    CareerFile career = run.new_career->reopenForWriting();
    run.new_career_unflushed = true;
    return career;
}

const CareerFile& oldCareer(TransferRun& run) {
    if (!run.old_career) {
        run.old_career = CareerFile::openPresent(run.state.old_career_name);
        run.old_career->close();
    }
    return *run.old_career;
}

Outcome returnToSelector(TransferRun& /*run*/) { return Outcome::startSelector(); }

Outcome selectCareerPair(TransferRun& run) {
    Console& console = run.console;
    TransferState& s = run.state;

    console.setColour(colour::kGreen);
    console.printLine("");
    console.printLine(kLastCareerLine);
    s.old_slot = console.askText(kLastCareerPrompt);
    console.printLine(kNextCareerLine);
    s.new_slot = console.askText(kNextCareerPrompt);

    s.old_career_name = "CAREER" + s.old_slot + ".SVE";
    s.new_career_name = "CAREER" + s.new_slot + ".SVE";
    s.backup_name = "Backup" + s.new_slot + ".sve";

    // The new career's name is looked up once: the file found is the one
    // that is backed up, validated and written, and a second run is kept
    // out of it from here to the end of this one.
    std::optional<CareerFile> freshFile;
    std::optional<CareerFile> oldFile;
    bool oneFile = false;
    {
        // The files of the pair are looked up together: one listing of the
        // folder serves them all.
        FolderLookups lookups;
        freshFile = takeNewCareer(s.new_career_name);
        oldFile = CareerFile::openSole(s.old_career_name);
        oldFile->close();
        oneFile = oldFile->sameFileAs(*freshFile);
        // The backup comes before anything else is done with the new career,
        // and a backup that could not be made in full ends the run here.
        if (!oneFile) makeVerifiedBackup(*freshFile, s.backup_name);
    }
    CareerFile fresh = std::move(*freshFile);
    CareerFile old = std::move(*oldFile);
    if (oneFile) return refuseOneFile(run, fresh);

    s.new_shift = shiftForSlot(s.new_slot);
    s.old_shift = shiftForSlot(s.old_slot);

    if (!isCareer(old) || !isCareer(fresh) || !longEnoughForTransfer(fresh, s.new_shift)) {
        return returnToSelector(run);
    }
    // The readings validated here are the ones the rest of the run uses;
    // each write step opens the new career afresh, for reading and writing.
    run.old_career = std::move(old);
    run.new_career = std::move(fresh);

    console.setColour(colour::kWhite);
    readOldCareer(run);
    readNewCareer(s, *run.new_career);

    s.roster_record_offset = layout::kFirstRosterRecord;
    return enterRosterRecord(run);
}
