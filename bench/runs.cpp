/*
 * Starts a program under a pseudo-terminal (PtyRun) or plainly (runPlain) and returns its times,
 * peak memory and wait status as an Ended. A PtyRun is driven by send and expect and closed by
 * finish or stop, which reaps the child. Both ways start through launched and throw through fail
 * when a system call fails.
 */
#include "runs.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {

// Empty means that programs are started directly. main sets it before the first run.
std::string execHelper;

void fail(const std::string& what) { throw std::runtime_error(what); }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The helper replaces itself with the program by execv, so the process waited for is still the one
// measured.
std::vector<std::string> launched(const std::vector<std::string>& command) {
    std::vector<std::string> args;
    if (!execHelper.empty()) args.push_back(execHelper);
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// Keeps the status as wait4 gives it; exitedWith decodes it. On Linux ru_maxrss is in KiB.
Ended endedOf(double wall, const rusage& usage, int status) {
    Ended e;
    e.wall = wall;
    e.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    e.maxRssKiB = usage.ru_maxrss;
    e.status = status;
    return e;
}

pty::Start ptyStart(const fs::path& folder, const std::vector<std::string>& command) {
    pty::Start start;
    start.argv = launched(command);
    start.folder = folder;
    start.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
    // The end of the output tells when the program has ended.
    start.keepTerminal = false;
    return start;
}

}  // namespace

bool exitedWith(const Ended& e, int code) { return WIFEXITED(e.status) && WEXITSTATUS(e.status) == code; }

PtyRun::PtyRun(const fs::path& folder, const std::vector<std::string>& command) : child_(ptyStart(folder, command)) {}

void PtyRun::send(std::string_view keys) {
    if (!child_.send(keys)) fail(std::string("writing to the pseudo-terminal: ") + std::strerror(errno));
}

// An empty text just lets the span pass. The text is looked for before the end of the output is
// tested, so a match in the last output still counts.
bool PtyRun::pump(Clock::duration span, std::string_view text) {
    const Clock::time_point until = Clock::now() + span;
    for (;;) {
        if (!text.empty() && output().find(text, searched_) != std::string::npos) {
            // Later searches start after all output received so far, so an old prompt cannot
            // answer for a new one. After a miss the mark stays, and a text arriving in two pieces
            // is found.
            searched_ = output().size();
            return true;
        }
        if (child_.outputEnded()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        child_.pump(left);
    }
}

std::string PtyRun::outputEnd() const {
    const std::string& out = output();
    return out.substr(out.size() > 600 ? out.size() - 600 : 0);
}

void PtyRun::expect(std::string_view text, const char* where) {
    if (!pump(std::chrono::seconds(10), text)) {
        fail(std::string("no \"") + std::string(text) + "\" " + where + "; the output ends:\n" + outputEnd());
    }
}

Ended PtyRun::finish(Clock::duration deadline) {
    // Reading on keeps the program from blocking on a full terminal before it can end.
    pump(deadline);
    if (!child_.reap(true)) fail(std::string("wait4: ") + std::strerror(errno));
    // Every end of the terminal closed: the program had ended then.
    const Clock::time_point endedAt = child_.outputEndedAt().value_or(Clock::now());
    return endedOf(seconds(endedAt - child_.startedAt()), child_.usage(), *child_.status());
}

Ended PtyRun::stop() {
    child_.signal(SIGTERM);
    return finish(std::chrono::seconds(5));
}

Ended runPlain(const fs::path& folder, const std::vector<std::string>& command) {
    const std::vector<std::string> args = launched(command);
    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the exec.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point started = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The names in the command are relative to the folder. The child leaves by _exit, so the
        // parent's buffered output is not written twice; 126 and 127 then fail the caller's check
        // for 0.
        if (::chdir(folder.c_str()) != 0) _exit(126);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    rusage usage{};
    int status = 0;
    if (::wait4(pid, &status, 0, &usage) != pid) fail(std::string("wait4: ") + std::strerror(errno));
    return endedOf(seconds(Clock::now() - started), usage, status);
}

// Returns a full path, since execv does not search PATH.
std::optional<std::string> findProgram(const char* name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

}  // namespace bench
