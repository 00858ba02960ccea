#include "console_guard_win32.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include "terminal_win32.h"
#include "vt_sequences.h"

#ifndef STATUS_CONTROL_C_EXIT
#define STATUS_CONTROL_C_EXIT 0xC000013AL
#endif

namespace win32 {

Guard guard;

namespace {

constexpr DWORD kChunk = 4096;  // characters per WriteConsoleW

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

}  // namespace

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

void restoreLocked() {
    if (guard.vtColourSent) {
        guard.vtColourSent = false;
        const std::u16string reset = cp437ToUtf16(vt::kResetColours);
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

[[noreturn]] void endAsInterrupted() {
    EnterCriticalSection(&guard.lock);
    endAsInterruptedLocked();
}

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

bool isPipe(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE; }

}  // namespace win32
