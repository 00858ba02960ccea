// The parsing of a typed line and the form of a printed number: pure
// functions, tested as tables.
#include <algorithm>
#include <cctype>
#include <climits>

#include "console.h"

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
