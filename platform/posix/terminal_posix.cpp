#include "terminal_posix.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cp437.h"

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr std::size_t kFlushAt = 8192;

// The default colours and a visible cursor: how the terminal is left.
constexpr char kResetAttributes[] = "\x1b[0m\x1b[?25h";

// Spelled out so that a signal handler can write one without building it.
constexpr const char* kColourSequences[16] = {
    "\x1b[0;30;40m", "\x1b[0;34;40m", "\x1b[0;32;40m", "\x1b[0;36;40m",
    "\x1b[0;31;40m", "\x1b[0;35;40m", "\x1b[0;33;40m", "\x1b[0;37;40m",
    "\x1b[0;90;40m", "\x1b[0;94;40m", "\x1b[0;92;40m", "\x1b[0;96;40m",
    "\x1b[0;91;40m", "\x1b[0;95;40m", "\x1b[0;93;40m", "\x1b[0;97;40m",
};

// The one terminal guard of the process. Signal handlers read it, so every
// flag is a sig_atomic_t and the mode records are complete before any flag
// that makes a handler use them is set.
struct Guard {
    volatile std::sig_atomic_t installed = 0;
    volatile std::sig_atomic_t haveModes = 0;     // `found` holds the modes found at start
    volatile std::sig_atomic_t raw = 0;           // raw mode is wanted (and applied)
    volatile std::sig_atomic_t resetPending = 0;  // attributes to reset at the restore
    volatile std::sig_atomic_t colour = -1;       // the colour last sent
    termios found{};
    termios rawModes{};
};

Guard guard;

// Signals after which the process ends: the terminal is restored first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void writeAll(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(kOut, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeAll(const char* text) { writeAll(text, std::strlen(text)); }

// Async-signal-safe: tcsetattr and write only.
void applyFoundModes() {
    if (guard.haveModes) ::tcsetattr(kIn, TCSANOW, &guard.found);
}

void applyRawModes() {
    if (guard.haveModes) ::tcsetattr(kIn, TCSANOW, &guard.rawModes);
}

// Async-signal-safe; does nothing when there is nothing to put back, so a
// second call (destructor after an explicit restore, exit after a signal
// path) changes nothing.
void restoreTerminal() {
    if (guard.raw) {
        applyFoundModes();
        guard.raw = 0;
    }
    if (guard.resetPending) {
        guard.resetPending = 0;
        writeAll(kResetAttributes);
    }
}

void setDefaultAction(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void onEndingSignal(int sig) {
    const int savedErrno = errno;
    restoreTerminal();
    // End as the signal would have ended the process, so that the exit
    // status shows it.
    setDefaultAction(sig);
    ::raise(sig);
    unblock(sig);
    errno = savedErrno;
}

void onContinue(int);

void installHandler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No two handlers of the guard run interleaved.
    for (const int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    sigaddset(&action.sa_mask, SIGTSTP);
    sigaddset(&action.sa_mask, SIGCONT);
    ::sigaction(sig, &action, nullptr);
}

void onStop(int) {
    const int savedErrno = errno;
    const bool wasRaw = guard.raw != 0;
    if (wasRaw) applyFoundModes();
    const int shown = guard.colour;
    if (shown >= 0) writeAll(kResetAttributes);

    setDefaultAction(SIGTSTP);
    ::raise(SIGTSTP);
    unblock(SIGTSTP);  // the process stops here until it is continued

    installHandler(SIGTSTP, onStop);
    if (wasRaw && guard.raw) applyRawModes();
    if (shown >= 0 && shown < 16) writeAll(kColourSequences[shown]);
    errno = savedErrno;
}

// Also after a stop that did not pass through onStop (SIGSTOP): a shell may
// have put its own modes on the terminal meanwhile.
void onContinue(int) {
    const int savedErrno = errno;
    if (guard.raw) applyRawModes();
    errno = savedErrno;
}

bool ignoredAtStart(int sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return false;
    return old.sa_handler == SIG_IGN;
}

void installGuard() {
    if (guard.installed) return;
    guard.installed = 1;
    // A signal that was ignored when the program started (nohup, a
    // background job) stays ignored.
    for (const int sig : kEndingSignals) {
        if (!ignoredAtStart(sig)) installHandler(sig, onEndingSignal);
    }
    if (!ignoredAtStart(SIGTSTP)) installHandler(SIGTSTP, onStop);
    installHandler(SIGCONT, onContinue);
    // A closed output is a failed write, not a signal that could end the
    // process between two writes of one step.
    if (!ignoredAtStart(SIGPIPE)) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
    }
    std::atexit([] { restoreTerminal(); });
}

// The one place that decides whether colours are sent to the terminal at
// all: not when the player asked for none (NO_COLOR).
bool sendsColour() { return coloursWanted(std::getenv("NO_COLOR")); }

// A change of the window's size, as a byte in a pipe: it wakes the poll of
// a key wait without a race between a check of a flag and the poll.
int windowPipe[2] = {-1, -1};
struct sigaction windowActionFound {};

void onWindowChange(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(windowPipe[1], &byte, 1);
    errno = savedErrno;
}

void drainWindowPipe() {
    char bytes[64];
    while (::read(windowPipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool localeIsUtf8() {
    // Asks the environment's locale without leaving it set for the process.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string keep = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        std::string codeset = nl_langinfo(CODESET);
        codeset.erase(std::remove(codeset.begin(), codeset.end(), '-'), codeset.end());
        for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        utf8 = codeset == "utf8";
    }
    std::setlocale(LC_CTYPE, keep.c_str());
    return utf8;
}

}  // namespace

char cp437Fallback(unsigned char byte) {
    // The glyphs of the control codes, each as an ASCII look-alike.
    static constexpr char kLow[] = " oo******oooo***><|!PS-|^v><L-^v";
    static_assert(sizeof(kLow) == 33);
    // 0x80..0x9F: accented letters and currency signs, unaccented. Shown raw
    // these would be C1 control codes to an 8-bit terminal.
    static constexpr char kC1[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
    static_assert(sizeof(kC1) == 33);
    if (byte < 32) return kLow[byte];
    if (byte == 127) return '^';
    if (byte >= 0x80 && byte < 0xA0) return kC1[byte - 0x80];
    return static_cast<char>(byte);
}

std::string colourSequence(int colour) { return kColourSequences[colour & 15]; }

PosixTerminal::PosixTerminal() {
    installGuard();
    utf8_ = localeIsUtf8();
    colours_ = sendsColour();
    inputIsTerminal_ = ::isatty(kIn) == 1;
    if (colours_ && ::isatty(kOut) == 1) guard.resetPending = 1;
    if (!inputIsTerminal_) return;

    if (!guard.haveModes) {
        termios modes{};
        if (::tcgetattr(kIn, &modes) != 0) return;
        guard.found = modes;
        // Keys one by one without echo; Ctrl+C still raises SIGINT. Output
        // processing stays as it was.
        modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        modes.c_lflag |= ISIG;
        // Ctrl+S is a key like any other: with flow control on, the
        // terminal would swallow it and freeze the screen until Ctrl+Q.
        modes.c_iflag &= static_cast<tcflag_t>(~IXON);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        guard.rawModes = modes;
        guard.haveModes = 1;
    }
    // The flag first: a signal between the two restores modes it may not
    // need to, which is harmless; the other order could leave raw modes.
    guard.raw = 1;
    // TCSANOW, not TCSAFLUSH: keys typed ahead must stay for the questions.
    applyRawModes();
}

PosixTerminal::~PosixTerminal() {
    watchWindowSize(false);
    restore();
}

void PosixTerminal::restore() {
    flush();
    restoreTerminal();
    shownColour_ = -1;
    guard.colour = -1;
}

void PosixTerminal::write(std::string_view bytes) {
    if (outputBroken_) return;
    out_.append(bytes);
    if (out_.size() >= kFlushAt) flush();
}

void PosixTerminal::emitColour() {
    if (!colours_ || colour_ == shownColour_) return;
    shownColour_ = colour_;
    write(kColourSequences[colour_]);
    guard.colour = colour_;
    guard.resetPending = 1;
}

void PosixTerminal::clear() {
    emitColour();  // the cleared screen takes the black background
    write("\x1b[2J\x1b[H");
}

void PosixTerminal::setColour(int colour) { colour_ = colour & 15; }

void PosixTerminal::put(std::string_view cp437) {
    emitColour();
    if (utf8_) {
        write(cp437ToUtf8(cp437));
        return;
    }
    std::string shown(cp437);
    for (char& c : shown) c = cp437Fallback(static_cast<unsigned char>(c));
    write(shown);
}

void PosixTerminal::endLine(bool /*rowWasFull*/) {
    // After a full row a VT terminal keeps the cursor at the row's last
    // column, so CR LF goes down exactly one row in both cases.
    emitColour();
    write("\r\n");
}

void PosixTerminal::eraseCell(int column, bool previousRow) {
    emitColour();
    const std::string to = "\x1b[" + std::to_string(column + 1) + "G";
    if (previousRow) write("\x1b[A");
    write(to);
    write(" ");
    write(to);
}

void PosixTerminal::flush() {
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
            // The screen is gone (hang-up, closed pipe): nothing more can be
            // shown, and the next question ends the program.
            outputBroken_ = true;
        }
    }
    out_.clear();
}

std::optional<Key> PosixTerminal::readKey(bool wait) {
    using Clock = KeyDecoder::Clock;
    if (wait) {
        flush();
        if (outputBroken_) return Key::endOfInput();
    }
    for (;;) {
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
        // The window's pipe only while readKeyOrWindowChange waits (poll
        // passes over a negative descriptor).
        pollfd p[2] = {{kIn, POLLIN, 0}, {windowWake_, POLLIN, 0}};
        const int ready = ::poll(p, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            inputEnded_ = true;
            decoder_.finish();
            continue;
        }
        if (p[1].revents != 0) {
            drainWindowPipe();
            return std::nullopt;
        }
        if (ready == 0) {
            if (wait) continue;  // a deadline passed: the tick decides
            decoder_.tick(Clock::now());
            return decoder_.next();
        }

        // One byte at a time: keys typed ahead beyond the one asked for must
        // stay in the terminal's queue, where the program started in our
        // place (exec) finds them. A larger read would take them with us.
        unsigned char byte = 0;
        const ssize_t n = ::read(kIn, &byte, 1);
        if (n > 0) {
            decoder_.feed(byte, Clock::now());
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // End of input, or a terminal that hung up (EIO): it stays so, and
        // every later read says so at once without touching the device.
        inputEnded_ = true;
        decoder_.finish();
    }
}

std::optional<WindowSize> PosixTerminal::windowSize() {
    if (!inputIsTerminal_ || ::isatty(kOut) != 1) return std::nullopt;
    winsize size{};
    // A terminal that does not know its size (0 x 0) is taken as large
    // enough: better a screen that may wrap than a wait that never ends.
    if (::ioctl(kOut, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return WindowSize{size.ws_col, size.ws_row};
}

void PosixTerminal::watchWindowSize(bool on) {
    if (on == (windowPipe[0] >= 0)) return;
    if (on) {
        if (::pipe(windowPipe) != 0) {
            windowPipe[0] = windowPipe[1] = -1;
            return;
        }
        for (const int fd : windowPipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        struct sigaction action {};
        action.sa_handler = onWindowChange;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGWINCH, &action, &windowActionFound);
        return;
    }
    ::sigaction(SIGWINCH, &windowActionFound, nullptr);
    ::close(windowPipe[0]);
    ::close(windowPipe[1]);
    windowPipe[0] = windowPipe[1] = -1;
}

std::optional<Key> PosixTerminal::readKeyOrWindowChange() {
    if (windowPipe[0] < 0) return readKey(true);
    windowWake_ = windowPipe[0];
    std::optional<Key> key = readKey(true);
    windowWake_ = -1;
    return key;
}
