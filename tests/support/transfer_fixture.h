// A transfer run standing at one of its stages: two careers built into a
// test folder, the run state filled as the career pair selection fills it,
// the careers read as it reads them (stage()), and a scripted player who
// answers each wait in turn and keeps a copy of the screen as it stood at
// that wait, or one who plays the run's script (play).
//
// Header only: it needs the transfer program's types, which the support
// library does not link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "career_builder.h"
#include "career_slot.h"
#include "checks.h"
#include "codes.h"
#include "console.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "run_script.h"
#include "script_player.h"
#include "system_disk.h"
#include "test_folder.h"
#include "transfer.h"

// The state as the career pair selection leaves it for these two slots
// ("XX" for the add-on campaign's career), its texts read from the files
// the fixture wrote, by the pair's own reading.
inline TransferState stateFor(const Disk& disk, const std::string& oldSlot, const std::string& newSlot) {
    TransferState s;
    s.old_slot = CareerSlot::parse(oldSlot).value();
    s.new_slot = CareerSlot::parse(newSlot).value();
    FolderLookups lookups(disk.files());
    const CareerFile oldFile = CareerFile::openPresent(lookups, s.old_slot->careerName());
    const CareerFile newFile = CareerFile::openPresent(lookups, s.new_slot->careerName());
    fillPairTexts(s, oldFile, newFile);
    s.roster_record_offset = layout::kFirstRosterRecord;
    return s;
}

inline std::string careerFile(const std::string& slot) { return CareerSlot::parse(slot).value().careerName(); }

struct TransferFixture {
    TestFolder folder;
    MemoryTerminal terminal;
    Console console{terminal};
    // On the system's file access; a test may hand the run its own.
    TransferRun run{console, systemDisk(), {}};

    // The screen at each wait for a key, in order.
    std::vector<std::string> screens;
    // The two careers set up, for the run's script.
    script::Pair pair;
    std::optional<ScriptPlayer> player;

    // Writes both careers (once when the slots are the same) and fills the
    // state for them.
    void setUp(const std::string& oldSlot, const builder::Career& oldCareer, const std::string& newSlot,
               const builder::Career& newCareer) {
        folder.write(careerFile(oldSlot), oldCareer);
        if (newSlot != oldSlot) folder.write(careerFile(newSlot), newCareer);
        run.state = stateFor(run.disk, oldSlot, newSlot);
        pair = script::pair(oldSlot, oldCareer, newSlot, newCareer);
    }
    // The same, with the careers' bytes given (for bytes the builder does not name).
    void setUp(const std::string& oldSlot, const std::vector<std::uint8_t>& oldBytes, const std::string& newSlot,
               const std::vector<std::uint8_t>& newBytes) {
        folder.write(careerFile(oldSlot), oldBytes);
        if (newSlot != oldSlot) folder.write(careerFile(newSlot), newBytes);
        run.state = stateFor(run.disk, oldSlot, newSlot);
    }

    // The run for a stage: once setUp has chosen the pair, both careers are
    // read, the first time, as the pair's selection reads them (the old one
    // whole, the new one taken, and so locked, for changing); before, the
    // run as it starts.
    TransferRun& stage() {
        if (!run.old_career && run.state.old_slot && run.state.new_slot) {
            FolderLookups lookups(run.disk.files());
            run.old_career = CareerFile::openPresent(lookups, run.state.old_slot->careerName());
            run.new_career.take(lookups, *run.state.new_slot);
        }
        return run;
    }

    std::vector<std::uint8_t> oldBytes() const { return folder.read(run.state.old_slot->careerName()); }
    // The new career as the stages made it: its image once stage() has
    // taken it (the file changes only at the run's commit), else the file.
    std::vector<std::uint8_t> newBytes() const {
        return run.old_career ? run.new_career.file().bytes() : folder.read(run.state.new_slot->careerName());
    }

    // The whole run of the careers set up.
    script::Script wholeRun() const { return script::Script(pair); }
    // Answers the run by its script, question by question (ScriptPlayer).
    ScriptPlayer& play(script::Script s) { return player.emplace(terminal, std::move(s)); }

    // Answers the waits in turn with these keys; the wait after the last
    // answer finds no key, and the input ends there (InputEnded).
    void answer(std::vector<std::string> keys) {
        terminal.onIdle = [this, keys = std::move(keys)]() {
            screens.push_back(terminal.dump());
            if (screens.size() <= keys.size()) terminal.type(keys[screens.size() - 1]);
        };
    }
};

// Runs a stage until the player's input runs out at a wait; true when it did.
template <typename Stage>
bool runsOutOfInput(Stage&& stage) {
    try {
        stage();
    } catch (const InputEnded&) {
        return true;
    }
    return false;
}

// The rows of a screen dump (rows with trailing blanks cut), one per line.
inline std::vector<std::string> rowsOf(const std::string& dump) { return piecesOf(dump, '\n'); }
