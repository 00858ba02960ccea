#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_lookups.h"
#include "own_path_posix.h"
#include "program_main.h"
#include "terminal_posix.h"
#include "write_step_posix.h"

namespace {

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
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Replaces this process by `program`, taken from the current folder (its
// name matched without regard to case, as the career files are), else from
// `besides`, the running program's folder; one in the folder that cannot be
// started (another system's program, a file without the execute bit) leaves
// the one beside to be tried. `folder`, when not empty, is passed on as the
// other program's FOLDER. `listed`, when set, is the name a listing of the
// folder the run made gives it ("" none), and the folder is not looked at
// again. Returns only when none started, with the reason the first place
// gave as an errno value.
int startProgram(files::FileAccess& files, const std::string& besides, const char* program,
                 const std::optional<std::string>& listed, const std::string& folder) {
    std::vector<std::string> places;
    if (listed) {
        if (!listed->empty()) places.push_back("./" + *listed);
    } else if (exists(std::string("./") + program)) {
        places.push_back(std::string("./") + program);
    } else if (const std::optional<std::string> found = findInFolder(files, program)) {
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

class PosixPlatform final : public Platform {
public:
    void openClosedStandardStreams() override {
        // One look at all three: poll marks a closed descriptor POLLNVAL.
        pollfd standard[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
        if (::poll(standard, 3, 0) < 0) return;
        // In order, so that each open takes the lowest free descriptor: the
        // one being filled. A closed output stays closed to every write
        // (the null device for reading only: EBADF), so that the program
        // learns at once that no one can see it, and runs no question
        // blind; a closed standard error only swallows its lines.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if ((standard[fd].revents & POLLNVAL) == 0) continue;
            const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }

    Disk disk() override { return {*files_, {posix::beginWriteStep, posix::endWriteStep}}; }

    std::vector<std::string> arguments(int argc, char** argv) override {
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    }

    bool writeLines(bool to_standard_error, const std::string& text) override {
        return writeAll(to_standard_error ? STDERR_FILENO : STDOUT_FILENO, text);
    }

    std::optional<int> columnsOf(bool to_standard_error) override {
        const int fd = to_standard_error ? STDERR_FILENO : STDOUT_FILENO;
        winsize size{};
        if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
        return size.ws_col;
    }

    void noteOwnFolder(const char* argv0) override { besides_ = ownProgramFolder(argv0); }

    std::optional<std::string> enterFolder(const std::string& folder) override { return ::enterFolder(folder); }

    std::string currentFolder() override {
        const std::string folder = currentFolderPath();
        return folder.empty() ? "." : folder;  // the other program starts in it all the same
    }

    Terminal& terminal() override {
        if (!terminal_) terminal_.emplace();
        return *terminal_;
    }

    std::optional<std::string> takeVariable(const char* name) override {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        std::string taken(value);
        ::unsetenv(name);
        return taken;
    }

    void setVariable(const char* name, const std::string& value) override {
        if (value.empty()) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value.c_str(), 1);
        }
    }

    void restoreTerminal() override {
        if (terminal_) terminal_->restore();
    }

    int startProgram(Console& console, const Outcome& outcome, const std::string& folder) override {
        const char* program = programStartedBy(outcome.next);
        // The terminal stays without echo through the exec, and the next
        // program learns from the hand-over which modes to put back at its end.
        terminal_->handOver();
        const int error = ::startProgram(*files_, besides_, program, outcome.program_listed, folder);
        terminal_->cancelHandOver();
        reportLine(console, console.column() == 0, notStartedLine(program, std::strerror(error)));
        terminal_->restore();
        return 1;
    }

private:
    const std::unique_ptr<files::FileAccess> files_ = files::makeSystemFileAccess();
    std::string besides_;
    std::optional<PosixTerminal> terminal_;
};

}  // namespace

Platform& systemPlatform() {
    static PosixPlatform platform;
    return platform;
}
