// Compiled as if it were a file of a program: must not find the platform.
#ifdef _WIN32
#include "terminal_win32.h"
#else
#include "terminal_posix.h"
#endif
