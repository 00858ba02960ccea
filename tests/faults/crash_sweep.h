// A whole run of a built program killed (SIGKILL: the task manager, the
// out-of-memory killer, a crash) at each of its system calls in turn.
// strace counts the invocations of each call separately, so a clean run
// under `strace -c` gives the names and their counts, and then every
// invocation of every name is a crash point of its own.
//
// Every invocation is tried when the run has few enough of them to fit the
// time a test may take; otherwise every name with a spread of invocations.
// TELV_CRASH_SWEEP=full tries every invocation whatever it costs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace faults {

// The run to crash: the files of a fresh folder, its launch in that folder,
// and the keys typed ahead.
struct CrashRun {
    std::function<void(const std::filesystem::path& folder)> setUp;
    std::function<Launch(const std::filesystem::path& folder)> launch;
    std::string keys;
};

// What must hold of the folder after a crash (and may go on to a second run).
using CrashCheck = std::function<::testing::AssertionResult(const std::filesystem::path& folder)>;

struct Sweep {
    std::size_t calls = 0;  // in the clean run
    std::size_t names = 0;
    bool full = false;                // every invocation, not a spread
    std::size_t tried = 0;            // runs that were killed at their point
    std::vector<std::string> broken;  // "name #n: what did not hold"
};

// The clean run under `strace -c` (a failure when it does not end with
// status 0 or counts nothing), then a run killed at each point and `check`
// of its folder.
::testing::AssertionResult sweepCrashes(const std::string& strace, const CrashRun& run, const CrashCheck& check,
                                        Sweep& sweep);

// "[ crashes  ] N crash points tried (...), M broken", a line of its own.
std::string summary(const Sweep& sweep);

// The sweep as a test: it must run, try some points and break none; each
// broken point is a failure of its own, the summary printed.
void expectNoCrashPointBroken(const std::string& strace, const CrashRun& run, const CrashCheck& check);

}  // namespace faults
