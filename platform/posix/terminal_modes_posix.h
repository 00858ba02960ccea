// The terminal's modes: the raw mode made of the modes a program found, and
// their hand-over to the program started in this one's place, which must
// put back at its end the modes the first program found.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace posix {

// Keys one by one without echo and without CR and LF turned into each
// other; Ctrl+C still raises SIGINT. Output processing stays as it was.
termios rawModesOf(termios modes);
bool sameModes(const termios& a, const termios& b);

// The modes as the programs pass them on to each other across the exec
// (the hex of a termios record), and back; nothing for a text that is no
// such record.
std::string encodeModes(const termios& modes);
std::optional<termios> decodeModes(std::string_view text);

// Puts `found` in the environment for the program started next; taken out
// again when the exec failed.
void passModesOn(const termios& found);
void withdrawPassedModes();
// The modes a previous program of the pair found, when it handed the
// terminal over to this one (`handedOver`; nothing when what it passed is
// no record of modes); the variable is taken out of the environment.
std::optional<termios> takeHandedOverModes(bool& handedOver);

}  // namespace posix
