// The parsing of typed answers, and the line entry that collects them. The
// input is taken three ways: as a finished line for parseTextAnswer and
// parseNumberAnswer, and as the keys a player types at askText and at
// askNumber (the byte 0xE0 followed by a code types that extended key, the
// byte 0xE1 stops and continues the program, its screen cleared).
//
// Invariants of the parsers (what a caller relies on, not how they work):
// - a text answer is a piece of the line; unquoted, it has no blank at
//   either end and no comma, and parses to itself again;
// - a line without quote or comma is always taken, trimmed of its blanks;
// - a number lies within the range of int (one too large to hold is held at
//   its largest), is written in the line, parses the same with blanks in
//   front, is refused with anything after its digits, and parses again
//   from its printed form.
// Of the line entry: the answer is what a simple model of the editing keys
// (printable ASCII kept up to the longest line, Backspace and Delete take
// one back, Enter ends, a refused line is asked again) gives, whatever the
// stops between the keys, and a line cut off by the end of the keys ends
// the question with InputEnded.

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "fuzz_target.h"
#include "memory_terminal.h"
#include "platform_error.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

void checkTextParser(std::string_view line) {
    const std::optional<std::string> answer = parseTextAnswer(line);
    const bool plain = line.find('"') == std::string_view::npos && line.find(',') == std::string_view::npos;
    if (plain) {
        FUZZ_CHECK(answer && *answer == trimmed(line), "a line without quote or comma is taken as typed");
    }
    if (!answer) return;
    FUZZ_CHECK(line.find(*answer) != std::string_view::npos, "the answer is a piece of the line");
    const std::string_view start = trimmed(line);
    if (start.empty() || start.front() != '"') {
        FUZZ_CHECK(answer->find(',') == std::string::npos, "an unquoted answer holds no comma");
        FUZZ_CHECK(trimmed(*answer) == *answer, "an unquoted answer has no blank at either end");
        FUZZ_CHECK(parseTextAnswer(*answer) == answer, "an unquoted answer parses to itself");
    } else {
        FUZZ_CHECK(answer->find('"') == std::string::npos, "a quoted answer ends at its closing quote");
    }
}

void checkNumberParser(std::string_view line) {
    const std::optional<long> number = parseNumberAnswer(line);
    const std::string padded = " \t" + std::string(line);
    FUZZ_CHECK(parseNumberAnswer(padded) == number, "blanks before a number do not change it");
    if (trimmed(line).empty()) FUZZ_CHECK(number == 0L, "an empty answer is 0");
    if (!trimmed(line).empty() && isBlank(line.back())) FUZZ_CHECK(!number, "nothing may follow the digits");
    if (!number) return;
    FUZZ_CHECK(*number >= -static_cast<long>(INT_MAX) && *number <= INT_MAX, "a number within the range of int");
    const std::string digits = std::to_string(*number < 0 ? -*number : *number);
    if (*number != 0 && *number != INT_MAX && *number != -static_cast<long>(INT_MAX)) {
        FUZZ_CHECK(line.find(digits) != std::string_view::npos, "the number's digits are in the line");
    }
    FUZZ_CHECK(parseNumberAnswer(trimmed(formatNumber(*number))) == number, "a printed number parses back to itself");
}

// The keys as typed: ordinary bytes, and 0xE0 plus a code for an extended key.
std::vector<Key> keysOf(std::string_view input) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (b == 0xE0 && i + 1 < input.size()) {
            keys.push_back(Key::extended(static_cast<unsigned char>(input[++i])));
        } else if (b == 0xE1) {
            keys.push_back(Key::continued());
        } else {
            keys.push_back(Key::character(b));
        }
    }
    return keys;
}

// The lines a player enters with these keys, as the editing keys make them;
// the last one is cut off when the keys end without Enter.
struct TypedLines {
    std::vector<std::string> lines;
    bool lastEnded = true;
};

TypedLines typedLines(const std::vector<Key>& keys) {
    TypedLines typed;
    std::string line;
    bool open = false;
    for (const Key& k : keys) {
        if (k.kind != Key::Kind::Char) continue;
        open = true;
        if (k.code == 13 || k.code == 10) {
            typed.lines.push_back(line);
            line.clear();
            open = false;
        } else if (k.code == 8 || k.code == 127) {
            if (!line.empty()) line.pop_back();
        } else if (k.code >= 32 && k.code <= 126 && line.size() < kMaxLineLength) {
            line += static_cast<char>(k.code);
        }
    }
    if (open || typed.lines.empty()) {
        typed.lines.push_back(line);
        typed.lastEnded = false;
    }
    return typed;
}

template <typename Answer, typename Parse, typename Ask>
void checkLineEntry(const std::vector<Key>& keys, Parse parse, Ask ask) {
    // What the model expects: the first line the parser takes.
    const TypedLines typed = typedLines(keys);
    std::optional<Answer> expected;
    for (std::size_t i = 0; i < typed.lines.size() && !expected; ++i) {
        if (i + 1 == typed.lines.size() && !typed.lastEnded) break;
        expected = parse(typed.lines[i]);
    }

    MemoryTerminal terminal;
    Console console(terminal);
    for (const Key& k : keys) {
        if (k.kind == Key::Kind::Extended) {
            terminal.typeExtended(k.code);
        } else if (k.kind == Key::Kind::Continued) {
            terminal.continueAfterStop(true);
        } else {
            terminal.type(std::string(1, static_cast<char>(k.code)));
        }
    }
    std::optional<Answer> got;
    try {
        got = ask(console);
    } catch (const InputEnded&) {
        FUZZ_CHECK(!terminal.inputLeft(), "the input ended with keys left");
    }
    FUZZ_CHECK(got == expected, "the answer is not the one the typed keys make");
    FUZZ_CHECK(terminal.cursorRow() >= 0 && terminal.cursorRow() < kScreenRows && terminal.cursorColumn() >= 0 &&
                   terminal.cursorColumn() < kScreenColumns,
               "the cursor stays on the screen");
    FUZZ_CHECK(console.column() >= 0 && console.column() < kScreenColumns, "the console's column stays on a row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkTextParser(input);
    checkNumberParser(input);

    const std::vector<Key> keys = keysOf(input);
    checkLineEntry<std::string>(keys, parseTextAnswer, [](Console& c) { return c.askText("Your choice "); });
    checkLineEntry<long>(keys, parseNumberAnswer, [](Console& c) { return c.askNumber("   (the newest missions) "); });
    return 0;
}

std::vector<std::string> fuzzSeeds() {
    using namespace std::string_literals;
    return {
        "05\r",
        "  xx  \r",
        "\"a, b\"  \r",
        "\"unclosed, on\r",
        "1,2\r\"x\" y\r07\r",
        " -12 \r",
        "+2147483647\r-2147483648\r",
        "99999999999999999999\r5\r",
        "\x08\x08\x7f"
        "ab\x08"
        "c\x01\x1b\xe0\x48\xe0\x4b"
        "\xe9\xff\r"s,
        std::string(300, '7') + "\r",
        "../x\ra/b\rC:x\ra\\b\r",
        "12\t\r\n",
        "unfinished",
        "0\xe1"
        "0\r",
        std::string(70, 'a') +
            "\xe1"
            "\x08\x08\xe1\xe1"
            "b\r",
    };
}
