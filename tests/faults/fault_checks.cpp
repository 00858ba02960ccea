/*
 * Finds out what the system allows by trying it in a forked child and reading the answer from its
 * exit status, so the test process itself is left unchanged. Tests use the answers to skip cases
 * that cannot run here.
 */
#include "fault_checks.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace faults {

namespace {

// Gives the exit status, or -1 when the fork fails or a signal ends the child. argv[0] must be a
// path, as execv does not search PATH.
int runQuietly(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> findStrace() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/strace";
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        // Tracing may be forbidden (a container without ptrace).
        if (runQuietly({candidate, "-o", "/dev/null", "-qq", "/bin/true"}) == 0) return candidate;
        // Only the first executable strace on the path is tried; if it cannot trace, later folders
        // are not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> usableStrace() {
    static const std::optional<std::string> found = findStrace();
    return found;
}

bool canRunUnprivileged() {
    if (::geteuid() != 0) return true;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    // Groups go first and the user last: after setuid the child would no longer have the right to
    // change its groups.
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace faults
