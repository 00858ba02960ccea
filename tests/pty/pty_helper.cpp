// Runs one small program through programMain on the real terminal:
//   pty_helper choice LETTERS   a coloured question with glyphs, answered
//                               by one of LETTERS
//   pty_helper handoff          prints a line and starts the transfer program
//   pty_helper fail             fails half way through a line
//   pty_helper keys             says whether the terminal moves the cursor,
//                               then what each blocking key read returns
//                               (a key, or the window's new size), until q
// Started under the transfer program's name it stands in for that program:
// it reports how it found the terminal, takes it over as a program of the
// pair does, and ends with status 7. With PTY_HELPER_SLOW_START in the
// environment it first waits a while, as a program slow to start would.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "platform_error.h"
#include "program_main.h"
#include "outcome.h"

namespace {

std::string letters = "YN";

Outcome choice(Console& console) {
    console.setColour(colour::kGreen);
    console.printText("Pick \xC9\xCD\xBB\x10\xFE");
    console.setColour(colour::kYellow);
    console.printText(" (Y/N)");
    console.setColour(colour::kWhite);
    const char answer = console.waitForChoice(letters);
    console.printLine();
    console.printLine(std::string("ANSWER=") + answer);
    return Outcome::end(0);
}

Outcome handoff(Console& console) {
    console.setColour(colour::kGreen);
    console.printLine("LISTING");
    return Outcome::startTransfer();
}

Outcome fail(Console& console) {
    console.printText("half");
    throw PlatformError(" CAREER01.SVE could not be written: Disk full");
}

Outcome keys(Console& console) {
    Terminal& terminal = console.terminal();
    console.printLine(std::string("READY moves=") + (terminal.movesCursor() ? "1" : "0"));
    for (;;) {
        const std::optional<Key> key = terminal.readKey(true);
        if (!key || key->kind == Key::Kind::EndOfInput) return Outcome::end(1);
        if (key->kind == Key::Kind::Resized) {
            const std::optional<WindowSize> size = terminal.windowSize();
            console.printLine(size ? "RESIZED " + std::to_string(size->columns) + "x" + std::to_string(size->rows)
                                   : std::string("RESIZED"));
        } else if (key->kind == Key::Kind::Char) {
            console.printLine(std::string("KEY=") + static_cast<char>(key->code));
            if (key->code == 'q') return Outcome::end(0);
        }
    }
}

const ProgramSyntax kHelperSyntax = {"pty_helper", "A terminal test's helper; its MODE is its own.\n"};

// The mode is the helper's own: the program it stands for gets no arguments.
int run(char** argv, ProgramRun stage) { return programMain(1, argv, {kHelperSyntax, stage}, systemPlatform()); }

Outcome endAsNext(Console&) { return Outcome::end(7); }

int standInForNext(int argc, char** argv) {
    if (std::getenv("PTY_HELPER_SLOW_START") != nullptr) ::usleep(300000);
    termios modes{};
    const bool ok = tcgetattr(STDIN_FILENO, &modes) == 0;
    std::printf("NEXT argc=%d echo=%d icanon=%d\r\n", argc, ok && (modes.c_lflag & ECHO) ? 1 : 0,
                ok && (modes.c_lflag & ICANON) ? 1 : 0);
    std::fflush(stdout);
    return run(argv, endAsNext);
}

}  // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    const std::string self = slash ? slash + 1 : argv[0];
    if (self == "TELVXFR.CCT") return standInForNext(argc, argv);

    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "choice") {
        if (argc > 2) letters = argv[2];
        return run(argv, choice);
    }
    if (mode == "handoff") return run(argv, handoff);
    if (mode == "fail") return run(argv, fail);
    if (mode == "keys") return run(argv, keys);
    std::fprintf(stderr, "unknown mode\n");
    return 64;
}
