// Starting and ending a program on Windows, the parts that need no Windows:
// the exit statuses by which a program asks its waiting parent to start the
// next one, the quoting of a command line and the reading of an argument,
// and whether the program's window is kept open at its end. Pure, tested
// on every platform.
//
// Windows has no exec in place: a program started with CreateProcess runs
// beside the one that started it, and a parent that ended at once would
// hand the console back to cmd.exe while the child still reads it. So the
// program the player started (the first of the chain) starts the other one,
// waits for it with Ctrl+C ignored (the child handles it), and ends with the
// child's exit status. A child that must start the other program in turn
// (a turned-down transfer going back to the selector, the selector handing
// over again) does not start it itself: it ends with one of the reserved
// statuses below, and the waiting first program starts the one asked for.
// So there are never more than two processes, however often the player
// goes back and forth.
//
// A program knows it has a waiting parent by the environment variable
// kWaitingParentVariable, set by the parent to its own process id for the
// child it starts, and checked against the child's real parent: a variable
// left in a player's environment changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outcome.h"

namespace win32 {

inline constexpr const wchar_t* kWaitingParentVariable = L"TELV_WAITING_PARENT";

// Far from the statuses the programs end with (0, 1, 2) and from the
// NTSTATUS values of a crash or Ctrl+C (0xC...).
inline constexpr std::uint32_t kStatusStartSelector = 0x54560001;
inline constexpr std::uint32_t kStatusStartTransfer = 0x54560002;

// The status a child ends with to ask for `next` (StartSelector or
// StartTransfer).
std::uint32_t statusAsking(AfterRun next);
// The program a child's exit status asks for; nothing for a status to end
// with.
std::optional<AfterRun> nextAskedBy(std::uint32_t status);

// One argument as CreateProcess's command line must spell it to be read
// back whole (blanks, quotes and backslashes included).
std::wstring quoteArgument(std::wstring_view argument);

// An argument as the player typed it. A quoted folder that ends in a
// backslash ("C:\Games\ZYN\savedata\", as Explorer's "copy as path" and tab
// completion make it) arrives from CommandLineToArgvW as
// C:\Games\ZYN\savedata" (the backslash read as escaping the closing
// quote). No Windows name holds a quote, so a last quote is that backslash.
std::string argumentAsTyped(std::string argument);

// How the console stands when the program ends.
struct ConsoleAtEnd {
    unsigned long attachedProcesses = 0;  // GetConsoleProcessList's count; 0 for no console
    bool underWine = false;
    bool inputIsConsole = false;  // not redirected from a file or a pipe
};

// Whether the program keeps its last screen standing and waits for a key
// before it ends: only when the console is its own and closes with it (the
// only process attached: started from Explorer, not from a command
// prompt), its input is that console, and it is not under wine, which runs
// it in the terminal it was started from (where the count is 1 as well).
bool waitsForAKeyAtEnd(const ConsoleAtEnd& console);

// The one line it then shows.
inline constexpr const char* kPressAKeyToClose = " Press a key to close this window.";

}  // namespace win32
