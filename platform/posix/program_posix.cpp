#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "career_file.h"
#include "program_main.h"
#include "terminal_posix.h"

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the running program's own file lies, for the other program that
// was installed beside it.
std::string ownFolder(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return folderOf(std::string(path, static_cast<std::size_t>(n)));
    if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr) return folderOf(argv0);
    return {};
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Replaces this process by `program`, taken from the current folder (its
// name matched without regard to case, as the career files are), else from
// beside the running program. Returns only when that failed, with the
// reason as an errno value.
int startProgram(const char* argv0, const char* program) {
    std::string path = std::string("./") + program;
    if (!exists(path)) {
        if (const std::optional<std::string> found = findInFolder(program)) {
            path = "./" + *found;
        } else {
            const std::string folder = ownFolder(argv0);
            if (!folder.empty() && exists(folder + program)) path = folder + program;
        }
    }
    std::fflush(nullptr);
    char* const args[] = {const_cast<char*>(program), nullptr};
    ::execv(path.c_str(), args);
    return errno;
}

}  // namespace

int programMain(int /*argc*/, char** argv, ProgramRun run) {
    PosixTerminal terminal;
    Console console(terminal);
    Outcome outcome;
    if (const std::optional<int> failed = runReportingFailure(console, run, outcome)) {
        terminal.restore();
        return *failed;
    }

    if (outcome.next == Next::End) {
        terminal.restore();
        return outcome.status;
    }
    const char* program = outcome.next == Next::StartSelector ? kSelectorProgram : kTransferProgram;
    // The next program saves the modes it finds as the ones to put back at
    // its end: it must find the terminal as this one found it.
    terminal.restore();
    const int error = startProgram(argv != nullptr ? argv[0] : nullptr, program);
    reportLine(console, console.column() == 0,
               std::string(" ") + program + " could not be started: " + std::strerror(error));
    terminal.restore();
    return 1;
}
