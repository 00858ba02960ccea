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

Console::Console(Terminal& terminal) : terminal_(terminal) {}

void Console::clearScreen() {
    terminal_.clear();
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
        if (column_ >= kScreenColumns) {
            terminal_.endLine(true);
            column_ = 0;
        }
        const std::size_t room = static_cast<std::size_t>(kScreenColumns - column_);
        const std::string_view part = text.substr(0, room);
        terminal_.put(part);
        column_ += static_cast<int>(part.size());
        text.remove_prefix(part.size());
    }
}

void Console::printText(std::string_view text) { put(text); }

void Console::printLine(std::string_view text) {
    put(text);
    terminal_.endLine(column_ >= kScreenColumns);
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
    const std::optional<Key> key = terminal_.readKey(false);
    if (!key) return "";
    switch (key->kind) {
        case Key::Kind::Char: return std::string(1, static_cast<char>(key->code));
        case Key::Kind::Extended: return std::string(1, '\0') + static_cast<char>(key->code);
        case Key::Kind::EndOfInput: throw InputEnded();
    }
    return "";
}

char Console::waitForChoice(std::string_view letters) {
    for (;;) {
        const Key key = waitKey();
        if (key.kind != Key::Kind::Char) continue;  // extended keys never answer
        const char upper = static_cast<char>(std::toupper(key.code));
        if (key.code < 128 && std::isalpha(key.code) && letters.find(upper) != std::string_view::npos) return upper;
    }
}

void Console::waitForAnyKey() { waitKey(); }

std::string Console::readLine() {
    std::string line;
    // Where each typed character stands, so Backspace can take it back
    // even across the end of a row.
    std::vector<int> columns;
    for (;;) {
        const Key key = waitKey();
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
            column_ = at;
            line.pop_back();
            columns.pop_back();
            continue;
        }
        if (c < 32 || c > 126 || line.size() >= kMaxLineLength) continue;
        columns.push_back(column_ >= kScreenColumns ? 0 : column_);  // a full row wraps first
        line += static_cast<char>(c);
        put(std::string_view(&line.back(), 1));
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
