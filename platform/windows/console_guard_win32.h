// The one console guard of the process: the console's modes, attributes and
// code pages as found, put back on every way out (the end of the run, exit,
// a crash or an abort, Ctrl+C, Ctrl+Break and the closing of the window,
// which end the process as Ctrl+C ends a Windows program); and the event
// that came during a write step, held until its end (write_step_win32).
//
// The console control handler runs on a thread of its own, so every use of
// the guard, and every write to the console, is made under its lock; once
// `ending` is set (the console given back for good on the way out) nothing
// more is written.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>

namespace win32 {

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

extern Guard guard;

// Holds the guard's lock for its scope.
class Locked {
public:
    Locked() { EnterCriticalSection(&guard.lock); }
    ~Locked() { LeaveCriticalSection(&guard.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Installs the control handler and the handlers of a crash, an abort and
// exit, once per process.
void installGuard();

// The standard handles and what they are like. Read while nothing is taken
// from the console (at the start, and again after a restore, when the
// console is as it was found): the modes to put back are never ones this
// program set. The tests give the process other handles between terminals.
void adoptStandardHandles();

// Writes to the guard's output; the caller holds the lock.
void writeConsoleLocked(const char16_t* text, std::size_t size);
void writeBytesLocked(const char* bytes, std::size_t size);

// Puts back everything that was taken; a second call finds nothing to do.
// The caller holds the lock.
void restoreLocked();

// Gives the console back for good and ends the process as Ctrl+C ends a
// program on Windows. Takes the lock and keeps it to the end.
[[noreturn]] void endAsInterrupted();

bool isPipe(HANDLE h);

}  // namespace win32
