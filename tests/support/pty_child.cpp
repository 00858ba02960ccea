/*
 * Runs a program as a child process on a pseudo-terminal, on pipes or on a mix of both, and lets a
 * test type to it, collect its output, signal it and learn how it ended. The constructor sets up
 * the streams, forks and executes. From then on pump() is the one place where output is read, and
 * the waiting methods call it between their checks, so that the child is not held up by a full
 * pipe. A descriptor of -1 means closed or never opened, and status_ is set once the child has
 * been reaped.
 */
#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pty.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pty {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// In the child after fork: one line on its errors, and the end.
[[noreturn]] void childFails(const char* what) {
    // The error is saved before another call can change it. The message goes out by plain write
    // and the process ends by _exit, so that stream buffers copied by the fork are not flushed a
    // second time.
    const int error = errno;
    const char* reason = std::strerror(error);
    const char* parts[] = {"child of the test: ", what, ": ", reason, "\n"};
    for (const char* p : parts) (void)!::write(STDERR_FILENO, p, std::strlen(p));
    ::_exit(127);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // The -1 makes a second close harmless and is what the other methods test for.
    fd = -1;
}

// Close-on-exec keeps the pipe's own descriptors out of the started program. If it inherited the
// writing end of its input, it would never see that input end.
void makePipe(int ends[2]) {
    if (::pipe(ends) != 0) fail("pipe");
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

void sleepFor(Ms wait) {
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

}  // namespace

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    return environment;
}

std::vector<std::string> withVariables(std::vector<std::string> environment,
                                       const std::vector<std::string>& variables) {
    for (const std::string& variable : variables) {
        // The name keeps its '=', so that "A=1" replaces "A=0" but leaves "AB=2" alone.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(variable);
    }
    return environment;
}

Child::Child(const Start& start) {
    if (start.argv.empty()) throw std::invalid_argument("no program to start");
    const bool terminal = start.input == Stream::Terminal || start.output == Stream::Terminal ||
                          start.errors == Stream::Terminal;
    outputOnTerminal_ = start.output == Stream::Terminal;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (terminal) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(start.rows);
        size.ws_col = static_cast<unsigned short>(start.cols);
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        terminalMade_ = true;
        ::tcgetattr(slave_, &modesAtStart_);
        // Written before the fork, so the bytes already wait in the terminal when the program
        // starts. No input pipe exists yet, so send() writes to the master side.
        if (!start.typedAhead.empty() && !send(start.typedAhead)) fail("typing ahead");
    }
    if (start.input == Stream::Pipe) makePipe(in);
    if (start.output == Stream::Pipe) makePipe(out);
    if (start.errors == Stream::Pipe) makePipe(err);

    // Everything the child needs is made before the fork.
    std::vector<std::string> argStore = start.argv;
    // These pointers lead into argStore, which must stay unchanged until the exec; envp relies on
    // envStore in the same way.
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = start.environment;
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folder = start.folder.string();

    startedAt_ = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Only a session leader without a terminal can take one as its controlling terminal, hence
        // setsid first. In the other case the child gets a process group of its own, which kill()
        // can reach as a whole.
        if (terminal && start.session == Session::Own) {
            ::setsid();
            if (::ioctl(slave_, TIOCSCTTY, 0) != 0) childFails("taking the terminal");
        } else {
            ::setpgid(0, 0);
        }
        auto fdOf = [&](Stream s, int pipeEnd) { return s == Stream::Terminal ? slave_ : pipeEnd; };
        // Kept because errors may go to the same place as the output. The copies made by dup2 lack
        // the close-on-exec flag, so the three standard streams survive the exec while the
        // originals close.
        const int outFd = fdOf(start.output, out[1]);
        ::dup2(fdOf(start.input, in[0]), STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(start.errors == Stream::AsOutput ? outFd : fdOf(start.errors, err[1]), STDERR_FILENO);
        // A clean signal state, as a shell gives a program it starts.
        sigset_t none;
        // A blocked or ignored signal stays so across exec; without the reset the program would
        // inherit the state of the test process.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ, SIGCHLD}) {
            ::signal(sig, SIG_DFL);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) childFails("entering the folder");
        if (start.beforeExec) {
            // A null result means success; otherwise it is the text that names the failed step.
            if (const char* failed = start.beforeExec()) childFails(failed);
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed, since on success it does not return.
        childFails("exec");
    }
    // The parent's ends: the child's are its own now.
    closeFd(in[0]);
    // While the parent held a writing end itself, reading the pipe would never report its end.
    closeFd(out[1]);
    closeFd(err[1]);
    input_ = in[1];
    outPipe_ = out[0];
    errPipe_ = err[0];
    // An open slave side here also keeps the master from reporting the end of output after the
    // child has gone, so it stays open only on request.
    if (!start.keepTerminal) closeFd(slave_);
}

// The child is killed and reaped before the descriptors close, so no process or zombie outlives
// the object.
Child::~Child() {
    kill();
    for (int* fd : {&master_, &slave_, &input_, &outPipe_, &errPipe_}) closeFd(*fd);
}

// An input pipe takes precedence over the terminal. A write may take only part of the bytes, so
// the loop goes on with the rest; a full descriptor in non-blocking mode is polled for up to 5 ms
// and tried again.
bool Child::send(std::string_view bytes) {
    const int fd = input_ >= 0 ? input_ : master_;
    if (fd < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 5);
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// With the master side gone, the system hangs up the terminal: the session that it controls gets
// SIGHUP.
void Child::hangUp() { closeFd(master_); }

void Child::closeTerminal() { closeFd(slave_); }

void Child::closeInputPipe() { closeFd(input_); }

// For a terminal the count comes from the slave side, so it is 0 once that side is closed,
// whatever is still pending.
std::size_t Child::unreadInput() const {
    const int fd = input_ >= 0 ? input_ : slave_;
    int pending = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &pending) != 0) return 0;
    return static_cast<std::size_t>(pending);
}

// Also true when the errors never had a pipe of their own.
bool Child::errorsEnded() const { return errPipe_ < 0; }

// One read of `fd` into `into`; false when the stream has ended (its
// descriptor is then closed, and for the output the time kept).
bool Child::readFrom(int& fd, std::string& into, bool isOutput) {
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // The end of a pipe, or EIO: every holder of the terminal's other side
    // has closed it.
    closeFd(fd);
    if (isOutput && !outputEndedAt_) outputEndedAt_ = Clock::now();
    return false;
}

// Only the first poll waits, for at most `wait`; later rounds take what is already there and stop
// when nothing is left. The result tells whether any bytes came, not whether streams are still
// open.
bool Child::pump(Ms wait) {
    bool came = false;
    int timeout = static_cast<int>(wait.count());
    for (;;) {
        pollfd p[3];
        std::string* into[3];
        int* fds[3];
        bool isOutput[3];
        nfds_t n = 0;
        auto watch = [&](int& fd, std::string& buffer, bool output) {
            if (fd < 0) return;
            p[n] = pollfd{fd, POLLIN, 0};
            into[n] = &buffer;
            fds[n] = &fd;
            isOutput[n] = output;
            ++n;
        };
        watch(master_, outputOnTerminal_ ? output_ : terminalOnly_, outputOnTerminal_);
        watch(outPipe_, output_, true);
        watch(errPipe_, errors_, false);
        if (n == 0) {
            // After hangUp() no read can notice the end of the terminal's output, so its time is
            // noted here.
            if (master_ < 0 && outputOnTerminal_ && !outputEndedAt_) outputEndedAt_ = Clock::now();
            // With nothing left to poll, the sleep keeps the loops of the waiting methods from
            // spinning.
            sleepFor(Ms(timeout));
            return came;
        }
        const int ready = ::poll(p, n, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return came;
        bool open = false;
        for (nfds_t i = 0; i < n; ++i) {
            if (p[i].revents == 0) {
                open = true;
                continue;
            }
            const std::size_t before = into[i]->size();
            if (readFrom(*fds[i], *into[i], isOutput[i])) open = true;
            // The sizes are compared because readFrom() also returns true for an interrupted read
            // that brought nothing.
            came = came || into[i]->size() != before;
        }
        if (!open) return came;  // the last stream has just ended
        timeout = 0;             // take what else is there, then return
    }
}

// A child can be waited for only once, so the stored status answers later calls. The same wait
// fills usage_, from which cpuTime() is computed.
bool Child::reap(bool block) {
    if (status_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    for (;;) {
        const pid_t done = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage_);
        if (done < 0 && errno == EINTR) continue;
        if (done == pid_) status_ = status;
        return status_.has_value();
    }
}

std::optional<int> Child::waitForExit(Ms deadline) {
    const auto end = Clock::now() + deadline;
    // Pumping between the checks matters: a child blocked on a full pipe could not reach its exit.
    while (!reap()) {
        if (Clock::now() >= end) return std::nullopt;
        pump(Ms(10));
    }
    // Takes what the child wrote between the last pump and its exit.
    pump(Ms(0));
    return status_;
}

std::optional<int> Child::waitForStop(Ms deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        if (status_) return status_;
        int status = 0;
        const pid_t done = ::wait4(pid_, &status, WNOHANG | WUNTRACED, &usage_);
        if (done == pid_) {
            // A stop is returned but not stored, because the child still lives and must remain
            // open to signals and a later wait. An exit is stored, as reap() would do it.
            if (!WIFSTOPPED(status)) status_ = status;
            pump(Ms(0));
            return status;
        }
        if (Clock::now() >= end) return std::nullopt;
        pump(Ms(10));
    }
}

void Child::signal(int sig) {
    // After reaping, the system may give the same pid to another process, so nothing is sent any
    // more.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, sig);
}

// The negative pid reaches the whole group, including processes the child started; the plain one
// covers a child that has not yet made its group. The blocking reap can follow because SIGKILL
// cannot be caught or ignored.
void Child::kill() {
    if (pid_ <= 0 || status_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
}

std::chrono::microseconds Child::cpuTime() const {
    return std::chrono::seconds(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
           std::chrono::microseconds(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec);
}

double Child::cpuSecondsSoFar() const {
    // A reaped child has no /proc entry left, so its time comes from usage_.
    if (status_) return std::chrono::duration<double>(cpuTime()).count();
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream schedstat(proc + "/schedstat");
    unsigned long long ns = 0;
    if (schedstat >> ns) return static_cast<double>(ns) / 1e9;
    std::ifstream in(proc + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' is sought because the program's name stands in parentheses and may itself hold
    // blanks or parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // After the name: the state, fields 4 to 13, then utime and stime.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11 && fields >> field; ++i) {
    }
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    // Both times are in clock ticks: 150 ticks at 100 a second make 1.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<termios> Child::modes() const {
    const int fd = slave_ >= 0 ? slave_ : master_;
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) return std::nullopt;
    return t;
}

void Child::resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // When the size really changes, the system sends SIGWINCH to the terminal's foreground group.
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

bool sameModes(const termios& a, const termios& b) {
    // Compared field by field, since the bytes of the whole structure could differ in padding
    // alone.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool exitedWith(std::optional<int> status, int code) {
    // The status is the raw one from the wait, where exit code 3 is stored as 768 on Linux. The
    // exit code has a meaning only after WIFEXITED, so a killed child matches no code.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

std::string describeStatus(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) {
        return "killed by signal " + std::to_string(WTERMSIG(*status)) + " (" + ::strsignal(WTERMSIG(*status)) + ")";
    }
    if (WIFSTOPPED(*status)) return "stopped by signal " + std::to_string(WSTOPSIG(*status));
    return "wait status " + std::to_string(*status);
}

}  // namespace pty
