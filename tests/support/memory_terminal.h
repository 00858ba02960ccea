// An in-memory text screen (80x25 unless resized) with a scripted keyboard:
// the console's output lands in cells with their colours, the cursor moves
// and the screen scrolls as on the real one, and keys come from a queue,
// with the stops and the changes of the window's size between them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "terminal.h"

class MemoryTerminal : public Terminal {
public:
    struct Cell {
        unsigned char byte = ' ';
        int colour = 7;
        bool operator==(const Cell&) const = default;
    };

    MemoryTerminal();

    void clear() override;
    void setColour(int colour) override;
    void put(std::string_view cp437) override;
    void endLine(bool rowWasFull) override;
    void eraseCell(int column, bool previousRow) override;
    std::optional<Key> readKey(bool wait) override;
    void flush() override {}
    bool movesCursor() const override { return cursorMoves; }
    std::optional<WindowSize> windowSize() override { return window_; }

    // False: a terminal of lines (TERM=dumb), where a cleared screen is an
    // empty line.
    bool cursorMoves = true;

    // Keys the player types, in order, each byte made a key as a backend
    // makes it (keyOfTypedByte: CR and LF are Enter, DEL and BS Backspace).
    // Escape sequences are not decoded here: use typeExtended for cursor
    // and function keys.
    void type(std::string_view keys);
    void typeExtended(unsigned char scanCode);
    // The program is stopped (Ctrl+Z) and continued (fg) at this point of
    // the keys: the read that comes to it reports it, as the real terminal
    // does. `screenCleared`: the player cleared the screen meanwhile.
    void continueAfterStop(bool screenCleared = false);
    // The window takes this size at this point of the keys, and the read
    // that comes to it reports Resized. As an xterm does, a smaller window
    // keeps the cells that still fit, counted from its top left (scrolled
    // up so that the cursor's row stays in it), and loses the others; a
    // larger one shows blanks where nothing is kept.
    void resizeWindow(WindowSize size);
    // Called when a blocking read finds no key: it may inspect the screen
    // and type more. When it types nothing, the input has ended.
    std::function<void()> onIdle;

    WindowSize window() const { return window_; }
    // A row as its code page 437 bytes, as many as the window is wide.
    std::string row(int r) const;
    // A row with its trailing blanks cut.
    std::string rowTrimmed(int r) const;
    int colourAt(int r, int c) const { return cells_[r][c].colour; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    int colour() const { return colour_; }
    bool inputLeft() const { return !keys_.empty(); }
    int waits() const { return waits_; }  // blocking reads that found the queue empty
    // The whole screen, one row a line, trailing blanks cut (for failures).
    std::string dump() const;
    // Every cell, for comparing two screens.
    const std::vector<std::vector<Cell>>& cells() const { return cells_; }

private:
    void newRow();
    void takeSize(WindowSize size);

    WindowSize window_{kScreenColumns, kScreenRows};
    std::vector<std::vector<Cell>> cells_;
    int row_ = 0;
    int column_ = 0;
    bool pendingWrap_ = false;
    int colour_ = 7;
    std::deque<Key> keys_;
    std::deque<bool> clearedWhileStopped_;  // one for each Continued in keys_
    std::deque<WindowSize> sizes_;          // one for each Resized in keys_
    int waits_ = 0;
};
