// The thin main of both programs: the command line, the real terminal, the
// console over it, the run, and the carrying out of its outcome. Restores
// the terminal on every way out; reports a platform failure in one clear
// line.
#pragma once

#include <optional>
#include <string>

#include "command_line.h"
#include "console.h"
#include "way_out.h"

using ProgramRun = Outcome (*)(Console& console);
// The run that the program's own option asks for, given the option's value.
using OptionRun = Outcome (*)(Console& console, const std::string& value);

// A program as its main hands it over: its command line's syntax and texts,
// and its run; for a program whose option takes a value (the selector's
// --restore NN), the run it asks for instead.
struct Program {
    const ProgramSyntax& syntax;
    ProgramRun run;
    OptionRun optionRun = nullptr;
};

// Before anything else it acts on the command line: help, version and usage
// errors are answered without touching a file or the terminal, and a FOLDER
// given is entered (a missing one or a file is one line, and the end). The
// other program is started in the same folder, and given it.
int programMain(int argc, char** argv, const Program& program);

// Shared by the platforms' programMain: runs the program into `outcome`, the
// run the command line `line` asks for, after the wait for a window large
// enough for it (Q there ends it with status 0). When it fails, the failure
// is reported (one white line of its own; nothing for the end of input) and
// the exit status is returned; the caller restores the terminal either way.
std::optional<int> runReportingFailure(Console& console, const Program& program, const CommandLine& line,
                                       Outcome& outcome);

// One white line of its own below what is on the screen.
void reportLine(Console& console, bool atRowStart, const std::string& message);
