// Before a program's first screen: a window too small for the screen of
// 80 x 24 is named in a short note, and the program waits until the player
// has made it large enough (or quits). Later in the run the console itself
// shows the note whenever the window is made too small (see console.h).
#pragma once

#include <string_view>

#include "console.h"

// True when the program may go on (the window is large enough, or its size
// is not known: the keyboard or the screen is not a terminal); false when
// the player pressed Q while it waited. Ctrl+C ends the program there as it
// does at any question. The note fits the window, whatever its size, and
// each change of size writes it over where it stands (on a terminal of
// lines, the new size on a line of its own).
bool waitForLargeEnoughWindow(Console& console, std::string_view programName);
