#include "program_main.h"

#include <exception>

#include "platform_error.h"
#include "screen.h"
#include "window_wait.h"

void reportLine(Console& console, bool atRowStart, const std::string& message) {
    if (!atRowStart) console.printLine();
    console.setColour(colour::kWhite);
    console.printWrappedLine(message);
}

namespace {

Outcome runAskedFor(Console& console, const Program& program, const CommandLine& line) {
    // Only the program's own option gives a value.
    if (program.optionRun != nullptr && !line.value.empty()) return program.optionRun(console, line.value);
    return program.run(console);
}

}  // namespace

void putInPlace(Platform& platform) {
    files::fileAccessInPlace() = &platform.fileAccess();
    writeStepGuardInPlace() = platform.writeStepGuard();
}

const char* programStartedBy(AfterRun next) {
    return next == AfterRun::StartSelector ? kSelectorProgram : kTransferProgram;
}

std::string notStartedLine(const char* program, const std::string& reason) {
    return std::string(" ") + program + " could not be started: " + reason;
}

namespace {

int runProgram(int argc, char** argv, const Program& program, Platform& platform) {
    platform.openClosedStandardStreams();
    putInPlace(platform);
    const CommandLine line = parseCommandLine(program.syntax, platform.arguments(argc, argv));
    if (const std::optional<Reply> reply = replyWithoutRun(program.syntax, line)) {
        const bool written = platform.writeLines(reply->toStandardError, reply->text);
        return written || reply->status != 0 ? reply->status : 1;
    }

    platform.noteOwnFolder(argc > 0 ? argv[0] : nullptr);
    std::string folder;  // the FOLDER to pass on, as an absolute path
    if (line.folder) {
        if (const std::optional<std::string> failed = platform.enterFolder(*line.folder)) {
            platform.writeLines(true, folderErrorLine(program.syntax, *line.folder, *failed));
            return 1;
        }
        folder = platform.currentFolder();
    }

    Console console(platform.terminal());
    // What the program that started this one left on the screen.
    if (const std::optional<std::string> shown = platform.takeVariable(kScreenVariable)) {
        console.takeOverScreen(*shown);
    }
    Outcome outcome;
    if (const std::optional<int> failed = runReportingFailure(console, program, line, outcome)) {
        platform.restoreTerminal();
        return *failed;
    }
    if (outcome.next == AfterRun::End) {
        platform.restoreTerminal();
        return outcome.status;
    }
    // The program started next takes the screen over, so that a repaint
    // there shows the rows this one left above its first question.
    platform.setVariable(kScreenVariable, console.screen().handOverText());
    return platform.startProgram(console, outcome.next, folder);
}

}  // namespace

int programMain(int argc, char** argv, const Program& program, Platform& platform) {
    return platform.end(runProgram(argc, argv, program, platform));
}

std::optional<int> runReportingFailure(Console& console, const Program& program, const CommandLine& line,
                                       Outcome& outcome) {
    try {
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
