/*
 * Runs a program once the window is large enough and turns whatever it throws into an exit status.
 * A normal run fills the outcome and returns no status; a failed one returns 1 or 2 and leaves the
 * outcome unassigned.
 */
#include "program_main.h"

#include <exception>

#include "platform_error.h"
#include "window_wait.h"

void reportLine(Console& console, bool atRowStart, const std::string& message) {
    // A cursor left at column 5, say, gets a line break first; at column 0 none is added, which
    // avoids a blank line.
    if (!atRowStart) console.printLine();
    console.setColour(colour::kWhite);
    console.printWrappedLine(message);
}

namespace {

// An empty option value falls through to the ordinary run.
Outcome runAskedFor(Console& console, const Program& program, const CommandLine& line) {
    // Only the program's own option gives a value.
    if (program.optionRun != nullptr && !line.value.empty()) return program.optionRun(console, line.value);
    return program.run(console);
}

}  // namespace

std::optional<int> runReportingFailure(Console& console, const Program& program, const CommandLine& line,
                                       Outcome& outcome) {
    try {
        // A false result from the wait skips the program and counts as a normal end with status 0.
        outcome = waitForLargeEnoughWindow(console, program.syntax.name) ? runAskedFor(console, program, line)
                                                                         : Outcome::end(0);
        return std::nullopt;
    } catch (const InputEnded&) {
        // Nothing to say: the player has gone. The prompt should not start
        // in the middle of a question, though.
        if (console.column() != 0) console.printLine();
        return 1;
    } catch (const PlatformError& failure) {
        reportLine(console, console.column() == 0, failure.what());
        return 2;
    } catch (const std::exception& failure) {
        reportLine(console, console.column() == 0, std::string(" The program failed: ") + failure.what());
        return 2;
    } catch (...) {
        reportLine(console, console.column() == 0, " The program failed.");
        return 2;
    }
}
