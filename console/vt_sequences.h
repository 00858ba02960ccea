// The escape sequences both backends send to a terminal that takes them (a
// POSIX terminal, a Windows console in its virtual-terminal mode, a pipe
// to a terminal emulator): the 16 colours on black, the reset, clearing
// and the blanking of one cell.
#pragma once

#include <string>

namespace vt {

// Each colour of the 16-colour palette on black, by its number (bright
// colours as SGR 90-97), spelled out whole so that a signal handler can
// write one without building it.
inline constexpr const char* kColourSequences[16] = {
    "\x1b[0;30;40m", "\x1b[0;34;40m", "\x1b[0;32;40m", "\x1b[0;36;40m", "\x1b[0;31;40m", "\x1b[0;35;40m",
    "\x1b[0;33;40m", "\x1b[0;37;40m", "\x1b[0;90;40m", "\x1b[0;94;40m", "\x1b[0;92;40m", "\x1b[0;96;40m",
    "\x1b[0;91;40m", "\x1b[0;95;40m", "\x1b[0;93;40m", "\x1b[0;97;40m",
};
// The terminal's default colours.
inline constexpr char kResetColours[] = "\x1b[0m";
// ... and a visible cursor: how a terminal is left.
inline constexpr char kResetColoursAndShowCursor[] = "\x1b[0m\x1b[?25h";
// The whole screen blanked, the cursor at its top left.
inline constexpr char kClearScreen[] = "\x1b[2J\x1b[H";

// Line editing: the cell at `column` (0-based) of the cursor's row, or of
// the row above, blanked, the cursor left on it.
std::string eraseCell(int column, bool previousRow);

}  // namespace vt

// The SGR sequence of a colour of the 16-colour palette on black.
std::string colourSequence(int colour);
