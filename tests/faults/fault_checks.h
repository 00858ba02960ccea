// Checks shared by the fault tests: the files a run leaves, the terminal it
// leaves, the line it ends with, and the tools some tests need.
#pragma once

#include <sys/wait.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broken_rows.h"
#include "child_process.h"
#include "fault_careers.h"

namespace faults {

// The old career unchanged, the new career in `state`, and no other file:
// once the run has committed (any state but kUntouched), the backup holding
// the new career as it was and the record of the backups beside it; before,
// neither (unless named in `others`).
inline ::testing::AssertionResult filesAre(const std::filesystem::path& folder, State state,
                                           const std::set<std::string>& others = {}) {
    const Careers& c = careers();
    const auto files = folderContents(folder);
    auto has = [&](const std::string& n) { return files.count(n) != 0; };
    if (!has(kOldFile)) return ::testing::AssertionFailure() << "the old career is gone";
    if (files.at(kOldFile) != c.oldBytes) {
        return ::testing::AssertionFailure()
               << "the old career changed: " << firstDifference(c.oldBytes, files.at(kOldFile));
    }
    if (!has(kNewFile)) return ::testing::AssertionFailure() << "the new career is gone";
    if (files.at(kNewFile) != c.states[state]) {
        std::string which = "none of the whole states";
        for (std::size_t s = 0; s < c.states.size(); ++s) {
            if (files.at(kNewFile) == c.states[s]) which = "whole state " + std::to_string(s);
        }
        return ::testing::AssertionFailure() << "the new career is not in state " << state << " (it is " << which
                                             << "): " << firstDifference(c.states[state], files.at(kNewFile));
    }
    const bool committed = state != kUntouched;
    if (committed) {
        if (!has(kBackupFile)) return ::testing::AssertionFailure() << "no backup";
        if (files.at(kBackupFile) != c.newBytes) {
            return ::testing::AssertionFailure() << "the backup is not the new career as it was: "
                                                 << firstDifference(c.newBytes, files.at(kBackupFile));
        }
    }
    for (const auto& [name, bytes] : files) {
        if (name == kOldFile || name == kNewFile || others.count(name)) continue;
        if (committed && (name == kBackupFile || name == kRecordFile)) continue;
        return ::testing::AssertionFailure()
               << (name == kBackupFile ? "a backup where none was to be made" : "an unexpected file: " + name);
    }
    return ::testing::AssertionSuccess();
}

// The index of the whole state the new career is in, or -1.
inline int wholeStateOf(const Bytes& bytes) {
    const Careers& c = careers();
    for (std::size_t s = 0; s < c.states.size(); ++s) {
        if (bytes == c.states[s]) return static_cast<int>(s);
    }
    return -1;
}

// Echo and line editing back on: the terminal is as a shell wants it.
inline ::testing::AssertionResult terminalRestored(const termios& modes) {
    if ((modes.c_lflag & ECHO) == 0) return ::testing::AssertionFailure() << "ECHO is left off";
    if ((modes.c_lflag & ICANON) == 0) return ::testing::AssertionFailure() << "ICANON is left off";
    return ::testing::AssertionSuccess();
}

// After the last colour the program set, the attributes were reset.
inline ::testing::AssertionResult coloursReset(const std::string& output) {
    const std::size_t colour = output.rfind("\x1b[0;");
    if (colour == std::string::npos) return ::testing::AssertionSuccess();
    const std::size_t reset = output.rfind("\x1b[0m");
    if (reset == std::string::npos || reset < colour) {
        return ::testing::AssertionFailure() << "the last colour set is left in force";
    }
    return ::testing::AssertionSuccess();
}

inline bool killedBy(std::optional<int> status, int sig) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == sig;
}
using pty::exitedWith;

// The output with the line ends that follow a row of 80 cells taken out,
// then made plain: the program ends a full row itself before text goes on,
// so a report longer than a row comes as two rows, and reads whole here.
inline std::string joinedRows(std::string_view raw) {
    std::string out;
    int cells = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\x1b') {  // a sequence takes no cell
            std::size_t j = i + 1;
            if (j < raw.size() && raw[j] == '[') {
                ++j;
                while (j < raw.size() && !(raw[j] >= 0x40 && raw[j] <= 0x7E)) ++j;
            }
            out.append(raw.substr(i, j - i + 1));
            i = j;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // CR LF as the program wrote it, CR CR LF through a terminal's
            // output processing.
            std::size_t j = i;
            while (j < raw.size() && raw[j] == '\r') ++j;
            const bool oneLineEnd = j + 1 < raw.size() && raw[j] == '\n' && raw[j + 1] != '\r' && raw[j + 1] != '\n';
            const bool wrapped = cells == 80 && oneLineEnd;
            cells = 0;
            if (wrapped) {
                i = j;
                continue;
            }
            out += c;
            continue;
        }
        out += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cells;  // a UTF-8 sequence is one cell
    }
    return withoutEscapes(out);
}

// The non-empty lines of the plain output.
inline std::vector<std::string> shownLines(const ChildProcess& child) {
    std::vector<std::string> out;
    for (std::string line : linesOf(joinedRows(child.output()))) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// The run ended with one line that names `what` (and, when given, `reason`),
// shown once and last.
inline ::testing::AssertionResult endsWithReport(const ChildProcess& child, const std::string& what,
                                                 const std::string& reason = {}) {
    // The report's line may be broken into rows.
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(joinBrokenRows(shownLines(child)))) lines.push_back(line);
    if (lines.empty()) return ::testing::AssertionFailure() << "nothing shown";
    const std::string& last = lines.back();
    if (last.find(what) == std::string::npos || (!reason.empty() && last.find(reason) == std::string::npos)) {
        return ::testing::AssertionFailure() << "the last line is \"" << last << "\", not a report naming \"" << what
                                             << "\"" << (reason.empty() ? "" : " and \"" + reason + "\"");
    }
    if (countOf(joinBrokenRows(shownLines(child)), last) != 1) {
        return ::testing::AssertionFailure() << "the report is shown more than once: " << last;
    }
    return ::testing::AssertionSuccess();
}

// strace, when it is there and may trace here.
std::optional<std::string> usableStrace();

// Whether an unprivileged user can be had for a child (root can give up
// its privileges; anyone else is unprivileged already).
bool canRunUnprivileged();

}  // namespace faults
