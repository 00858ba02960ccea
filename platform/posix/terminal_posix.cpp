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
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <vector>

#include "cp437.h"
#include "linux_fast_paths.h"

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr std::size_t kFlushAt = 8192;

// The default colours and a visible cursor: how the terminal is left.
constexpr char kResetAttributes[] = "\x1b[0m\x1b[?25h";

// The modes the first program found, as the programs pass them on to each
// other across the exec (the hex of a termios record).
constexpr char kModesVariable[] = "TELV_TERMINAL_MODES";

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
    volatile std::sig_atomic_t showsScreen = 0;   // the output is a terminal
    volatile std::sig_atomic_t continued = 0;     // continued after a stop; the question not yet shown again
    // A pipe the continue handler writes a byte into, so that a key wait
    // that began just after the handler ran wakes all the same.
    int wakeRead = -1;
    int wakeWrite = -1;
    termios found{};
    termios rawModes{};
    // Every signal a handler of the guard takes: while one handler runs the
    // others wait, and the final restore holds them all.
    sigset_t handled;
    sigset_t maskBeforeHandOver;
};

Guard guard;

// Signals after which the process ends (by default), other than SIGPIPE and
// SIGXFSZ, which are ignored: the terminal is restored first.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU,
                                SIGSYS};
#if TELV_LINUX_FAST_PATHS
    // Linux ends a process on these too; elsewhere they are ignored by default.
    signals.insert(signals.end(), {SIGIO, SIGPWR});
#if defined(SIGSTKFLT)
    signals.push_back(SIGSTKFLT);
#endif
#endif
#if defined(SIGEMT)
    signals.push_back(SIGEMT);
#endif
#if defined(SIGLOST)
    signals.push_back(SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
    return signals;
}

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

// Whether this process may set the terminal's modes without being stopped
// for it: its group is the terminal's foreground (or the terminal has no
// job control for it). Async-signal-safe.
bool inForeground() {
    const pid_t owner = ::tcgetpgrp(kIn);
    return owner < 0 || owner == ::getpgrp();
}

// Async-signal-safe: tcsetattr and write only.
void applyFoundModes() {
    if (guard.haveModes) ::tcsetattr(kIn, TCSANOW, &guard.found);
}

void applyRawModes() {
    if (guard.haveModes) ::tcsetattr(kIn, TCSANOW, &guard.rawModes);
}

// Async-signal-safe; does nothing when there is nothing to put back, so a
// second call (destructor after an explicit restore, exit after a signal
// path) changes nothing. The handlers are held meanwhile and every flag that
// makes one act is cleared before its part is put back: a Ctrl+Z or a
// continue in the middle can neither put raw mode nor a colour back.
void restoreTerminal() {
    if (!guard.raw && !guard.resetPending && guard.colour < 0) return;
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &guard.handled, &before);
    const bool wasRaw = guard.raw != 0;
    const bool reset = guard.resetPending != 0;
    guard.raw = 0;
    guard.resetPending = 0;
    guard.colour = -1;
    // In the background the terminal is another job's (the modes were
    // given back when this one was stopped): touching it would stop us.
    if ((wasRaw || reset) && inForeground()) {
        if (wasRaw) applyFoundModes();
        if (reset) writeAll(kResetAttributes);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void setDefaultAction(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void ignore(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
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

// Returns false, and leaves the signal ignored, when it was ignored.
bool installHandler(int sig, void (*handler)(int), bool unlessIgnored = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No two handlers of the guard run interleaved.
    action.sa_mask = guard.handled;
    struct sigaction old {};
    if (::sigaction(sig, &action, &old) != 0) return false;
    if (unlessIgnored && old.sa_handler == SIG_IGN) {
        ::sigaction(sig, &old, nullptr);
        return false;
    }
    return true;
}

// Back in the foreground after a stop: raw mode again, and the question is
// to be shown again (the shell, or the player, may have cleared the screen).
void takeTerminalBack() {
    if (!guard.raw || !inForeground()) return;
    applyRawModes();
    if (!guard.showsScreen) return;
    guard.continued = 1;
    if (guard.wakeWrite >= 0) {
        const char byte = 1;
        (void)!::write(guard.wakeWrite, &byte, 1);
    }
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
    if (wasRaw) takeTerminalBack();
    // The colour stands again only if the run has not given it up meanwhile.
    if (shown >= 0 && shown < 16 && guard.colour == shown) writeAll(kColourSequences[shown]);
    errno = savedErrno;
}

// Also after a stop that did not pass through onStop (SIGSTOP, or SIGTTIN
// in the background): a shell may have put its own modes on the terminal
// meanwhile. Continued into the background (bg), it leaves the terminal
// alone until it is brought to the foreground.
void onContinue(int) {
    const int savedErrno = errno;
    takeTerminalBack();
    errno = savedErrno;
}

void installGuard() {
    if (guard.installed) return;
    guard.installed = 1;
    const std::vector<int> ending = endingSignals();
    sigemptyset(&guard.handled);
    for (const int sig : ending) sigaddset(&guard.handled, sig);
    sigaddset(&guard.handled, SIGTSTP);
    sigaddset(&guard.handled, SIGCONT);
    // A signal that was ignored when the program started (nohup, a
    // background job) stays ignored: its handler is put in and taken out
    // again with the signals held, so none of them meets it meanwhile.
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &guard.handled, &before);
    for (const int sig : ending) installHandler(sig, onEndingSignal, true);
    installHandler(SIGTSTP, onStop, true);
    installHandler(SIGCONT, onContinue);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // A closed output is a failed write, not a signal that could end the
    // process between two writes of one step; a write past a file-size
    // limit fails with EFBIG and is reported like a full disk.
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
    int wake[2];
#if TELV_LINUX_FAST_PATHS
    const bool piped = ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0;
#else
    const bool piped = ::pipe(wake) == 0;
    for (int i = 0; piped && i < 2; ++i) {
        ::fcntl(wake[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(wake[i], F_SETFL, ::fcntl(wake[i], F_GETFL) | O_NONBLOCK);
    }
#endif
    if (piped) {
        guard.wakeRead = wake[0];
        guard.wakeWrite = wake[1];
    }
    std::atexit([] { restoreTerminal(); });
}

// A terminal that takes nothing but text and line ends.
bool isDumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// The one place that decides whether colours are sent to the terminal at
// all: not when the player asked for none (NO_COLOR), nor to a dumb one.
bool sendsColour() { return coloursWanted(std::getenv("NO_COLOR")) && !isDumbTerminal(); }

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

void drainWakePipe() {
    char bytes[16];
    while (guard.wakeRead >= 0 && ::read(guard.wakeRead, bytes, sizeof bytes) > 0) {
    }
}

std::string lowerWithoutHyphens(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The locale's own single byte for a glyph, while the environment's locale
// is set for LC_CTYPE; -1 when it has none. Only where wchar_t holds
// Unicode code points.
int localeByte(char32_t glyph) {
#if defined(__STDC_ISO_10646__)
    if (glyph > static_cast<char32_t>(WCHAR_MAX)) return -1;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) != 1) return -1;
    return static_cast<unsigned char>(bytes[0]);
#else
    (void)glyph;
    return -1;
#endif
}

struct Locale {
    bool utf8 = false;
    std::array<char, 256> glyphs{};
};

// The environment's locale name, as the C library picks it for LC_CTYPE.
std::string localeName() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') break;
    }
    return name != nullptr ? name : "";
}

// Asks the environment's locale without leaving it set for the process.
Locale examineLocale() {
    Locale locale;
    // A UTF-8 locale says so in its name, installed or not: loading it to
    // ask would cost a dozen system calls and the reading of its tables at
    // every start, for the same answer.
    const std::string lowered = lowerWithoutHyphens(localeName());
    if (lowered.find(".utf8") != std::string::npos) {
        locale.utf8 = true;
        return locale;
    }
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string keep = current ? current : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        locale.utf8 = lowerWithoutHyphens(nl_langinfo(CODESET)) == "utf8";
        if (!locale.utf8) locale.glyphs = singleByteGlyphs(localeByte);
    } else {
        // A locale that is not installed here: its name still says how the
        // player's terminal shows characters, and it said no UTF-8.
        locale.glyphs = singleByteGlyphs([](char32_t) { return -1; });
    }
    std::setlocale(LC_CTYPE, keep.c_str());
    return locale;
}

bool isControl(int byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0); }

// The raw modes made of the modes a program found: keys one by one without
// echo; Ctrl+C still raises SIGINT. Output processing stays as it was.
termios rawModesOf(termios modes) {
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    modes.c_lflag |= ISIG;
    // Ctrl+S is a key like any other: with flow control on, the terminal
    // would swallow it and freeze the screen until Ctrl+Q.
    modes.c_iflag &= static_cast<tcflag_t>(~IXON);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string encodeModes(const termios& modes) {
    static constexpr char kHex[] = "0123456789abcdef";
    unsigned char bytes[sizeof(termios)];
    std::memcpy(bytes, &modes, sizeof bytes);
    std::string text;
    for (const unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::optional<termios> decodeModes(std::string_view text) {
    if (text.size() != 2 * sizeof(termios)) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    unsigned char bytes[sizeof(termios)];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    termios modes{};
    std::memcpy(&modes, bytes, sizeof bytes);
    return modes;
}

// The modes a previous program of the pair found, when it handed the
// terminal over to this one; the variable is taken out of the environment.
std::optional<termios> takeHandedOverModes(bool& handedOver) {
    const char* text = std::getenv(kModesVariable);
    handedOver = text != nullptr;
    if (text == nullptr) return std::nullopt;
    const std::optional<termios> modes = decodeModes(text);
    ::unsetenv(kModesVariable);
    return modes;
}

}  // namespace

std::array<char, 256> singleByteGlyphs(int (*localeByteOf)(char32_t)) {
    std::array<char, 256> glyphs{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        glyphs[byte] = cp437StandIn(byte);
        if (b >= 0x20 && b < 0x7F) continue;
        const int own = localeByteOf(cp437ToUnicode(byte));
        if (own >= 0 && own < 256 && !isControl(own)) glyphs[byte] = static_cast<char>(own);
    }
    return glyphs;
}

std::string colourSequence(int colour) { return kColourSequences[colour & 15]; }

PosixTerminal::PosixTerminal() {
    installGuard();
    const Locale locale = examineLocale();
    utf8_ = locale.utf8;
    glyphs_ = locale.glyphs;
    colours_ = sendsColour();
    sequences_ = !isDumbTerminal();
    bool handedOver = false;
    const std::optional<termios> handed = takeHandedOverModes(handedOver);
    inputIsTerminal_ = ::isatty(kIn) == 1;
    if (::isatty(kOut) == 1) {
        guard.showsScreen = 1;
        if (colours_) guard.resetPending = 1;
    }

    termios modes{};
    if (inputIsTerminal_ && !guard.haveModes && ::tcgetattr(kIn, &modes) == 0) {
        // Handed over in raw mode: the modes to put back at the end are the
        // ones the first program found, if the terminal is as that program
        // left it (else what stands in the variable is no record of ours).
        if (handed && sameModes(rawModesOf(*handed), modes)) modes = *handed;
        guard.found = modes;
        guard.rawModes = rawModesOf(modes);
        guard.haveModes = 1;
    }
    if (inputIsTerminal_ && guard.haveModes) {
        // The flag first: a signal between the two restores modes it may
        // not need to, which is harmless; the other order could leave raw
        // modes.
        guard.raw = 1;
        // TCSANOW, not TCSAFLUSH: keys typed ahead must stay for the questions.
        applyRawModes();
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
    restoreTerminal();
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
        writeAll(kResetAttributes);
    }
    shownColour_ = -1;
    ::setenv(kModesVariable, encodeModes(guard.found).c_str(), 1);
}

void PosixTerminal::keep() {
    if (!handingOver_) return;
    handingOver_ = false;
    ::unsetenv(kModesVariable);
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
    write(kColourSequences[colour_]);
    guard.colour = colour_;
    guard.resetPending = 1;
}

void PosixTerminal::clear() {
    if (!sequences_) {
        // A screen of lines: the cleared screen is an empty line between two.
        write(column_ == 0 ? "\r\n" : "\r\n\r\n");
        column_ = 0;
        return;
    }
    emitColour();  // the cleared screen takes the black background
    write("\x1b[2J\x1b[H");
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
    write("\r\n");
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
        if (wait && guard.continued) {
            guard.continued = 0;
            drainWakePipe();
            // The attributes were reset while stopped: the next output sends
            // its colour again.
            shownColour_ = -1;
            return Key::continued();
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
        // The window's pipe only while readKeyOrWindowChange waits, the
        // continue handler's in every key wait (poll passes over a negative
        // descriptor).
        pollfd p[3] = {{kIn, POLLIN, 0}, {windowWake_, POLLIN, 0}, {wait ? guard.wakeRead : -1, POLLIN, 0}};
        const int ready = ::poll(p, 3, timeout);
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
        if (p[2].revents != 0) {
            drainWakePipe();
            if (p[0].revents == 0) continue;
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
