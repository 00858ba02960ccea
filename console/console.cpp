#include "console.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform_error.h"

void endOfWait(const Terminal& terminal) {
    if (const std::optional<std::string> reason = terminal.outputFailure()) throw OutputFailed(*reason);
    throw InputEnded();
}

Console::Console(Terminal& terminal) : terminal_(terminal) {}

Console::~Console() {
    if (watching_) terminal_.watchWindowSize(false);
}

void Console::takeOverScreen(std::string_view handedOver) {
    std::optional<ScreenModel> taken = ScreenModel::fromHandOver(handedOver);
    if (!taken) return;
    screen_ = std::move(*taken);
    column_ = static_cast<int>(screen_.cursorRow().text.size());
}

void Console::clearScreen() {
    terminal_.clear();
    column_ = 0;
    screen_.clear();
}

void Console::endRow() { screen_.newRow(); }

void Console::wrapIfFull() {
    if (column_ < kScreenColumns) return;
    terminal_.endLine(true);
    endRow();
    column_ = 0;
}

void Console::setColour(int colour) {
    colour_ = colour;
    terminal_.setColour(colour);
}

void Console::put(std::string_view text) {
    // Hand the backend one row's worth at a time, so the model of the
    // cursor column stays exact across wraps. A full row is ended here, not
    // left to the terminal: a window wider than 80 columns would carry the
    // text on along the same row.
    while (!text.empty()) {
        wrapIfFull();
        const std::size_t room = static_cast<std::size_t>(kScreenColumns - column_);
        const std::string_view part = text.substr(0, room);
        terminal_.put(part);
        for (const char c : part) screen_.cursorRow().set(column_++, c, colour_);
        text.remove_prefix(part.size());
    }
}

void Console::printText(std::string_view text) { put(text); }

void Console::printLine(std::string_view text) {
    put(text);
    terminal_.endLine(column_ >= kScreenColumns);
    endRow();
    column_ = 0;
}

void Console::printNumber(long value) { put(formatNumber(value)); }

int Console::printWrappedLine(std::string_view text) {
    int width = kScreenColumns;
    if (const std::optional<WindowSize> size = terminal_.windowSize()) width = std::min(width, size->columns);
    const int room = width - column();
    const std::vector<std::string> rows = breakAtBlanks(text, width, room > 1 ? room : width);
    if (room <= 1) printLine();
    for (const std::string& row : rows) printLine(row);
    return static_cast<int>(rows.size()) + (room <= 1 ? 1 : 0);
}

void Console::tabToNextZone() {
    const int col = column();
    const int blanks = kPrintZoneWidth - col % kPrintZoneWidth;
    if (kScreenColumns - col < blanks + kPrintZoneWidth) {
        printLine();
        return;
    }
    put(std::string(static_cast<std::size_t>(blanks), ' '));
}

Console::Waited Console::waitKey(bool laysOut) {
    // The window's changes are watched for the rest of the run, so that
    // each wait for the player learns of them.
    terminal_.watchWindowSize(true);
    if (!watching_) {
        watching_ = true;
        // The window may have changed while the first screen was drawn,
        // before the watch.
        if (const Redraw redraw = putScreenRight(Key::Kind::Resized, laysOut); redraw != Redraw::None) {
            return {redraw, {}};
        }
    }
    for (;;) {
        terminal_.flush();
        const Key key = terminal_.readKey(true).value_or(Key::endOfInput());
        if (key.kind == Key::Kind::EndOfInput) endOfWait(terminal_);
        if (key.kind != Key::Kind::Continued && key.kind != Key::Kind::Resized) return {Redraw::None, key};
        if (const Redraw redraw = putScreenRight(key.kind, laysOut); redraw != Redraw::None) return {redraw, key};
    }
}

Console::Redraw Console::putScreenRight(Key::Kind why, bool laysOut) {
    // After a stop the player may have cleared the screen, or the shell
    // printed its lines over it; and the window may have changed meanwhile,
    // with no word of it to a stopped program.
    bool lost = why == Key::Kind::Continued;
    std::optional<WindowSize> size = terminal_.windowSize();
    if (size && !windowIsLargeEnough(*size)) {
        waitWhileTooSmall();
        size = terminal_.windowSize();
        lost = true;
    }
    // A screen laid out to the window's height is laid out anew by the one
    // asking, whatever sizes the window went through.
    if (laysOut && relayout_ && size && size->rows != laidOutRows_) {
        laidOutRows_ = size->rows;
        return Redraw::LayOutAgain;
    }
    // A window at least as large as the screen shows its rows as they were
    // (none is wider than 80 columns): nothing to put right.
    if (!lost) return Redraw::None;
    if (!terminal_.movesCursor()) return Redraw::SayAgain;
    repaint();
    return Redraw::None;
}

void Console::setRelayout(std::function<Question()> relayout) {
    relayout_ = std::move(relayout);
    const std::optional<WindowSize> size = terminal_.windowSize();
    laidOutRows_ = size ? size->rows : 0;
}

void Console::repaint() {
    const std::optional<WindowSize> size = terminal_.windowSize();
    screen_.paint(terminal_, size ? size->rows : kScreenRows, colour_);
}

// The window was made smaller than the screen in the middle of a run (or
// while the program was stopped): its rows are cut or run into each other.
// The note stands instead until the window is large enough again; the keys
// typed meanwhile, which no question on the screen could be seen to ask
// for, are taken and dropped. The screen as it stood is kept, for the
// caller to show again.
void Console::waitWhileTooSmall() {
    const bool moves = terminal_.movesCursor();
    std::optional<WindowSize> size = terminal_.windowSize();
    std::vector<ScreenRow> shown;
    auto show = [&](bool whole) {
        const std::vector<ScreenRow> note = smallWindowNote(programName_, *size, false);
        if (moves) {
            terminal_.clear();
            paintRows(terminal_, note);
        } else {
            // Lines: the note once, then each new size on a line of its own.
            terminal_.endLine(false);
            paintRows(terminal_, whole ? note : std::vector<ScreenRow>{note.back()});
        }
        terminal_.setColour(colour_);
        terminal_.flush();
        shown = note;
    };
    show(true);
    for (;;) {
        const Key key = terminal_.readKey(true).value_or(Key::endOfInput());
        if (key.kind == Key::Kind::EndOfInput) {
            // The prompt that follows starts on a row of its own.
            terminal_.endLine(false);
            screen_.newRow();
            column_ = 0;
            endOfWait(terminal_);
        }
        if (key.kind != Key::Kind::Resized && key.kind != Key::Kind::Continued) continue;
        size = terminal_.windowSize();
        if (!size || windowIsLargeEnough(*size)) return;
        // Continued, the note may be gone from the screen.
        if (key.kind == Key::Kind::Continued || smallWindowNote(programName_, *size, false) != shown) {
            show(key.kind == Key::Kind::Continued);
        }
    }
}

// After a stop the console's idea of the cursor's column is stale (the
// shell printed its lines meanwhile), so the question starts a row of its
// own whatever the column.
void Console::startFreshLine() {
    terminal_.endLine(false);
    endRow();
    column_ = 0;
}

void Console::printRow(const ScreenRow& row) {
    forEachRun(row, [this](int colour, std::string_view text) {
        setColour(colour);
        put(text);
    });
}

void Console::printRows(const std::vector<ScreenRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) printLine();
        printRow(rows[i]);
    }
}

void Console::show(const Question& question) {
    for (const ScreenRow& row : question.rows()) {
        printRow(row);
        printLine();
    }
    printRow(question.open());
}

// What a wait with no question of its own to say again waits for is said
// on the last row printed.
void Console::sayLastRowAgain() {
    const int colour = colour_;
    const bool onCursorRow = !screen_.cursorRow().text.empty();
    const ScreenRow last = onCursorRow ? screen_.cursorRow() : screen_.rowAbove();
    startFreshLine();
    printRow(last);
    if (!onCursorRow) printLine();
    setColour(colour);
}

char Console::ask(const Question& question, std::string_view letters) {
    show(question);
    setColour(question.colourAfter());
    return choose(&question, letters);
}

char Console::waitForChoice(std::string_view letters) { return choose(nullptr, letters); }

char Console::choose(const Question* asked, std::string_view letters) {
    for (;;) {
        const Waited got = waitKey();
        if (got.redraw != Redraw::None) {
            if (asked == nullptr) {
                sayLastRowAgain();
                continue;
            }
            startFreshLine();
            show(*asked);
            setColour(asked->colourAfter());
            continue;
        }
        const Key& key = got.key;
        if (key.kind != Key::Kind::Char) continue;  // extended keys never answer
        const char upper = static_cast<char>(std::toupper(key.code));
        if (key.code < 128 && std::isalpha(key.code) && letters.find(upper) != std::string_view::npos) return upper;
    }
}

void Console::waitForAnyKey() {
    for (;;) {
        const Waited got = waitKey();
        if (got.redraw == Redraw::None) return;
        sayLastRowAgain();
    }
}

std::string Console::readLine(Question& asked) {
    std::string line;
    // Where each typed character stands, so Backspace can take it back
    // even across the end of a row.
    std::vector<int> columns;
    auto echo = [&](char c) {
        wrapIfFull();
        columns.push_back(column_);
        put(std::string_view(&c, 1));
    };
    const int colour = colour_;
    // The question and what has been typed, again where the cursor stands.
    auto sayAgain = [&] {
        show(asked);
        printText("? ");
        setColour(colour);
        columns.clear();
        for (const char c : line) echo(c);
    };
    for (;;) {
        const Waited got = waitKey(true);
        if (got.redraw == Redraw::SayAgain) {
            startFreshLine();
            sayAgain();
            continue;
        }
        if (got.redraw == Redraw::LayOutAgain) {
            asked = relayout_();
            sayAgain();
            continue;
        }
        if (got.key.kind != Key::Kind::Char) continue;
        const unsigned char c = got.key.code;
        if (c == kEnter) {
            printLine();
            return line;
        }
        if (c == kBackspace) {
            if (line.empty()) continue;
            const int at = columns.back();
            const bool previousRow = column_ == 0 && at == kScreenColumns - 1;
            terminal_.eraseCell(at, previousRow);
            if (previousRow) screen_.backToRowAbove();
            screen_.cursorRow().cut(at);
            column_ = at;
            line.pop_back();
            columns.pop_back();
            continue;
        }
        if (c < 32 || c > 126 || line.size() >= kMaxLineLength) continue;
        line += static_cast<char>(c);
        echo(static_cast<char>(c));
    }
}

// The question's rows once; its prompt again after each refused line.
template <class Parse>
auto Console::askTyped(const Question& question, Parse parse) {
    Question asked = question;
    for (const ScreenRow& row : asked.rows()) {
        printRow(row);
        printLine();
    }
    for (;;) {
        printRow(asked.open());
        printText("? ");
        if (const auto answer = parse(readLine(asked))) return *answer;
        printLine(asked.refusal());
    }
}

std::string Console::askText(const Question& question) { return askTyped(question, parseTextAnswer); }

long Console::askNumber(const Question& question) { return askTyped(question, parseNumberAnswer); }

std::string Console::askText(std::string_view prompt) { return askText(Question(colour_).say(prompt)); }

long Console::askNumber(std::string_view prompt) { return askNumber(Question(colour_).say(prompt)); }
