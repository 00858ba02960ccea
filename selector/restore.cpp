// The undo of a transfer: the backups of one career listed newest first, the
// one the player picks put back as the career, and the career it replaces
// kept as a backup of its own, so that the restore can be undone the same
// way.
//
// The career is locked from the start of the run to its last rename and
// flush: no transfer or second restore can change it, or write a backup of
// it, while the player reads the list. What goes in place is exactly the
// file the player chose, as the list showed it.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_file.h"
#include "career_layout.h"
#include "career_slot.h"
#include "may_write.h"
#include "platform_error.h"
#include "selector.h"
#include "whole_file.h"
#include "write_step.h"

namespace {

constexpr const char* kHeader = " ****************************** B A C K U P S **********************************";
constexpr const char* kPointer = "\x10";  // the code page 437 arrow, as in the career listing
constexpr const char* kMore = "+";        // typed for the next page of the list

// Windows renames over no name of a file that is open: there the career is
// closed, and its lock let go, just before the rename that replaces it.
#ifdef _WIN32
constexpr bool kReplacesAnOpenFile = false;
#else
constexpr bool kReplacesAnOpenFile = true;
#endif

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
    std::optional<CareerFile> career;  // when there: locked for the whole run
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
// one) is listed, but never put in place.
Row rowFor(const CareerSlot& slot, const std::string& file, int kept) {
    Row row;
    row.file = file;
    row.kept = kept;
    try {
        CareerFile career = CareerFile::openPresent(file);
        career.close();
        row.info = career.fileInfo();
        if (slot.isWholeCareer(career.bytes())) {
            row.texts = readRosterTexts(career, slot);
            row.missions = missionsText(
                career.readWord(layout::at(layout::rosterField(0, layout::kRecordMissions), slot.shift())));
        } else {
            row.note = "(not a whole career file)";
            row.why = "it is not a whole career file";
        }
    } catch (const PlatformError&) {
        row.note = "(could not be read)";
        row.why = "it could not be read";
    }
    return row;
}

// What each backup is. BackupNN.sve is made by a transfer, of the career as
// it was before it (one that finds an equal backup writes it anew, so its
// time is that of the latest transfer). A kept backup is either one of
// those, kept by a later transfer, or the career a restore replaced, written
// when it did: one newer than BackupNN.sve can only be the latter. Of an
// older one, or any when BackupNN.sve is gone, the time alone is certain.
void labelRows(RestoreRun& run) {
    std::optional<std::int64_t> transfer;
    for (const Row& row : run.rows) {
        if (&row != &run.rows.front() && row.kept == 0 && row.info.modified != 0) transfer = row.info.modified;
    }
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        Row& row = run.rows[i];
        const std::string when = row.info.modified != 0 ? whenText(secondsSince1970(row.info)) : "?";
        if (i == 0) {
            row.label = run.career ? "as it is now, written " + when : "(not in the folder)";
        } else if (row.kept == 0) {
            row.label = "as it was before the transfer of " + when;
        } else if (transfer && row.info.modified > *transfer) {
            row.label = "as it was before the restore of " + when;
        } else {
            row.label = "as it was on " + when;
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
    con.setColour(colour::kGreen);
    con.printText("Replace " + run.careerName + " with " + run.backups[index].name + " ?");
    con.setColour(colour::kYellow);
    con.printLine(" (Y/N)");
    con.setColour(colour::kWhite);
    if (con.waitForChoice("YN") == 'N') return nothingChanged(con);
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

// While the question waits, a window made taller or shorter gets the page
// laid out anew; the console lets go of it when the question is done with.
class LaidOutToTheWindow {
public:
    explicit LaidOutToTheWindow(RestoreRun& run) : run_(run) {
        run.console.setRelayout([&run] {
            layOut(run);
            showPage(run);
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
        const bool paged = pages(run) > 1;
        const std::string prompt = "Restore which backup (1-" + std::to_string(k) +
                                   (paged ? std::string(", ") + kMore + " for more" : "") + ", Enter for none) ";
        // The question and what may follow it stay below the career's rows:
        // where they would push them off the window, the page is shown anew.
        if (run.rowsUsed + 1 + 3 > run.windowRows) {
            showPage(run);
            if (!redo.empty()) printLineCountingRows(run, redo);
        }
        con.setColour(colour::kGreen);
        std::string answer;
        {
            const LaidOutToTheWindow laidOut(run);
            answer = con.askText(prompt);
        }
        run.rowsUsed += rowsOf(prompt + "? " + answer);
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
        redo = "Redo from start";
        printLineCountingRows(run, redo);
    }
}

Outcome listBackups(RestoreRun& run) {
    // The career as it is now comes first, then its backups, newest first.
    run.rows.clear();
    if (run.career) {
        run.rows.push_back(rowFor(run.slot, run.careerName, 0));
    } else {
        Row none;
        none.file = run.careerName;
        run.rows.push_back(none);
    }
    for (const BackupEntry& backup : run.backups) run.rows.push_back(rowFor(run.slot, backup.name, backup.kept));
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

// Removes a kept copy of a career that stayed as it was; false when it
// could not be removed.
bool takeBack(const std::string& kept) {
    files::FileAccess& access = files::fileAccess();
    return access.remove(kept).ok() && access.flushFolder().ok();
}

Outcome putBackup(RestoreRun& run, std::size_t index) {
    Console& con = run.console;
    con.setColour(colour::kWhite);
    const BackupEntry& chosen = run.backups[index];
    const Row& row = run.rows[index + 1];
    const std::string unchanged = run.career ? "; " + run.careerName + " is unchanged" : "; nothing was changed";
    std::vector<std::uint8_t> restored, replaced;
    files::Info careerInfo;
    try {
        // Exactly the file the row showed, as it showed it: one put in its
        // place or written since (by a copy by hand, say) is not restored.
        CareerFile backup = CareerFile::openPresent(chosen.name);
        backup.close();
        if (!backup.fileInfo().sameVersionAs(row.info)) {
            throw PlatformError(chosen.name + " has changed since the list was shown");
        }
        if (!run.slot.isWholeCareer(backup.bytes())) {
            throw PlatformError(chosen.name + " could not be restored: it is not a whole career file");
        }
        restored = backup.bytes();
        if (run.career) {
            // What the career holds now, read afresh: no run of the program
            // can have changed it, but the game may have.
            CareerFile now = CareerFile::openPresent(run.career->diskName());
            now.close();
            if (!now.sameFileAs(*run.career)) {
                throw PlatformError(run.careerName + " has been replaced since the list was shown");
            }
            replaced = now.bytes();
            careerInfo = now.fileInfo();
        }
    } catch (const PlatformError& error) {
        return failed(con, error, "; nothing was changed");
    }
    if (run.career && restored == replaced) {
        con.printWrappedLine(" " + run.careerName + " already holds what " + chosen.name +
                             " holds: nothing was changed.");
        return Outcome::end(0);
    }

    // Ctrl+C or a hang-up in the middle would leave the career kept but
    // not yet replaced: the writes are one step. Both files are written
    // whole under temporaries of this run before either takes its name; the
    // restored career first, so that a disk too full for it keeps nothing.
    // Each takes the career's owner, group and mode.
    WriteStep step;
    const files::Info* ownerAndMode = run.career ? &careerInfo : nullptr;
    const std::string backupName = findInFolder(run.slot.backupName()).value_or(run.slot.backupName());
    const std::string stem = temporaryStem(run.slot.backupName());
    WholeFile copy(stem);
    if (const files::Status s = copy.write(restored, ownerAndMode); !s.ok()) {
        return failed(con, run.careerName + " could not be replaced: " + reasonOf(s), unchanged);
    }
    std::string kept;
    if (run.career) {
        WholeFile keep(stem);
        if (const files::Status s = keep.write(replaced, ownerAndMode); !s.ok()) {
            return failed(con, firstFreeKeptName(backupName) + " could not be made: " + reasonOf(s), unchanged);
        }
        const Placed placed = keep.commitAsKept(backupName, kept);
        if (!placed.renamed.ok()) {
            return failed(con,
                          (kept.empty() ? firstFreeKeptName(backupName) : kept) +
                              " could not be made: " + reasonOf(placed.renamed),
                          unchanged);
        }
        if (!placed.flushed.ok()) {
            // Not known to be on disk: the career is not replaced, and the
            // copy goes again, so a second try keeps no second copy.
            const bool gone = takeBack(kept);
            return failed(con, kept + " could not be written to disk: " + reasonOf(placed.flushed),
                          unchanged + (gone ? "" : "; a copy of it stands as " + kept));
        }
    }
    if (!kReplacesAnOpenFile && run.career) run.career->close();
    const Placed placed = copy.commit(run.careerName, run.career ? PutAs::Replacing : PutAs::NewFile);
    if (!placed.renamed.ok()) {
        const bool gone = kept.empty() || takeBack(kept);
        return failed(con, run.careerName + " could not be replaced: " + reasonOf(placed.renamed),
                      unchanged + (gone ? "" : "; a copy of it stands as " + kept));
    }
    if (!placed.flushed.ok()) {
        // The rename is done: the career is the backup now, though the
        // system could not say that the folder's change is on disk.
        return failed(con,
                      "Restored " + chosen.name + " as " + run.careerName +
                          ", but the folder could not be written to disk: " + reasonOf(placed.flushed),
                      kept.empty() ? std::string() : "; the career as it was is kept as " + kept);
    }
    run.career.reset();  // the lock goes with the last rename on disk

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
    RestoreRun run{console, *slot, slot->careerName(), std::nullopt, {}, {}};
    try {
        if (const std::optional<std::string> found = findInFolder(run.careerName)) {
            run.careerName = *found;
            // The one file the name stands for, held from here on: a transfer
            // at work on it, or another restore, keeps it. Locked before a
            // byte is read: the career kept as .K is never a change half done.
            run.career = CareerFile::openSole(run.careerName, [](CareerFile& opened) { opened.lock(); });
            if (!run.career->exists())
                throw PlatformError(run.careerName + " could not be read: the file is not there");
            // What a run that died before its rename left behind: no run
            // writes one while this one holds the lock.
            removeStaleTemporaries(temporaryStem(slot->backupName()));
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
