/*
 * Runs the transfer and the restore in a given folder as a user would, and judges them by exit
 * status and by what they show. The transfer gets its keys ahead, while the restore must first
 * show its list, from which rowOf reads the number to type. folderHolds then compares a folder's
 * files with the expected ones, byte for byte.
 */
#include "drive_runs.h"

#include <cctype>
#include <chrono>

#include "career_layout.h"
#include "fault_checks.h"
#include "fault_run.h"

namespace faults {

namespace fs = std::filesystem;

// A copy of the new career with one byte of roster record 0 raised by one, so the two differ in
// that place alone. It is built on the first call and shared by later ones.
const Bytes& newCareerFlownOn() {
    static const Bytes bytes = [] {
        Bytes b = careers().newBytes;
        b[layout::rosterRecordOffset(0) + layout::kRecordMissions] += 1;
        return b;
    }();
    return bytes;
}

Launch restoreLaunch02(const fs::path& folder) {
    Launch launch;
    launch.argv = {selectorProgram().string(), "--restore", "02"};
    launch.folder = folder;
    return launch;
}

// The space after the name keeps Backup01.sve from matching the row of Backup01.sve.1.
std::optional<int> rowOf(const ChildProcess& restore, const std::string& backup) {
    for (const std::string& line : shownLines(restore)) {
        // Rows of the whole width may come joined: the mark nearest before the name.
        const std::size_t at = line.find(backup + " ");
        if (at == std::string::npos) continue;
        // In a joined line "# 1 Backup01.sve # 2 Backup01.sve.1 " the search back from the second
        // name stops at the second mark and gives 2.
        const std::size_t hash = line.rfind('#', at);
        if (hash == std::string::npos) continue;
        std::size_t digit = hash + 1;
        while (digit < line.size() && line[digit] == ' ') ++digit;
        int number = 0;
        bool any = false;
        while (digit < line.size() && std::isdigit(static_cast<unsigned char>(line[digit]))) {
            number = number * 10 + (line[digit++] - '0');
            any = true;
        }
        // A mark with no digits after it is no row, so the search goes on with the next line.
        if (any) return number;
    }
    return std::nullopt;
}

::testing::AssertionResult folderHolds(const fs::path& folder, const std::map<std::string, Bytes>& files) {
    // The first loop finds missing and changed files, the second those nobody expected; both are
    // needed for an exact match. Differences are gathered, so one failure names them all.
    const auto now = folderContents(folder);
    std::string wrong;
    for (const auto& [name, bytes] : files) {
        const auto it = now.find(name);
        if (it == now.end()) {
            wrong += "; " + name + " is not there";
        } else if (it->second != bytes) {
            wrong += "; " + name + " is not what it should be: " + firstDifference(bytes, it->second);
        }
    }
    for (const auto& [name, bytes] : now) {
        if (files.count(name) == 0) wrong += "; an unexpected file: " + name;
    }
    if (wrong.empty()) return ::testing::AssertionSuccess();
    // Each entry starts with "; ", so the first two characters are cut off.
    return ::testing::AssertionFailure() << wrong.substr(2);
}

bool showsText(ChildProcess& child, const std::string& text, Ms deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Looks before checking the time, so text that is already there counts even with a
        // deadline of zero.
        if (joinedRows(child.output()).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // An ended child writes nothing more, so one last read decides instead of waiting out the
        // deadline.
        if (!child.running()) {
            child.waitForExit(Ms(500));  // what is left in the terminal
            return joinedRows(child.output()).find(text) != std::string::npos;
        }
        // Only to read what has come meanwhile: the text is never written.
        child.waitForText("\x01", 1, Ms(20));
    }
}

::testing::AssertionResult wholeTransfer(const fs::path& folder) {
    ChildProcess child(transferLaunch(folder));
    child.send(wholeRunKeys());
    const std::optional<int> status = child.waitForExit(Ms(20000));
    // Status 0 alone is not enough: the farewell must have been shown as well.
    if (!exitedWith(status, 0) || child.plainOutput().find(kFarewellMarker) == std::string::npos) {
        return ::testing::AssertionFailure() << "the transfer did not finish (" << describeStatus(status) << "):\n"
                                             << child.plainOutput();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult restoreOf(const fs::path& folder, const std::string& backup) {
    ChildProcess child(restoreLaunch02(folder));
    if (!child.waitForText("Restore which backup", 1, Ms(10000)) || !child.waitUntilWaiting(Ms(5000))) {
        return ::testing::AssertionFailure() << "no list of backups:\n" << child.plainOutput();
    }
    const std::optional<int> row = rowOf(child, backup);
    if (!row) return ::testing::AssertionFailure() << "no row for " << backup << ":\n" << child.plainOutput();
    // Row 2 sends "2", Enter and Y in one go, so the Y is already there when the program reads its
    // next key.
    child.send(std::to_string(*row) + "\rY");
    const std::optional<int> status = child.waitForExit(Ms(20000));
    const std::string said = " Restored " + backup + " as " + kNewFile;
    if (!exitedWith(status, 0) || child.plainOutput().find(said) == std::string::npos) {
        return ::testing::AssertionFailure()
               << "the restore did not say \"" << said << "\" (" << describeStatus(status) << "):\n"
               << child.plainOutput();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace faults
