/*
 * Starts a program under a pseudo-terminal or on pipes and lets a test drive it step by step. A
 * launch becomes the child's argument list, streams and a last step before the exec, which sets
 * limits and gives up root. Output is gathered while the waiting methods pump, and text is
 * searched in the whole output so far with its escape sequences removed. Whether the program waits
 * for input is read from /proc, and under a wrapper those lookups and the signals go to the
 * wrapper's first child.
 */
#include "child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "checks.h"

namespace faults {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path binaryDir() { return fs::path(TELV_BIN_DIR); }
fs::path transferProgram() { return binaryDir() / "TELVXFR.CCT"; }
fs::path selectorProgram() { return binaryDir() / "TELVORA.EXE"; }

namespace {

// The launch's limits and user, as the child's last step before the exec.
const char* limitAndUser(const Launch& launch) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // a SIGQUIT must not leave a core file in the folder
    // Soft and hard limit are equal, so a program without privileges cannot raise its own. Limits
    // survive an exec, so a wrapper runs under them too and hands them on to its child.
    if (launch.fileSizeLimit) {
        const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit";
        // A write past the limit then fails with EFBIG; at its default the
        // signal would end a program that does not ignore it itself.
        if (launch.sigxfszIgnored) ::signal(SIGXFSZ, SIG_IGN);
    }
    if (launch.memoryLimit) {
        const rlimit limit{*launch.memoryLimit, *launch.memoryLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return "setrlimit";
    }
    if (launch.unprivileged && ::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        // The order matters: dropping the groups and changing the gid both need root, which setuid
        // gives up for good, so it comes last.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            return "giving up root";
        }
    }
    // Null means that every step succeeded; any other result names the step that failed.
    return nullptr;
}

pty::Start startOf(const Launch& launch) {
    if (launch.argv.empty()) throw std::invalid_argument("no program to start");
    pty::Start start;
    // The wrapper's words come first, so the program and its arguments become the wrapper's last
    // arguments. With no wrapper the list is just argv.
    start.argv = launch.wrapper;
    start.argv.insert(start.argv.end(), launch.argv.begin(), launch.argv.end());
    start.folder = launch.folder;
    start.environment = pty::withVariables(pty::currentEnvironment(), {"TERM=xterm"});
    if (!launch.pty) {
        start.input = pty::Stream::Pipe;
        start.output = pty::Stream::Pipe;
    }
    // The launch is captured by value because the function object outlives this call and its
    // reference parameter.
    start.beforeExec = [launch] { return limitAndUser(launch); };
    return start;
}

std::string readFileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The numbers differ between architectures and some calls do not exist on all of them, hence the
// guards.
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
        case SYS_read: return true;
        default: return false;
    }
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch)
    : child_(startOf(launch)), pty_(launch.pty), wrapped_(!launch.wrapper.empty()) {}

ChildProcess::~ChildProcess() {
    // Killing the wrapper alone could leave the program running. Its pid is looked up while the
    // wrapper still runs, as the /proc entry goes with it.
    if (wrapped_ && child_.running()) {
        const pid_t program = programPid();
        if (program > 0) ::kill(program, SIGKILL);
    }
    // The child itself, with its process group, goes with child_.
}

void ChildProcess::send(std::string_view bytes) { child_.send(bytes); }

void ChildProcess::closeInput() {
    if (pty_) {
        // Takes in output already waiting, which cannot be read once the terminal is closed.
        pump(Ms(0));
        child_.hangUp();
        child_.closeTerminal();
    } else {
        child_.closeInputPipe();
    }
}

void ChildProcess::pump(Ms wait) { child_.pump(wait); }

pid_t ChildProcess::programPid() const {
    if (!wrapped_) return child_.pid();
    if (program_ > 0) return program_;
    const std::string children = readFileText(fs::path("/proc") / std::to_string(child_.pid()) / "task" /
                                              std::to_string(child_.pid()) / "children");
    // The list holds pids separated by spaces: "4321 4330 " gives 4321. An empty list gives 0, so
    // program_ stays -1 and the next call looks again; a pid once found is kept.
    const long first = std::strtol(children.c_str(), nullptr, 10);
    if (first > 0) program_ = static_cast<pid_t>(first);
    return program_;
}

bool ChildProcess::running() { return child_.running(); }

bool ChildProcess::waitForText(std::string_view text, int occurrences, Ms deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        if (countOf(plainOutput(), text) >= occurrences) return true;
        if (Clock::now() >= end) return false;
        // Asked before the pump, so output written just before the end is still read and counted.
        const bool ended = !child_.running();
        pump(Ms(10));
        if (ended && countOf(plainOutput(), text) < occurrences) {
            pump(Ms(0));
            return countOf(plainOutput(), text) >= occurrences;
        }
    }
}

bool ChildProcess::blockedReading() const {
    const pid_t program = programPid();
    if (program <= 0) return false;
    const fs::path proc = fs::path("/proc") / std::to_string(program);
    const std::string stat = readFileText(proc / "stat");
    // The line reads "pid (name) state ...", and the name may itself hold spaces or parentheses.
    // Only the last ')' surely ends it, and the state letter stands two places further: 'S' is an
    // interruptible sleep.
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
        if (!child_.running()) return false;
        // Several times in a row, so that a program that merely passes
        // through a read on its way is not taken for one that waits.
        if (child_.unreadInput() == 0 && blockedReading()) {
            if (++seen >= 3) return true;
        } else {
            seen = 0;
        }
    }
    return false;
}

void ChildProcess::signal(int sig) {
    if (!child_.running()) return;
    // A tracer passes on what its child gets; it does not take the signal.
    const pid_t program = programPid();
    if (program > 0) {
        ::kill(program, sig);
    } else {
        child_.signal(sig);
    }
}

std::optional<int> ChildProcess::waitForExit(Ms deadline) { return child_.waitForExit(deadline); }

termios ChildProcess::modes() const { return child_.modes().value_or(termios{}); }

std::string ChildProcess::plainOutput() const { return withoutEscapes(child_.output()); }

// For example, "\x1b[1mHi\r\n" becomes "Hi\n".
std::string withoutEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\x1b' && i + 1 < text.size()) {
            const char kind = text[i + 1];
            if (kind == '[') {
                std::size_t j = i + 2;
                while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
                // Rests on the final byte, which the loop's own step then passes; an unfinished
                // sequence swallows the rest of the text.
                i = j;
            } else if (kind == ']') {
                std::size_t j = i + 2;
                while (j < text.size() && text[j] != '\a' &&
                       !(text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\'))
                    ++j;
                // This kind ends with BEL or with ESC and a backslash; in the second case i must
                // land on the backslash, or it would show up as text.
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

std::vector<std::string> linesOf(std::string_view text) { return piecesOf(text, '\n'); }

int countOf(std::string_view hay, std::string_view needle) {
    // An empty needle would be found at the same place forever. Matches do not overlap: "aa"
    // counts once in "aaa".
    if (needle.empty()) return 0;
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::string describeStatus(std::optional<int> status) { return pty::describeStatus(status); }

}  // namespace faults
