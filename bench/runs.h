// Running a measured program: under a fresh 80x25 pseudo-terminal as a
// player runs it, or as a plain child (cp); each started through the
// launcher beside the benchmark, so that its peak memory is its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_child.h"

namespace bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what);

// The launcher every measured program is started through (exec_helper.cpp);
// empty: the programs are started directly.
extern std::string execHelper;

// Seconds, as the figures keep them.
double seconds(Clock::duration d);

struct Ended {
    double wall = 0;  // from the start to the end of the process
    double cpu = 0;   // user + system
    long maxRssKiB = 0;
    int status = 0;
};

bool exitedWith(const Ended& e, int code);

// A program under a fresh 80x25 pseudo-terminal, in `folder`.
class PtyRun {
public:
    PtyRun(const std::filesystem::path& folder, const std::vector<std::string>& command);

    pid_t pid() const { return child_.pid(); }
    const std::string& output() const { return child_.output(); }
    // The CPU time the program has used so far, in seconds.
    double cpuSoFar() const { return child_.cpuSecondsSoFar(); }

    void send(std::string_view keys);

    // Reads what the program writes for up to `span`, or until `text` has
    // come (when given) or the program has gone; true when the text came.
    bool pump(Clock::duration span, std::string_view text = {});
    void expect(std::string_view text, const char* where);

    // Reads to the end of the output and waits for the process.
    Ended finish(Clock::duration deadline = std::chrono::seconds(60));
    Ended stop();

    // The last of the output, for a failure message.
    std::string outputEnd() const;

private:
    pty::Child child_;
    std::size_t searched_ = 0;
};

// A plain child process (no terminal), waited for.
Ended runPlain(const std::filesystem::path& folder, const std::vector<std::string>& command);

// The path of an installed program (cp, strace).
std::optional<std::string> findProgram(const char* name);

}  // namespace bench
