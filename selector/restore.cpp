// The undo of a transfer: the backups of one career listed newest first, the
// one the player picks put back as the career, and the career it replaces
// kept as a backup of its own, so that the restore can be undone the same
// way.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_file.h"
#include "career_layout.h"
#include "platform_error.h"
#include "selector.h"
#include "write_step.h"

namespace {

constexpr const char* kHeader =
    " ****************************** B A C K U P S **********************************";
constexpr const char* kPointer = "\x10";  // the code page 437 arrow, as in the career listing
constexpr std::size_t kWhenWidth = 16;    // "2024-05-03 14:22"

struct RestoreRun {
    Console& console;
    std::string slot;
    std::string careerName;  // as on disk; "Career" + slot + ".sve" when there is none
    bool careerThere = false;
    std::vector<BackupEntry> backups;
};

// One row of the list: a file, when it was written, and its listing texts.
struct Row {
    std::string file;
    std::string when;
    std::optional<RosterTexts> texts;  // nothing when it cannot be restored
    std::string note;                  // shown in place of the texts then
    std::string why;                   // and the reason, when it is chosen
};

bool isAddon(const std::string& slot) { return slot == "XX"; }

// A file a career can be restored from: one the transfer would take as a
// career. A copy cut short or emptied (as an interrupted backup of an
// earlier version could leave one) is listed, but never put in place.
bool isWholeCareer(const CareerFile& file, const std::string& slot) {
    const layout::Offset shift = isAddon(slot) ? layout::kAddonShift : 0;
    return file.readByte(layout::at(layout::signature, shift)) == layout::kSignatureValue &&
           file.size() >= static_cast<std::size_t>(layout::kEndOfRoster) + shift;
}

std::string whenText(const std::optional<std::int64_t>& modified) {
    if (!modified) return std::string(kWhenWidth, ' ');
    const std::time_t time = static_cast<std::time_t>(*modified);
    const std::tm* local = std::localtime(&time);
    char text[32] = {};
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0) {
        return std::string(kWhenWidth, ' ');
    }
    return text;
}

Row rowFor(const std::string& slot, const std::string& file, const std::optional<std::int64_t>& modified) {
    Row row{file, whenText(modified), std::nullopt, {}, {}};
    try {
        CareerFile career = CareerFile::openPresent(file);
        career.close();
        if (isWholeCareer(career, slot)) {
            row.texts = readRosterTexts(career, isAddon(slot));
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

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// The rows' columns line up; a row never runs past the screen's width, so
// each file stays on one row: a unit text too long for what is left of it
// is cut short, and ends in ".." to show it.
void printRow(Console& con, const std::string& lead, const Row& row, std::size_t fileWidth,
              std::size_t nameWidth) {
    std::string text = lead + padded(row.file, fileWidth) + "  " + row.when + "  ";
    if (row.texts) {
        text += padded(row.texts->name, nameWidth) + "  " + row.texts->span + "  " + row.texts->unit;
    } else {
        text += row.note;
    }
    if (text.size() > static_cast<std::size_t>(kScreenColumns)) text = text.substr(0, kScreenColumns - 2) + "..";
    con.printLine(text);
}

std::string numberLead(std::size_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    return " #" + std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits + kPointer + " ";
}

Outcome nothingChanged(Console& con) {
    con.setColour(colour::kWhite);
    con.printLine(" Nothing was changed.");
    return Outcome::end(0);
}

// A failure of the file system ends the restore with its line, and what
// the player needs to know about the career after it.
Outcome failed(Console& con, const PlatformError& error, const std::string& after) {
    if (con.column() != 0) con.printLine();
    con.setColour(colour::kWhite);
    con.printWrappedLine(std::string(error.what()) + after);
    return Outcome::end(1);
}

Outcome putBackup(RestoreRun& run, const BackupEntry& chosen);
Outcome confirmRestore(RestoreRun& run, const BackupEntry& chosen);

Outcome chooseBackup(RestoreRun& run, const std::vector<Row>& rows) {
    Console& con = run.console;
    const std::size_t k = run.backups.size();
    const std::string prompt = "Restore which backup (1-" + std::to_string(k) + ", Enter for none) ";
    for (;;) {
        con.setColour(colour::kGreen);
        const std::string answer = con.askText(prompt);
        if (answer.empty()) return nothingChanged(con);
        const std::optional<long> number = parseNumberAnswer(answer);
        if (number && *number >= 1 && static_cast<std::size_t>(*number) <= k) {
            const std::size_t index = static_cast<std::size_t>(*number) - 1;
            const Row& row = rows[index + 1];
            if (row.texts) return confirmRestore(run, run.backups[index]);
            con.setColour(colour::kWhite);
            con.printWrappedLine(" " + row.file + " cannot be restored: " + row.why);
            continue;
        }
        con.printLine("Redo from start");
    }
}

Outcome listBackups(RestoreRun& run) {
    Console& con = run.console;
    con.clearScreen();
    con.setColour(colour::kWhite);
    con.printLine(kHeader);
    con.printLine();

    // The career as it is now comes first, then its backups, newest first.
    std::vector<Row> rows;
    if (run.careerThere) {
        rows.push_back(rowFor(run.slot, run.careerName, modifiedTime(run.careerName)));
    } else {
        rows.push_back(Row{run.careerName, std::string(kWhenWidth, ' '), std::nullopt, "(not in the folder)", {}});
    }
    for (const BackupEntry& backup : run.backups) rows.push_back(rowFor(run.slot, backup.name, backup.modified));

    std::size_t fileWidth = 0, nameWidth = 0;
    for (const Row& row : rows) {
        fileWidth = std::max(fileWidth, row.file.size());
        if (row.texts) nameWidth = std::max(nameWidth, row.texts->name.size());
    }
    const std::size_t numberWidth = std::max<std::size_t>(2, std::to_string(run.backups.size()).size());

    printRow(con, std::string(numberLead(0, numberWidth).size(), ' '), rows[0], fileWidth, nameWidth);
    con.printLine();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        printRow(con, numberLead(i, numberWidth), rows[i], fileWidth, nameWidth);
    }
    con.printLine();
    return chooseBackup(run, rows);
}

Outcome confirmRestore(RestoreRun& run, const BackupEntry& chosen) {
    Console& con = run.console;
    con.setColour(colour::kGreen);
    con.printText("Replace " + run.careerName + " with " + chosen.name + " ?");
    con.setColour(colour::kYellow);
    con.printLine(" (Y/N)");
    con.setColour(colour::kWhite);
    if (con.waitForChoice("YN") == 'N') return nothingChanged(con);
    return putBackup(run, chosen);
}

Outcome putBackup(RestoreRun& run, const BackupEntry& chosen) {
    Console& con = run.console;
    con.setColour(colour::kWhite);
    std::vector<std::uint8_t> restored, replaced;
    // Locked while the career as it was is kept: a transfer at work on it
    // holds the lock, and the career is then left to it.
    std::optional<CareerFile> career;
    try {
        // Read afresh: what goes in place is the backup as it is now, and
        // it must still be a whole career.
        CareerFile backup = CareerFile::openPresent(chosen.name);
        backup.close();
        if (!isWholeCareer(backup, run.slot)) {
            throw PlatformError(chosen.name + " could not be restored: it is not a whole career file");
        }
        restored = backup.bytes();
        if (run.careerThere) {
            if (!isRegularFile(run.careerName)) {
                throw PlatformError(run.careerName + " could not be replaced: it is not a file");
            }
            // A career the player made read-only is not replaced behind his
            // back (nor could it be on Windows), as no transfer writes it.
            CareerFile::openForWriting(run.careerName).close();
            career = CareerFile::openSole(run.careerName);
            if (!career->exists()) throw PlatformError(run.careerName + " could not be read: the file is not there");
            career->lock();
            replaced = career->bytes();
        }
    } catch (const PlatformError& error) {
        return failed(con, error, "; nothing was changed");
    }
    // What a restore or a transfer killed before its rename left behind.
    const std::string temp = temporaryBackupName(backupNameFor(run.slot));
    deleteFile(temp);
    if (run.careerThere && restored == replaced) {
        con.printWrappedLine(" " + run.careerName + " already holds what " + chosen.name +
                             " holds: nothing was changed.");
        return Outcome::end(0);
    }

    // Ctrl+C or a hang-up in the middle would leave the career kept but
    // not yet replaced: the two writes are one step. Each file is put in
    // place whole, by a rename, under the temporary name of the career's
    // backup, which the next restore or transfer clears away should a crash
    // leave it.
    WriteStep step;
    std::string kept;
    if (run.careerThere) {
        kept = nextKeptName(findInFolder(backupNameFor(run.slot)).value_or(backupNameFor(run.slot)));
        try {
            putWholeFile(replaced, temp, kept, PutAs::NewFile, " could not be made");
        } catch (const PlatformError& error) {
            return failed(con, error, "; " + run.careerName + " is unchanged");
        }
    }
    // Windows renames over no name of a file that is open.
    if (career) career->close();
    try {
        putWholeFile(restored, temp, run.careerName, PutAs::Replacing, " could not be replaced");
    } catch (const PlatformError& error) {
        return failed(con, error, kept.empty() ? std::string() : "; the career as it was is kept as " + kept);
    }

    if (kept.empty()) {
        con.printWrappedLine(" Restored " + chosen.name + " as " + run.careerName + ".");
    } else {
        con.printWrappedLine(" Restored " + chosen.name + " as " + run.careerName + "; the one it replaced is " +
                             kept);
    }
    return Outcome::end(0);
}

}  // namespace

std::optional<std::string> restoreSlot(std::string_view typed) {
    if (typed.size() != 2) return std::nullopt;
    const char a = typed[0], b = typed[1];
    if ((a == 'x' || a == 'X') && (b == 'x' || b == 'X')) return std::string("XX");
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    if ((a - '0') * 10 + (b - '0') > 20) return std::nullopt;
    return std::string(typed);
}

Outcome runRestore(Console& console, const std::string& careerNumber) {
    const std::optional<std::string> slotTaken = restoreSlot(careerNumber);
    if (!slotTaken) return Outcome::end(2);
    const std::string& slot = *slotTaken;
    RestoreRun run{console, slot, "Career" + slot + ".sve", false, {}};
    try {
        if (const std::optional<std::string> career = findInFolder(run.careerName)) {
            run.careerName = *career;
            run.careerThere = true;
        }
        run.backups = findBackups(slot);
    } catch (const PlatformError& error) {
        return failed(console, error, "; nothing was changed");
    }
    if (run.backups.empty()) {
        console.setColour(colour::kWhite);
        console.printWrappedLine(" No backup of " + run.careerName + " (" + backupNameFor(slot) +
                          ", .1, .2, ...) in this folder");
        return Outcome::end(1);
    }
    return listBackups(run);
}
