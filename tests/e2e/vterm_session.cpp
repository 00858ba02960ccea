/*
 * Feeds what a child program writes on its pseudo-terminal to libvterm and reads the resulting
 * screen back cell by cell. Output takes one path: pump() has the child collect it, hands libvterm
 * the part beyond shown_, then reaps the child. The waiting methods loop around pump(), while the
 * const readers only look, so they see the screen as of the last pump. In the other direction go
 * the keys from send() and, through onOutput(), libvterm's own answers.
 */
#include "vterm_session.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point in one to four bytes, with six bits in each continuation byte. U+2554
// takes the third branch: 0xE0 | 2, 0x80 | 0x15, 0x80 | 0x14, which is E2 95 94.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A run as a player's terminal starts it: a UTF-8 locale, an xterm, and
// the variables the test adds or changes.
pty::Start ptyStart(const VtermSession::Start& start) {
    pty::Start s;
    // "TELVORA.EXE" becomes "./TELVORA.EXE", a file in the current folder and not a name to look
    // up in PATH; "/bin/sh" stays as it is.
    s.argv = {start.program.find('/') == std::string::npos ? "./" + start.program : start.program};
    s.argv.insert(s.argv.end(), start.args.begin(), start.args.end());
    s.folder = start.folder;
    s.environment = pty::withVariables({"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"},
                                       start.env);
    s.rows = start.rows;
    s.cols = start.cols;
    return s;
}

}  // namespace

VtermSession::VtermSession(const std::filesystem::path& folder, const std::string& program)
    : VtermSession(Start(folder, program)) {}

// The child starts before libvterm is set up. With shown_ still 0 at the first pump, the screen
// nevertheless gets its output from the first byte.
VtermSession::VtermSession(const Start& start) : rows_(start.rows), cols_(start.cols), child_(ptyStart(start)) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    // Answers to the terminal's own reports go back to the program.
    vterm_output_set_callback(vt_, &VtermSession::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

VtermSession::~VtermSession() {
    child_.kill();
    if (vt_ != nullptr) vterm_free(vt_);
}

void VtermSession::resize(int rows, int cols) {
    // What the program wrote at the old size is read at that size first.
    pump(Ms(0));
    // findRow(), dump() and cells() take their bounds from these two, so they must change together
    // with libvterm's size.
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    child_.resize(rows, cols);
}

// libvterm calls this from inside vterm_input_write(), so during pump(). A failed write goes
// unreported, since an exception would have to unwind through C code.
void VtermSession::onOutput(const char* bytes, std::size_t len, void* user) {
    static_cast<VtermSession*>(user)->child_.send(std::string_view(bytes, len));
}

void VtermSession::send(std::string_view keys) {
    if (!child_.send(keys)) throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
}

void VtermSession::pump(Ms timeout) {
    child_.pump(timeout);
    const std::string& output = child_.output();
    // With 100 bytes collected and 60 shown, the 40 from offset 60 on are written. An escape
    // sequence cut off at the end is completed by the next pump, as libvterm keeps its parser
    // state.
    if (output.size() > shown_) {
        vterm_input_write(vt_, output.data() + shown_, output.size() - shown_);
        vterm_screen_flush_damage(screen_);
        shown_ = output.size();
    }
    child_.reap();
}

void VtermSession::settle(Ms quiet, Ms deadline) {
    const auto end = Clock::now() + deadline;
    auto lastData = Clock::now();
    std::size_t seen = output().size();
    while (Clock::now() < end) {
        pump(Ms(10));
        if (output().size() != seen) {
            // New output restarts the quiet time: with `quiet` at 150 ms and the last bytes 40 ms
            // in, the return comes about 190 ms in.
            seen = output().size();
            lastData = Clock::now();
        } else if (Clock::now() - lastData >= quiet) {
            return;
        }
    }
}

void VtermSession::pumpFor(Ms span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) pump(Ms(10));
}

bool VtermSession::waitForOutput(Ms deadline) {
    const auto end = Clock::now() + deadline;
    while (output().empty() && Clock::now() < end) pump(Ms(5));
    return !output().empty();
}

bool VtermSession::waitForText(std::string_view text, Ms deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        // Looked at before the clock, so the result of the last pump still counts. Text left over
        // from an earlier screen matches too.
        if (findRow(text) >= 0) return true;
        if (Clock::now() >= end) return false;
        pump(Ms(10));
    }
}

bool VtermSession::waitForRow(int r, std::string_view text, Ms deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        if (row(r).compare(0, text.size(), text) == 0) return true;
        if (Clock::now() >= end) return false;
        pump(Ms(10));
    }
}

std::string VtermSession::cells(int r, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count && c < cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        if (cell.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(out, cell.chars[i]);
        // A double-width character at column 10 also covers column 11: c goes to 11 here and to 12
        // in the loop, so its second half adds nothing.
        if (cell.width > 1) c += cell.width - 1;
    }
    return out;
}

// Fixed at 80 cells, so findRow(), waitForRow() and rowTrimmed() do not see text further right;
// dump() does.
std::string VtermSession::row(int r) const { return cells(r, 0, kCols); }

std::string VtermSession::fullRow(int r) const { return cells(r, 0, cols_); }

std::string VtermSession::rowTrimmed(int r) const {
    std::string out = row(r);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

int VtermSession::findRow(std::string_view text) const {
    for (int r = 0; r < rows_; ++r) {
        if (row(r).find(text) != std::string::npos) return r;
    }
    return -1;
}

std::string VtermSession::dump() const {
    std::ostringstream out;
    out << "\n--- screen (cursor at row " << cursor().first << ", column " << cursor().second << ") ---\n";
    for (int r = 0; r < rows_; ++r) {
        std::string shown = fullRow(r);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        out << (r < 10 ? " " : "") << r << "|" << shown << "\n";
    }
    return out.str();
}

int VtermSession::fg(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    // An RGB colour gives -1 as well, so -1 alone does not prove the default colour.
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
    return cell.fg.indexed.idx;
}

bool VtermSession::bold(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    return cell.attrs.bold != 0;
}

std::pair<int, int> VtermSession::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

// The final settle() comes on top of `deadline` and can add up to two seconds.
std::optional<int> VtermSession::waitForExit(Ms deadline) {
    const auto end = Clock::now() + deadline;
    while (!exited() && Clock::now() < end) pump(Ms(10));
    // What the program wrote just before its end may still be on its way
    // through the line discipline.
    if (exited()) settle(Ms(100), Ms(2000));
    return status();
}

termios VtermSession::modes() const {
    const std::optional<termios> modes = child_.modes();
    if (!modes) throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    return *modes;
}

double VtermSession::cpuSeconds() const { return child_.cpuSecondsSoFar(); }

double VtermSession::cpuShareOver(Ms span) {
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    pumpFor(span);
    const double cpu = cpuSeconds() - cpuBefore;
    // Measured, not taken from `span`, because the last pump can run past it. 0.025 s of CPU over
    // 0.5 s gives 0.05.
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    return cpu / wall;
}

std::string describeStatus(std::optional<int> status) { return pty::describeStatus(status); }
