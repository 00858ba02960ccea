// A question as the screen shows it, row by row: its words in the
// question's colour (green, or white where a screen asks in white), the
// keys that answer it in yellow, and what else stands in it (a box's
// frame) in white. Both programs ask every question with one, so a
// question is printed one way, and said again one way: after a stop, on a
// terminal that cannot paint the screen again, it is said once more whole,
// every row of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "colours.h"
#include "screen.h"

class Question {
public:
    explicit Question(int words = colour::kGreen) : words_(words) {}

    // Words of the question, in its colour.
    Question& say(std::string_view words);
    // An answer key, " (Y/N)" or " S".
    Question& key(std::string_view key);
    // A part in white: a box's frame around the question, a note.
    Question& plain(std::string_view text);
    // A number in the form the screens print it (formatNumber), in the
    // question's colour.
    Question& number(long value);
    // Ends the row; ended twice, an empty row.
    Question& endRow();
    // The colour in force once a key question stands: white unless said.
    // (A typed answer is echoed in the prompt's colour, which stays.)
    Question& leaving(int colour);
    // What a typed line of the wrong form is answered with.
    Question& refusedWith(std::string_view line);

    // The rows that are ended, in order.
    const std::vector<ScreenRow>& rows() const { return rows_; }
    // The row the cursor stays on, behind it (a typed answer's prompt):
    // empty when the question ends its last row.
    const ScreenRow& open() const { return open_; }
    int colourAfter() const { return after_; }
    const std::string& refusal() const { return refusal_; }

private:
    Question& add(std::string_view text, int colour);

    int words_;
    std::vector<ScreenRow> rows_;
    ScreenRow open_;
    int after_ = colour::kWhite;
    std::string refusal_ = "Redo from start";
};
