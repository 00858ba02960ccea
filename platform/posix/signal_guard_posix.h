// The one terminal guard of the process: the terminal's modes and colours
// put back on every way out (the end of the run, exit, every signal that
// would end the process, which then ends it as it would have), around
// Ctrl+Z and after a continue; and the one wake pipe, which tells a key
// wait that a signal came (a continue, a change of the window's size)
// without a race between a check of a flag and the poll.
//
// Signal handlers read the guard, so every flag is a sig_atomic_t and the
// mode records are complete before any flag that makes a handler use them
// is set.
#pragma once

#include <signal.h>
#include <termios.h>

#include <csignal>

namespace posix {

struct Guard {
    volatile std::sig_atomic_t installed = 0;
    volatile std::sig_atomic_t haveModes = 0;      // `found` holds the modes found at start
    volatile std::sig_atomic_t raw = 0;            // raw mode is wanted (and applied)
    volatile std::sig_atomic_t resetPending = 0;   // attributes to reset at the restore
    volatile std::sig_atomic_t colour = -1;        // the colour last sent
    volatile std::sig_atomic_t showsScreen = 0;    // the output is a terminal
    volatile std::sig_atomic_t continued = 0;      // continued after a stop; the question not yet shown again
    volatile std::sig_atomic_t windowChanged = 0;  // the window's size changed since it was last looked at
    volatile std::sig_atomic_t midRow = 0;         // what was written last left the cursor past a row's start
    // The read end of the wake pipe: a byte is written there after each
    // flag above that a key wait must see; -1 when there is none.
    int wakeRead = -1;
    int wakeWrite = -1;
    termios found{};
    termios rawModes{};
    // Every signal a handler of the guard takes: while one handler runs the
    // others wait, and the final restore holds them all.
    sigset_t handled;
    sigset_t maskBeforeHandOver;
};

extern Guard guard;

// Installs the handlers and makes the wake pipe, once per process.
void installGuard();

// Whether this process may set the terminal's modes without being stopped
// for it: its group is the terminal's foreground (or the terminal has no
// job control for it). Async-signal-safe.
bool inForeground();
void applyRawModes();

// Puts the found modes and the default colours back, and the cursor at the
// start of a fresh row if it stood in the middle of one (the shell's next
// line must not run on from a question). Async-signal-safe; does nothing
// when there is nothing to put back.
void restoreTerminal();

// Empties the wake pipe (its flags stay as they are).
void drainWakePipe();

// Writes to standard output, as a handler may.
void writeAll(const char* text);

}  // namespace posix
