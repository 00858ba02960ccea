// One run of a built program for the fault tests: under a pseudo-terminal
// (pty_child.h) or with pipes for its input and output, in a folder of its own,
// optionally with a file-size limit, without root's privileges, or wrapped
// in another program (strace). The test types keys, waits until the program
// waits for the next one, sends signals, closes the input, and reads the
// exit status and the terminal modes the program leaves behind.
//
// A child that is still running when the object goes is killed, so a hung
// program fails its test instead of the whole suite.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_child.h"

namespace faults {

using Ms = std::chrono::milliseconds;

// Where this build put TELVORA.EXE and TELVXFR.CCT.
std::filesystem::path binaryDir();
std::filesystem::path transferProgram();
std::filesystem::path selectorProgram();

struct Launch {
    std::vector<std::string> argv;        // argv[0] is the program's path
    std::filesystem::path folder;         // the current folder of the run
    bool pty = true;                      // else: pipes
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE
    std::optional<rlim_t> memoryLimit;    // RLIMIT_AS: the most memory the program may map
    bool sigxfszIgnored = true;           // with the limit: SIGXFSZ ignored, else at its default
    bool unprivileged = false;            // give up root (uid/gid 65534) before the exec
    // A program that runs the one under test as its child (strace and its
    // options); the signals, the waits and the modes then concern that child.
    std::vector<std::string> wrapper;
};

class ChildProcess {
public:
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child_.pid(); }
    // The program under test: the child itself, or the wrapper's child
    // (-1 while the wrapper has not started it yet).
    pid_t programPid() const;

    // Keys as a keyboard (or a pipe) delivers them.
    void send(std::string_view bytes);
    // The end of the input: the pipe closed, or the terminal hung up (the
    // pty's master closed).
    void closeInput();

    // Reads output until `text` has appeared `occurrences` times in it
    // (escape sequences taken out), or the deadline passes.
    bool waitForText(std::string_view text, int occurrences = 1, Ms deadline = Ms(8000));
    // Reads output until the program is blocked waiting for input with no
    // input left unread: it waits at a question.
    bool waitUntilWaiting(Ms deadline = Ms(8000));

    void signal(int sig);

    // Reads output until the child has ended; its raw wait status, or
    // nothing when the deadline passed.
    std::optional<int> waitForExit(Ms deadline = Ms(8000));
    std::optional<int> status() const { return child_.status(); }
    // Whether the child is still running (it is reaped when not).
    bool running();
    // The processor time (user and system) the child used, once it has ended.
    std::chrono::microseconds cpuTime() const { return child_.cpuTime(); }

    // The pty's modes as the line discipline has them now.
    termios modes() const;

    // Everything the program wrote, as written.
    const std::string& output() const { return child_.output(); }
    // The output with escape sequences taken out, CR LF as LF.
    std::string plainOutput() const;

private:
    void pump(Ms wait);
    bool blockedReading() const;

    pty::Child child_;
    bool pty_ = true;
    bool wrapped_ = false;
    mutable pid_t program_ = -1;
};

// The text with CSI and other escape sequences taken out, CR LF as LF.
std::string withoutEscapes(std::string_view text);
// The lines of a text, without their ends.
std::vector<std::string> linesOf(std::string_view text);
// How often `needle` appears in `hay`.
int countOf(std::string_view hay, std::string_view needle);

// A description of a wait status, for failure messages.
std::string describeStatus(std::optional<int> status);

}  // namespace faults
