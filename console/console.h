// The text console both programs talk to the player through: output flows
// from the cursor line after line in a handful of colours, single-key
// questions, and typed answers ended by Enter.
#pragma once

#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "colours.h"
#include "question.h"
#include "screen.h"
#include "terminal.h"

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

// A blocking read gave EndOfInput: the run ends, for the end of the input
// (InputEnded) or, when what the player was to see could not be written,
// for the output (OutputFailed).
[[noreturn]] void endOfWait(const Terminal& terminal);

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

    // Shows the question and waits (blocking) for one of `letters` in
    // either case, returned in upper case; every other key is taken and
    // ignored without echo.
    //
    // Every wait for the player keeps the screen whole. Continued after a
    // stop, the window's size is read first: too small, the note stands
    // until it is large enough again (the answer being typed is kept);
    // then, and once a window made too small is large enough again, the
    // whole screen is painted again as it stood: the rows, the question
    // and what has been typed so far, which stays the answer being typed.
    //
    // A terminal that cannot move the cursor (TERM=dumb, output that is no
    // terminal) gets lines only: there the whole question is said again
    // once on a fresh line instead, every row of it, and for a typed answer
    // what has been typed so far.
    char ask(const Question& question, std::string_view letters);
    // The wait of ask() for a question already on the screen; on a terminal
    // of lines the last row printed is said again.
    char waitForChoice(std::string_view letters);
    // Waits (blocking) for any key at all and takes it; continued after a
    // stop on a terminal of lines, it shows the last row printed again.
    void waitForAnyKey();
    // A typed answer: the question's rows, then its prompt (its open row)
    // and "? "; a line of the wrong form gets the question's refusal and
    // the prompt again.
    std::string askText(const Question& question);
    long askNumber(const Question& question);
    // The same with a prompt of one row, in the colour in force.
    std::string askText(std::string_view prompt);
    long askNumber(std::string_view prompt);

    // Rows of coloured text as they are, each but the last ended.
    void printRows(const std::vector<ScreenRow>& rows);

    // The screen as the program before left it in this terminal (see
    // ScreenModel::handOverText): the rows above the first output are
    // known, so a repaint shows them too. A text that is no such record
    // is passed over.
    void takeOverScreen(std::string_view handedOver);

    // While set, a typed question whose window's height is not the one
    // the screen was laid out for once it is large enough (changed while
    // the question waits, while the program was stopped, or through a
    // window too small) calls `relayout`, which shows the screen anew for
    // the height it has now and returns the question to ask from then on;
    // what has been typed follows it. For a screen laid out to the window's
    // height, such as a list in pages. Unset with an empty function.
    void setRelayout(std::function<Question()> relayout);

    // The program's name as the small-window note gives it.
    void setProgramName(std::string_view name) { programName_ = name; }

    int column() const { return column_ >= kScreenColumns ? 0 : column_; }
    int colour() const { return colour_; }
    Terminal& terminal() { return terminal_; }
    // The window's height, when the terminal knows it.
    std::optional<int> windowRows() {
        const std::optional<WindowSize> size = terminal_.windowSize();
        if (!size || size->rows <= 0) return std::nullopt;
        return size->rows;
    }
    const ScreenModel& screen() const { return screen_; }

private:
    // What a wait for the player brought: a key, or the screen to be shown
    // again by the one asking.
    enum class Redraw {
        None,         // a key (`key`)
        SayAgain,     // on a terminal of lines: the question said again
        LayOutAgain,  // the screen laid out anew for the window's height
    };
    struct Waited {
        Redraw redraw = Redraw::None;
        Key key;
    };
    Waited waitKey(bool laysOut = false);
    // After a continue or a change of the window: what it takes to show
    // the screen as it stood, done here when the console can do it.
    Redraw putScreenRight(Key::Kind why, bool laysOut);
    char choose(const Question* asked, std::string_view letters);
    std::string readLine(Question& asked);
    template <class Parse>
    auto askTyped(const Question& question, Parse parse);
    void put(std::string_view text);
    void show(const Question& question);
    void sayLastRowAgain();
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
    std::string programName_ = "This program";
    bool watching_ = false;  // the window's changes wake the key waits
    std::function<Question()> relayout_;
    int laidOutRows_ = 0;  // the window's height the relayout last served
};
