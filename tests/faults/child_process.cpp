#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace faults {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path binaryDir() { return fs::path(TELV_BIN_DIR); }
fs::path transferProgram() { return binaryDir() / "TELVXFR.CCT"; }
fs::path selectorProgram() { return binaryDir() / "TELVORA.EXE"; }

namespace {

[[noreturn]] void childFails(const char* what) {
    const int error = errno;
    const std::string message = std::string("fault test child: ") + what + ": " + std::strerror(error) + "\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(127);
}

// In the child, between fork and exec: a clean signal state, the limits and
// the user the launch asks for, the folder, then the program.
[[noreturn]] void becomeProgram(const Launch& launch) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGXFSZ}) ::signal(sig, SIG_DFL);

    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // a SIGQUIT must not leave a core file in the folder
    if (launch.fileSizeLimit) {
        const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails("setrlimit");
        // A write past the limit then fails with EFBIG; at its default the
        // signal would end a program that does not ignore it itself.
        if (launch.sigxfszIgnored) ::signal(SIGXFSZ, SIG_IGN);
    }
    if (::chdir(launch.folder.c_str()) != 0) childFails("chdir");
    if (launch.unprivileged && ::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            childFails("giving up root");
        }
    }
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> args;
    for (const std::string& a : launch.wrapper) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    childFails("execv");
}

std::string readFileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isInputWaitSyscall(long number) {
    switch (number) {
#ifdef SYS_poll
        case SYS_poll:
#endif
#ifdef SYS_select
        case SYS_select:
#endif
#ifdef SYS_ppoll
        case SYS_ppoll:
#endif
#ifdef SYS_pselect6
        case SYS_pselect6:
#endif
        case SYS_read:
            return true;
        default:
            return false;
    }
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) : pty_(launch.pty), wrapped_(!launch.wrapper.empty()) {
    if (launch.argv.empty()) throw std::invalid_argument("no program to start");
    if (pty_) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(slave_, STDERR_FILENO);
            becomeProgram(launch);
        }
        return;
    }
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        becomeProgram(launch);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    master_ = out[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        const pid_t program = programPid();
        if (wrapped_ && program > 0) ::kill(program, SIGKILL);
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    for (const int fd : {master_, slave_, input_}) {
        if (fd >= 0) ::close(fd);
    }
}

void ChildProcess::send(std::string_view bytes) {
    const int fd = pty_ ? master_ : input_;
    if (fd < 0) return;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pump(Ms(5));
            continue;
        }
        if (n <= 0) return;  // the program is gone
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ChildProcess::closeInput() {
    if (pty_) {
        pump(Ms(0));
        ::close(master_);
        master_ = -1;
        ::close(slave_);
        slave_ = -1;
    } else if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void ChildProcess::pump(Ms wait) {
    if (master_ < 0) {
        if (wait.count() > 0) ::usleep(static_cast<useconds_t>(wait.count() * 1000));
        return;
    }
    pollfd p{master_, POLLIN, 0};
    int timeout = static_cast<int>(wait.count());
    for (;;) {
        const int ready = ::poll(&p, 1, timeout);
        if (ready <= 0) return;
        if ((p.revents & POLLIN) == 0) {
            // Hang-up without data (the pipe's writers are gone): do not spin.
            if (timeout > 0) ::usleep(static_cast<useconds_t>(timeout * 1000));
            return;
        }
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        output_.append(buffer, static_cast<std::size_t>(n));
        timeout = 0;  // take what else is there, then return
    }
}

pid_t ChildProcess::programPid() const {
    if (!wrapped_) return pid_;
    if (program_ > 0) return program_;
    const std::string children =
        readFileText(fs::path("/proc") / std::to_string(pid_) / "task" / std::to_string(pid_) / "children");
    const long first = std::strtol(children.c_str(), nullptr, 10);
    if (first > 0) program_ = static_cast<pid_t>(first);
    return program_;
}

void ChildProcess::reap(bool block) {
    if (status_ || pid_ <= 0) return;
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, block ? 0 : WNOHANG, &usage) == pid_) {
        status_ = status;
        cpu_ = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
}

bool ChildProcess::running() {
    reap(false);
    return !status_;
}

bool ChildProcess::waitForText(std::string_view text, int occurrences, Ms deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        if (countOf(plainOutput(), text) >= occurrences) return true;
        if (Clock::now() >= end) return false;
        reap(false);
        pump(Ms(10));
        if (status_ && countOf(plainOutput(), text) < occurrences) {
            pump(Ms(0));
            return countOf(plainOutput(), text) >= occurrences;
        }
    }
}

std::size_t ChildProcess::unreadInput() const {
    int pending = 0;
    const int fd = pty_ ? slave_ : input_;
    if (fd < 0) return 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0) return 0;
    return static_cast<std::size_t>(pending);
}

bool ChildProcess::blockedReading() const {
    const pid_t program = programPid();
    if (program <= 0) return false;
    const fs::path proc = fs::path("/proc") / std::to_string(program);
    const std::string stat = readFileText(proc / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    if (stat[close + 2] != 'S') return false;
    const std::string call = readFileText(proc / "syscall");
    if (call.empty()) return true;  // not shown here: a sleeping process is taken to wait for input
    char* end = nullptr;
    const long number = std::strtol(call.c_str(), &end, 10);
    if (end == call.c_str()) return false;  // "running"
    return isInputWaitSyscall(number);
}

bool ChildProcess::waitUntilWaiting(Ms deadline) {
    const auto end = Clock::now() + deadline;
    int seen = 0;
    while (Clock::now() < end) {
        pump(Ms(5));
        reap(false);
        if (status_) return false;
        // Several times in a row, so that a program that merely passes
        // through a read on its way is not taken for one that waits.
        if (unreadInput() == 0 && blockedReading()) {
            if (++seen >= 3) return true;
        } else {
            seen = 0;
        }
    }
    return false;
}

void ChildProcess::signal(int sig) {
    if (pid_ <= 0 || status_) return;
    // A tracer passes on what its child gets; it does not take the signal.
    const pid_t program = programPid();
    ::kill(program > 0 ? program : pid_, sig);
}

std::optional<int> ChildProcess::waitForExit(Ms deadline) {
    const auto end = Clock::now() + deadline;
    while (!status_) {
        reap(false);
        if (status_) break;
        if (Clock::now() >= end) return std::nullopt;
        pump(Ms(10));
    }
    pump(Ms(0));
    return status_;
}

termios ChildProcess::modes() const {
    termios t{};
    const int fd = slave_ >= 0 ? slave_ : master_;
    if (fd >= 0) ::tcgetattr(fd, &t);
    return t;
}

std::string ChildProcess::plainOutput() const { return withoutEscapes(output_); }

std::string withoutEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\x1b' && i + 1 < text.size()) {
            const char kind = text[i + 1];
            if (kind == '[') {
                std::size_t j = i + 2;
                while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
                i = j;
            } else if (kind == ']') {
                std::size_t j = i + 2;
                while (j < text.size() && text[j] != '\a' && !(text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\')) ++j;
                i = (j < text.size() && text[j] == '\x1b') ? j + 1 : j;
            } else {
                i += 1;
            }
            continue;
        }
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += '\n';
            continue;
        }
        out += c;
    }
    return out;
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int countOf(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return 0;
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

std::string describeStatus(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return std::string("killed by signal ") + std::to_string(WTERMSIG(*status)) + " (" + ::strsignal(WTERMSIG(*status)) + ")";
    return "raw status " + std::to_string(*status);
}

}  // namespace faults
