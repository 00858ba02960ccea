#include "fault_run.h"

#include <signal.h>

#include <algorithm>
#include <cstring>


namespace faults {

namespace fs = std::filesystem;

Launch transferLaunch(const fs::path& folder, bool pty) {
    Launch launch;
    launch.argv = {transferProgram().string()};
    launch.folder = folder;
    launch.pty = pty;
    return launch;
}

std::size_t keysBefore(std::size_t question) {
    std::size_t n = 0;
    for (std::size_t q = 0; q < question && q < wholeRun().size(); ++q) n += wholeRun()[q].keys.size();
    return n;
}

::testing::AssertionResult answerUpTo(ChildProcess& child, std::size_t to, std::size_t from) {
    std::string keys;
    for (std::size_t q = from; q < to; ++q) keys += wholeRun()[q].keys;
    child.send(keys);
    if (to >= wholeRun().size()) return ::testing::AssertionSuccess();
    const Question& asked = wholeRun()[to];
    if (!child.waitForText(asked.marker, asked.markerCount)) {
        return ::testing::AssertionFailure() << "the question \"" << asked.name << "\" was not shown ("
                                             << describeStatus(child.status()) << "); output:\n"
                                             << child.plainOutput();
    }
    if (!child.waitUntilWaiting()) {
        return ::testing::AssertionFailure()
               << "the program did not wait at \"" << asked.name << "\" (" << describeStatus(child.status()) << ")";
    }
    return ::testing::AssertionSuccess();
}

std::string signalName(int sig) {
    if (sig == SIGRTMIN) return "SIGRTMIN";
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        case SIGTERM: return "SIGTERM";
        case SIGQUIT: return "SIGQUIT";
        case SIGUSR1: return "SIGUSR1";
        case SIGUSR2: return "SIGUSR2";
        case SIGALRM: return "SIGALRM";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGVTALRM: return "SIGVTALRM";
        case SIGPROF: return "SIGPROF";
        case SIGTSTP: return "SIGTSTP";
        case SIGCONT: return "SIGCONT";
        default: return "signal" + std::to_string(sig);
    }
}

}  // namespace faults
