// The real terminal on a POSIX system: standard input and output, raw mode
// while a program runs, ANSI colours on black (none with NO_COLOR set and
// not empty), code page 437 glyphs as UTF-8
// (or as safe stand-ins where the locale is not UTF-8), and blocking key
// reads through the key decoder.
//
// The terminal's modes are saved once per process and put back on every way
// out: the end of the run, a fatal error, SIGINT, SIGTERM and SIGHUP (the
// signal then ends the process as it would have), and around Ctrl+Z.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "key_decoder.h"
#include "terminal.h"

class PosixTerminal : public Terminal {
public:
    PosixTerminal();
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    void clear() override;
    void setColour(int colour) override;
    void put(std::string_view cp437) override;
    void endLine(bool rowWasFull) override;
    void eraseCell(int column, bool previousRow) override;
    std::optional<Key> readKey(bool wait) override;
    void flush() override;
    // The size from TIOCGWINSZ; the watch wakes on SIGWINCH.
    std::optional<WindowSize> windowSize() override;
    void watchWindowSize(bool on) override;
    std::optional<Key> readKeyOrWindowChange() override;

    // Flushes the output and puts the terminal back as it was found: its
    // modes, and the default colours. The screen is left as it is. Output
    // may still follow (it is then written in the terminal's own modes).
    void restore();

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool showsUtf8() const { return utf8_; }

private:
    void emitColour();
    void write(std::string_view bytes);

    bool inputIsTerminal_ = false;
    bool utf8_ = false;
    bool inputEnded_ = false;
    bool outputBroken_ = false;
    bool colours_ = true;  // colour sequences are sent (not with NO_COLOR)
    int windowWake_ = -1;  // polled beside the keyboard while the window is watched
    int colour_ = 7;
    int shownColour_ = -1;  // the colour last sent, -1 before the first
    std::string out_;
    KeyDecoder decoder_;
};

// The stand-in shown for a code page 437 byte where the glyphs cannot be
// shown as UTF-8: the byte itself where that is safe, an ASCII character
// where the terminal could take the byte for a control code.
char cp437Fallback(unsigned char byte);
// The SGR sequence of a colour of the 16-colour palette on black.
std::string colourSequence(int colour);
