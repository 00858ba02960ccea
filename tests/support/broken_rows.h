// The program's own long lines are broken at blanks into rows that each
// start with a blank: for a test that looks for such a line's text, the
// rows joined again.
#pragma once

#include <string>
#include <vector>

// `rows` without their trailing blanks; the lines they show, one a line
// ('\n' between). A row goes on from the one above when its first word
// would not have fitted there (the break of a broken line), or when the
// row above is a full one of 80 columns.
inline std::string joinBrokenRows(const std::vector<std::string>& rows, std::size_t width = 80) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        if (i > 0) {
            const std::string& above = rows[i - 1];
            const std::size_t word = row.find(' ', 1);
            const std::size_t wordLength = (word == std::string::npos ? row.size() : word) - 1;
            if (above.size() >= width) {
                out += row;
                continue;
            }
            if (!row.empty() && row[0] == ' ' && row.size() > 1 && row[1] != ' ' && !above.empty() &&
                above.size() + 1 + wordLength > width) {
                out += row;
                continue;
            }
            out += '\n';
        }
        out += row;
    }
    return out;
}
