/*
 * Keeps the coloured rows of the screen in a bounded deque whose last row is the cursor's, paints
 * them again, and passes them on as text. ScreenRow::set and cut resize text and colours together,
 * because painting and the hand-over index one by the other. handOverText and fromHandOver are two
 * ends of one format and must change together. Beside the model, smallWindowNote picks the widest
 * note that fits a window, and breakAtBlanks wraps a line into rows.
 */
#include "screen.h"

#include <algorithm>

namespace {

using colour::kGreen;
using colour::kWhite;
using colour::kYellow;

ScreenRow rowOf(std::initializer_list<std::pair<std::string, int>> runs) {
    ScreenRow row;
    for (const auto& [text, colour] : runs) {
        for (const char c : text) row.set(static_cast<int>(row.text.size()), c, colour);
    }
    return row;
}

std::size_t widest(const std::vector<ScreenRow>& rows) {
    std::size_t w = 0;
    for (const ScreenRow& r : rows) w = std::max(w, r.text.size());
    return w;
}

std::string sizeText(WindowSize size) { return std::to_string(size.columns) + " x " + std::to_string(size.rows); }

}  // namespace

bool windowIsLargeEnough(WindowSize size) { return size.columns >= kNeededColumns && size.rows >= kNeededRows; }

// Writing beyond the end fills the gap with white blanks: column 5 of an empty row gives five
// blanks, then the character. A negative column would turn into a huge size in the cast.
void ScreenRow::set(int column, char c, int colour) {
    const auto at = static_cast<std::size_t>(column);
    if (text.size() <= at) {
        text.resize(at + 1, ' ');
        colours.resize(at + 1, kWhite);
    }
    text[at] = c;
    colours[at] = static_cast<unsigned char>(colour);
}

void ScreenRow::cut(int columns) {
    const auto n = static_cast<std::size_t>(columns);
    if (text.size() > n) {
        text.resize(n);
        colours.resize(n);
    }
}

const ScreenRow& ScreenModel::rowAbove() const {
    // Static because a reference to it is returned and must outlive the call.
    static const ScreenRow none;
    return rows_.size() >= 2 ? rows_[rows_.size() - 2] : none;
}

void ScreenModel::newRow() {
    rows_.emplace_back();
    if (rows_.size() > kKeptRows) rows_.pop_front();
}

void ScreenModel::backToRowAbove() {
    // The only row is never removed, since cursorRow needs one to return.
    if (rows_.size() >= 2) rows_.pop_back();
}

std::string ScreenModel::handOverText() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // As many rows as a tall window shows, in what any environment holds
    // (Windows: 32767 characters a variable).
    const std::size_t from = rows_.size() > kHandedRows ? rows_.size() - kHandedRows : 0;
    // At 80 cells a row, 100 rows make 100 * 80 * 3 digits and 99 separators, 24099 characters,
    // which stays under that limit.
    for (std::size_t r = from; r < rows_.size(); ++r) {
        if (r > from) text += '/';
        const ScreenRow& row = rows_[r];
        for (std::size_t c = 0; c < row.text.size(); ++c) {
            // Unsigned, because a byte from 128 up may be negative as a char and would index
            // outside kHex. 'A' (0x41) in colour 14 becomes "41e".
            const auto byte = static_cast<unsigned char>(row.text[c]);
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
            text += kHex[row.colours[c] & 15];
        }
    }
    return text;
}

std::optional<ScreenModel> ScreenModel::fromHandOver(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    ScreenModel model;
    // A new model already holds one empty row, which would otherwise stand above the parsed ones.
    model.rows_.clear();
    for (;;) {
        // Without a further '/' the row runs to the end of the text. Empty text therefore gives
        // one empty row, just what handOverText writes as nothing for a fresh model.
        const std::size_t end = std::min(text.find('/'), text.size());
        const std::string_view cells = text.substr(0, end);
        if (cells.size() % 3 != 0 || cells.size() / 3 > 80 || model.rows_.size() == kKeptRows) return std::nullopt;
        ScreenRow row;
        for (std::size_t i = 0; i < cells.size(); i += 3) {
            const int high = digit(cells[i]), low = digit(cells[i + 1]), colour = digit(cells[i + 2]);
            if (high < 0 || low < 0 || colour < 0) return std::nullopt;
            row.set(static_cast<int>(i / 3), static_cast<char>(high * 16 + low), colour);
        }
        model.rows_.push_back(std::move(row));
        if (end == text.size()) return model;
        text.remove_prefix(end + 1);
    }
}

void paintRows(Terminal& terminal, const std::vector<ScreenRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        forEachRun(rows[i], [&terminal](int colour, std::string_view text) {
            terminal.setColour(colour);
            terminal.put(text);
        });
        // The last row stays open so that the cursor remains behind its text.
        if (i + 1 < rows.size()) terminal.endLine(rows[i].text.size() >= 80);
    }
}

void ScreenModel::paint(Terminal& terminal, int visibleRows, int colour) const {
    terminal.clear();
    // At least one row is taken even for a height of 0 or less, so the cursor's row is always
    // painted. With 30 rows kept and 24 visible, painting starts at index 6.
    const std::size_t shown = std::min(rows_.size(), static_cast<std::size_t>(std::max(visibleRows, 1)));
    paintRows(terminal, std::vector<ScreenRow>(rows_.end() - static_cast<std::ptrdiff_t>(shown), rows_.end()));
    terminal.setColour(colour);
}

std::string windowSizeRow(WindowSize size) {
    std::string row = " This window is " + sizeText(size) + ".";
    // Wide enough for any two sizes of four digits.
    row.resize(32, ' ');
    return row;
}

std::vector<ScreenRow> smallWindowNote(std::string_view programName, WindowSize size, bool offersQuit) {
    const std::string needed = std::to_string(kNeededColumns) + " x " + std::to_string(kNeededRows);
    std::string first = " ";  // built in steps: gcc 12 at -O3 warns falsely of " " + std::string(...)
    first += programName;
    first += " needs a window";
    std::vector<ScreenRow> full = {rowOf({{first, kWhite}}),
                                   rowOf({{" of at least " + needed + " characters.", kWhite}})};
    full.push_back(offersQuit ? rowOf({{" Make it larger, or press", kGreen}, {" Q", kYellow}, {" to quit.", kGreen}})
                              : rowOf({{" Make it larger to go on.", kGreen}}));
    full.push_back(rowOf({{windowSizeRow(size), kWhite}}));
    // Height and width must both fit: four rows, and 36 columns when quitting is offered, more if
    // the program's name makes the first row longer.
    if (size.rows >= 4 && widest(full) <= static_cast<std::size_t>(size.columns)) return full;

    std::vector<ScreenRow> brief = {rowOf({{" Needs " + needed + ".", kWhite}})};
    brief.push_back(offersQuit ? rowOf({{" Press", kGreen}, {" Q", kYellow}, {" to quit.", kGreen}})
                               : rowOf({{" Make it larger.", kGreen}}));
    brief.push_back(rowOf({{" Now " + sizeText(size) + ".", kWhite}}));
    if (size.rows >= 3 && widest(brief) <= static_cast<std::size_t>(size.columns)) return brief;

    ScreenRow least = rowOf({{needed, kWhite}});
    // At 5 columns this leaves "80 x ". The minimum of 1 keeps a negative width from becoming a
    // huge size in cut, which would then shorten nothing.
    least.cut(std::max(size.columns, 1));
    return {least};
}

std::vector<std::string> breakAtBlanks(std::string_view line, int width, int firstRoom) {
    // Rows begin with a blank, so 2 columns are the least that hold a character of a word. With 1,
    // the loop for long words would never shorten the word or end.
    width = std::max(width, 2);
    std::size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    std::size_t end = line.size();
    while (end > lead && line[end - 1] == ' ') --end;

    std::vector<std::string> rows;
    std::string row = lead > 0 ? std::string(line.substr(0, lead)) : std::string(" ");
    std::size_t rowStart = row.size();  // where the row's first word goes
    // Evaluated anew at each use, since the limit changes from firstRoom to width once the first
    // row is stored.
    auto room = [&] { return static_cast<std::size_t>(rows.empty() ? std::clamp(firstRoom, 2, width) : width); };
    auto endRow = [&] {
        rows.push_back(row);
        row.assign(1, ' ');
        rowStart = row.size();
    };
    std::size_t at = lead;
    while (at < end) {
        std::size_t blanks = at;
        while (blanks < end && line[blanks] == ' ') ++blanks;
        std::size_t wordEnd = blanks;
        while (wordEnd < end && line[wordEnd] != ' ') ++wordEnd;
        const std::string_view gap = line.substr(at, blanks - at);
        std::string_view word = line.substr(blanks, wordEnd - blanks);
        at = wordEnd;
        const bool first = row.size() == rowStart;
        // The gap counts only if the word stays on this row; at a break it is dropped. At width 6,
        // "aa bb cc" gives " aa bb" and " cc".
        if (!first && row.size() + gap.size() + word.size() <= room()) {
            row += gap;
            row += word;
            continue;
        }
        if (!first) endRow();
        // A word longer than a whole row: as much as fits, row by row.
        while (row.size() + word.size() > room()) {
            // Leading blanks can fill the first row by themselves; the unsigned subtraction would
            // then wrap, so nothing is taken and the word starts on the next row. At width 4,
            // "abcdefg" becomes " abc", " def" and " g".
            const std::size_t fits = room() > row.size() ? room() - row.size() : 0;
            row += word.substr(0, fits);
            word.remove_prefix(fits);
            endRow();
        }
        row += word;
    }
    // An empty or blank line still yields one row, so callers get at least one.
    if (row.size() > rowStart || rows.empty()) rows.push_back(row);
    return rows;
}
