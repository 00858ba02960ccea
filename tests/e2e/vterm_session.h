// One run of a built program under a pseudo-terminal (of 80x25 cells unless
// asked otherwise, and resizable), its output read back through libvterm at
// the terminal's size: screen rows as UTF-8, cell colours, the cursor, the
// terminal modes the program leaves behind, its CPU use and its exit
// status. The child is killed when the session ends, so a program that
// hangs fails its test instead of the whole run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_child.h"

struct VTerm;
struct VTermScreen;

class VtermSession {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    // Starts `program` (a file name in `folder`) with `folder` as the current
    // folder, in a fresh pseudo-terminal in its default (cooked, echoing)
    // modes.
    VtermSession(const std::filesystem::path& folder, const std::string& program);

    struct Start {
        Start(std::filesystem::path folder_, std::string program_, int rows_ = kRows, int cols_ = kCols)
            : folder(std::move(folder_)), program(std::move(program_)), rows(rows_), cols(cols_) {}
        std::filesystem::path folder;  // the current folder of the run
        std::string program;           // a file name in `folder`, or a path
        int rows;
        int cols;
        std::vector<std::string> args;  // after the program's name
        std::vector<std::string> env;   // NAME=value, added to the environment or in place of a default
    };
    explicit VtermSession(const Start& start);

    // Resizes the terminal (the program gets SIGWINCH) and the screen read.
    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    ~VtermSession();
    VtermSession(const VtermSession&) = delete;
    VtermSession& operator=(const VtermSession&) = delete;

    pid_t pid() const { return child_.pid(); }

    // Bytes as a keyboard sends them: "s", "\r", "\x1bOS" (F4), "\x1b[A" (Up).
    void send(std::string_view keys);

    // Reads output until none has come for `quiet`, or `deadline` has passed.
    void settle(Ms quiet = Ms(150), Ms deadline = Ms(5000));
    // Reads output until `text` stands on the screen (within one row).
    bool waitForText(std::string_view text, Ms deadline = Ms(5000));
    // Reads output until row `row` begins with `text`.
    bool waitForRow(int row, std::string_view text, Ms deadline = Ms(5000));
    // Reads output until the program's first bytes have come.
    bool waitForOutput(Ms deadline = Ms(5000));
    // Reads output for `span`, whatever comes.
    void pumpFor(Ms span);

    // A screen row as UTF-8, its first 80 cells (an empty cell is a blank).
    std::string row(int r) const;
    // All the row's cells, however wide the terminal.
    std::string fullRow(int r) const;
    // The row without its trailing blanks.
    std::string rowTrimmed(int r) const;
    // The row's cells from `col` on, `count` of them.
    std::string cells(int r, int col, int count) const;
    // The first row that holds `text`, or -1.
    int findRow(std::string_view text) const;
    // The whole screen, one line per row with its number, for failure messages.
    std::string dump() const;

    // The palette index of a cell's foreground colour, -1 for the default.
    int fg(int r, int c) const;
    bool bold(int r, int c) const;
    // Row and column of the cursor.
    std::pair<int, int> cursor() const;

    // Waits for the program (the process, whichever program it has become)
    // to end; the raw wait status, or nothing when the deadline passed.
    std::optional<int> waitForExit(Ms deadline = Ms(10000));
    bool exited() const { return child_.status().has_value(); }
    std::optional<int> status() const { return child_.status(); }

    // The modes of the terminal as the program's line discipline has them.
    termios modes() const;
    // The child's CPU time so far (user + system), in seconds.
    double cpuSeconds() const;
    // The share of one CPU that the child used over `span` of wall time,
    // while its output is read on.
    double cpuShareOver(Ms span);

    // Everything the program has written, as bytes.
    const std::string& output() const { return child_.output(); }

private:
    void pump(Ms timeout);
    static void onOutput(const char* bytes, std::size_t len, void* user);

    int rows_ = kRows;
    int cols_ = kCols;
    pty::Child child_;
    std::size_t shown_ = 0;  // how much of the output the screen has read
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// Text for a failed expectation: the wait status in words.
std::string describeStatus(std::optional<int> status);
