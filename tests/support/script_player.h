// The player of an in-process run who answers by the run's script. At each
// wait for a key on the in-memory terminal the screen must ask the script's
// next question: its text stands on the screen, and no other question of
// the script stands below it. Then the player types its answer; where the
// screen asks something else, it types nothing more, so the run ends there
// (InputEnded), and says what the screen asked instead: as a failure of the
// test that runs, and in playedThrough().
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "memory_terminal.h"
#include "run_script.h"

class ScriptPlayer {
public:
    // Takes over the terminal's onIdle for as long as it lives.
    ScriptPlayer(MemoryTerminal& terminal, script::Script script);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Called at each question as it waits, before its answer is typed (and
    // at the question a script until() stops at).
    std::function<void(const script::Question&)> atQuestion;

    const script::Script& script() const { return script_; }
    // The screen as it stood at the question `name` (empty when it was not
    // asked).
    std::string screenAt(std::string_view name) const;
    std::size_t answered() const { return answered_; }

    // Every question of the script asked in turn and answered; then, for a
    // script until() a question, that question asked, and otherwise no
    // wait at all.
    ::testing::AssertionResult playedThrough() const;

private:
    void onWait();
    void fail(std::string what);
    // Nothing when the screen asks `question`; else what it shows instead.
    std::string notAsked(const script::Question& question) const;

    MemoryTerminal& terminal_;
    script::Script script_;
    std::size_t answered_ = 0;
    bool stopped_ = false;
    std::string failure_;
    std::map<std::string, std::string, std::less<>> screens_;
};
