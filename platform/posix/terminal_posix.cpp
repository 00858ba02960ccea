#include "terminal_posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "cp437.h"
#include "locale_glyphs_posix.h"
#include "signal_guard_posix.h"
#include "terminal_modes_posix.h"
#include "vt_sequences.h"

using posix::guard;

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr std::size_t kFlushAt = 8192;

// A terminal that takes nothing but text and line ends.
bool isDumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// The one place that decides whether colours are sent to the terminal at
// all: not when the player asked for none (NO_COLOR), nor to a dumb one.
bool sendsColour() { return coloursWanted(std::getenv("NO_COLOR")) && !isDumbTerminal(); }

}  // namespace

PosixTerminal::PosixTerminal() {
    posix::installGuard();
    const posix::LocaleGlyphs locale = posix::examineLocale();
    utf8_ = locale.utf8;
    glyphs_ = locale.glyphs;
    bool handedOver = false;
    const std::optional<termios> handed = posix::takeHandedOverModes(handedOver);
    inputIsTerminal_ = ::isatty(kIn) == 1;
    outputIsTerminal_ = ::isatty(kOut) == 1;
    // A file or a pipe gets plain lines, as a dumb terminal does: no
    // sequence would mean anything there, and none may be left on the
    // terminal that shows what a pipe carries on.
    sequences_ = outputIsTerminal_ && !isDumbTerminal();
    colours_ = sequences_ && sendsColour();
    if (outputIsTerminal_) {
        guard.showsScreen = 1;
        if (colours_) guard.resetPending = 1;
    }

    termios modes{};
    if (inputIsTerminal_ && !guard.haveModes && ::tcgetattr(kIn, &modes) == 0) {
        // Handed over in raw mode: the modes to put back at the end are the
        // ones the first program found, if the terminal is as that program
        // left it (else what stands in the variable is no record of ours).
        if (handed && posix::sameModes(posix::rawModesOf(*handed), modes)) modes = *handed;
        guard.found = modes;
        guard.rawModes = posix::rawModesOf(modes);
        guard.haveModes = 1;
    }
    if (inputIsTerminal_ && guard.haveModes) {
        // The flag first: a signal between the two restores modes it may
        // not need to, which is harmless; the other order could leave raw
        // modes.
        guard.raw = 1;
        // TCSANOW, not TCSAFLUSH: keys typed ahead must stay for the questions.
        posix::applyRawModes();
    }
    // What the previous program held back during the exec comes now, with
    // the terminal in the guard's hands.
    if (handedOver) ::sigprocmask(SIG_UNBLOCK, &guard.handled, nullptr);
}

PosixTerminal::~PosixTerminal() {
    watchWindowSize(false);
    restore();
}

void PosixTerminal::restore() {
    flush();
    posix::restoreTerminal();
    shownColour_ = -1;
}

void PosixTerminal::handOver() {
    flush();
    if (!guard.raw || !guard.haveModes) {
        restore();
        return;
    }
    ::sigprocmask(SIG_BLOCK, &guard.handled, &guard.maskBeforeHandOver);
    handingOver_ = true;
    if (guard.resetPending) {
        guard.resetPending = 0;
        guard.colour = -1;
        posix::writeAll(vt::kResetColoursAndShowCursor);
    }
    shownColour_ = -1;
    posix::passModesOn(guard.found);
}

void PosixTerminal::cancelHandOver() {
    if (!handingOver_) return;
    handingOver_ = false;
    posix::withdrawPassedModes();
    ::sigprocmask(SIG_SETMASK, &guard.maskBeforeHandOver, nullptr);
}

void PosixTerminal::write(std::string_view bytes) {
    if (outputBroken_) return;
    out_.append(bytes);
    if (out_.size() >= kFlushAt) flush();
}

void PosixTerminal::emitColour() {
    if (!colours_ || colour_ == shownColour_) return;
    shownColour_ = colour_;
    write(vt::kColourSequences[colour_]);
    guard.colour = colour_;
    guard.resetPending = 1;
}

void PosixTerminal::clear() {
    if (!sequences_) {
        // A screen of lines: the cleared screen is an empty line between two.
        write(lineEnd());
        if (column_ != 0) write(lineEnd());
        column_ = 0;
        return;
    }
    emitColour();  // the cleared screen takes the black background
    write(vt::kClearScreen);
    column_ = 0;
}

void PosixTerminal::setColour(int colour) { colour_ = colour & 15; }

void PosixTerminal::put(std::string_view cp437) {
    emitColour();
    column_ += static_cast<int>(cp437.size());
    if (utf8_) {
        write(cp437ToUtf8(cp437));
        return;
    }
    std::string shown(cp437);
    for (char& c : shown) c = glyphs_[static_cast<unsigned char>(c)];
    write(shown);
}

void PosixTerminal::endLine(bool /*rowWasFull*/) {
    // After a full row a VT terminal keeps the cursor at the row's last
    // column, so CR LF goes down exactly one row in both cases.
    emitColour();
    write(lineEnd());
    column_ = 0;
}

void PosixTerminal::eraseCell(int column, bool previousRow) {
    column_ = column;
    if (!sequences_) {
        // Back, blank, back: the one way to erase that asks for no cursor
        // control (across the end of a row only a terminal that wraps back
        // follows it).
        write("\b \b");
        return;
    }
    emitColour();
    write(vt::eraseCell(column, previousRow));
}

void PosixTerminal::flush() {
    if (out_.empty()) return;
    // Taken as mid-row while the bytes go out: a signal meanwhile costs an
    // empty row at most, and never leaves the shell's line after a question.
    guard.midRow = 1;
    std::size_t done = 0;
    while (done < out_.size() && !outputBroken_) {
        const ssize_t n = ::write(kOut, out_.data() + done, out_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{kOut, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else {
            // The screen is gone (hang-up, closed pipe, a full disk):
            // nothing more can be shown, and the next wait ends the run. A
            // terminal that hung up took the keyboard with it: that is the
            // end of the input, not a failure to report.
            const int error = n < 0 ? errno : EIO;
            outputBroken_ = true;
            if (error == EBADF) {
                outputFailure_ = "it is closed";  // started with it closed: see openClosedStandardStreams
            } else if (error != EIO && error != ENXIO) {
                outputFailure_ = std::strerror(error);
            }
        }
    }
    out_.clear();
    guard.midRow = column_ != 0 ? 1 : 0;
}

std::optional<Key> PosixTerminal::signalled() {
    if (guard.continued) {
        guard.continued = 0;
        posix::drainWakePipe();
        // The attributes were reset while stopped: the next output sends
        // its colour again.
        shownColour_ = -1;
        return Key::continued();
    }
    if (guard.windowChanged) {
        guard.windowChanged = 0;
        posix::drainWakePipe();
        return Key::resized();
    }
    return std::nullopt;
}

std::optional<Key> PosixTerminal::readKey(bool wait) {
    using Clock = KeyDecoder::Clock;
    if (wait) {
        flush();
        // Nothing asked could be seen: the wait ends (outputFailure says why).
        if (outputBroken_) return Key::endOfInput();
    }
    for (;;) {
        if (wait) {
            if (std::optional<Key> event = signalled()) return event;
        }
        decoder_.tick(Clock::now());
        if (std::optional<Key> key = decoder_.next()) return key;
        if (inputEnded_) return Key::endOfInput();

        int timeout = -1;  // nothing pending: sleep until a key comes
        if (!wait) {
            timeout = 0;
        } else if (const auto deadline = decoder_.deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        // The wake pipe in every key wait (poll passes over a negative
        // descriptor): what woke it is told by the guard's flags.
        pollfd p[2] = {{kIn, POLLIN, 0}, {wait ? guard.wakeRead : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, timeout);
        if (ready < 0) {
            if (errno != EINTR) endInput();
            continue;
        }
        if (p[1].revents != 0) {
            // Drained only when a flag will answer for it: a byte written
            // after the flags were looked at stays to wake the next wait.
            if (guard.continued || guard.windowChanged) continue;
            posix::drainWakePipe();
            if (p[0].revents == 0) continue;
        }
        if (ready == 0) {
            if (wait) continue;  // a deadline passed: the tick decides
            decoder_.tick(Clock::now());
            return decoder_.next();
        }
        readByte();
    }
}

void PosixTerminal::readByte() {
    // One byte at a time: keys typed ahead beyond the one asked for must
    // stay in the terminal's queue, where the program started in our
    // place (exec) finds them. A larger read would take them with us.
    unsigned char byte = 0;
    const ssize_t n = ::read(kIn, &byte, 1);
    if (n > 0) {
        decoder_.feed(byte, KeyDecoder::Clock::now());
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of input, or a terminal that hung up (EIO): it stays so, and
    // every later read says so at once without touching the device.
    endInput();
}

void PosixTerminal::endInput() {
    inputEnded_ = true;
    decoder_.finish();
}

std::optional<WindowSize> PosixTerminal::windowSize() {
    if (!inputIsTerminal_ || ::isatty(kOut) != 1) return std::nullopt;
    winsize size{};
    // A terminal that does not know its size (0 x 0) is taken as large
    // enough: better a screen that may wrap than a wait that never ends.
    if (::ioctl(kOut, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return WindowSize{size.ws_col, size.ws_row};
}

void PosixTerminal::watchWindowSize(bool /*on*/) {
    // SIGWINCH tells of every change, watched or not.
}
