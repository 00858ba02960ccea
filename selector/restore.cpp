// The undo of a transfer: the backups of one career listed the last
// change's first, the one the player picks put back as the career, and the
// career it replaces kept as a backup of its own, so that the restore can
// be undone the same way.
//
// The career's slot is locked from the start of the run to its last rename
// and flush: no transfer or second restore can change the career, or write
// a backup of it, while the player reads the list, even when there is no
// career. What goes in place is exactly the file the player chose, as the
// list showed it.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_commit.h"
#include "career_excerpt.h"
#include "career_file.h"
#include "career_layout.h"
#include "career_slot.h"
#include "may_write.h"
#include "platform_error.h"
#include "selector.h"
#include "slot_lock.h"

namespace {

constexpr const char* kHeader = " ****************************** B A C K U P S **********************************";
constexpr const char* kPointer = "\x10";  // the code page 437 arrow, as in the career listing
constexpr const char* kMore = "+";        // typed for the next page of the list
constexpr const char* kRedo = " Redo from start";

// The rows a page leaves for the backups: the header, an empty row, the
// career's two rows and an empty row above them; below, the row that says
// which backups are shown, the question, the Y/N question and a failure's
// line of up to two rows.
constexpr int kRowsAroundTheList = 5 + 1 + 1 + 1 + 2;
constexpr int kRowsPerBackup = 2;

// One file of the list, as it was read for its rows.
struct Row {
    std::string file;
    int kept = 0;                      // K of a kept backup; 0 for the career and BackupNN.sve
    files::Info info;                  // which file, and its version, when it was read
    Change change = Change::Unknown;   // what the backup undoes
    std::int64_t when = 0;             // and when that was, in seconds since 1970
    std::optional<RosterTexts> texts;  // nothing when it cannot be restored
    std::string missions;              // "23 missions"
    std::string label;                 // what it is
    std::string note;                  // shown in place of the texts when there are none
    std::string why;                   // and the reason, when it is chosen
};

struct RestoreRun {
    Console& console;
    CareerSlot slot;
    std::string careerName;            // as on disk; the slot's name when there is none
    std::optional<CareerFile> career;  // when there: as read under the lock
    SlotLock lock;                     // the slot's, for the whole run
    std::vector<BackupEntry> backups;
    std::vector<Row> rows;  // the career first, then the backups in order
    std::size_t fileWidth = 0, nameWidth = 0, numberWidth = 2;
    std::size_t perPage = 1, page = 0;
    int windowRows = kScreenRows;
    int rowsUsed = 0;  // of the window, by the page and what followed it
};

std::string whenText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&time);
    char text[32] = {};
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0) return "?";
    return text;
}

std::string missionsText(unsigned missions) {
    return std::to_string(missions) + (missions == 1 ? " mission" : " missions");
}

// A file a career can be restored from is a whole career: a copy cut short
// or emptied (as an interrupted backup of an earlier version could leave
// one), or one larger than any career, is listed, but never put in place.
// Only the fields its rows show are read.
const std::vector<layout::Field>& rowFields() {
    static const std::vector<layout::Field> fields{layout::signature, kRosterLineFields,
                                                   layout::rosterField(0, layout::kRecordMissions, 2)};
    return fields;
}

template <typename File>
void fillRow(Row& row, const CareerSlot& slot, const File& career, std::uint64_t size) {
    if (slot.isWholeCareer(size, career.readByte(layout::at(layout::signature, slot.shift())))) {
        row.texts = readRosterTexts(career, slot);
        row.missions = missionsText(
            career.readWord(layout::at(layout::rosterField(0, layout::kRecordMissions), slot.shift())));
    } else {
        row.note = "(not a whole career file)";
        row.why = "it is not a whole career file";
    }
}

Row rowFor(const CareerSlot& slot, const BackupEntry& backup) {
    Row row;
    row.file = backup.name;
    row.kept = backup.kept;
    row.change = backup.change;
    row.when = backup.when;
    const std::optional<CareerExcerpt> excerpt = CareerExcerpt::read(backup.name, rowFields(), slot.shift());
    if (!excerpt) {
        row.note = "(could not be read)";
        row.why = "it could not be read";
        return row;
    }
    row.info = excerpt->info();
    fillRow(row, slot, *excerpt, row.info.size);
    return row;
}

Row careerRow(const RestoreRun& run) {
    Row row;
    row.file = run.careerName;
    if (!run.career) return row;
    row.info = run.career->fileInfo();
    fillRow(row, run.slot, *run.career, run.career->tooLarge() ? row.info.size : run.career->size());
    return row;
}

// What each row is: the career as it is now, then each backup as the
// change that made it: BackupNN.sve the career as it was before a
// transfer, a kept one as it was before the restore that replaced it, or,
// where that is not known, as it was when the file was written.
void labelRows(RestoreRun& run) {
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        Row& row = run.rows[i];
        if (i == 0) {
            const std::string when = row.info.modified != 0 ? whenText(secondsSince1970(row.info)) : "?";
            row.label = run.career ? "as it is now, written " + when : "(not in the folder)";
            continue;
        }
        const std::string when = row.when != 0 ? whenText(row.when) : "?";
        switch (row.change) {
            case Change::Transfer: row.label = "as it was before the transfer of " + when; break;
            case Change::Restore: row.label = "as it was before the restore of " + when; break;
            case Change::Unknown: row.label = "as it was on " + when; break;
        }
    }
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// A row never runs past the screen's width, so each file keeps its two
// rows: a unit text too long for what is left of it is cut short, and ends
// in ".." to show it.
void printCut(Console& con, std::string text) {
    if (text.size() > static_cast<std::size_t>(kScreenColumns)) text = text.substr(0, kScreenColumns - 2) + "..";
    con.printLine(text);
}

std::string numberLead(std::size_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    return " #" + std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits + kPointer + " ";
}

// A file's two rows: the file and what it is; the pilot, the span, the
// pilot's missions and the unit, as far as it can be restored.
void printRows(RestoreRun& run, const std::string& lead, const Row& row) {
    Console& con = run.console;
    printCut(con, lead + padded(row.file, run.fileWidth) + "  " + row.label);
    const std::string indent(lead.size(), ' ');
    if (row.texts) {
        printCut(con, indent + padded(row.texts->name, run.nameWidth) + "  " + row.texts->span + "  " +
                          padded(row.missions, 11) + "  " + row.texts->unit);
    } else {
        con.printLine(indent + row.note);
    }
}

std::size_t pages(const RestoreRun& run) { return (run.backups.size() + run.perPage - 1) / run.perPage; }

// The career's rows and the page of backups the run is at, from the top of
// the screen.
void showPage(RestoreRun& run) {
    Console& con = run.console;
    con.clearScreen();
    con.setColour(colour::kWhite);
    con.printLine(kHeader);
    con.printLine();
    printRows(run, std::string(numberLead(0, run.numberWidth).size(), ' '), run.rows[0]);
    con.printLine();
    const std::size_t first = run.page * run.perPage;
    const std::size_t last = std::min(run.backups.size(), first + run.perPage);
    for (std::size_t i = first; i < last; ++i) printRows(run, numberLead(i + 1, run.numberWidth), run.rows[i + 1]);
    if (pages(run) > 1) {
        con.printLine(" Backups " + std::to_string(first + 1) + " to " + std::to_string(last) + " of " +
                      std::to_string(run.backups.size()) + ": type " + kMore + " for more");
    } else {
        con.printLine();
    }
    run.rowsUsed = 5 + kRowsPerBackup * static_cast<int>(last - first) + 1;
}

// The rows a line takes on the screen.
int rowsOf(const std::string& line) {
    return std::max<int>(1, static_cast<int>((line.size() + kScreenColumns - 1) / kScreenColumns));
}

void printLineCountingRows(RestoreRun& run, const std::string& line) {
    // A line of the program's own is broken at blanks; the console's own
    // answer to a wrong form is printed as it stands.
    if (!line.empty() && line[0] == ' ') {
        run.rowsUsed += run.console.printWrappedLine(line);
    } else {
        run.console.printLine(line);
        run.rowsUsed += rowsOf(line);
    }
}

Outcome nothingChanged(Console& con) {
    con.setColour(colour::kWhite);
    con.printLine(" Nothing was changed.");
    return Outcome::end(0);
}

// A failure ends the restore with one line: what failed, and how the
// folder stands after it.
Outcome failed(Console& con, const std::string& line, const std::string& after) {
    if (con.column() != 0) con.printLine();
    con.setColour(colour::kWhite);
    con.printWrappedLine(" " + line + after);
    return Outcome::end(1);
}

Outcome failed(Console& con, const PlatformError& error, const std::string& after) {
    return failed(con, std::string(error.what()), after);
}

Outcome putBackup(RestoreRun& run, std::size_t index);

Outcome confirmRestore(RestoreRun& run, std::size_t index) {
    Console& con = run.console;
    // Asked before Y is: a career this run may not replace is left as it
    // is, whoever runs it.
    if (run.career) {
        if (const std::optional<std::string> why = whyNotWritable(*run.career)) {
            return failed(con, *why, "; nothing was changed");
        }
    }
    const Question replace =
        Question().say(" Replace " + run.careerName + " with " + run.backups[index].name + " ?").key(" (Y/N)").endRow();
    if (con.ask(replace, "YN") == 'N') return nothingChanged(con);
    return putBackup(run, index);
}

// The pages made for the window's height, so that the career's rows and
// the question stay in sight.
void layOut(RestoreRun& run) {
    if (const std::optional<WindowSize> size = run.console.terminal().windowSize(); size && size->rows > 0) {
        run.windowRows = size->rows;
    }
    const std::size_t firstShown = run.page * run.perPage;
    run.perPage = static_cast<std::size_t>(std::max(1, (run.windowRows - kRowsAroundTheList) / kRowsPerBackup));
    run.page = firstShown / run.perPage;
}

// The question offers what there is: a range only for more than one
// backup, "+" only when they do not all fit on the page.
Question whichBackup(const RestoreRun& run) {
    const std::size_t k = run.backups.size();
    const std::string more = pages(run) > 1 ? std::string(", ") + kMore + " for more" : "";
    const std::string prompt = k == 1 ? " Restore the backup (type 1" + more + ", Enter for none) "
                                      : " Restore which backup (1-" + std::to_string(k) + more + ", Enter for none) ";
    return Question().say(prompt).refusedWith(kRedo);
}

// While the question waits, a window whose height is not the one the page
// was laid out for (changed meanwhile, while the program was stopped, or
// through a window too small) gets the page laid out anew, and the question
// as it is for the new page; the console lets go of it when the question
// is done with.
class LaidOutToTheWindow {
public:
    explicit LaidOutToTheWindow(RestoreRun& run) : run_(run) {
        run.console.setRelayout([&run] {
            layOut(run);
            showPage(run);
            return whichBackup(run);
        });
    }
    ~LaidOutToTheWindow() { run_.console.setRelayout({}); }
    LaidOutToTheWindow(const LaidOutToTheWindow&) = delete;
    LaidOutToTheWindow& operator=(const LaidOutToTheWindow&) = delete;

private:
    RestoreRun& run_;
};

Outcome chooseBackup(RestoreRun& run) {
    Console& con = run.console;
    const std::size_t k = run.backups.size();
    std::string redo;
    for (;;) {
        // The question and what may follow it stay below the career's rows:
        // where they would push them off the window, the page is shown anew.
        if (run.rowsUsed + 1 + 3 > run.windowRows) {
            showPage(run);
            if (!redo.empty()) printLineCountingRows(run, redo);
        }
        std::string answer;
        {
            const LaidOutToTheWindow laidOut(run);
            answer = con.askText(whichBackup(run));
        }
        run.rowsUsed += rowsOf(whichBackup(run).open().text + "? " + answer);
        redo.clear();
        if (answer.empty()) return nothingChanged(con);
        if (pages(run) > 1 && answer == kMore) {
            run.page = (run.page + 1) % pages(run);
            showPage(run);
            continue;
        }
        const std::optional<long> number = parseNumberAnswer(answer);
        if (number && *number >= 1 && static_cast<std::size_t>(*number) <= k) {
            const std::size_t index = static_cast<std::size_t>(*number) - 1;
            const Row& row = run.rows[index + 1];
            if (row.texts) return confirmRestore(run, index);
            con.setColour(colour::kWhite);
            redo = " " + row.file + " cannot be restored: " + row.why;
            printLineCountingRows(run, redo);
            continue;
        }
        redo = kRedo;
        printLineCountingRows(run, redo);
    }
}

Outcome listBackups(RestoreRun& run) {
    // The career as it is now comes first, then its backups, the last
    // change's first.
    run.rows.clear();
    run.rows.push_back(careerRow(run));
    for (const BackupEntry& backup : run.backups) run.rows.push_back(rowFor(run.slot, backup));
    labelRows(run);
    for (const Row& row : run.rows) {
        run.fileWidth = std::max(run.fileWidth, row.file.size());
        if (row.texts) run.nameWidth = std::max(run.nameWidth, row.texts->name.size());
    }
    run.numberWidth = std::max<std::size_t>(2, std::to_string(run.backups.size()).size());

    layOut(run);
    showPage(run);
    return chooseBackup(run);
}

Outcome putBackup(RestoreRun& run, std::size_t index) {
    Console& con = run.console;
    con.setColour(colour::kWhite);
    const BackupEntry& chosen = run.backups[index];
    const Row& row = run.rows[index + 1];
    const std::string unchanged = run.career ? "; " + run.careerName + " is unchanged" : "; nothing was changed";
    std::optional<CareerFile> backup, now;
    try {
        // Exactly the file the row showed, as it showed it: one put in its
        // place or written since (by a copy by hand, say) is not restored.
        backup = CareerFile::openPresent(chosen.name);
        if (!backup->fileInfo().sameVersionAs(row.info)) {
            throw PlatformError(chosen.name + " has changed since the list was shown");
        }
        if (!run.slot.isWholeCareer(backup->bytes())) {
            throw PlatformError(chosen.name + " could not be restored: it is not a whole career file");
        }
        if (run.career) {
            // What the career holds now, read afresh: no run of the program
            // can have changed it, but the game may have.
            now = CareerFile::openPresent(run.career->diskName());
            if (!now->sameFileAs(*run.career)) {
                throw PlatformError(run.careerName + " has been replaced since the list was shown");
            }
            // Kept whole as a backup of its own before it is replaced: a file
            // larger than any career is no career to keep.
            if (now->tooLarge()) {
                throw PlatformError(run.careerName + " could not be kept: it is larger than any career file");
            }
        } else {
            now = CareerFile::open(run.careerName);
        }
    } catch (const PlatformError& error) {
        return failed(con, error, "; nothing was changed");
    }
    if (run.career && backup->bytes() == now->bytes()) {
        con.printWrappedLine(" " + run.careerName + " already holds what " + chosen.name +
                             " holds: nothing was changed.");
        return Outcome::end(0);
    }

    std::string kept;
    try {
        kept = commitCareer(run.slot, *now, backup->bytes(), KeepAs::NextKept);
    } catch (const CommitFailed& failure) {
        if (failure.replaced()) {
            // The rename is done: the career is the backup now, though the
            // system could not say that the folder's change is on disk.
            return failed(con, "Restored " + chosen.name + " as " + run.careerName + ", but " + failure.what(),
                          failure.kept().empty() ? std::string()
                                                 : "; the career as it was is kept as " + failure.kept());
        }
        return failed(con, failure.what(),
                      unchanged + (failure.kept().empty() ? "" : "; a copy of it stands as " + failure.kept()));
    }

    if (kept.empty()) {
        con.printWrappedLine(" Restored " + chosen.name + " as " + run.careerName + ".");
    } else {
        con.printWrappedLine(" Restored " + chosen.name + " as " + run.careerName + "; the one it replaced is " + kept);
    }
    return Outcome::end(0);
}

}  // namespace

std::optional<std::string> restoreSlot(std::string_view typed) {
    const std::optional<CareerSlot> slot = CareerSlot::parse(typed);
    if (!slot) return std::nullopt;
    return slot->text();
}

Outcome runRestore(Console& console, const std::string& careerNumber) {
    const std::optional<CareerSlot> slot = CareerSlot::parse(careerNumber);
    if (!slot) return Outcome::end(2);
    RestoreRun run{console, *slot, slot->careerName(), std::nullopt, {}, {}, {}};
    try {
        // The slot is held from here on, whether its career is there or not:
        // a transfer at work on it, or another restore, keeps it, and none
        // can start on it while the player reads the list. Taken before the
        // career is looked up, so that what this run finds is no other run's
        // change half done.
        run.lock = SlotLock::take(*slot, SlotLock::Use::Changing, run.careerName);
        if (const std::optional<std::string> found = findInFolder(run.careerName)) {
            run.careerName = *found;
            // The one file the name stands for.
            run.career = CareerFile::openSole(run.careerName);
            if (!run.career->exists())
                throw PlatformError(run.careerName + " could not be read: the file is not there");
        }
        run.backups = findBackups(*slot);
    } catch (const PlatformError& error) {
        return failed(console, error, "; nothing was changed");
    }
    if (run.backups.empty()) {
        console.setColour(colour::kWhite);
        console.printWrappedLine(" No backup of " + run.careerName + " (" + slot->backupName() +
                                 ", .1, .2, ...) in this folder");
        return Outcome::end(1);
    }
    return listBackups(run);
}
