#include "vterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern "C" {
#include <vterm.h>
}

namespace {

using Clock = std::chrono::steady_clock;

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

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

VtermSession::VtermSession(const std::filesystem::path& folder, const std::string& program)
    : VtermSession(Start(folder, program)) {}

VtermSession::VtermSession(const Start& start) : rows_(start.rows), cols_(start.cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);

    const std::string dir = start.folder.string();
    const std::string path = start.program.find('/') == std::string::npos ? "./" + start.program : start.program;
    std::vector<std::string> argStore = {path};
    argStore.insert(argStore.end(), start.args.begin(), start.args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
    for (const std::string& variable : start.env) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(envStore, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        envStore.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        ::close(master_);
        if (::login_tty(slave_) != 0) ::_exit(126);
        ::ioctl(STDIN_FILENO, TIOCSWINSZ, &size);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The slave stays open here too: the terminal's modes can be read after
    // the program has ended, and its end is learnt from the wait, not from
    // a hang-up.
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    // Answers to the terminal's own reports go back to the program.
    vterm_output_set_callback(vt_, &VtermSession::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

VtermSession::~VtermSession() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (vt_ != nullptr) vterm_free(vt_);
}

void VtermSession::resize(int rows, int cols) {
    // What the program wrote at the old size is read at that size first.
    pump(Ms(0));
    rows_ = rows;
    cols_ = cols;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void VtermSession::onOutput(const char* bytes, std::size_t len, void* user) {
    auto* self = static_cast<VtermSession*>(user);
    while (len > 0) {
        const ssize_t n = ::write(self->master_, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
}

void VtermSession::send(std::string_view keys) {
    const char* p = keys.data();
    std::size_t left = keys.size();
    while (left > 0) {
        const ssize_t n = ::write(master_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pump(Ms(5));
            continue;
        }
        if (n <= 0) throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void VtermSession::pump(Ms timeout) {
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
            vterm_screen_flush_damage(screen_);
        }
    } else if (ready > 0) {
        // POLLHUP without data: nothing more will come; do not spin on it.
        std::this_thread::sleep_for(timeout);
    }
    if (!status_) reap(false);
}

void VtermSession::reap(bool block) {
    int status = 0;
    rusage usage{};
    const pid_t done = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    if (done == pid_) {
        status_ = status;
        exitCpu_ = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    }
}

void VtermSession::settle(Ms quiet, Ms deadline) {
    const auto end = Clock::now() + deadline;
    auto lastData = Clock::now();
    std::size_t seen = output_.size();
    while (Clock::now() < end) {
        pump(Ms(10));
        if (output_.size() != seen) {
            seen = output_.size();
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
    while (output_.empty() && Clock::now() < end) pump(Ms(5));
    return !output_.empty();
}

bool VtermSession::waitForText(std::string_view text, Ms deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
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
        if (cell.width > 1) c += cell.width - 1;
    }
    return out;
}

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

std::optional<int> VtermSession::waitForExit(Ms deadline) {
    const auto end = Clock::now() + deadline;
    while (!status_ && Clock::now() < end) pump(Ms(10));
    // What the program wrote just before its end may still be on its way
    // through the line discipline.
    if (status_) settle(Ms(100), Ms(2000));
    return status_;
}

termios VtermSession::modes() const {
    termios t{};
    if (::tcgetattr(master_, &t) != 0) {
        throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    }
    return t;
}

double VtermSession::cpuSeconds() const {
    if (status_) return exitCpu_;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 0; i < 11 && fields >> field; ++i) {
    }
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double VtermSession::cpuShareOver(Ms span) {
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    pumpFor(span);
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    return cpu / wall;
}

std::string describeStatus(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return std::string("killed by signal ") + ::strsignal(WTERMSIG(*status));
    return "wait status " + std::to_string(*status);
}
