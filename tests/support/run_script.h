// The script of a whole run: the questions the two programs ask, in the
// order they ask them, each known by its own text as the screen shows it,
// with the answer it gets. The in-process runs, the end-to-end runs, the
// fault suite, the benchmark and the fuzz seeds all take their keys from
// it, so a question added to a stage is the stage and one line of the
// table in run_script.cpp.
//
// Which questions a run asks follows from its two careers (a change of
// side brings one more, each pilot who may go is offered) and from the
// answers (N at the review ends the run, F at the logbook brings the number
// of missions); a variant of a run is the script with named answers
// changed, and the questions it brings or spares follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "career_builder.h"

namespace script {

using Bytes = std::vector<std::uint8_t>;

// The two careers of a run, as the player names them and as their files
// hold them.
struct Pair {
    std::string oldSlot;  // as typed: "01", "XX"
    Bytes oldCareer;
    std::string newSlot;
    Bytes newCareer;
};
Pair pair(std::string oldSlot, const builder::Career& oldCareer, std::string newSlot, const builder::Career& newCareer);

// One question of a run and the answer it gets.
struct Question {
    // Unique in the run: "review", "wingman Kurt Meyer"; a question asked
    // again (the logbook's, after a refused number) is "logbook 2".
    std::string name;
    // Its own text as the screen shows it, a part no other question of the
    // run shows; a wingman's is his name as the offer shows it.
    std::string text;
    std::string answer;   // the keys typed
    bool writes = false;  // the answer starts one of the run's write steps
};

// Where a run starts: at the selector's title, or at the transfer
// program's first question (the program started on its own, or in
// process).
enum class From { Title, Transfer };

class Script {
public:
    // The whole run of this pair: S at the title, the pair's two numbers, Y
    // to every Y/N question (each pilot offered is taken), the logbook
    // copied (C) whole (W); the last question is the one before the
    // farewell.
    explicit Script(Pair pair, From from = From::Transfer);

    // The same run with the answer of the question `name` changed. The
    // name must be one this run asks (std::invalid_argument otherwise).
    Script with(const std::string& name, std::string answer) const;
    // The same run, every answer that is one letter typed in lower case.
    Script inLowerCase() const;
    // The run up to the question `name`, which is asked and waits: its
    // questions are the ones before it.
    Script until(const std::string& name) const;

    const Pair& pair() const { return pair_; }
    const std::vector<Question>& questions() const { return questions_; }
    // The question the run stops at (until), if it stops before its end.
    const std::optional<Question>& stopsAt() const { return stopsAt_; }
    // The question `name` (std::invalid_argument when the run does not ask it).
    const Question& operator[](std::string_view name) const;
    std::size_t indexOf(std::string_view name) const;
    // The question asked after `name`: the one its answer leads to.
    const Question& after(std::string_view name) const;
    bool asks(std::string_view name) const;

    // Every answer in order, typed ahead in one go.
    std::string keys() const;
    // The answers of the questions before `name`, and from `name` on.
    std::string keysBefore(std::string_view name) const;
    std::string keysFrom(std::string_view name) const;
    // One answer per question, in order.
    std::vector<std::string> answers() const;

private:
    void walk();

    Pair pair_;
    From from_;
    std::map<std::string, std::string> answers_;  // by question name, where changed
    bool lowerCase_ = false;
    std::string until_;
    std::vector<Question> questions_;
    std::optional<Question> stopsAt_;
};

}  // namespace script
