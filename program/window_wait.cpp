#include "window_wait.h"

#include <vector>

#include "platform_error.h"

namespace {

// The watch is given up on every way out of the wait, a thrown one too.
class Watching {
public:
    explicit Watching(Terminal& terminal) : terminal_(terminal) { terminal_.watchWindowSize(true); }
    ~Watching() { terminal_.watchWindowSize(false); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

private:
    Terminal& terminal_;
};

bool goesOn(const std::optional<WindowSize>& size) { return !size || windowIsLargeEnough(*size); }

void printRows(Console& console, const std::vector<ScreenRow>& rows) {
    console.printRows(rows);
    console.setColour(colour::kWhite);
}

}  // namespace

bool waitForLargeEnoughWindow(Console& console, std::string_view programName) {
    console.setProgramName(programName);
    Terminal& terminal = console.terminal();
    if (goesOn(terminal.windowSize())) return true;
    const Watching watching(terminal);
    // Looked at again now that a change would be seen: the player may have
    // enlarged the window in between.
    std::optional<WindowSize> size = terminal.windowSize();
    if (goesOn(size)) return true;

    // Where the cursor stands: below what the shell showed.
    std::vector<ScreenRow> shown = smallWindowNote(programName, *size, true);
    printRows(console, shown);
    // Written over in place: the screen cleared and the note drawn afresh,
    // as the terminal may have cut its rows or run them into each other.
    // A terminal of lines gets the new size on a line of its own.
    auto showAgain = [&](bool whole) {
        shown = smallWindowNote(programName, *size, true);
        if (terminal.movesCursor()) {
            console.clearScreen();
            printRows(console, shown);
        } else if (whole) {
            // Lines: the whole note once more, on a fresh line.
            console.printLine();
            printRows(console, shown);
        } else {
            console.printLine();
            printRows(console, {shown.back()});
        }
    };

    for (;;) {
        const std::optional<Key> key = terminal.readKey(true);
        if (!key || key->kind == Key::Kind::Resized) {
            size = terminal.windowSize();
            if (goesOn(size)) break;
            if (smallWindowNote(programName, *size, true) != shown) showAgain(false);
            continue;
        }
        if (key->kind == Key::Kind::EndOfInput) endOfWait(terminal);
        if (key->kind == Key::Kind::Continued) {
            // Stopped and continued: the note may be gone from the screen,
            // and the window may have changed meanwhile.
            size = terminal.windowSize();
            if (goesOn(size)) break;
            showAgain(true);
            continue;
        }
        if (key->kind == Key::Kind::Char && (key->code == 'q' || key->code == 'Q')) {
            console.printLine();
            return false;
        }
    }
    console.printLine();
    return true;
}
