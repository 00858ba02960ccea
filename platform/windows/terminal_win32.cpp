#include "terminal_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "console.h"
#include "cp437.h"
#include "vt_sequences.h"
#include "win32_keys.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif
#ifndef STATUS_CONTROL_C_EXIT
#define STATUS_CONTROL_C_EXIT 0xC000013AL
#endif

namespace {

constexpr std::size_t kFlushAt = 8192;
constexpr DWORD kChunk = 4096;  // characters per WriteConsoleW


// The one console guard of the process. The console control handler runs
// on a thread of its own, so every use of the guard, and every write to the
// console, is made under its lock; once `ending` is set (the console given
// back for good on the way out) nothing more is written.
struct Guard {
    CRITICAL_SECTION lock;
    bool installed = false;
    HANDLE in = nullptr;
    HANDLE out = nullptr;

    bool haveInMode = false;
    DWORD foundInMode = 0;
    bool inModeTaken = false;

    bool haveOutMode = false;
    DWORD foundOutMode = 0;
    bool outModeTaken = false;

    bool haveAttributes = false;
    WORD foundAttributes = 7;
    bool attributesChanged = false;
    bool vtColourSent = false;    // a colour went as a sequence: reset it
    bool pipeColourSent = false;  // a colour went into a pipe (a terminal emulator reads it)

    UINT foundInputCp = 0;
    UINT foundOutputCp = 0;

    int stepDepth = 0;
    bool eventHeld = false;
    bool ending = false;
};

Guard guard;

class Locked {
public:
    Locked() { EnterCriticalSection(&guard.lock); }
    ~Locked() { LeaveCriticalSection(&guard.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void writeConsoleLocked(const char16_t* text, std::size_t size) {
    while (size > 0 && !guard.ending) {
        DWORD done = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(size, kChunk));
        if (!WriteConsoleW(guard.out, text, n, &done, nullptr) || done == 0) return;
        text += done;
        size -= done;
    }
}

void writeBytesLocked(const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD done = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 16));
        if (!WriteFile(guard.out, bytes, n, &done, nullptr) || done == 0) return;
        bytes += done;
        size -= done;
    }
}

// Puts back everything that was taken; a second call finds nothing to do.
// The caller holds the lock.
void restoreLocked() {
    if (guard.vtColourSent) {
        guard.vtColourSent = false;
        const std::u16string reset = win32::cp437ToUtf16(vt::kResetColours);
        writeConsoleLocked(reset.data(), reset.size());
    }
    if (guard.pipeColourSent) {
        guard.pipeColourSent = false;
        writeBytesLocked(vt::kResetColours, sizeof vt::kResetColours - 1);
    }
    if (guard.attributesChanged) {
        guard.attributesChanged = false;
        SetConsoleTextAttribute(guard.out, guard.foundAttributes);
    }
    if (guard.outModeTaken) {
        guard.outModeTaken = false;
        SetConsoleMode(guard.out, guard.foundOutMode);
    }
    if (guard.inModeTaken) {
        guard.inModeTaken = false;
        SetConsoleMode(guard.in, guard.foundInMode);
    }
    // Nothing here changes the code pages; a console shared with cmd.exe
    // must still have its own back if anything did.
    if (guard.foundOutputCp != 0 && GetConsoleOutputCP() != guard.foundOutputCp)
        SetConsoleOutputCP(guard.foundOutputCp);
    if (guard.foundInputCp != 0 && GetConsoleCP() != guard.foundInputCp) SetConsoleCP(guard.foundInputCp);
}

// Gives the console back for good and ends the process as Ctrl+C ends a
// program on Windows (wine's own handler would end it with 0). The lock is
// held to the end: no thread writes to the console or begins a step after
// the decision, and ExitProcess ends the other threads first.
[[noreturn]] void endAsInterruptedLocked() {
    // The prompt that follows starts a row of its own, not after a question.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (guard.haveOutMode && GetConsoleScreenBufferInfo(guard.out, &info) && info.dwCursorPosition.X != 0) {
        writeConsoleLocked(u"\r\n", 2);
    }
    restoreLocked();
    guard.ending = true;
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

[[noreturn]] void endAsInterrupted() {
    EnterCriticalSection(&guard.lock);
    endAsInterruptedLocked();
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    {
        Locked l;
        if (guard.stepDepth == 0) endAsInterruptedLocked();
        guard.eventHeld = true;
    }
    // A write step is running: it is finished first, and its end ends the
    // process (endWriteStep).
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The window is closing (or the user logging off): the system ends the
    // process as soon as this returns, so it does not return before the
    // step's end has done so.
    Sleep(INFINITE);
    return TRUE;
}

// A crash or an abort still gives the console back. The lock is only tried:
// the failure may have come while it was held.
void restoreOnFailure() {
    if (TryEnterCriticalSection(&guard.lock)) {
        restoreLocked();
        guard.ending = true;
        LeaveCriticalSection(&guard.lock);
    }
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
    restoreOnFailure();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) { restoreOnFailure(); }

void installGuard() {
    if (guard.installed) return;
    InitializeCriticalSection(&guard.lock);
    guard.installed = true;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
    std::atexit([] {
        Locked l;
        restoreLocked();
    });
}

// The standard handles and what they are like. Read while nothing is taken
// from the console (at the start, and again after a restore, when the
// console is as it was found): the modes to put back are never ones this
// program set. The tests give the process other handles between terminals.
void adoptStandardHandles() {
    Locked l;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (guard.inModeTaken || guard.outModeTaken || guard.attributesChanged || guard.vtColourSent ||
        guard.pipeColourSent) {
        return;
    }
    guard.in = in;
    guard.out = out;
    DWORD mode = 0;
    guard.haveInMode = GetConsoleMode(in, &mode) != 0;
    guard.foundInMode = mode;
    mode = 0;
    guard.haveOutMode = GetConsoleMode(out, &mode) != 0;
    guard.foundOutMode = mode;
    guard.haveAttributes = false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (guard.haveOutMode && GetConsoleScreenBufferInfo(out, &info)) {
        guard.haveAttributes = true;
        guard.foundAttributes = info.wAttributes;
    }
    guard.foundInputCp = GetConsoleCP();
    guard.foundOutputCp = GetConsoleOutputCP();
}

// Some consoles take the mode and still show the sequences as text (wine's
// for a screen buffer of its own, consoles of other makers): a sequence
// that moves nothing is written, and if the cursor moved, the cells it
// took are blanked again and the attributes are used instead. The caller
// holds the lock.
bool sequencesAreObeyed(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO before;
    if (!GetConsoleScreenBufferInfo(out, &before)) return false;
    static constexpr wchar_t kNothing[] = L"\x1b[m";
    DWORD done = 0;
    if (!WriteConsoleW(out, kNothing, 3, &done, nullptr)) return false;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!GetConsoleScreenBufferInfo(out, &after)) return false;
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
        return true;
    }
    FillConsoleOutputCharacterW(out, L' ', 3, before.dwCursorPosition, &done);
    FillConsoleOutputAttribute(out, before.wAttributes, 3, before.dwCursorPosition, &done);
    SetConsoleCursorPosition(out, before.dwCursorPosition);
    return false;
}

bool isPipe(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE; }

}  // namespace

namespace win32 {

void beginWriteStep() {
    installGuard();
    Locked l;
    ++guard.stepDepth;
}

void endWriteStep() {
    bool end = false;
    {
        Locked l;
        // Steps may nest: only the end of the outermost one carries out an
        // event held back during it.
        if (guard.stepDepth > 0 && --guard.stepDepth == 0) end = guard.eventHeld;
    }
    if (end) endAsInterrupted();
}

std::u16string cp437ToUtf16(std::string_view cp437) {
    std::u16string text;
    text.reserve(cp437.size());
    // Every glyph of code page 437 lies in the Basic Multilingual Plane.
    for (const char c : cp437) text += static_cast<char16_t>(cp437ToUnicode(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace win32

WindowsTerminal::WindowsTerminal(bool allowSequences) : allowSequences_(allowSequences) {
    installGuard();
    // The one place that decides whether colours are sent at all: not when
    // the player asked for none (NO_COLOR).
    colours_ = coloursWanted(std::getenv("NO_COLOR"));
    adoptStandardHandles();
    in_ = guard.in;
    out_ = guard.out;
    inputIsConsole_ = guard.haveInMode;
    outputIsConsole_ = guard.haveOutMode;
    inputIsPipe_ = !inputIsConsole_ && isPipe(in_);
    takeOutput();
    takeInput();
    shownSize_ = windowSize();
}

WindowsTerminal::~WindowsTerminal() { restore(); }

void WindowsTerminal::takeOutput() {
    if (!outputIsConsole_) return;
    Locked l;
    if (guard.outModeTaken || guard.ending) return;
    const DWORD plain = guard.foundOutMode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    // A console that refuses the sequences (before Windows 10, or with the
    // legacy console chosen) is coloured through its attributes instead.
    vt_ = allowSequences_ && SetConsoleMode(out_, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    guard.outModeTaken = true;
    if (vt_ && !sequencesAreObeyed(out_)) vt_ = false;
    if (!vt_) SetConsoleMode(out_, plain);
}

void WindowsTerminal::takeInput() {
    if (!inputIsConsole_) return;
    Locked l;
    if (guard.inModeTaken || guard.ending) return;
    // Key events one by one without echo; Ctrl+C stays a console event
    // (ENABLE_PROCESSED_INPUT), handled by the guard. The input buffer is
    // not flushed: keys typed ahead are kept for the questions.
    // Size events for the whole run: a window changed in the middle of a
    // question puts the screen out of step as much as one changed before.
    DWORD mode = guard.foundInMode;
    mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                ENABLE_VIRTUAL_TERMINAL_INPUT);
    mode |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    SetConsoleMode(in_, mode);
    guard.inModeTaken = true;
}

void WindowsTerminal::restore() {
    flush();
    Locked l;
    restoreLocked();
    shownColour_ = -1;
}

void WindowsTerminal::putBackAsFound() {
    restore();
    Locked l;
    if (guard.ending) return;
    if (guard.haveInMode) SetConsoleMode(guard.in, guard.foundInMode);
    if (guard.haveOutMode) SetConsoleMode(guard.out, guard.foundOutMode);
    if (guard.haveAttributes) SetConsoleTextAttribute(guard.out, guard.foundAttributes);
    if (guard.foundOutputCp != 0) SetConsoleOutputCP(guard.foundOutputCp);
    if (guard.foundInputCp != 0) SetConsoleCP(guard.foundInputCp);
}

void WindowsTerminal::emitColour() {
    takeOutput();
    if (!colours_ || colour_ == shownColour_) return;
    shownColour_ = colour_;
    if (!outputIsConsole_) {
        bytes_ += vt::kColourSequences[colour_];
        if (isPipe(out_)) {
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
    writeConsoleLocked(text_.data(), text_.size());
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

std::optional<Key> WindowsTerminal::readKey(bool wait) {
    if (wait) {
        flush();
        if (outputBroken_) return Key::endOfInput();
    }
    return inputIsConsole_ ? readConsoleKey(wait) : readByteKey(wait);
}

std::optional<Key> WindowsTerminal::readConsoleKey(bool wait) {
    takeInput();
    for (;;) {
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (inputEnded_) return Key::endOfInput();
        if (wait) {
            // The window is looked at on every wake, whatever woke it: a
            // console whose window changes inside a taller buffer sends no
            // size event.
            if (windowChanged()) return Key::resized();
            // Sleeps until an event comes, key or not. While the window is
            // watched, it also wakes now and then to look at it.
            const DWORD woken = WaitForSingleObject(in_, watchingWindow_ ? 1000 : INFINITE);
            if (woken == WAIT_TIMEOUT && watchingWindow_) continue;
            if (woken != WAIT_OBJECT_0) {
                inputEnded_ = true;
                continue;
            }
        } else {
            DWORD waiting = 0;
            if (!GetNumberOfConsoleInputEvents(in_, &waiting)) {
                inputEnded_ = true;
                continue;
            }
            if (waiting == 0) return std::nullopt;
        }
        // One event at a time: keys typed ahead beyond the one asked for
        // stay in the console's buffer, where the program started next
        // finds them.
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, &record, 1, &got)) {
            inputEnded_ = true;
            continue;
        }
        // The event tells the buffer's size, not the window's: the window is
        // looked at, and a size already told of is not told again.
        if (got == 1 && record.EventType == WINDOW_BUFFER_SIZE_EVENT && wait && windowChanged()) return Key::resized();
        if (got == 0 || record.EventType != KEY_EVENT) continue;  // focus, menu, mouse: no key
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        win32::KeyEvent event;
        event.keyDown = k.bKeyDown != FALSE;
        event.repeatCount = k.wRepeatCount;
        event.virtualKey = k.wVirtualKeyCode;
        event.scanCode = k.wVirtualScanCode;
        event.character = static_cast<char16_t>(k.uChar.UnicodeChar);
        event.controlKeys = k.dwControlKeyState;
        for (const Key& key : win32::keysOfEvent(event)) keys_.push_back(key);
    }
}

std::optional<Key> WindowsTerminal::readByteKey(bool wait) {
    using Clock = KeyDecoder::Clock;
    for (;;) {
        decoder_.tick(Clock::now());
        if (std::optional<Key> key = decoder_.next()) return key;
        if (inputEnded_) return Key::endOfInput();

        const std::optional<Clock::time_point> deadline = decoder_.deadline();
        if (inputIsPipe_ && (!wait || deadline)) {
            // An anonymous pipe cannot be waited on with a time limit: look
            // whether a byte is there, and while a lone Escape is being told
            // from a sequence (50 ms at most), look again shortly.
            DWORD available = 0;
            if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) {
                inputEnded_ = true;  // the writer is gone and nothing is left
                decoder_.finish();
                continue;
            }
            if (available == 0) {
                if (!wait) {
                    decoder_.tick(Clock::now());
                    return decoder_.next();
                }
                Sleep(5);
                continue;
            }
        }

        // One byte at a time, as on POSIX: what is left stays for the
        // program started next, which reads the same handle.
        unsigned char read = 0;
        DWORD got = 0;
        const BOOL ok = ReadFile(in_, &read, 1, &got, nullptr);
        if (ok && got == 1) {
            decoder_.feed(read, Clock::now());
            continue;
        }
        if (ok && got == 0 && inputIsPipe_) continue;  // a write of no bytes
        // The end of a file, a closed pipe, no input at all: it stays so.
        inputEnded_ = true;
        decoder_.finish();
    }
}

bool WindowsTerminal::windowChanged() {
    const std::optional<WindowSize> now = windowSize();
    if (now == shownSize_) return false;
    shownSize_ = now;
    return true;
}

std::optional<WindowSize> WindowsTerminal::windowSize() {
    if (!inputIsConsole_ || !outputIsConsole_) return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info;
    {
        Locked l;
        if (!GetConsoleScreenBufferInfo(out_, &info)) return std::nullopt;
    }
    // The visible window, which may be smaller than the buffer behind it.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return std::nullopt;
    return WindowSize{columns, rows};
}

void WindowsTerminal::watchWindowSize(bool on) {
    if (!inputIsConsole_) return;
    // Size events are asked for the whole run (takeInput).
    takeInput();
    watchingWindow_ = on;
}
