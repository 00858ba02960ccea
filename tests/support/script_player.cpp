/*
 * Drives a run from inside the terminal's idle callback. Each wait calls onWait(), which picks the
 * question at answered_, has notAsked() compare it with the screen, keeps the dump in screens_ and
 * types the answer. The first mismatch or surplus wait goes to fail() and ends the typing for
 * good. playedThrough() then judges from failure_, answered_ and screens_, so it means something
 * only once the run has ended.
 */
#include "script_player.h"

#include <utility>

ScriptPlayer::ScriptPlayer(MemoryTerminal& terminal, script::Script script)
    : terminal_(terminal), script_(std::move(script)) {
    terminal_.onIdle = [this] { onWait(); };
}

// The terminal must outlive the player, as its callback holds this object until cleared here.
ScriptPlayer::~ScriptPlayer() { terminal_.onIdle = nullptr; }

std::string ScriptPlayer::screenAt(std::string_view name) const {
    const auto at = screens_.find(name);
    return at == screens_.end() ? std::string() : at->second;
}

std::string ScriptPlayer::notAsked(const script::Question& question) const {
    const std::string screen = terminal_.dump();
    // The last occurrence counts, because answered questions may still stand higher up. If this
    // text is last at offset 400 and another question's at 900, the other one is being asked.
    const std::size_t at = screen.rfind(question.text);
    if (at == std::string::npos) return "a screen without its text";
    std::vector<script::Question> all = script_.questions();
    if (script_.stopsAt()) all.push_back(*script_.stopsAt());
    for (const script::Question& other : all) {
        // Skips the question itself and a repeat that shares its text, which the screen cannot
        // tell apart.
        if (other.text == question.text) continue;
        const std::size_t otherAt = screen.rfind(other.text);
        if (otherAt != std::string::npos && otherAt > at) return "\"" + other.name + "\" below it";
    }
    return {};
}

void ScriptPlayer::fail(std::string what) {
    failure_ = std::move(what);
    // Said at once inside a test, where the run's own end may hide it.
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) ADD_FAILURE() << failure_;
}

void ScriptPlayer::onWait() {
    if (stopped_) return;
    const auto& questions = script_.questions();
    const script::Question* asked = nullptr;
    if (answered_ < questions.size()) {
        asked = &questions[answered_];
    } else if (script_.stopsAt()) {
        asked = &*script_.stopsAt();
    }
    // Set before the checks and cleared only after an answer is typed, so each early return below
    // leaves the player silent at later waits.
    stopped_ = true;
    if (asked == nullptr) {
        fail("the run waited again after the script's last question, at:\n" + terminal_.dump());
        return;
    }
    if (const std::string instead = notAsked(*asked); !instead.empty()) {
        fail("question " + std::to_string(answered_) + " of the script, \"" + asked->name + "\" (" + asked->text +
             "), is not what the screen asks: it shows " + instead + ":\n" + terminal_.dump());
        return;
    }
    screens_[asked->name] = terminal_.dump();
    if (atQuestion) atQuestion(*asked);
    if (answered_ == questions.size()) return;  // the question the script stops at
    terminal_.type(asked->answer);
    ++answered_;
    stopped_ = false;
}

::testing::AssertionResult ScriptPlayer::playedThrough() const {
    if (!failure_.empty()) return ::testing::AssertionFailure() << failure_;
    if (answered_ < script_.questions().size()) {
        return ::testing::AssertionFailure() << "the run ended at question " << answered_ << " of the script, \""
                                             << script_.questions()[answered_].name << "\", with:\n"
                                             << terminal_.dump();
    }
    // Without this, a run that ended right after the last answer would pass although the stopping
    // question never came up.
    if (script_.stopsAt() && screens_.find(script_.stopsAt()->name) == screens_.end()) {
        return ::testing::AssertionFailure()
               << "the run never waited at \"" << script_.stopsAt()->name << "\", where the script stops:\n"
               << terminal_.dump();
    }
    return ::testing::AssertionSuccess();
}
