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
#include <optional>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_commit.h"
#include "career_file.h"
#include "career_slot.h"
#include "may_write.h"
#include "platform_error.h"
#include "restore_rows.h"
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

struct RestoreRun {
    Console& console;
    Disk disk;
    CareerSlot slot;
    std::string career_name;           // as on disk; the slot's name when there is none
    std::optional<CareerFile> career;  // when there: as read under the lock
    SlotLock lock;                     // the slot's, for the whole run
    std::vector<BackupEntry> backups;
    std::vector<RestoreRow> rows;  // the career first, then the backups in order
    std::size_t file_width = 0, name_width = 0, number_width = 2;
    std::size_t per_page = 1, page = 0;
    int window_rows = kScreenRows;
    int rows_used = 0;  // of the window, by the page and what followed it
};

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
void printRows(RestoreRun& run, const std::string& lead, const RestoreRow& row) {
    Console& con = run.console;
    printCut(con, lead + padded(row.file, run.file_width) + "  " + row.label);
    const std::string indent(lead.size(), ' ');
    if (row.texts) {
        printCut(con, indent + padded(row.texts->name, run.name_width) + "  " + row.texts->span + "  " +
                          padded(row.missions, 11) + "  " + row.texts->unit);
    } else {
        con.printLine(indent + row.note);
    }
}

std::size_t pages(const RestoreRun& run) { return (run.backups.size() + run.per_page - 1) / run.per_page; }

// The career's rows and the page of backups the run is at, from the top of
// the screen.
void showPage(RestoreRun& run) {
    Console& con = run.console;
    con.clearScreen();
    con.setColour(colour::kWhite);
    con.printLine(kHeader);
    con.printLine();
    printRows(run, std::string(numberLead(0, run.number_width).size(), ' '), run.rows[0]);
    con.printLine();
    const std::size_t first = run.page * run.per_page;
    const std::size_t last = std::min(run.backups.size(), first + run.per_page);
    for (std::size_t i = first; i < last; ++i) printRows(run, numberLead(i + 1, run.number_width), run.rows[i + 1]);
    if (pages(run) > 1) {
        con.printLine(" Backups " + std::to_string(first + 1) + " to " + std::to_string(last) + " of " +
                      std::to_string(run.backups.size()) + ": type " + kMore + " for more");
    } else {
        con.printLine();
    }
    run.rows_used = 5 + kRowsPerBackup * static_cast<int>(last - first) + 1;
}

// The rows a line takes on the screen.
int rowsOf(const std::string& line) {
    return std::max<int>(1, static_cast<int>((line.size() + kScreenColumns - 1) / kScreenColumns));
}

void printLineCountingRows(RestoreRun& run, const std::string& line) {
    // A line of the program's own is broken at blanks; the console's own
    // answer to a wrong form is printed as it stands.
    if (!line.empty() && line[0] == ' ') {
        run.rows_used += run.console.printWrappedLine(line);
    } else {
        run.console.printLine(line);
        run.rows_used += rowsOf(line);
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
        if (const std::optional<std::string> why = whyNotWritable(run.disk.files(), *run.career)) {
            return failed(con, *why, "; nothing was changed");
        }
    }
    const Question replace = Question()
                                 .say(" Replace " + run.career_name + " with " + run.backups[index].name + " ?")
                                 .key(" (Y/N)")
                                 .endRow();
    if (con.ask(replace, "YN") == 'N') return nothingChanged(con);
    return putBackup(run, index);
}

// The pages made for the window's height, so that the career's rows and
// the question stay in sight.
void layOut(RestoreRun& run) {
    if (const std::optional<int> rows = run.console.windowRows()) run.window_rows = *rows;
    const std::size_t firstShown = run.page * run.per_page;
    run.per_page = static_cast<std::size_t>(std::max(1, (run.window_rows - kRowsAroundTheList) / kRowsPerBackup));
    run.page = firstShown / run.per_page;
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
        if (run.rows_used + 1 + 3 > run.window_rows) {
            showPage(run);
            if (!redo.empty()) printLineCountingRows(run, redo);
        }
        std::string answer;
        {
            const LaidOutToTheWindow laidOut(run);
            answer = con.askText(whichBackup(run));
        }
        run.rows_used += rowsOf(whichBackup(run).open().text + "? " + answer);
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
            const RestoreRow& row = run.rows[index + 1];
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
    run.rows = readRestoreRows(run.disk.files(), run.slot, run.career_name, run.career, run.backups);
    for (const RestoreRow& row : run.rows) {
        run.file_width = std::max(run.file_width, row.file.size());
        if (row.texts) run.name_width = std::max(run.name_width, row.texts->name.size());
    }
    run.number_width = std::max<std::size_t>(2, std::to_string(run.backups.size()).size());

    layOut(run);
    showPage(run);
    return chooseBackup(run);
}

Outcome putBackup(RestoreRun& run, std::size_t index) {
    Console& con = run.console;
    con.setColour(colour::kWhite);
    const BackupEntry& chosen = run.backups[index];
    const RestoreRow& row = run.rows[index + 1];
    const std::string unchanged = run.career ? "; " + run.career_name + " is unchanged" : "; nothing was changed";
    RestoreSources read;
    // Read afresh since the player chose: the reads and the commit share it.
    FolderLookups folder(run.disk.files());
    try {
        read = readRestoreSources(folder, run.slot, row, run.career_name, run.career);
    } catch (const PlatformError& error) {
        return failed(con, error, "; nothing was changed");
    }
    const std::vector<std::uint8_t>& backup = read.backup->bytes();
    const CareerFile& now = *read.career;
    if (run.career && backup == now.bytes()) {
        con.printWrappedLine(" " + run.career_name + " already holds what " + chosen.name +
                             " holds: nothing was changed.");
        return Outcome::end(0);
    }

    std::string kept;
    try {
        kept = commitCareer(folder, run.disk.writeSteps(), run.slot, now, backup, KeepAs::NextKept);
    } catch (const CommitFailed& failure) {
        if (failure.replaced()) {
            // The rename is done: the career is the backup now, though the
            // system could not say that the folder's change is on disk.
            return failed(con, "Restored " + chosen.name + " as " + run.career_name + ", but " + failure.what(),
                          failure.kept().empty() ? std::string()
                                                 : "; the career as it was is kept as " + failure.kept());
        }
        return failed(con, failure.what(),
                      unchanged + (failure.kept().empty() ? "" : "; a copy of it stands as " + failure.kept()));
    }

    if (kept.empty()) {
        con.printWrappedLine(" Restored " + chosen.name + " as " + run.career_name + ".");
    } else {
        con.printWrappedLine(" Restored " + chosen.name + " as " + run.career_name + "; the one it replaced is " +
                             kept);
    }
    return Outcome::end(0);
}

}  // namespace

Outcome runRestore(Console& console, const Disk& disk, const std::string& careerNumber) {
    const std::optional<CareerSlot> slot = CareerSlot::parse(careerNumber);
    if (!slot) return Outcome::end(2);
    RestoreRun run{console, disk, *slot, slot->careerName(), std::nullopt, {}, {}, {}};
    try {
        // The slot is held from here on, whether its career is there or not:
        // a transfer at work on it, or another restore, keeps it, and none
        // can start on it while the player reads the list. Taken before the
        // career is looked up, so that what this run finds is no other run's
        // change half done.
        run.lock = SlotLock::take(disk.files(), *slot, SlotLock::Use::Changing, run.career_name);
        // The career and its backups are looked up together, in one listing.
        FolderLookups folder(disk.files());
        if (const std::optional<std::string> found = folder.find(run.career_name)) {
            run.career_name = *found;
            // The one file the name stands for.
            run.career = CareerFile::openSole(folder, run.career_name);
            if (!run.career->exists())
                throw PlatformError(run.career_name + " could not be read: the file is not there");
        }
        run.backups = findBackups(folder, *slot);
    } catch (const PlatformError& error) {
        return failed(console, error, "; nothing was changed");
    }
    if (run.backups.empty()) {
        console.setColour(colour::kWhite);
        console.printWrappedLine(" No backup of " + run.career_name + " (" + slot->backupName() +
                                 ", .1, .2, ...) in this folder");
        return Outcome::end(1);
    }
    return listBackups(run);
}
