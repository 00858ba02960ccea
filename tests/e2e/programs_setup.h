// What the end-to-end runs share: the built programs copied where a test
// wants them, the careers of a whole transfer, the modes of a fresh
// pseudo-terminal and the check that a run left them, and the program a
// process runs.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"
#include "run_script.h"
#include "vterm_session.h"

namespace e2e {

inline void copyProgram(const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(TELV_BIN_DIR) / name, folder / name, fs::copy_options::overwrite_existing);
    fs::permissions(folder / name, fs::perms::owner_all, fs::perm_options::add);
}

inline void copyPrograms(const std::filesystem::path& folder) {
    copyProgram(folder, "TELVORA.EXE");
    copyProgram(folder, "TELVXFR.CCT");
}

// A fresh pseudo-terminal's modes: what every run must leave behind.
inline termios pristineModes() {
    int master = -1, slave = -1;
    termios modes{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        ::tcgetattr(master, &modes);
        ::close(master);
        ::close(slave);
    }
    return modes;
}

// The terminal as the run found it: echo and line mode on, and every mode
// as a fresh pseudo-terminal has it.
inline void expectModesRestored(const VtermSession& session) {
    const termios now = session.modes();
    const termios fresh = pristineModes();
    EXPECT_TRUE(now.c_lflag & ECHO) << "echo left off";
    EXPECT_TRUE(now.c_lflag & ICANON) << "line mode left off";
    EXPECT_EQ(now.c_lflag, fresh.c_lflag);
    EXPECT_EQ(now.c_iflag, fresh.c_iflag);
    EXPECT_EQ(now.c_oflag, fresh.c_oflag);
}

// The file name of the program process `pid` runs now.
inline std::string programOf(pid_t pid) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    return n > 0 ? std::filesystem::path(std::string(path, static_cast<std::size_t>(n))).filename().string()
                 : std::string();
}

// A career whose roster is given in full, so that no record is offered by
// chance of the fill pattern.
inline builder::Career career(const std::string& playerName, std::uint32_t seed) {
    builder::Career c;
    c.seed = seed;
    builder::Pilot player = builder::pilot(playerName, 0, 1, 42, 7);
    player.decorations = 1;
    player.points = 350;
    c.roster.push_back(player);
    c.roster = builder::squadron(std::move(c.roster));
    return c;
}

// The two careers of a whole transfer: an Axis pilot with two wingmen who
// come along and one who does not, and a logbook of twelve missions, into a
// new British career (one more question, and a farewell with a title).
inline builder::Career oldCareer() {
    using builder::pilot;
    builder::Career old = career("Hans Weber", 100);
    old.roster[1] = pilot("Kurt Meyer", 0xC8, 1, 31, 4);
    old.roster[2] = pilot("Paul Roth", 0x08, 2, 20, 2);
    old.roster[3] = pilot("Fritz Lang", 0x48, 3, 15, 0);
    old.roster[5] = pilot("Otto Kranz", 0x48, 0, 12, 3);
    old.logbook_count = 12;
    for (std::uint8_t i = 0; i < layout::kLogbookSlots; ++i) {
        old.logbook.push_back(builder::entry(i % 3 == 0 ? 1 : 0, static_cast<std::uint8_t>(i + 1)));
    }
    return old;
}

inline builder::Career newCareer() {
    builder::Career fresh = career("New Guy", 400);
    fresh.side = 1;
    fresh.unit_line1 = "No. 74 Sqn";
    fresh.unit_line2 = "RAF Biggin";
    fresh.logbook_count = 2;
    return fresh;
}

// The whole transfer of oldCareer() (as 00) into newCareer() (as 04) from
// the selector's title, its letters typed in lower case as a player types
// them: yes to every question but Fritz Lang's, who stays behind, and the
// newest five missions of the logbook carried over.
inline script::Script transferScript() {
    return script::Script(script::pair("00", oldCareer(), "04", newCareer()), script::From::Title)
        .with("wingman Fritz Lang", "N")
        .with("logbook option", "F")
        .inLowerCase();
}

// A run typed one answer at a time: the keys of each step, and the text
// that shows the program has taken them and waits again: the first
// question's before any key, the next question's after each answer, and
// after the last answer the question the script stops at or, for a whole
// run, `end`.
inline std::vector<std::pair<std::string, std::string>> stepsOf(const script::Script& run,
                                                                const std::string& end = " Good Luck ") {
    std::vector<std::pair<std::string, std::string>> steps;
    std::string keys;
    for (const script::Question& q : run.questions()) {
        steps.emplace_back(keys, q.text);
        keys = q.answer;
    }
    steps.emplace_back(keys, run.stopsAt() ? run.stopsAt()->text : end);
    return steps;
}

}  // namespace e2e
