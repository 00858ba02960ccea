// The console taken over and given back: the modes of its input and output
// while a program runs, and the console as found put back.
#include <cstdlib>

#include "console_guard_win32.h"
#include "terminal_win32.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

using win32::guard;
using win32::Locked;

namespace {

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

}  // namespace

WindowsTerminal::WindowsTerminal(bool allowSequences) : allowSequences_(allowSequences) {
    win32::installGuard();
    // The one place that decides whether colours are sent at all: not when
    // the player asked for none (NO_COLOR).
    colours_ = coloursWanted(std::getenv("NO_COLOR"));
    win32::adoptStandardHandles();
    in_ = guard.in;
    out_ = guard.out;
    inputIsConsole_ = guard.haveInMode;
    outputIsConsole_ = guard.haveOutMode;
    inputIsPipe_ = !inputIsConsole_ && win32::isPipe(in_);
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
    win32::restoreLocked();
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
