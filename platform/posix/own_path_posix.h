// Where the running program's own file lies, on every POSIX system: for
// the other program, installed beside this one.
#pragma once

#include <string>

// The folder of the running program's file, ending with '/'; empty when it
// cannot be told. The system says where it can (/proc on Linux, the loader
// on macOS, sysctl on FreeBSD); elsewhere it is read from `argv0` as
// `programPathFromArgv0` does. Ask before the current folder changes: a
// path the program was started by may be relative to it.
std::string ownProgramFolder(const char* argv0);

// The absolute path of the program that `argv0` names, as the shell found
// it: a name with a slash is a path (relative ones taken from
// `currentFolder`); a bare name is searched along `searchPath` (the value
// of PATH, or the system's default one when PATH is not set) as execvp
// searches it: the first entry holding a plain file of that name that may
// be executed, an empty entry being the current folder. Links are resolved
// where the file is there. Empty when nothing is found.
std::string programPathFromArgv0(const char* argv0, const char* searchPath, const std::string& currentFolder);

// The current folder as an absolute path; empty when the system cannot
// tell it (the folder was removed, or a part of its path may not be read).
std::string currentFolderPath();
