// Before a program's first screen: a window too small for the screen of
// 80 x 24 is named in a short note, and the program waits until the player
// has made it large enough (or quits). Once the run has begun the window is
// not looked at again.
#pragma once

#include <string>
#include <string_view>

#include "console.h"

inline constexpr int kNeededColumns = 80;
inline constexpr int kNeededRows = 24;

bool windowIsLargeEnough(WindowSize size);

// True when the program may go on (the window is large enough, or its size
// is not known: the keyboard or the screen is not a terminal); false when
// the player pressed Q while it waited. Ctrl+C ends the program there as it
// does at any question.
bool waitForLargeEnoughWindow(Console& console, std::string_view programName);

// The note's last row, which names the window's size and is written over
// in place when the size changes: always the same width.
std::string windowSizeRow(WindowSize size);
