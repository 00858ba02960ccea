/*
 * Drives the console over an in-memory terminal and checks the cells, colours and cursor that
 * result. The tests queue keys and stops on the MemoryTerminal first and then call the Console,
 * which takes them in that order while it draws; a question that finds the queue empty throws
 * InputEnded, so queueing has to come before asking. The two line parsers are checked directly,
 * from tables of input and expected answer. CallLog records how printed text is cut into terminal
 * calls, and the tests of a stop and continue turn cursorMoves off, so that the question is said
 * again as lines.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "console.h"
#include "memory_terminal.h"
#include "platform_error.h"

TEST(LineParsing, TextAnswers) {
    // Blanks around a bare answer are dropped, and a comma in it refuses the whole line. Quotes
    // keep both: "01,02" in quotes gives 01,02 and " a b " keeps its blanks. Nothing may follow
    // the closing quote, not even one blank, but a quote left open simply takes the rest of the
    // line. An empty line is a valid empty answer, distinct from nullopt, which means ask again.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"07", "07"},
        {"  07  ", "07"},
        {"\t 07", "07"},
        {"", ""},
        {"   ", ""},
        {"01,02", std::nullopt},
        {"01,", std::nullopt},
        {"\"01,02\"", "01,02"},
        {"  \" a b \"", " a b "},
        {"\"01\" ", std::nullopt},
        {"\"01\"x", std::nullopt},
        {"\"open", "open"},
        {"Xx", "Xx"},
        {"a b", "a b"},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parseTextAnswer(line), expected);
    }
}

TEST(LineParsing, NumberAnswers) {
    // Blanks are allowed before the number but not after it, so "  12" is 12 and "12 " is refused.
    // An empty or blank line counts as 0, while a lone sign is refused. A number too large is held
    // at INT_MAX instead of being refused.
    const std::pair<const char*, std::optional<long>> cases[] = {
        {"12", 12},  {"  12", 12}, {"12 ", {}}, {"", 0},     {"  ", 0},
        {"-1", -1},  {"+3", 3},    {"0", 0},    {"12a", {}}, {"abc", {}},
        {"1 2", {}}, {"12.5", {}}, {"-", {}},   {"1,2", {}}, {"99999999999999", INT_MAX},
        {"007", 7},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parseNumberAnswer(line), expected);
    }
}

TEST(Console, NumberFormAndZones) {
    // A number that is not negative has a blank where the minus sign would stand, and one blank
    // follows in either case. That is why "label", 5 and "points" join up below as "label 5
    // points".
    EXPECT_EQ(formatNumber(12), " 12 ");
    EXPECT_EQ(formatNumber(0), " 0 ");
    EXPECT_EQ(formatNumber(-12), "-12 ");
    EXPECT_EQ(formatNumber(65535), " 65535 ");

    MemoryTerminal screen;
    Console console(screen);
    console.printText("label");
    console.printNumber(5);
    console.printLine("points");
    EXPECT_EQ(screen.rowTrimmed(0), "label 5 points");

    // Zones are 14 columns wide. From 6 the next one starts at 14, and from 26 at 28; a cursor
    // already on a zone's start, as at 14, still moves on, to 28.
    for (const auto& [from, to] : {std::pair{6, 14}, {14, 28}, {26, 28}, {0, 14}, {55, 56}}) {
        SCOPED_TRACE(from);
        console.printLine();
        console.printText(std::string(static_cast<std::size_t>(from), 'x'));
        console.tabToNextZone();
        EXPECT_EQ(console.column(), to);
        EXPECT_EQ(screen.cursorColumn(), to);
    }
    // Too little room left for another zone: the line ends instead.
    console.printLine();
    // The next zone would start at 70 and run to 84, past the 80 columns.
    console.printText(std::string(60, 'x'));
    const int row = screen.cursorRow();
    console.tabToNextZone();
    EXPECT_EQ(console.column(), 0);
    EXPECT_EQ(screen.cursorRow(), row + 1);
}

TEST(Console, AFullRowIsFollowedDirectlyByTheNext) {
    MemoryTerminal screen;
    Console console(screen);
    // Filling a row and then ending the line must cost one row, not two: "next" lands on row 1,
    // with no blank row between. The two halves of 40 show that the same holds when a row is
    // filled by separate prints.
    console.printLine(std::string(80, '='));
    console.printLine("next");
    console.printText(std::string(40, 'a'));
    console.printText(std::string(40, 'b'));
    console.printLine("c");
    EXPECT_EQ(screen.row(0), std::string(80, '='));
    EXPECT_EQ(screen.rowTrimmed(1), "next");
    EXPECT_EQ(screen.row(2), std::string(40, 'a') + std::string(40, 'b'));
    EXPECT_EQ(screen.rowTrimmed(3), "c");
    EXPECT_EQ(screen.cursorRow(), 4);
}

TEST(Console, ColoursAndScrolling) {
    MemoryTerminal screen;
    Console console(screen);
    console.setColour(colour::kGreen);
    console.printText("ask");
    console.setColour(colour::kYellow);
    console.printLine(" (Y/N)");
    EXPECT_EQ(screen.colourAt(0, 0), colour::kGreen);
    EXPECT_EQ(screen.colourAt(0, 4), colour::kYellow);
    console.clearScreen();
    EXPECT_EQ(console.colour(), colour::kYellow);  // clearing keeps the colour
    for (int i = 0; i < 30; ++i) console.printLine("line " + std::to_string(i));
    EXPECT_EQ(screen.rowTrimmed(0), "line 6");
    EXPECT_EQ(screen.rowTrimmed(23), "line 29");
    EXPECT_EQ(screen.cursorRow(), 24);
}

TEST(Console, WaitForChoiceIgnoresEveryOtherKey) {
    MemoryTerminal screen;
    Console console(screen);
    screen.type("\r 1");
    screen.typeExtended(scan::kUp);      // 72 is 'H': never an answer
    screen.typeExtended(scan::kF1 + 9);  // F10, 68 is 'D'
    screen.type("\x1bq");
    screen.type("y");
    // The lower case y is matched without regard to case and comes back as the capital given in
    // the choices.
    EXPECT_EQ(console.waitForChoice("YN"), 'Y');
    EXPECT_EQ(screen.cursorColumn(), 0);  // nothing echoed
    EXPECT_EQ(screen.rowTrimmed(0), "");
    screen.type("S");
    EXPECT_EQ(console.waitForChoice("SQ"), 'S');
    EXPECT_THROW(console.waitForChoice("YN"), InputEnded);
}

TEST(Console, TypedLinesEchoEditAndRedo) {
    MemoryTerminal screen;
    Console console(screen);
    screen.type("01,02\r  07  \r");
    // The bare comma in 01,02 refuses the first line, so the prompt is printed again below the
    // message. The second answer loses its blanks only in the value returned; the row on screen
    // keeps them as typed.
    EXPECT_EQ(console.askText("Your choice "), "07");
    EXPECT_EQ(screen.rowTrimmed(0), "Your choice ? 01,02");
    EXPECT_EQ(screen.rowTrimmed(1), "Redo from start");
    EXPECT_EQ(screen.rowTrimmed(2), "Your choice ?   07");
    EXPECT_EQ(screen.cursorRow(), 3);

    // Backspace takes back what was typed, and does nothing at the start.
    screen.type(
        "\b\x7f"
        "1x\b2\r");
    // The x is erased before the 2, leaving 12. The second question mark on the row is the one
    // askText adds behind the prompt it is given.
    EXPECT_EQ(console.askText("? "), "12");
    EXPECT_EQ(screen.rowTrimmed(3), "? ? 12");

    screen.type("12a\rabc\r\r");
    // Three entries are used up here: 12a and abc are refused, and the bare Enter is the one that
    // gives 0.
    EXPECT_EQ(console.askNumber("n "), 0);
    EXPECT_EQ(screen.rowTrimmed(4), "n ? 12a");
    EXPECT_EQ(screen.rowTrimmed(5), "Redo from start");
    EXPECT_EQ(screen.rowTrimmed(6), "n ? abc");
    EXPECT_EQ(screen.rowTrimmed(7), "Redo from start");
    EXPECT_EQ(screen.rowTrimmed(8), "n ?");

    // Control characters, bytes above 127 and extended keys are not typed.
    screen.type(
        "\x01"
        "4\x81"
        "2\r");
    screen.typeExtended(scan::kLeft);
    EXPECT_EQ(console.askNumber(""), 42);
}

TEST(Console, ALongLineWrapsAndBackspaceCrossesTheRowEnd) {
    MemoryTerminal screen;
    Console console(screen);
    const std::string prompt(75, '.');
    // The prompt and "? " leave three columns: the fourth character wraps.
    screen.type("abcd\b\b\bXY\r");
    // The prompt and "? " take 77 columns, so a, b and c fill the row and d starts the next. Three
    // backspaces take away d, c and b; X and Y then fill the row again behind the a.
    EXPECT_EQ(console.askText(prompt), "aXY");
    EXPECT_EQ(screen.row(0), prompt + "? aXY");
    EXPECT_EQ(screen.rowTrimmed(1), "");  // the d is gone from the next row
    EXPECT_EQ(screen.cursorRow(), 1);     // a full row: Enter goes down one row

    screen.type(std::string(10000, '7') + "\r");
    EXPECT_EQ(console.askText("").size(), kMaxLineLength);
}

TEST(Console, EndOfInputAtALineEndsTheEntry) {
    MemoryTerminal screen;
    Console console(screen);
    screen.type("07");
    // What was typed before the input ended is not handed back as an answer, since no Enter
    // confirmed it.
    EXPECT_THROW(console.askText("? "), InputEnded);
}

namespace {

// The calls the console makes, as words: what reaches the terminal.
class CallLog : public MemoryTerminal {
public:
    void put(std::string_view cp437) override {
        // Only the length is logged, as the test is about where text is cut. The call is passed on
        // afterwards, so that the cells can still be checked.
        calls.push_back("put " + std::to_string(cp437.size()));
        MemoryTerminal::put(cp437);
    }
    void endLine(bool rowWasFull) override {
        calls.push_back(rowWasFull ? "endLine full" : "endLine");
        MemoryTerminal::endLine(rowWasFull);
    }
    std::vector<std::string> calls;
};

}  // namespace

// A window wider than 80 columns does not wrap at column 80: the console
// ends the full row itself before the text goes on, printed or typed.
TEST(Console, AFullRowIsEndedBeforeTheTextGoesOn) {
    CallLog screen;
    Console console(screen);
    console.printText(std::string(50, 'a'));
    console.printText(std::string(50, 'b'));
    console.printLine(std::string(80, 'c'));
    // The first 30 b's fill row 0, and that row is ended only when the other 20 need room.
    // Likewise 60 c's fill row 1 behind the b's, and 20 go on row 2, which is not full when
    // printLine ends it.
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"put 50", "put 30", "endLine full", "put 20", "put 60",
                                                      "endLine full", "put 20", "endLine"}));
    EXPECT_EQ(screen.row(0), std::string(50, 'a') + std::string(30, 'b'));
    EXPECT_EQ(screen.rowTrimmed(1), std::string(20, 'b') + std::string(60, 'c'));
    EXPECT_EQ(screen.rowTrimmed(2), std::string(20, 'c'));

    screen.calls.clear();
    screen.type("xy\b\bz\r");
    EXPECT_EQ(console.askText(std::string(77, '.')), "z");
    // After 77 dots and "? " the x takes the last column, and the row is ended only once y comes.
    // Both are erased, with no put logged for it, and z takes the last column again. Enter then
    // ends a full row.
    EXPECT_EQ(screen.calls,
              (std::vector<std::string>{"put 77", "put 2", "put 1", "endLine full", "put 1", "put 1", "endLine full"}));
    EXPECT_EQ(screen.row(3), std::string(77, '.') + "? z");
    EXPECT_EQ(screen.rowTrimmed(4), "");
}

// Ctrl+Z, the screen cleared, fg, on a terminal of lines (TERM=dumb): the
// whole question, every row of it, is said again once on a fresh line in its
// own colours, and is answered as before.
struct StoppedAtAChoice {
    const char* name;
    Question question;
    std::vector<std::string> shownAgain;  // from row 1 on
    bool endsTheRow;                      // else the cursor stays behind the question
};

// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// its raw bytes.
void PrintTo(const StoppedAtAChoice& c, std::ostream* out) { *out << c.name; }

class ContinuedAtAChoice : public ::testing::TestWithParam<StoppedAtAChoice> {};

TEST_P(ContinuedAtAChoice, SaysTheWholeQuestionAgainAndTakesTheAnswer) {
    const StoppedAtAChoice& c = GetParam();
    // The same question asked without a stop, to supply the expected colours. The listing line
    // fills row 0 so that the question starts on row 1, where the other screen has it after its
    // fresh line.
    MemoryTerminal reference;
    Console drawn(reference);
    reference.type("y");
    drawn.printLine("a listing above");
    EXPECT_EQ(drawn.ask(c.question, "YN"), 'Y');

    MemoryTerminal screen;
    screen.cursorMoves = false;
    Console console(screen);
    // No valid answer, so the console is still waiting at the question when the stop comes.
    screen.type("1");
    screen.continueAfterStop(true);
    screen.type("y");
    EXPECT_EQ(console.ask(c.question, "YN"), 'Y');
    EXPECT_EQ(screen.rowTrimmed(0), "") << "a fresh line first";
    for (std::size_t i = 0; i < c.shownAgain.size(); ++i) {
        const int r = 1 + static_cast<int>(i);
        EXPECT_EQ(screen.rowTrimmed(r), c.shownAgain[i]) << screen.dump();
        for (int col = 0; col < static_cast<int>(c.shownAgain[i].size()); ++col) {
            EXPECT_EQ(screen.colourAt(r, col), reference.colourAt(r, col)) << "row " << r << ", column " << col;
        }
    }
    const int last = static_cast<int>(c.shownAgain.size());
    // The rows said again fill 1 to last. "Pick (Y/N)" does not end its row, so there the cursor
    // stays on row 1, at column 10.
    EXPECT_EQ(screen.cursorRow(), c.endsTheRow ? last + 1 : last);
    EXPECT_EQ(screen.cursorColumn(), c.endsTheRow ? 0 : static_cast<int>(c.shownAgain.back().size()));
    EXPECT_EQ(screen.rowTrimmed(last + 1), "") << "said once";
    EXPECT_EQ(console.colour(), c.question.colourAfter()) << "the colour the question left in force";
}

// Case names are run together because GoogleTest allows no blanks in them. A number in a question
// takes the printed form with its blanks, so "<" followed by 12 shows as "< 12 ".
INSTANTIATE_TEST_SUITE_P(
    Console, ContinuedAtAChoice,
    ::testing::Values(StoppedAtAChoice{"AnEmptyRowBelowTheQuestion",
                                       Question().say(" Enlist again ?").key(" (Y/N)").endRow().endRow(),
                                       {" Enlist again ? (Y/N)", ""},
                                       true},
                      StoppedAtAChoice{"TheKeysOnARowOfTheirOwn",
                                       Question().say(" Are you sure ??? ").endRow().key(" (Y/N)").endRow(),
                                       {" Are you sure ???", " (Y/N)"},
                                       true},
                      StoppedAtAChoice{"TheKeysOnTwoRows",
                                       Question()
                                           .say("   Copy")
                                           .key(" (C)")
                                           .say(" all or part")
                                           .endRow()
                                           .say("   or not")
                                           .key(" (N)")
                                           .say(" ?")
                                           .endRow()
                                           .leaving(colour::kGreen),
                                       {"   Copy (C) all or part", "   or not (N) ?"},
                                       true},
                      StoppedAtAChoice{"APilotsRowAboveAWhiteQuestion",
                                       Question(colour::kWhite)
                                           .say(" Will Hauptman Otto Keller <")
                                           .number(12)
                                           .say("kills(s)/")
                                           .number(40)
                                           .say("Mission(s) >")
                                           .endRow()
                                           .say(" join your new squadron ?")
                                           .key(" (Y/N)")
                                           .endRow(),
                                       {" Will Hauptman Otto Keller < 12 kills(s)/ 40 Mission(s) >",
                                        " join your new squadron ? (Y/N)"},
                                       true},
                      StoppedAtAChoice{"ANoteBelowTheQuestion",
                                       Question()
                                           .say("   or only some")
                                           .key(" (S)")
                                           .say(" ?")
                                           .endRow()
                                           .plain("   Note : Option 3 (S) is recommended")
                                           .endRow(),
                                       {"   or only some (S) ?", "   Note : Option 3 (S) is recommended"},
                                       true},
                      StoppedAtAChoice{
                          "TheQuestionOnTheCursorsRow", Question().say("Pick").key(" (Y/N)"), {"Pick (Y/N)"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Console, AWaitForAnyKeyContinuedShowsItsRowAgainAndGoesOnWaiting) {
    MemoryTerminal screen;
    screen.cursorMoves = false;
    Console console(screen);
    console.printLine(" #01 and #01 are the same career file: press a key to choose again");
    screen.continueAfterStop(true);
    screen.type("x");
    // No question is passed in, so the row shown again has to come from what the console kept of
    // its own printing.
    console.waitForAnyKey();
    EXPECT_EQ(screen.rowTrimmed(0), "");
    EXPECT_EQ(screen.rowTrimmed(1), " #01 and #01 are the same career file: press a key to choose again");
    EXPECT_FALSE(screen.inputLeft()) << "the continue is no key";
    EXPECT_EQ(screen.cursorRow(), 2);
}

// The same in the middle of a typed answer: the prompt's row and what has
// been typed so far, which stays the answer; editing goes on from there.
// (A terminal that moves the cursor gets the whole screen instead: see
// repaint_test.cpp.)
struct StoppedInALine {
    const char* name;
    std::string prompt;
    std::vector<std::string> keys;  // typed between the stops
    std::string answer;
    std::vector<std::string> rows;  // from row 1 on, once the answer is in
};

void PrintTo(const StoppedInALine& c, std::ostream* out) { *out << c.name; }

class ContinuedInALine : public ::testing::TestWithParam<StoppedInALine> {};

TEST_P(ContinuedInALine, ShowsThePromptAndTheAnswerSoFar) {
    const StoppedInALine& c = GetParam();
    MemoryTerminal screen;
    screen.cursorMoves = false;
    Console console(screen);
    console.setColour(colour::kGreen);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        // A stop goes between pieces only: three pieces make two stops, and an empty first piece
        // puts the stop before any key.
        if (i > 0) screen.continueAfterStop(true);
        screen.type(c.keys[i]);
    }
    EXPECT_EQ(console.askText(c.prompt), c.answer);
    EXPECT_EQ(screen.rowTrimmed(0), "");
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(screen.rowTrimmed(1 + static_cast<int>(i)), c.rows[i]) << screen.dump();
    }
    EXPECT_EQ(screen.colourAt(1, 0), colour::kGreen);
    EXPECT_EQ(screen.cursorRow(), 1 + static_cast<int>(c.rows.size()));
}

// In the last case 25 letters less eight leave 17, and the b fills column 80. Enter on that full
// row still moves down just one row.
INSTANTIATE_TEST_SUITE_P(
    Console, ContinuedInALine,
    ::testing::Values(
        // Typing 0, Ctrl+Z, clear, fg, 0 and Enter: the answer is 00.
        StoppedInALine{"AHalfTypedNumber", "Your choice ", {"0", "0\r"}, "00", {"Your choice ? 00"}},
        StoppedInALine{"BackspaceAfterwards", "Your choice ", {"05", "\b0\r"}, "00", {"Your choice ? 00"}},
        StoppedInALine{"TwoStops", "Your choice ", {"0", "1", "\r"}, "01", {"Your choice ? 01"}},
        StoppedInALine{"NothingTypedYet", "Your choice ", {"", "07\r"}, "07", {"Your choice ? 07"}},
        // 18 characters fit behind the prompt, 7 more wrap; eight
        // Backspaces go back across the row's end.
        StoppedInALine{"AnAnswerAcrossTheRowsEnd",
                       std::string(60, '.'),
                       {std::string(25, 'a'), std::string(8, '\b') + "b\r"},
                       std::string(17, 'a') + "b",
                       {std::string(60, '.') + "? " + std::string(17, 'a') + "b"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A typed question of more than one row is said again whole after a stop,
// and what has been typed with it.
TEST(Console, ATypedQuestionOfTwoRowsIsSaidAgainWhole) {
    MemoryTerminal screen;
    screen.cursorMoves = false;
    Console console(screen);
    screen.type("0");
    screen.continueAfterStop(true);
    screen.type("1\r");
    EXPECT_EQ(console.askText(Question().say(" # of the last career").endRow().say("   Your choice ")), "01");
    EXPECT_EQ(screen.rowTrimmed(0), "");
    EXPECT_EQ(screen.rowTrimmed(1), " # of the last career") << screen.dump();
    EXPECT_EQ(screen.rowTrimmed(2), "   Your choice ? 01");
    // No colour is set on the console here, so the green comes from the Question itself. Column 1
    // is looked at because column 0 holds a blank.
    EXPECT_EQ(screen.colourAt(1, 1), colour::kGreen);
    EXPECT_EQ(screen.cursorRow(), 3);
}
