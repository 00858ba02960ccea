// The console's output: code page 437 glyphs as UTF-16 to a console, as
// UTF-8 to a file or a pipe; colours, clearing and line editing as
// sequences or through the console's attributes and cells; the rows kept
// 80 columns wide on a wider console.
#include <algorithm>

#include "console.h"
#include "console_guard_win32.h"
#include "cp437.h"
#include "terminal_win32.h"
#include "vt_sequences.h"

using win32::guard;
using win32::Locked;

namespace {

constexpr std::size_t kFlushAt = 8192;

}  // namespace

namespace win32 {

std::u16string cp437ToUtf16(std::string_view cp437) {
    std::u16string text;
    text.reserve(cp437.size());
    // Every glyph of code page 437 lies in the Basic Multilingual Plane.
    for (const char c : cp437) text += static_cast<char16_t>(cp437ToUnicode(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace win32

void WindowsTerminal::emitColour() {
    takeOutput();
    if (!colours_ || colour_ == shownColour_) return;
    shownColour_ = colour_;
    if (!outputIsConsole_) {
        bytes_ += vt::kColourSequences[colour_];
        if (win32::isPipe(out_)) {
            Locked l;
            guard.pipeColourSent = true;
        }
    } else if (vt_) {
        append(vt::kColourSequences[colour_]);
        Locked l;
        // The reset sequence gives the console's default colours; the
        // attributes as found are put back after it all the same.
        guard.vtColourSent = true;
        guard.attributesChanged = true;
    } else {
        flushConsole();
        Locked l;
        if (guard.ending) return;
        // The attribute values are the colour numbers; background black.
        SetConsoleTextAttribute(out_, static_cast<WORD>(colour_));
        guard.attributesChanged = true;
    }
}

void WindowsTerminal::append(std::string_view ascii) {
    if (outputBroken_) return;
    if (outputIsConsole_) {
        for (const char c : ascii) text_ += static_cast<char16_t>(static_cast<unsigned char>(c));
        if (text_.size() >= kFlushAt) flushConsole();
    } else {
        bytes_.append(ascii);
        if (bytes_.size() >= kFlushAt) flushBytes();
    }
}

void WindowsTerminal::clear() {
    emitColour();  // the cleared screen takes the black background
    column_ = 0;
    if (!outputIsConsole_ || vt_) {
        append(vt::kClearScreen);
        return;
    }
    flushConsole();
    Locked l;
    if (guard.ending) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info)) return;
    // The whole buffer, as cls does: nothing of the old screen is left to
    // scroll back to, and the window goes to its top.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(out_, cellAttributes(), cells, home, &done);
    SetConsoleCursorPosition(out_, home);
}

void WindowsTerminal::setColour(int colour) { colour_ = colour & 15; }

unsigned short WindowsTerminal::cellAttributes() const {
    // Without colours, blanked cells keep the console's own attributes.
    if (!colours_) return guard.haveAttributes ? guard.foundAttributes : static_cast<WORD>(7);
    return static_cast<WORD>(colour_);
}

void WindowsTerminal::put(std::string_view cp437) {
    if (cp437.empty()) return;
    emitColour();
    if (column_ >= kScreenColumns) {
        nextRowAfterFullRow();
        column_ = 0;
    }
    column_ += static_cast<int>(cp437.size());
    if (outputBroken_) return;
    if (outputIsConsole_) {
        text_ += win32::cp437ToUtf16(cp437);
        if (text_.size() >= kFlushAt) flushConsole();
    } else {
        bytes_ += cp437ToUtf8(cp437);
        if (bytes_.size() >= kFlushAt) flushBytes();
    }
}

void WindowsTerminal::nextRowAfterFullRow() {
    // A byte stream goes to a terminal that wraps by itself, as on POSIX.
    if (!outputIsConsole_) return;
    // A console 80 columns wide has wrapped already (or, with the sequences,
    // waits at the last column to wrap with the next character); a wider
    // one has not: the rows stay 80 columns, as the programs lay them out.
    flushConsole();
    CONSOLE_SCREEN_BUFFER_INFO info;
    {
        Locked l;
        if (guard.ending || !GetConsoleScreenBufferInfo(out_, &info)) return;
    }
    if (info.dwCursorPosition.X != 0) append("\r\n");
}

void WindowsTerminal::endLine(bool rowWasFull) {
    emitColour();
    if ((rowWasFull || column_ >= kScreenColumns) && outputIsConsole_) {
        nextRowAfterFullRow();
    } else {
        append("\r\n");
    }
    column_ = 0;
}

void WindowsTerminal::eraseCell(int column, bool previousRow) {
    emitColour();
    column_ = column;
    if (!outputIsConsole_ || vt_) {
        append(vt::eraseCell(column, previousRow));
        return;
    }
    flushConsole();
    Locked l;
    if (guard.ending) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info)) return;
    COORD at{static_cast<SHORT>(column), info.dwCursorPosition.Y};
    if (previousRow && at.Y > 0) --at.Y;
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', 1, at, &done);
    FillConsoleOutputAttribute(out_, cellAttributes(), 1, at, &done);
    SetConsoleCursorPosition(out_, at);
}

void WindowsTerminal::flush() {
    if (outputIsConsole_) {
        flushConsole();
    } else {
        flushBytes();
    }
}

void WindowsTerminal::flushConsole() {
    if (text_.empty()) return;
    Locked l;
    win32::writeConsoleLocked(text_.data(), text_.size());
    text_.clear();
}

void WindowsTerminal::flushBytes() {
    std::size_t done = 0;
    while (done < bytes_.size() && !outputBroken_) {
        DWORD n = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes_.size() - done, 1u << 16));
        if (WriteFile(out_, bytes_.data() + done, size, &n, nullptr) && n > 0) {
            done += n;
        } else {
            // The output is gone (a closed pipe): nothing more can be shown,
            // and the next question ends the program.
            outputBroken_ = true;
        }
    }
    bytes_.clear();
}

bool WindowsTerminal::atRowStart() {
    if (!outputIsConsole_) return true;
    flushConsole();
    Locked l;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info)) return true;
    return info.dwCursorPosition.X == 0;
}
