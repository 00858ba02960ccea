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

// Both numbers reach one file: a run would read and write that one file
// and lose pilots and logbook entries, so the pair is not taken. The line
// says the numbers as the player typed them.
Decision refuseOneFile(TransferRun& run, const std::string& oldTyped, const std::string& newTyped,
                       const CareerFile& career) {
    Console& console = run.console;
    console.setColour(colour::kWhite);
    console.printWrappedLine(" #" + oldTyped + " and #" + newTyped + " are the same career file, " + career.diskName() +
                             ": press a key to choose again");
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

// What the look at the pair's files found, before the player is asked
// anything more.
struct PairFound {
    std::optional<CareerFile> old_file;  // nothing: there is no pair to take
    bool one_file = false;               // both numbers reach one file
    std::optional<std::string> unwritable;
};

// The new career's name is looked up once: the file found is the one that
// is validated, changed in memory and replaced at the end, and a second run
// is kept out of its slot from here to the end of this one. The old
// career's slot is held as long for reading: other runs may read it too,
// none may change it while this one reads it. The files of the pair are
// looked up together: one listing of the folder serves them all.
PairFound findPair(TransferRun& run, const std::optional<CareerSlot>& oldSlot, const CareerSlot& newSlot) {
    FolderLookups folder(run.disk.files());
    PairFound pair;
    // No old career: the pair is refused, and nothing is locked or read.
    if (!oldSlot || !folder.find(oldSlot->careerName())) return pair;
    run.new_career.take(folder, newSlot);
    // No new career: the pair is refused, and nothing else is read.
    if (!run.new_career.found().exists()) return pair;
    // Held before a byte of it is read, so that a career another run is
    // replacing is refused rather than read as it was before. The same
    // number twice is one slot, held already (and refused below).
    const bool sameSlot = *oldSlot == newSlot;
    pair.old_file = CareerFile::openSole(folder, oldSlot->careerName(), [&](CareerFile& opened) {
        if (!sameSlot) {
            run.old_lock = SlotLock::take(run.disk.files(), *oldSlot, SlotLock::Use::Reading, opened.diskName());
        }
    });
    pair.one_file = pair.old_file->sameFileAs(run.new_career.found());
    // Before the player answers a question for nothing.
    if (!pair.one_file) pair.unwritable = whyNotWritable(run.disk.files(), run.new_career.found());
    if (!pair.one_file && !pair.unwritable) {
        if (const std::optional<std::string> why = whyNoBackup(folder, newSlot)) throw PlatformError(*why);
    }
    return pair;
}

// The two numbers, as typed, each question of two rows: five rows under
// the selector's listing (scanCareers counts them).
std::pair<std::string, std::string> askCareerNumbers(TransferRun& run) {
    Console& console = run.console;
    console.setColour(colour::kGreen);
    console.printLine("");
    std::string oldTyped = console.askText(Question().say(kLastCareerLine).endRow().say(kLastCareerPrompt));
    std::string newTyped = console.askText(Question().say(kNextCareerLine).endRow().say(kNextCareerPrompt));
    return {std::move(oldTyped), std::move(newTyped)};
}

}  // namespace

CareerTexts readCareerTexts(const CareerFile& career, layout::Offset shift) {
    using namespace layout;
    CareerTexts t;
    t.side = sideOf(career.readByte(at(side, shift)));
    t.side_text = sideText(t.side);
    t.start_year_text = yearText(career.readByte(at(start_year, shift)));
    t.start_month_text = monthText(career.readByte(at(start_month, shift)));
    t.current_year_text = yearText(career.readByte(at(current_year, shift)));
    t.current_month_text = monthText(career.readByte(at(current_month, shift)));
    t.unit_line1 = career.readText(at(unit_line1, shift), unit_line1.width);
    t.unit_line2 = career.readText(at(unit_line2, shift), unit_line2.width);
    return t;
}

void fillPairTexts(TransferState& s, const CareerFile& oldCareer, const CareerFile& newCareer) {
    CareerTexts o = readCareerTexts(oldCareer, s.old_slot->shift());
    s.old_side = o.side;
    s.old_side_text = std::move(o.side_text);
    s.old_start_year_text = std::move(o.start_year_text);
    s.old_start_month_text = std::move(o.start_month_text);
    s.old_current_year_text = std::move(o.current_year_text);
    s.old_current_month_text = std::move(o.current_month_text);
    s.old_unit_line1 = std::move(o.unit_line1);
    s.old_unit_line2 = std::move(o.unit_line2);
    CareerTexts n = readCareerTexts(newCareer, s.new_slot->shift());
    s.new_side = n.side;
    s.new_side_text = std::move(n.side_text);
    s.new_current_year_text = std::move(n.current_year_text);
    s.new_current_month_text = std::move(n.current_month_text);
    s.new_unit_line1 = std::move(n.unit_line1);
    s.new_unit_line2 = std::move(n.unit_line2);
}

Outcome returnToSelector(TransferRun& /*run*/) { return Outcome::startSelector(); }

Decision selectCareerPair(TransferRun& run) {
    Console& console = run.console;
    TransferState& s = run.state;
    const auto [oldTyped, newTyped] = askCareerNumbers(run);

    // An answer that is no career number names no career of the folder: a
    // new career without a file, or an old one that reads as empty.
    const std::optional<CareerSlot> oldSlot = CareerSlot::parse(oldTyped);
    const std::optional<CareerSlot> newSlot = CareerSlot::parse(newTyped);
    if (!newSlot) return Decision::BackToSelector;

    PairFound pair = findPair(run, oldSlot, *newSlot);
    if (!pair.old_file) return Decision::BackToSelector;
    const CareerFile& fresh = run.new_career.file();
    if (pair.one_file) return refuseOneFile(run, oldTyped, newTyped, fresh);
    if (pair.unwritable) return refuseUnwritable(run, *pair.unwritable);

    s.old_slot = oldSlot;
    s.new_slot = newSlot;

    // A new career must hold every byte the transfer may write: a shorter
    // file that merely starts like a career would be torn, so it is not
    // taken. Of the old career only what is read must be there; what lies
    // past its end reads as 0.
    if (!CareerSlot::isCareer(pair.old_file->readByte(layout::at(layout::signature, 0))) ||
        !newSlot->isWholeCareer(fresh.bytes())) {
        return Decision::BackToSelector;
    }
    // The readings validated here are the ones the rest of the run uses:
    // the stages change the new career's image, never the file.
    run.old_career = std::move(pair.old_file);

    console.setColour(colour::kWhite);
    fillPairTexts(s, *run.old_career, fresh);

    s.roster_record_offset = layout::kFirstRosterRecord;
    return Decision::GoOn;
}
