// A program started for a test or the benchmark as a player's terminal
// starts it: under a pseudo-terminal of its own (of a given size, in its
// default cooked and echoing modes), in a given folder, with a given
// environment and arguments; or with pipes for any of its standard streams.
// The parent types to it, reads what it writes, resizes the window, reads
// the terminal's modes, and waits for its end with a deadline. A child that
// is still running when the object goes is killed with its process group,
// so a program that hangs fails its test instead of the whole run.
//
// Linux only.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pty {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Where one of the child's standard streams goes.
enum class Stream {
    Terminal,  // the pseudo-terminal
    Pipe,      // a pipe of its own to the parent
    AsOutput,  // the errors only: wherever the output goes, in the same order
};

enum class Session {
    // A session of its own, the terminal its controlling terminal, as a
    // login gives: Ctrl+C raises SIGINT, a hang-up SIGHUP.
    Own,
    // A process group of its own in the parent's session: the terminal is
    // not its controlling one, so a stop signal really stops it.
    Parents,
};

struct Start {
    std::vector<std::string> argv;         // argv[0] is the program's path (PATH is not searched)
    std::filesystem::path folder;          // its current folder; empty: the parent's
    std::vector<std::string> environment;  // its whole environment, NAME=value
    int rows = 25;
    int cols = 80;
    Session session = Session::Own;
    Stream input = Stream::Terminal;
    Stream output = Stream::Terminal;
    Stream errors = Stream::AsOutput;
    // Bytes in the terminal's input queue before the program even runs.
    std::string typedAhead;
    // The parent keeps the terminal's own side open, so that its modes and
    // input queue can be read after the program has ended; the end is then
    // learnt from the wait, not from a hang-up. Without it, the output
    // ends when the program (and every child that holds the terminal) has.
    bool keepTerminal = true;
    // The child's last step before the exec, after the folder is entered
    // (limits, giving up root): calls that are safe after fork only. It
    // returns what failed (a literal), or nullptr.
    std::function<const char*()> beforeExec;
};

// This process's environment.
std::vector<std::string> currentEnvironment();
// `environment` with each of `variables` (NAME=value) in place of a
// variable of that name, or added.
std::vector<std::string> withVariables(std::vector<std::string> environment, const std::vector<std::string>& variables);

class Child {
public:
    // Throws std::runtime_error when the terminal, a pipe or the process
    // cannot be made. The child reports a failed exec (or folder) on its
    // errors and ends with 127.
    explicit Child(const Start& start);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool hasTerminal() const { return terminalMade_; }
    Clock::time_point startedAt() const { return startedAt_; }

    // Bytes to the program's input (the keyboard, or its input pipe); false
    // when they could not all be written (nothing reads any more).
    bool send(std::string_view bytes);
    // The terminal hangs up: its master side is closed (its output can no
    // longer be read).
    void hangUp();
    // The parent's own side of the terminal is closed.
    void closeTerminal();
    // The input pipe is closed: the program reads its end.
    void closeInputPipe();
    // How many bytes the program has not read yet of its input.
    std::size_t unreadInput() const;

    // Reads what has come, waiting up to `wait` for the first bytes, then
    // whatever else is there at once; true when any came. With every
    // stream ended it sleeps `wait`, so that a caller's loop does not spin.
    bool pump(Ms wait);
    // The program's output as written (on the terminal, or its output pipe).
    const std::string& output() const { return output_; }
    // Its errors, when they have a pipe of their own.
    const std::string& errors() const { return errors_; }
    // What came on the terminal when the output went to a pipe (echo).
    const std::string& terminalOnly() const { return terminalOnly_; }
    // Whether the output has ended (every writer gone), and when.
    bool outputEnded() const { return outputEndedAt_.has_value(); }
    std::optional<Clock::time_point> outputEndedAt() const { return outputEndedAt_; }
    bool errorsEnded() const;

    // Reaps the child if it has ended (or waits until it has, `block`);
    // true once it has.
    bool reap(bool block = false);
    bool running() { return !reap(); }
    // The raw wait status once the child has been reaped.
    std::optional<int> status() const { return status_; }
    // Reads the output until the child has ended; its raw wait status, or
    // nothing when the deadline passed.
    std::optional<int> waitForExit(Ms deadline);
    // Reads the output until the child stops (its stop status, the child
    // not reaped) or ends (its wait status), or the deadline passes.
    std::optional<int> waitForStop(Ms deadline);
    // The signal to the child alone; SIGKILL to its process group too.
    void signal(int sig);
    // Killed with its process group, and reaped (nothing when it has ended).
    void kill();
    // The resources the child used, once reaped.
    const rusage& usage() const { return usage_; }
    // The processor time (user and system) the reaped child used.
    std::chrono::microseconds cpuTime() const;
    // Its processor time so far, in seconds (the scheduler's nanoseconds
    // where the kernel keeps them): the reaped child's whole.
    double cpuSecondsSoFar() const;

    // The terminal's modes as its line discipline has them now; nothing
    // without a terminal.
    std::optional<termios> modes() const;
    // The terminal's modes as made, before the program ran.
    const termios& modesAtStart() const { return modesAtStart_; }
    // Tells the terminal its window's new size (the program gets SIGWINCH).
    void resize(int rows, int cols);

private:
    bool readFrom(int& fd, std::string& into, bool isOutput);

    pid_t pid_ = -1;
    int master_ = -1;  // the terminal's master side
    int slave_ = -1;   // the parent's own descriptor of the terminal
    int input_ = -1;   // the write end of the input pipe
    int outPipe_ = -1;
    int errPipe_ = -1;
    bool terminalMade_ = false;
    bool outputOnTerminal_ = true;
    termios modesAtStart_{};
    Clock::time_point startedAt_;
    std::optional<Clock::time_point> outputEndedAt_;
    std::string output_;
    std::string errors_;
    std::string terminalOnly_;
    std::optional<int> status_;
    rusage usage_{};
};

// Whether two sets of terminal modes are the same (flags and control
// characters).
bool sameModes(const termios& a, const termios& b);
// Whether a wait status is an exit with `code`.
bool exitedWith(std::optional<int> status, int code);
// A wait status in words, for failure messages.
std::string describeStatus(std::optional<int> status);

}  // namespace pty
