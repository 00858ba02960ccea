#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "career_file.h"
#include "program_main.h"
#include "terminal_posix.h"

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string currentFolder() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    std::string folder(cwd);
    std::free(cwd);
    return folder;
}

// Where the running program's own file lies, for the other program that
// was installed beside it. Asked before a FOLDER is entered: a path the
// program was started by may be relative to the folder it was started in.
std::string ownFolder(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return folderOf(std::string(path, static_cast<std::size_t>(n)));
    if (argv0 == nullptr || std::strchr(argv0, '/') == nullptr) return {};
    std::string folder = folderOf(argv0);
    if (folder[0] != '/') {
        const std::string here = currentFolder();
        if (here.empty()) return {};
        folder = here + "/" + folder;
    }
    return folder;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes `folder` the current folder; the reason when it cannot be. Nothing
// is created: a folder that is not there is an error, not made.
std::optional<std::string> enterFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::string(kNoSuchFolder);
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return std::string(kNotAFolder);
    if (::chdir(folder.c_str()) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Replaces this process by `program`, taken from the current folder (its
// name matched without regard to case, as the career files are), else from
// `besides`, the running program's folder; one in the folder that cannot be
// started (another system's program, a file without the execute bit) leaves
// the one beside to be tried. `folder`, when not empty, is passed on as the
// other program's FOLDER. Returns only when none started, with the reason
// the first place gave as an errno value.
int startProgram(const std::string& besides, const char* program, const std::string& folder) {
    std::vector<std::string> places;
    if (exists(std::string("./") + program)) {
        places.push_back(std::string("./") + program);
    } else if (const std::optional<std::string> found = findInFolder(program)) {
        places.push_back("./" + *found);
    }
    const std::string beside = besides + program;
    if (!besides.empty() && exists(beside) && (places.empty() || !sameFile(places.front(), beside))) {
        places.push_back(beside);
    }
    if (places.empty()) places.push_back(std::string("./") + program);  // not there: execv says why
    std::fflush(nullptr);
    int firstError = 0;
    for (std::string& path : places) {
        // Its path as its own name: where there is no /proc, the other
        // program finds its folder by it.
        std::string passedFolder = folder;
        std::vector<char*> args = {path.data()};
        if (!passedFolder.empty()) args.push_back(passedFolder.data());
        args.push_back(nullptr);
        ::execv(path.c_str(), args.data());
        if (firstError == 0) firstError = errno;
    }
    return firstError;
}

}  // namespace

int programMain(int argc, char** argv, const Program& program) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CommandLine line = parseCommandLine(program.syntax, arguments);
    if (const std::optional<Reply> reply = replyWithoutRun(program.syntax, line)) {
        const bool written = writeAll(reply->toStandardError ? STDERR_FILENO : STDOUT_FILENO, reply->text);
        return written || reply->status != 0 ? reply->status : 1;
    }

    const std::string besides = ownFolder(argc > 0 ? argv[0] : nullptr);
    std::string folder;  // the FOLDER to pass on, as an absolute path
    if (line.folder) {
        if (const std::optional<std::string> failed = enterFolder(*line.folder)) {
            writeAll(STDERR_FILENO, folderErrorLine(program.syntax, *line.folder, *failed));
            return 1;
        }
        folder = currentFolder();
        if (folder.empty()) folder.push_back('.');  // the other program starts in it all the same
    }

    PosixTerminal terminal;
    Console console(terminal);
    // What the program that started this one left on the screen.
    if (const char* shown = std::getenv(kScreenVariable)) {
        console.takeOverScreen(shown);
        ::unsetenv(kScreenVariable);
    }
    Outcome outcome;
    if (const std::optional<int> failed = runReportingFailure(console, program, line, outcome)) {
        terminal.restore();
        return *failed;
    }

    if (outcome.next == Next::End) {
        terminal.restore();
        return outcome.status;
    }
    const char* next = outcome.next == Next::StartSelector ? kSelectorProgram : kTransferProgram;
    // The terminal stays without echo through the exec, and the next
    // program learns from the hand-over which modes to put back at its end.
    ::setenv(kScreenVariable, console.screen().handOverText().c_str(), 1);
    terminal.handOver();
    const int error = startProgram(besides, next, folder);
    terminal.keep();
    ::unsetenv(kScreenVariable);
    reportLine(console, console.column() == 0,
               std::string(" ") + next + " could not be started: " + std::strerror(error));
    terminal.restore();
    return 1;
}
