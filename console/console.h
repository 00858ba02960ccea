// The text console both programs talk to the player through: output flows
// from the cursor line after line in a handful of colours, single-key
// questions, and typed answers ended by Enter.
#pragma once

#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "screen.h"
#include "terminal.h"

namespace colour {
inline constexpr int kGreen = 2;
inline constexpr int kRed = 4;
inline constexpr int kWhite = 7;
inline constexpr int kYellow = 14;
}  // namespace colour

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kPrintZoneWidth = 14;
// The longest line a player can type at a question.
inline constexpr std::size_t kMaxLineLength = 255;

// The parsing of a typed line; nothing when the line is refused.
std::optional<std::string> parseTextAnswer(std::string_view line);
std::optional<long> parseNumberAnswer(std::string_view line);
// A number as printed: a blank (or "-"), the digits, a blank.
std::string formatNumber(long value);

class Console {
public:
    explicit Console(Terminal& terminal);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void clearScreen();
    void setColour(int colour);
    void printText(std::string_view text);
    void printLine(std::string_view text = {});
    void printNumber(long value);
    void tabToNextZone();
    // A line of the program's own (a failure, a note, a report): broken
    // at blanks into rows that fit the window and the 80 columns, each
    // starting with a blank. Returns the rows it printed.
    int printWrappedLine(std::string_view text);

    // Waits (blocking) for one of `letters` in either case and returns it in
    // upper case; every other key is taken and ignored without echo.
    //
    // Every wait for the player keeps the screen whole. Continued after a
    // stop, and once a window made too small (the note stands meanwhile)
    // is large enough again, the whole screen is painted again as it
    // stood: the rows, the question and what has been typed so far, which
    // stays the answer being typed.
    //
    // A terminal that cannot move the cursor (TERM=dumb) gets lines only:
    // there the question is shown again on a fresh line instead, a key
    // question as its last row that holds an answer key (yellow), with the
    // row above when that one holds keys too or the last row holds nothing
    // but the keys; a typed answer as the prompt's last row and what has
    // been typed so far.
    char waitForChoice(std::string_view letters);
    // Waits (blocking) for any key at all and takes it; continued after a
    // stop on a terminal of lines, it shows the last row printed again.
    void waitForAnyKey();
    std::string askText(std::string_view prompt);
    long askNumber(std::string_view prompt);
    // The key question as waitForChoice shows it again on a terminal of
    // lines, for a wait of its own that is continued.
    void showQuestionAgain();

    // The screen as the program before left it in this terminal (see
    // ScreenModel::handOverText): the rows above the first output are
    // known, so a repaint shows them too. A text that is no such record
    // is passed over.
    void takeOverScreen(std::string_view handedOver);

    // While set, a typed question whose window changes its height (and
    // stays large enough) calls `relayout`, which shows the screen anew for
    // that height; the prompt and what has been typed follow it. For a
    // screen laid out to the window's height, such as a list in pages.
    // Unset with an empty function.
    void setRelayout(std::function<void()> relayout);

    // The program's name as the small-window note gives it.
    void setProgramName(std::string_view name) { programName_ = name; }

    int column() const { return column_ >= kScreenColumns ? 0 : column_; }
    int colour() const { return colour_; }
    Terminal& terminal() { return terminal_; }
    const ScreenModel& screen() const { return screen_; }

private:
    std::string readLine();
    void put(std::string_view text);
    Key waitKey();
    // What a wait does with what it read: the key for the caller, or
    // nothing when it was a change of the screen, put right here (on a
    // terminal of lines, the caller says its question again on Continued).
    std::optional<Key> screenEvent(const Key& key);
    void repaint();
    void waitWhileTooSmall();
    void wrapIfFull();
    void endRow();
    void startFreshLine();
    void printRow(const ScreenRow& row);

    Terminal& terminal_;
    int column_ = 0;  // kScreenColumns: the row is full, the next output wraps
    int colour_ = colour::kWhite;
    ScreenModel screen_;
    ScreenRow keyRow_;       // the last finished row that held an answer key
    ScreenRow aboveKeyRow_;  // the row above that one
    std::string programName_ = "This program";
    bool watching_ = false;  // the window's changes wake the key waits
    std::function<void()> relayout_;
    int laidOutRows_ = 0;  // the window's height the relayout last served
};
