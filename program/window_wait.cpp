#include "window_wait.h"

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

}  // namespace

bool windowIsLargeEnough(WindowSize size) { return size.columns >= kNeededColumns && size.rows >= kNeededRows; }

std::string windowSizeRow(WindowSize size) {
    std::string row = " This window is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ".";
    // Wide enough for any two sizes of four digits: a shorter text written
    // over a longer one leaves nothing of it behind.
    row.resize(32, ' ');
    return row;
}

bool waitForLargeEnoughWindow(Console& console, std::string_view programName) {
    Terminal& terminal = console.terminal();
    if (goesOn(terminal.windowSize())) return true;
    const Watching watching(terminal);
    // Looked at again now that a change would be seen: the player may have
    // enlarged the window in between.
    std::optional<WindowSize> size = terminal.windowSize();
    if (goesOn(size)) return true;

    // Short rows: they must read in a window far narrower than 80.
    console.setColour(colour::kWhite);
    std::string needs = " ";  // built in steps: gcc 12 at -O3 warns falsely of " " + std::string(...)
    needs += programName;
    needs += " needs a window";
    console.printLine(needs);
    console.printLine(" of at least " + std::to_string(kNeededColumns) + " x " + std::to_string(kNeededRows) +
                      " characters.");
    console.setColour(colour::kGreen);
    console.printText(" Make it larger, or press");
    console.setColour(colour::kYellow);
    console.printText(" Q");
    console.setColour(colour::kGreen);
    console.printLine(" to quit.");
    console.setColour(colour::kWhite);
    std::string shown = windowSizeRow(*size);
    console.printText(shown);

    for (;;) {
        const std::optional<Key> key = terminal.readKeyOrWindowChange();
        if (!key) {
            size = terminal.windowSize();
            if (goesOn(size)) break;
            const std::string now = windowSizeRow(*size);
            if (now == shown) continue;
            // The same number of cells as the console has counted.
            terminal.eraseCell(0, false);
            terminal.put(now);
            shown = now;
            continue;
        }
        if (key->kind == Key::Kind::EndOfInput) throw InputEnded();
        if (key->kind == Key::Kind::Continued) {
            // Stopped and continued: the note may be gone from the screen,
            // and the window may have changed meanwhile.
            size = terminal.windowSize();
            if (goesOn(size)) break;
            console.showQuestionAgain();
            shown = windowSizeRow(*size);
            console.printText(shown);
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
