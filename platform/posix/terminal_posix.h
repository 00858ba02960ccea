// The real terminal on a POSIX system: standard input and output, raw mode
// while a program runs, ANSI colours on black (none with NO_COLOR set and
// not empty), code page 437 glyphs as UTF-8 (or, where the locale is not
// UTF-8, as the locale's own characters or ASCII stand-ins of the same
// width), and blocking key reads through the key decoder. With TERM=dumb
// nothing but text and line ends is sent: no colour, no cursor movement.
//
// The terminal's modes are saved once per process and put back on every way
// out: the end of the run, a fatal error, every signal that would end the
// process (the signal then ends it as it would have), and around Ctrl+Z;
// once the program is continued, the next key wait says so (Key::Continued)
// and the console shows the screen again. Between the
// two programs the terminal stays without echo, and the modes found at the
// first start are passed on (see handOver).
#pragma once

#include <array>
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
    // Not with TERM=dumb, nor to an output that is no terminal.
    bool movesCursor() const override { return sequences_; }
    std::optional<std::string> outputFailure() const override { return outputFailure_; }
    // The size from TIOCGWINSZ. A blocking key read returns Resized after
    // each SIGWINCH.
    std::optional<WindowSize> windowSize() override;
    void watchWindowSize(bool on) override;

    // Flushes the output and puts the terminal back as it was found: its
    // modes, and the default colours. The screen is left as it is. Output
    // may still follow (it is then written in the terminal's own modes).
    void restore();

    // Just before the exec of the other program: the output is flushed and
    // the colours reset, but the modes stay as they are, so that keys typed
    // during the exec are not echoed by the terminal (the next program
    // echoes them itself). The modes found at the first start go to the
    // next program in the environment, to be put back at its end, and the
    // signals the guard handles are held until it has taken the terminal
    // over.
    void handOver();
    // Undoes the hand-over when the exec failed: the terminal is this
    // program's again.
    void cancelHandOver();

private:
    void emitColour();
    void write(std::string_view bytes);
    // A row on a terminal ends with CR LF, whatever its output modes; a file
    // or a pipe gets the plain line ends its reader expects (a terminal at
    // the pipe's far end turns LF into CR LF itself: its output modes are
    // never changed).
    std::string_view lineEnd() const { return outputIsTerminal_ ? "\r\n" : "\n"; }
    // A continue or a change of the window the guard took note of.
    std::optional<Key> signalled();
    void readByte();
    void endInput();

    bool inputIsTerminal_ = false;
    bool outputIsTerminal_ = false;
    bool utf8_ = false;
    bool sequences_ = true;  // cursor movement and clearing (not for TERM=dumb, nor to a file or a pipe)
    bool inputEnded_ = false;
    bool outputBroken_ = false;                 // nothing more reaches the output
    std::optional<std::string> outputFailure_;  // ... and why, unless the terminal hung up
    bool colours_ = true;                       // colour sequences are sent (not with NO_COLOR, nor TERM=dumb)
    bool handingOver_ = false;
    int colour_ = 7;
    int shownColour_ = -1;            // the colour last sent, -1 before the first
    int column_ = 0;                  // where the output stands in its row
    std::array<char, 256> glyphs_{};  // without UTF-8: each byte as shown
    std::string out_;
    KeyDecoder decoder_;
};
