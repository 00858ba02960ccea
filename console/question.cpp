/*
 * Builds a question's rows from chained calls: text is appended to the open row, and endRow moves
 * that row behind the finished ones.
 */
#include "question.h"

#include "console.h"

Question& Question::add(std::string_view text, int colour) {
    for (const char c : text) open_.set(static_cast<int>(open_.text.size()), c, colour);
    return *this;
}

Question& Question::say(std::string_view words) { return add(words, words_); }

Question& Question::key(std::string_view key) { return add(key, colour::kYellow); }

Question& Question::plain(std::string_view text) { return add(text, colour::kWhite); }

Question& Question::number(long value) { return add(formatNumber(value), words_); }

Question& Question::endRow() {
    rows_.push_back(std::move(open_));
    // A moved-from row has unspecified contents, so the next text needs a fresh one that starts at
    // column 0.
    open_ = ScreenRow{};
    return *this;
}

Question& Question::leaving(int colour) {
    after_ = colour;
    return *this;
}

Question& Question::refusedWith(std::string_view line) {
    refusal_ = line;
    return *this;
}
