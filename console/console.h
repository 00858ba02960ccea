// The text console both programs talk to the player through: output flows
// from the cursor line after line in a handful of colours, single-key
// questions, and typed answers ended by Enter.
#pragma once

#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "terminal.h"

namespace colour {
inline constexpr int kGreen = 2;
inline constexpr int kRed = 4;
inline constexpr int kWhite = 7;
inline constexpr int kYellow = 14;
}  // namespace colour

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kPrintZoneWidth = 14;
// The longest line a player can type at a question.
inline constexpr std::size_t kMaxLineLength = 255;

// The parsing of a typed line; nothing when the line is refused.
std::optional<std::string> parseTextAnswer(std::string_view line);
std::optional<long> parseNumberAnswer(std::string_view line);
// A number as printed: a blank (or "-"), the digits, a blank.
std::string formatNumber(long value);

class Console {
public:
    explicit Console(Terminal& terminal);

    void clearScreen();
    void setColour(int colour);
    void printText(std::string_view text);
    void printLine(std::string_view text = {});
    void printNumber(long value);
    void tabToNextZone();

    // The next key waiting, at once: "" for none, one character for an
    // ordinary key, the byte 0 and the scan code for an extended key.
    std::string pollKey();
    // Waits (blocking) for one of `letters` in either case and returns it in
    // upper case; every other key is taken and ignored without echo.
    //
    // Both kinds of question are shown again, on a fresh line, when the
    // program has been stopped and continued (the player may have cleared
    // the screen meanwhile): a key question as its last row that holds an
    // answer key (yellow), with the row above when that one holds keys too
    // or the last row holds nothing but the keys; a typed answer as the
    // prompt's last row and what has been typed so far, which stays the
    // answer being typed.
    char waitForChoice(std::string_view letters);
    // Waits (blocking) for any key at all and takes it; continued after a
    // stop, it shows the last row printed again.
    void waitForAnyKey();
    std::string askText(std::string_view prompt);
    long askNumber(std::string_view prompt);
    // The key question as waitForChoice shows it again, for a wait of its
    // own that is continued (Key::Kind::Continued).
    void showQuestionAgain();

    int column() const { return column_ >= kScreenColumns ? 0 : column_; }
    int colour() const { return colour_; }
    Terminal& terminal() { return terminal_; }

private:
    // A row as printed, from column 0 to where the output on it stopped:
    // what a question is shown again from.
    struct Row {
        std::string text;
        std::vector<int> colours;
        void set(int column, char c, int colour);
        void cut(int columns);
        bool holdsKey() const;  // an answer key stands on it
        bool onlyKeys() const;  // answer keys and blanks, nothing else
    };

    std::string readLine();
    void put(std::string_view text);
    Key waitKey();
    void wrapIfFull();
    void endRow();
    void startFreshLine();
    void printRow(const Row& row);

    Terminal& terminal_;
    int column_ = 0;  // kScreenColumns: the row is full, the next output wraps
    int colour_ = colour::kWhite;
    Row row_;          // the cursor's row
    Row above_;        // the row above it
    Row keyRow_;       // the last finished row that held an answer key
    Row aboveKeyRow_;  // the row above that one
};
