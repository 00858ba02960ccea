// programMain, what each program's main hands its work to: the command
// line, the real terminal, the console over it, the run, and the carrying
// out of its outcome. Restores
// the terminal on every way out; reports a platform failure in one clear
// line.
//
// One skeleton for every system: what differs (the arguments as the system
// keeps them, the folders, the terminal, starting the other program) is a
// hook of the Platform the program's main hands over, the system's own
// from systemPlatform().
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "disk.h"
#include "outcome.h"

// A program's run, on the console and the disk programMain hands it.
using ProgramRun = Outcome (*)(Console& console, const Disk& disk);
// The run that the program's own option asks for, given the option's value.
using OptionRun = Outcome (*)(Console& console, const Disk& disk, const std::string& value);

// A program as its main hands it over: its command line's syntax and texts,
// and its run; for a program whose option takes a value (the selector's
// --restore NN), the run it asks for instead.
struct Program {
    const ProgramSyntax& syntax;
    ProgramRun run;
    OptionRun option_run = nullptr;
};

// What programMain needs of the system it runs on.
class Platform {
public:
    virtual ~Platform() = default;

    // Opens the null device onto each standard stream that is closed, before
    // anything else opens a file: nothing of the program's own (the wake
    // pipe, a career) may take its place, and a closed input then reads as
    // the end of input.
    virtual void openClosedStandardStreams() = 0;

    // The system's file access and write-step guard, which programMain
    // hands to the run.
    virtual Disk disk() = 0;
    // The arguments after the program's own name, as UTF-8.
    virtual std::vector<std::string> arguments(int argc, char** argv) = 0;
    // Whole lines, each ended by "\n", to standard output or standard error;
    // false when they could not be written.
    virtual bool writeLines(bool to_standard_error, const std::string& text) = 0;
    // The width of the window standard output or standard error is shown
    // in, when it is a terminal that knows it.
    virtual std::optional<int> columnsOf(bool /*to_standard_error*/) { return std::nullopt; }
    // Takes note of the folder the running program's own file lies in, for
    // the other program installed beside it. Called before a FOLDER is
    // entered: a path the program was started by may be relative to the
    // folder it was started in.
    virtual void noteOwnFolder(const char* argv0) = 0;
    // Makes `folder` the current folder; the reason when it cannot be.
    // Nothing is created: a folder that is not there is an error, not made.
    virtual std::optional<std::string> enterFolder(const std::string& folder) = 0;
    // The current folder as an absolute path, for the other program.
    virtual std::string currentFolder() = 0;
    // The real terminal, taken over at the first call.
    virtual Terminal& terminal() = 0;
    // Puts the terminal back as it was found (output may still follow).
    virtual void restoreTerminal() = 0;
    // Carries out StartSelector or StartTransfer (`outcome.next`): the
    // other program in place of this one, given `folder` (when not empty)
    // as its FOLDER, found in the current folder by `outcome.program_listed`
    // when the run listed it.
    // Returns the status to end with: where the system has no exec in place,
    // the one the other program ended with; everywhere, when it could not be
    // started, 1 after the one line saying so (notStartedLine).
    virtual int startProgram(Console& console, const Outcome& outcome, const std::string& folder) = 0;
    // The last thing before the program ends with `status`, whichever way
    // it ends (its screen, a failure line, the usage): where its window
    // would close with it before the player could read it, it waits.
    virtual int end(int status) { return status; }
    // The environment variable `name`: its value, taken out of the
    // environment so that no program started later finds it; nothing when
    // it is not set.
    virtual std::optional<std::string> takeVariable(const char* /*name*/) { return std::nullopt; }
    // Sets `name` for the programs started from here on; an empty value
    // takes it out.
    virtual void setVariable(const char* /*name*/, const std::string& /*value*/) {}
};

// The platform's own, defined by the platform layer.
Platform& systemPlatform();

// Before anything else it acts on the command line: help, version and usage
// errors are answered without touching a file or the terminal, and a FOLDER
// given is entered (a missing one or a file is one line, and the end). The
// other program is started in the same folder, and given it.
int programMain(int argc, char** argv, const Program& program, Platform& platform);

// Runs the program into `outcome`, the run the command line `line` asks
// for, on the platform's disk, after the wait for a window large enough for it (Q there ends it
// with status 0). When it fails, the failure is reported and the exit
// status is returned: a failure of the platform in one white line of its
// own below the screen (2); the end of the input (1) and an output that
// could not be written (2) in one line on standard error, with the
// terminal put back first. The caller restores the terminal either way.
std::optional<int> runReportingFailure(Console& console, const Program& program, const CommandLine& line,
                                       Outcome& outcome, Platform& platform);

// One white line of its own below what is on the screen.
void reportLine(Console& console, bool atRowStart, const std::string& message);

// The program's file name for StartSelector and StartTransfer.
const char* programStartedBy(AfterRun next);
// The one line for a program that could not be started, with the system's
// reason.
std::string notStartedLine(const char* program, const std::string& reason);
