#include "console.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform_error.h"

namespace {

constexpr unsigned char kEnter = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;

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

void Console::Row::set(int column, char c, int colour) {
    const auto at = static_cast<std::size_t>(column);
    if (text.size() <= at) {
        text.resize(at + 1, ' ');
        colours.resize(at + 1, colour::kWhite);
    }
    text[at] = c;
    colours[at] = colour;
}

void Console::Row::cut(int columns) {
    const auto n = static_cast<std::size_t>(columns);
    if (text.size() > n) {
        text.resize(n);
        colours.resize(n);
    }
}

bool Console::Row::holdsKey() const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && colours[i] == colour::kYellow) return true;
    }
    return false;
}

bool Console::Row::onlyKeys() const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && colours[i] != colour::kYellow) return false;
    }
    return holdsKey();
}

Console::Console(Terminal& terminal) : terminal_(terminal) {}

void Console::clearScreen() {
    terminal_.clear();
    column_ = 0;
    row_ = above_ = keyRow_ = aboveKeyRow_ = Row{};
}

void Console::endRow() {
    if (row_.holdsKey()) {
        keyRow_ = row_;
        aboveKeyRow_ = above_;
    }
    above_ = std::move(row_);
    row_ = Row{};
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
        for (const char c : part) row_.set(column_++, c, colour_);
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
    terminal_.flush();
    const std::optional<Key> key = terminal_.readKey(true);
    if (!key || key->kind == Key::Kind::EndOfInput) throw InputEnded();
    return *key;
}

std::string Console::pollKey() {
    terminal_.flush();
    for (;;) {
        const std::optional<Key> key = terminal_.readKey(false);
        if (!key) return "";
        switch (key->kind) {
            case Key::Kind::Char: return std::string(1, static_cast<char>(key->code));
            case Key::Kind::Extended: return std::string(1, '\0') + static_cast<char>(key->code);
            case Key::Kind::EndOfInput: throw InputEnded();
            case Key::Kind::Continued:
            case Key::Kind::Resized: continue;  // no key
        }
        return "";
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

void Console::printRow(const Row& row) {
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
    const bool onCursorRow = row_.holdsKey() || !keyRow_.holdsKey();
    const Row question = onCursorRow ? row_ : keyRow_;
    const Row above = onCursorRow ? above_ : aboveKeyRow_;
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
        const bool onCursorRow = !row_.text.empty();
        const Row prompt = onCursorRow ? row_ : above_;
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
    const Row prompt = row_;
    const int colour = colour_;
    for (;;) {
        const Key key = waitKey();
        if (key.kind == Key::Kind::Continued) {
            startFreshLine();
            printRow(prompt);
            setColour(colour);
            columns.clear();
            for (const char c : line) echo(c);
            continue;
        }
        if (key.kind != Key::Kind::Char) continue;
        const unsigned char c = key.code;
        if (c == kEnter || c == kLineFeed) {
            printLine();
            return line;
        }
        if (c == kBackspace || c == kDelete) {
            if (line.empty()) continue;
            const int at = columns.back();
            const bool previousRow = column_ == 0 && at == kScreenColumns - 1;
            terminal_.eraseCell(at, previousRow);
            if (previousRow) {
                row_ = std::move(above_);
                above_ = Row{};
            }
            row_.cut(at);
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
