#include "unprivileged.h"

#ifndef _WIN32
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

bool runUnprivileged(const std::function<bool()>& body, std::string* why) {
    if (::geteuid() != 0) return body();
    namespace fs = std::filesystem;
    std::error_code ec;
    // The user must reach the folder; open it up for the test's run.
    fs::permissions(fs::current_path(), fs::perms::all, fs::perm_options::add, ec);
    for (const auto& e : fs::directory_iterator(fs::current_path(), ec)) {
        fs::permissions(e.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add, ec);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (why) *why = "fork failed";
        return false;
    }
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        if (why) *why = "could not give up root";
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#else
bool runUnprivileged(const std::function<bool()>& body, std::string*) { return body(); }
#endif
