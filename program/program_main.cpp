#include "program_main.h"

#include <algorithm>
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

Outcome runAskedFor(Console& console, const Disk& disk, const Program& program, const CommandLine& line) {
    // Only the program's own option gives a value.
    if (program.option_run != nullptr && !line.value.empty()) return program.option_run(console, disk, line.value);
    return program.run(console, disk);
}

}  // namespace

const char* programStartedBy(AfterRun next) {
    return next == AfterRun::StartSelector ? kSelectorProgram : kTransferProgram;
}

std::string notStartedLine(const char* program, const std::string& reason) {
    return std::string(" ") + program + " could not be started: " + reason;
}

namespace {

// Whole lines written before or outside a screen, broken at blanks for the
// window the stream shows them in (80 columns elsewhere), each row with the
// screens' leading blank; false when they could not be written.
bool writeOutside(Platform& platform, bool to_standard_error, const std::string& text) {
    const int width = std::min(kScreenColumns, platform.columnsOf(to_standard_error).value_or(kScreenColumns));
    return platform.writeLines(to_standard_error, linesForWidth(text, width));
}

int runProgram(int argc, char** argv, const Program& program, Platform& platform) {
    platform.openClosedStandardStreams();
    const CommandLine line = parseCommandLine(program.syntax, platform.arguments(argc, argv));
    if (const std::optional<Reply> reply = replyWithoutRun(program.syntax, line)) {
        // Help or a version that reached no one is no success.
        const bool written = writeOutside(platform, reply->to_standard_error, reply->text);
        return written || reply->status != 0 ? reply->status : 1;
    }

    platform.noteOwnFolder(argc > 0 ? argv[0] : nullptr);
    std::string folder;  // the FOLDER to pass on, as an absolute path
    if (line.folder) {
        if (const std::optional<std::string> failed = platform.enterFolder(*line.folder)) {
            writeOutside(platform, true, folderErrorLine(program.syntax, *line.folder, *failed));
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
    if (const std::optional<int> failed = runReportingFailure(console, program, line, outcome, platform)) {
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
    return platform.startProgram(console, outcome, folder);
}

}  // namespace

int programMain(int argc, char** argv, const Program& program, Platform& platform) {
    return platform.end(runProgram(argc, argv, program, platform));
}

std::optional<int> runReportingFailure(Console& console, const Program& program, const CommandLine& line,
                                       Outcome& outcome, Platform& platform) {
    const std::string name(program.syntax.name);
    try {
        outcome = waitForLargeEnoughWindow(console, program.syntax.name)
                      ? runAskedFor(console, platform.disk(), program, line)
                      : Outcome::end(0);
        // The last screen, the farewell, must have reached the player too.
        Terminal& terminal = console.terminal();
        terminal.flush();
        if (const std::optional<std::string> reason = terminal.outputFailure()) throw OutputFailed(*reason);
        return std::nullopt;
    } catch (const InputEnded& ended) {
        // The player has gone: the prompt should not start in the middle of
        // a question, and the reason is said where the shell shows it.
        if (console.column() != 0) console.printLine();
        platform.restoreTerminal();
        writeOutside(platform, true, name + ": " + ended.what() + "\n");
        return 1;
    } catch (const OutputFailed& failure) {
        // Nothing more reaches the screen: said where it still may.
        platform.restoreTerminal();
        writeOutside(platform, true, name + ": " + failure.what() + "\n");
        return 2;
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
