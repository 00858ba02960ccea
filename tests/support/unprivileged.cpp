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
        // A file left with no permission at all is meant to stay unreadable.
        if (e.symlink_status(ec).permissions() == fs::perms::none) continue;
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
#include <cstdio>
#include <filesystem>

// On Windows a file is read-only by its attribute (fs::permissions without
// the write bits sets it), and the attribute binds administrators too: the
// body runs as it is. Wine maps the attribute to the Unix write bits, which
// do not bind root; that is found out here, before the body could pass or
// fail for the wrong reason.
bool runUnprivileged(const std::function<bool()>& body, std::string* why) {
    namespace fs = std::filesystem;
    const fs::path probe = fs::current_path() / "telv-read-only-probe";
    std::error_code ec;
    if (std::FILE* f = std::fopen(probe.string().c_str(), "wb")) std::fclose(f);
    fs::permissions(probe, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    std::FILE* writable = std::fopen(probe.string().c_str(), "r+b");
    if (writable != nullptr) std::fclose(writable);
    fs::permissions(probe, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove(probe, ec);
    if (writable != nullptr) {
        if (why) *why = "a read-only file can be written here (wine run as root?): run the tests as another user";
        return false;
    }
    return body();
}
#endif
