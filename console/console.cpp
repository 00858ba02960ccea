#include "console.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform_error.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string> parseTextAnswer(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::string answer;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        answer = std::string(line.substr(i + 1, close - i - 1));
        // The answer ends at the closing quote: anything after it, blanks
        // included, makes the line one to type again.
        if (close + 1 != line.size()) return std::nullopt;
        return answer;
    }
    const std::size_t comma = line.find(',', i);
    if (comma != std::string_view::npos) return std::nullopt;
    answer = std::string(line.substr(i));
    while (!answer.empty() && isBlank(answer.back())) answer.pop_back();
    return answer;
}

std::optional<long> parseNumberAnswer(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) return 0L;
    bool negative = false;
    if (line[i] == '+' || line[i] == '-') {
        negative = line[i] == '-';
        ++i;
    }
    const std::size_t digitsAt = i;
    long long value = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        // A number too large to hold is still a number, one beyond every
        // range a question allows: it is held at the largest value.
        value = std::min<long long>(value * 10 + (line[i] - '0'), INT_MAX);
        ++i;
    }
    // Only the end of the line may follow the digits.
    if (i == digitsAt || i != line.size()) return std::nullopt;
    return static_cast<long>(negative ? -value : value);
}

std::string formatNumber(long value) {
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    return (value < 0 ? "-" : " ") + digits + " ";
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
    keyRow_ = aboveKeyRow_ = ScreenRow{};
}

void Console::endRow() {
    if (screen_.cursorRow().holdsKey()) {
        keyRow_ = screen_.cursorRow();
        aboveKeyRow_ = screen_.rowAbove();
    }
    screen_.newRow();
}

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

Key Console::waitKey() {
    // The window's changes are watched for the rest of the run, so that
    // each wait for the player learns of them.
    terminal_.watchWindowSize(true);
    if (!watching_) {
        watching_ = true;
        // The window may have changed while the first screen was drawn,
        // before the watch.
        if (const std::optional<Key> forCaller = screenEvent(Key::resized())) return *forCaller;
    }
    for (;;) {
        terminal_.flush();
        const Key key = terminal_.readKeyOrWindowChange().value_or(Key::resized());
        if (key.kind == Key::Kind::EndOfInput) throw InputEnded();
        if (const std::optional<Key> forCaller = screenEvent(key)) return *forCaller;
    }
}

std::optional<Key> Console::screenEvent(const Key& key) {
    if (key.kind == Key::Kind::Continued) {
        // The player may have cleared the screen, or the shell printed its
        // lines over it, meanwhile.
        if (!terminal_.movesCursor()) return key;
        repaint();
        return std::nullopt;
    }
    if (key.kind == Key::Kind::Resized) {
        const std::optional<WindowSize> size = terminal_.windowSize();
        // A window at least as large as the screen shows its rows as they
        // were (none is wider than 80 columns): nothing to put right.
        if (!size || windowIsLargeEnough(*size)) {
            // A screen laid out to the window's height is laid out anew by
            // its caller.
            if (relayout_ && size && size->rows != laidOutRows_) {
                laidOutRows_ = size->rows;
                return key;
            }
            return std::nullopt;
        }
        waitWhileTooSmall();
        // Grown back: on a terminal of lines the question is said again.
        if (!terminal_.movesCursor()) return Key::continued();
        return std::nullopt;
    }
    return key;
}

void Console::setRelayout(std::function<void()> relayout) {
    relayout_ = std::move(relayout);
    const std::optional<WindowSize> size = terminal_.windowSize();
    laidOutRows_ = size ? size->rows : 0;
}

void Console::repaint() {
    const std::optional<WindowSize> size = terminal_.windowSize();
    screen_.paint(terminal_, size ? size->rows : kScreenRows, colour_);
}

// The window was made smaller than the screen in the middle of a run: its
// rows are cut or run into each other. The note stands instead until the
// window is large enough again; the keys typed meanwhile, which no
// question on the screen could be seen to ask for, are taken and dropped.
// The screen as it stood is kept, to be painted again.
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
        const std::optional<Key> key = terminal_.readKeyOrWindowChange();
        const Key::Kind kind = key ? key->kind : Key::Kind::Resized;
        if (kind == Key::Kind::EndOfInput) {
            // The prompt that follows starts on a row of its own.
            terminal_.endLine(false);
            screen_.newRow();
            column_ = 0;
            throw InputEnded();
        }
        if (kind == Key::Kind::Resized) {
            size = terminal_.windowSize();
            if (!size || windowIsLargeEnough(*size)) break;
            if (smallWindowNote(programName_, *size, false) != shown) show(false);
        } else if (kind == Key::Kind::Continued) {
            show(true);
        }
    }
    // On a terminal of lines the caller says its question again below.
    if (moves) repaint();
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
    std::size_t from = 0;
    while (from < row.text.size()) {
        std::size_t to = from + 1;
        while (to < row.text.size() && row.colours[to] == row.colours[from]) ++to;
        setColour(row.colours[from]);
        put(std::string_view(row.text).substr(from, to - from));
        from = to;
    }
}

void Console::showQuestionAgain() {
    const int colour = colour_;
    // The question's keys stand on the cursor's row, or on a row finished
    // since (empty rows and notes may follow it).
    const bool onCursorRow = screen_.cursorRow().holdsKey() || !keyRow_.holdsKey();
    const ScreenRow question = onCursorRow ? screen_.cursorRow() : keyRow_;
    const ScreenRow above = onCursorRow ? screen_.rowAbove() : aboveKeyRow_;
    startFreshLine();
    // A question whose keys stand on two rows, or whose last row holds
    // nothing but the keys, needs the row above to be understood.
    if ((question.onlyKeys() || above.holdsKey()) && !above.text.empty()) {
        printRow(above);
        printLine();
    }
    printRow(question);
    if (!onCursorRow) printLine();
    setColour(colour);
}

char Console::waitForChoice(std::string_view letters) {
    for (;;) {
        const Key key = waitKey();
        if (key.kind == Key::Kind::Continued) {
            showQuestionAgain();
            continue;
        }
        if (key.kind != Key::Kind::Char) continue;  // extended keys never answer
        const char upper = static_cast<char>(std::toupper(key.code));
        if (key.code < 128 && std::isalpha(key.code) && letters.find(upper) != std::string_view::npos) return upper;
    }
}

void Console::waitForAnyKey() {
    for (;;) {
        const Key key = waitKey();
        if (key.kind == Key::Kind::Resized) continue;  // no key
        if (key.kind != Key::Kind::Continued) return;
        // What it waits for is said on the last row printed.
        const int colour = colour_;
        const bool onCursorRow = !screen_.cursorRow().text.empty();
        const ScreenRow prompt = onCursorRow ? screen_.cursorRow() : screen_.rowAbove();
        startFreshLine();
        printRow(prompt);
        if (!onCursorRow) printLine();
        setColour(colour);
    }
}

std::string Console::readLine() {
    std::string line;
    // Where each typed character stands, so Backspace can take it back
    // even across the end of a row.
    std::vector<int> columns;
    auto echo = [&](char c) {
        wrapIfFull();
        columns.push_back(column_);
        put(std::string_view(&c, 1));
    };
    // The prompt's last row, as it stood before anything was typed.
    const ScreenRow prompt = screen_.cursorRow();
    const int colour = colour_;
    // The prompt and what has been typed, again where the cursor stands.
    auto sayAgain = [&] {
        printRow(prompt);
        setColour(colour);
        columns.clear();
        for (const char c : line) echo(c);
    };
    for (;;) {
        const Key key = waitKey();
        if (key.kind == Key::Kind::Continued) {
            startFreshLine();
            sayAgain();
            continue;
        }
        if (key.kind == Key::Kind::Resized && relayout_) {
            relayout_();
            sayAgain();
            continue;
        }
        if (key.kind != Key::Kind::Char) continue;
        const unsigned char c = key.code;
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

std::string Console::askText(std::string_view prompt) {
    for (;;) {
        printText(prompt);
        printText("? ");
        const std::optional<std::string> answer = parseTextAnswer(readLine());
        if (answer) return *answer;
        printLine("Redo from start");
    }
}

long Console::askNumber(std::string_view prompt) {
    for (;;) {
        printText(prompt);
        printText("? ");
        const std::optional<long> answer = parseNumberAnswer(readLine());
        if (answer) return *answer;
        printLine("Redo from start");
    }
}
