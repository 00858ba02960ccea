// What the window shows of the console's output, kept so that the whole
// screen can be painted again when the terminal has lost it (a stop and a
// continue, a window made too small and grown back); the note shown while
// the window is too small; and the breaking of long lines at blanks.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colours.h"
#include "terminal.h"

// The environment variable that carries the screen to the program
// started next in the same terminal (ScreenModel::handOverText).
inline constexpr char kScreenVariable[] = "TELV_SCREEN";

// The smallest window the programs run in. Every screen is laid out to fit
// it: from the clear to the row the cursor waits on, no screen takes more
// than kNeededRows rows (tests/program/screen_rows_test.cpp).
inline constexpr int kNeededColumns = 80;
inline constexpr int kNeededRows = 24;

bool windowIsLargeEnough(WindowSize size);

// A row as printed, from column 0 to where the output on it stopped.
struct ScreenRow {
    std::string text;
    std::vector<unsigned char> colours;  // one per character of `text`

    void set(int column, char c, int colour);
    void cut(int columns);
    bool operator==(const ScreenRow&) const = default;
};

// The rows since the screen was last cleared, as many as a tall window
// shows; the last one is the cursor's row, and the cursor stands at its
// end. Before the first clear, the rows above the program's first output
// are not known: what the shell or the program before showed there.
class ScreenModel {
public:
    // More than any window is tall: the oldest rows beyond it are let go.
    static constexpr std::size_t kKeptRows = 200;
    // The rows handed to the next program: the last ones, at most this many.
    static constexpr std::size_t kHandedRows = 100;

    ScreenModel() : rows_(1) {}

    void clear() { rows_.assign(1, ScreenRow{}); }
    ScreenRow& cursorRow() { return rows_.back(); }
    const ScreenRow& cursorRow() const { return rows_.back(); }
    // The row above the cursor's (empty when there is none).
    const ScreenRow& rowAbove() const;
    void newRow();
    // Backspace across the start of a row: the cursor goes back to the row
    // above, whose end it was at.
    void backToRowAbove();
    const std::deque<ScreenRow>& rows() const { return rows_; }

    // The rows as text for the program started next in the same terminal
    // (in the environment, in its own place): hex digits, three to a cell
    // (the byte, then its colour), a '/' between rows. The other program
    // takes the screen over from it, knowing what stands above its own
    // first rows.
    std::string handOverText() const;
    // Nothing when the text is not one that handOverText makes.
    static std::optional<ScreenModel> fromHandOver(std::string_view text);

    // The screen as it stood: cleared, then the last `visibleRows` rows
    // with their colours, the cursor at the end of the last one, and
    // `colour` in force again afterwards.
    void paint(Terminal& terminal, int visibleRows, int colour) const;

private:
    std::deque<ScreenRow> rows_;
};

// The one painter of a row: `run(colour, text)` for each stretch of one
// colour, left to right. The console prints rows through it, and a repaint
// or a note paints them on the terminal itself (paintRows).
template <class Run>
void forEachRun(const ScreenRow& row, Run&& run) {
    std::size_t from = 0;
    while (from < row.text.size()) {
        std::size_t to = from + 1;
        while (to < row.text.size() && row.colours[to] == row.colours[from]) ++to;
        run(static_cast<int>(row.colours[from]), std::string_view(row.text).substr(from, to - from));
        from = to;
    }
}

// Paints rows of coloured text on the terminal as they are, each but the
// last ended.
void paintRows(Terminal& terminal, const std::vector<ScreenRow>& rows);

// The note that stands while the window is smaller than 80 x 24: the
// widest form that fits the window's width and height (down to one row cut
// to the width), naming the program and the window's size. `offersQuit`:
// Q ends the program (before its first screen; not in the middle of a run,
// where the note only asks for a larger window).
std::vector<ScreenRow> smallWindowNote(std::string_view programName, WindowSize size, bool offersQuit);

// The note's longest form names the size on a row of one width for any
// size, so the cursor stands at one column after it whatever the size.
std::string windowSizeRow(WindowSize size);

// A line of the program's own (not one of the screens' fixed texts) as
// rows of at most `width` columns, each broken after the last blank that
// fits, each starting with a blank as every row of the screens does (the
// line's own leading blanks stand on its first row). A word longer than a
// row is cut at the row's end. `firstRoom`: the columns left on the first
// row, where the line does not start at column 0.
std::vector<std::string> breakAtBlanks(std::string_view line, int width, int firstRoom);
