#include <gtest/gtest.h>

#include "console.h"
#include "memory_terminal.h"
#include "platform_error.h"

TEST(LineParsing, TextAnswers) {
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
    const std::pair<const char*, std::optional<long>> cases[] = {
        {"12", 12},  {"  12", 12},      {"12 ", {}},           {"", 0},
        {"  ", 0},   {"-1", -1},        {"+3", 3},             {"0", 0},
        {"12a", {}}, {"abc", {}},       {"1 2", {}},           {"12.5", {}},
        {"-", {}},   {"1,2", {}},       {"99999999999999", INT_MAX}, {"007", 7},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parseNumberAnswer(line), expected);
    }
}

TEST(Console, NumberFormAndZones) {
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
    console.printText(std::string(60, 'x'));
    const int row = screen.cursorRow();
    console.tabToNextZone();
    EXPECT_EQ(console.column(), 0);
    EXPECT_EQ(screen.cursorRow(), row + 1);
}

TEST(Console, AFullRowIsFollowedDirectlyByTheNext) {
    MemoryTerminal screen;
    Console console(screen);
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
    screen.typeExtended(scan::kUp);       // 72 is 'H': never an answer
    screen.typeExtended(scan::kF1 + 9);   // F10, 68 is 'D'
    screen.type("\x1bq");
    screen.type("y");
    EXPECT_EQ(console.waitForChoice("YN"), 'Y');
    EXPECT_EQ(screen.cursorColumn(), 0);  // nothing echoed
    EXPECT_EQ(screen.rowTrimmed(0), "");
    screen.type("S");
    EXPECT_EQ(console.waitForChoice("SQ"), 'S');
    EXPECT_THROW(console.waitForChoice("YN"), InputEnded);
}

TEST(Console, PollKeyNeverWaits) {
    MemoryTerminal screen;
    Console console(screen);
    EXPECT_EQ(console.pollKey(), "");
    screen.type("s");
    screen.typeExtended(scan::kDown);
    EXPECT_EQ(console.pollKey(), "s");
    EXPECT_EQ(console.pollKey(), std::string("\0P", 2));
    EXPECT_EQ(console.pollKey(), "");
    EXPECT_EQ(screen.waits(), 0);
}

TEST(Console, TypedLinesEchoEditAndRedo) {
    MemoryTerminal screen;
    Console console(screen);
    screen.type("01,02\r  07  \r");
    EXPECT_EQ(console.askText("Your choice "), "07");
    EXPECT_EQ(screen.rowTrimmed(0), "Your choice ? 01,02");
    EXPECT_EQ(screen.rowTrimmed(1), "Redo from start");
    EXPECT_EQ(screen.rowTrimmed(2), "Your choice ?   07");
    EXPECT_EQ(screen.cursorRow(), 3);

    // Backspace takes back what was typed, and does nothing at the start.
    screen.type("\b\x7f" "1x\b2\r");
    EXPECT_EQ(console.askText("? "), "12");
    EXPECT_EQ(screen.rowTrimmed(3), "? ? 12");

    screen.type("12a\rabc\r\r");
    EXPECT_EQ(console.askNumber("n "), 0);
    EXPECT_EQ(screen.rowTrimmed(4), "n ? 12a");
    EXPECT_EQ(screen.rowTrimmed(5), "Redo from start");
    EXPECT_EQ(screen.rowTrimmed(6), "n ? abc");
    EXPECT_EQ(screen.rowTrimmed(7), "Redo from start");
    EXPECT_EQ(screen.rowTrimmed(8), "n ?");

    // Control characters, bytes above 127 and extended keys are not typed.
    screen.type("\x01" "4\x81" "2\r");
    screen.typeExtended(scan::kLeft);
    EXPECT_EQ(console.askNumber(""), 42);
}

TEST(Console, ALongLineWrapsAndBackspaceCrossesTheRowEnd) {
    MemoryTerminal screen;
    Console console(screen);
    const std::string prompt(75, '.');
    // The prompt and "? " leave three columns: the fourth character wraps.
    screen.type("abcd\b\b\bXY\r");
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
    EXPECT_THROW(console.askText("? "), InputEnded);
}

namespace {

// The calls the console makes, as words: what reaches the terminal.
class CallLog : public MemoryTerminal {
public:
    void put(std::string_view cp437) override {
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
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"put 50", "put 30", "endLine full", "put 20", "put 60",
                                                      "endLine full", "put 20", "endLine"}));
    EXPECT_EQ(screen.row(0), std::string(50, 'a') + std::string(30, 'b'));
    EXPECT_EQ(screen.rowTrimmed(1), std::string(20, 'b') + std::string(60, 'c'));
    EXPECT_EQ(screen.rowTrimmed(2), std::string(20, 'c'));

    screen.calls.clear();
    screen.type("xy\b\bz\r");
    EXPECT_EQ(console.askText(std::string(77, '.')), "z");
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"put 77", "put 2", "put 1", "endLine full", "put 1",
                                                      "put 1", "endLine full"}));
    EXPECT_EQ(screen.row(3), std::string(77, '.') + "? z");
    EXPECT_EQ(screen.rowTrimmed(4), "");
}
