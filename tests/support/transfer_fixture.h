// A transfer run standing at one of its stages: two careers built into a
// test folder, the run state filled as the career pair selection fills it,
// and a scripted player who answers each wait in turn and keeps a copy of
// the screen as it stood at that wait, or one who plays the run's script
// (play).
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
#include "test_folder.h"
#include "transfer.h"

// The state as the career pair selection leaves it for these two slots
// ("XX" for the add-on campaign's career).
inline TransferState stateFor(const std::string& oldSlot, const builder::Career& oldCareer, const std::string& newSlot,
                              const builder::Career& newCareer) {
    const CareerSlot oldOne = CareerSlot::parse(oldSlot).value();
    const CareerSlot newOne = CareerSlot::parse(newSlot).value();
    TransferState s;
    s.old_slot = oldSlot;
    s.new_slot = newSlot;
    s.old_career_name = oldOne.careerName();
    s.new_career_name = newOne.careerName();
    s.backup_name = newOne.backupName();
    s.old_shift = oldOne.shift();
    s.new_shift = newOne.shift();
    s.old_side_text = sideText(oldCareer.side);
    s.old_start_year_text = yearText(oldCareer.start_year);
    s.old_start_month_text = monthText(oldCareer.start_month);
    s.old_current_year_text = yearText(oldCareer.current_year);
    s.old_current_month_text = monthText(oldCareer.current_month);
    s.old_unit_line1 = oldCareer.unit_line1.substr(0, 24);
    s.old_unit_line2 = oldCareer.unit_line2.substr(0, 24);
    s.new_side_text = sideText(newCareer.side);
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
    TransferRun run{console, {}};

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

    std::vector<std::uint8_t> oldBytes() const { return folder.read(careerFile(run.state.old_slot)); }
    // The new career as the stages made it: its image once a stage has
    // taken it (the file changes only at the run's commit), else the file.
    std::vector<std::uint8_t> newBytes() const {
        return run.new_career.taken() ? run.new_career.file().bytes() : folder.read(careerFile(run.state.new_slot));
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
