/*
 * Keeps a grid of cells with a cursor, and plays back a queue of keys. Written text and ended
 * lines change the grid at the cursor, scrolling at the bottom. Scripted keys, stops and resizes
 * wait in one queue; a read takes the front one and applies its screen change just before
 * returning it, so nothing happens to the screen when it is queued.
 */
#include "memory_terminal.h"

#include <algorithm>

#include "key_decoder.h"

MemoryTerminal::MemoryTerminal() {
    cells_.assign(static_cast<std::size_t>(window_.rows),
                  std::vector<Cell>(static_cast<std::size_t>(window_.columns), Cell{' ', colour_}));
}

void MemoryTerminal::clear() {
    if (!cursorMoves) {
        // A screen of lines: the cleared screen is an empty line between two.
        if (column_ != 0 || pendingWrap_) newRow();
        newRow();
        return;
    }
    for (auto& r : cells_) std::fill(r.begin(), r.end(), Cell{' ', colour_});
    row_ = 0;
    column_ = 0;
    pendingWrap_ = false;
}

void MemoryTerminal::setColour(int colour) { colour_ = colour; }

// On the last row the cursor stays and the contents move up by one instead, losing the top row.
void MemoryTerminal::newRow() {
    column_ = 0;
    pendingWrap_ = false;
    if (row_ + 1 < window_.rows) {
        ++row_;
        return;
    }
    for (int r = 1; r < window_.rows; ++r) cells_[r - 1] = cells_[r];
    std::fill(cells_.back().begin(), cells_.back().end(), Cell{' ', colour_});
}

void MemoryTerminal::put(std::string_view cp437) {
    for (const char ch : cp437) {
        // The wrap is put off until another byte comes: 80 bytes in an 80-column row leave the
        // cursor at column 79, and the 81st lands in column 0 of the next row.
        if (pendingWrap_) newRow();
        cells_[row_][column_] = Cell{static_cast<unsigned char>(ch), colour_};
        if (column_ + 1 == window_.columns) {
            pendingWrap_ = true;
        } else {
            ++column_;
        }
    }
}

void MemoryTerminal::endLine(bool /*rowWasFull*/) {
    // As on a VT terminal: after the last column the cursor waits at the
    // row's end, so ending the line goes down exactly one row either way.
    newRow();
}

void MemoryTerminal::eraseCell(int column, bool previousRow) {
    if (previousRow && row_ > 0) --row_;
    pendingWrap_ = false;
    column_ = std::min(column, window_.columns - 1);
    cells_[row_][column_] = Cell{' ', colour_};
}

void MemoryTerminal::takeSize(WindowSize size) {
    // Rows dropped from the top to keep the cursor's row: with the cursor in row 24 and a new
    // height of 10, the shift is 15 and old row 24 becomes row 9.
    const int shift = std::max(0, row_ - (size.rows - 1));
    std::vector<std::vector<Cell>> cells(static_cast<std::size_t>(size.rows),
                                         std::vector<Cell>(static_cast<std::size_t>(size.columns)));
    for (int r = 0; r < size.rows && r + shift < window_.rows; ++r) {
        for (int c = 0; c < size.columns && c < window_.columns; ++c) cells[r][c] = cells_[r + shift][c];
    }
    cells_ = std::move(cells);
    window_ = size;
    row_ -= shift;
    if (column_ >= size.columns) {
        column_ = size.columns - 1;
        pendingWrap_ = false;
    }
}

std::optional<Key> MemoryTerminal::readKey(bool wait) {
    if (keys_.empty() && wait) {
        ++waits_;
        // The callback may type, so the queue is tested again below before the input counts as
        // ended.
        if (onIdle) onIdle();
    }
    if (keys_.empty()) {
        if (wait) return Key::endOfInput();
        return std::nullopt;
    }
    const Key k = keys_.front();
    keys_.pop_front();
    if (k.kind == Key::Kind::Continued) {
        if (clearedWhileStopped_.front()) {
            const int keep = colour_;
            colour_ = 7;  // as a shell clears it
            const bool moves = cursorMoves;
            // Without this, clear() on a terminal of lines would only add an empty line; the
            // shell's clearing blanks the whole grid.
            cursorMoves = true;
            clear();
            cursorMoves = moves;
            colour_ = keep;
        }
        clearedWhileStopped_.pop_front();
    }
    if (k.kind == Key::Kind::Resized) {
        takeSize(sizes_.front());
        sizes_.pop_front();
    }
    return k;
}

void MemoryTerminal::type(std::string_view keys) {
    for (const char c : keys) keys_.push_back(keyOfTypedByte(static_cast<unsigned char>(c)));
}

void MemoryTerminal::typeExtended(unsigned char scanCode) { keys_.push_back(Key::extended(scanCode)); }

void MemoryTerminal::continueAfterStop(bool screenCleared) {
    keys_.push_back(Key::continued());
    clearedWhileStopped_.push_back(screenCleared);
}

void MemoryTerminal::resizeWindow(WindowSize size) {
    // The key and its size go in together, so that the front of sizes_ belongs to the first
    // Resized still queued.
    keys_.push_back(Key::resized());
    sizes_.push_back(size);
}

std::string MemoryTerminal::row(int r) const {
    std::string s;
    for (const Cell& c : cells_[r]) s += static_cast<char>(c.byte);
    return s;
}

std::string MemoryTerminal::rowTrimmed(int r) const {
    std::string s = row(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string MemoryTerminal::dump() const {
    std::string s;
    for (int r = 0; r < window_.rows; ++r) {
        s += rowTrimmed(r);
        s += '\n';
    }
    return s;
}
