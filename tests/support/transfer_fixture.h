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
// ("XX" for the add-on campaign's career).
inline TransferState stateFor(const std::string& oldSlot, const builder::Career& oldCareer, const std::string& newSlot,
                              const builder::Career& newCareer) {
    const CareerSlot oldOne = CareerSlot::parse(oldSlot).value();
    const CareerSlot newOne = CareerSlot::parse(newSlot).value();
    TransferState s;
    s.old_slot = oldOne;
    s.new_slot = newOne;
    s.old_side = sideOf(oldCareer.side);
    s.old_side_text = sideText(s.old_side);
    s.old_start_year_text = yearText(oldCareer.start_year);
    s.old_start_month_text = monthText(oldCareer.start_month);
    s.old_current_year_text = yearText(oldCareer.current_year);
    s.old_current_month_text = monthText(oldCareer.current_month);
    s.old_unit_line1 = oldCareer.unit_line1.substr(0, 24);
    s.old_unit_line2 = oldCareer.unit_line2.substr(0, 24);
    s.new_side = sideOf(newCareer.side);
    s.new_side_text = sideText(s.new_side);
    s.new_current_year_text = yearText(newCareer.current_year);
    s.new_current_month_text = monthText(newCareer.current_month);
    s.new_unit_line1 = newCareer.unit_line1.substr(0, 24);
    s.new_unit_line2 = newCareer.unit_line2.substr(0, 24);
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
        run.state = stateFor(oldSlot, oldCareer, newSlot, newCareer);
        pair = script::pair(oldSlot, oldCareer, newSlot, newCareer);
    }
    // The same, with the careers' bytes given (for bytes the builder does not name).
    void setUp(const std::string& oldSlot, const builder::Career& oldCareer, const std::vector<std::uint8_t>& oldBytes,
               const std::string& newSlot, const builder::Career& newCareer,
               const std::vector<std::uint8_t>& newBytes) {
        folder.write(careerFile(oldSlot), oldBytes);
        if (newSlot != oldSlot) folder.write(careerFile(newSlot), newBytes);
        run.state = stateFor(oldSlot, oldCareer, newSlot, newCareer);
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
