// The real console on Windows: standard input and output, raw key input
// while a program runs, the 16 console colours on black, code page 437
// glyphs written as UTF-16 with WriteConsoleW (so they show whatever the
// console's code page, which is never changed), and blocking key reads
// from the console's input events, translated by win32_keys.
//
// With NO_COLOR set and not empty, no colour is sent and no attribute
// changed. Colours and clearing go as virtual-terminal sequences where the console
// takes ENABLE_VIRTUAL_TERMINAL_PROCESSING (Windows 10 and later), through
// SetConsoleTextAttribute and the console's cells otherwise.
//
// The console's modes, code pages and colours are saved once per process
// and put back on every way out: the end of the run, a fatal error, Ctrl+C,
// Ctrl+Break and the closing of the window. When a handle is not a console
// (redirected to a file or a pipe) it is worked as plain bytes, as on POSIX:
// UTF-8 glyphs with ANSI colours out, bytes through the key decoder in.
//
// Cut by job: the guard and its control handler (console_guard_win32), the
// console's modes taken and given back (console_modes_win32), the output
// (terminal_output_win32), the input and the window (terminal_input_win32);
// the write-step guard is write_step_win32.
//
// Nothing here includes <windows.h>: handles are kept as plain pointers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "key_decoder.h"
#include "terminal.h"

class WindowsTerminal : public Terminal {
public:
    // `allowSequences` false keeps to the console's attributes even where
    // it takes the sequences (the path of consoles before Windows 10).
    explicit WindowsTerminal(bool allowSequences = true);
    ~WindowsTerminal() override;
    WindowsTerminal(const WindowsTerminal&) = delete;
    WindowsTerminal& operator=(const WindowsTerminal&) = delete;

    void clear() override;
    void setColour(int colour) override;
    void put(std::string_view cp437) override;
    void endLine(bool rowWasFull) override;
    void eraseCell(int column, bool previousRow) override;
    std::optional<Key> readKey(bool wait) override;
    void flush() override;
    // The console's visible window. A blocking key read returns Resized
    // after a buffer-size event (ENABLE_WINDOW_INPUT, asked for the whole
    // run) and whenever it wakes to find the window changed; while the size
    // is watched, it also looks at the window every second.
    std::optional<WindowSize> windowSize() override;
    void watchWindowSize(bool on) override;
    std::optional<std::string> outputFailure() const override {
        if (!outputBroken_) return std::nullopt;
        return std::string("the console or file could not be written to");
    }

    // Flushes the output and puts the console back as it was found: its
    // modes, code pages and colours. The screen is left as it is. Output and
    // key reads may still follow: they take the console over again, and a
    // later restore (or the end of the process) gives it back again.
    void restore();

    // Sets the console's modes, colours and code pages to those found at
    // the start, whatever they are now: after another program that used
    // the console ended, perhaps without giving it back (killed, crashed).
    void putBackAsFound();

    // True when the cursor stands at the start of a row; also when the
    // output is not a console, where that cannot be known.
    bool atRowStart();

    bool inputIsConsole() const { return inputIsConsole_; }
    bool outputIsConsole() const { return outputIsConsole_; }
    bool usesVirtualTerminal() const { return vt_; }

private:
    void takeOutput();
    void takeInput();
    void emitColour();
    unsigned short cellAttributes() const;
    void append(std::string_view ascii);
    void flushConsole();
    void flushBytes();
    void nextRowAfterFullRow();
    std::optional<Key> readConsoleKey(bool wait);
    std::optional<Key> readByteKey(bool wait);
    // Whether the window differs from the one last seen (and takes note).
    bool windowChanged();

    void* in_ = nullptr;
    void* out_ = nullptr;
    bool allowSequences_ = true;
    bool inputIsConsole_ = false;
    bool outputIsConsole_ = false;
    bool inputIsPipe_ = false;
    bool vt_ = false;  // colours and clearing as ANSI sequences
    bool inputEnded_ = false;
    bool outputBroken_ = false;
    bool colours_ = true;                  // colours are sent (not with NO_COLOR)
    bool watchingWindow_ = false;          // the key waits look at the window every second
    std::optional<WindowSize> shownSize_;  // the window's size when last looked at
    int column_ = 0;                       // where the cursor stands in its row of 80
    int colour_ = 7;
    int shownColour_ = -1;  // the colour last put in force, -1 before the first
    std::u16string text_;   // pending console output
    std::string bytes_;     // pending byte output
    std::deque<Key> keys_;
    KeyDecoder decoder_;
};

namespace win32 {

// Code page 437 bytes as the UTF-16 of their glyphs.
std::u16string cp437ToUtf16(std::string_view cp437);

}  // namespace win32
