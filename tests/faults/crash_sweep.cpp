/*
 * Kills a program at its system calls, one per run, and collects what each crash broke.
 * sweepCrashes first lets the program run to its end under strace to learn which calls it makes
 * and how often. It then runs it again in a fresh folder for each chosen invocation, with strace
 * sending SIGKILL there, and hands the folder to the caller's check. The Sweep carries the totals
 * and the broken points on to summary and expectNoCrashPointBroken.
 */
#include "crash_sweep.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "fault_checks.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// More invocations than this in one run and the sweep samples them.
constexpr std::size_t kFullSweepLimit = 450;
// Invocation numbers tried per name when sampling.
constexpr std::size_t kSamplesPerName = 24;

// Name -> invocations, from the table `strace -c` writes.
std::map<std::string, std::size_t> callCounts(const fs::path& table) {
    std::map<std::string, std::size_t> counts;
    std::ifstream in(table);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("------", 0) == 0) {
            // Reading on past the second rule would add a call named total.
            if (inTable) break;  // the rule above the total
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // % time, seconds, usecs/call, calls, [errors,] name
        if (w.size() < 5) continue;
        // The errors column is blank for a call that never failed, so a row has five or six words
        // and the name is taken from the end: "0.00 0.000000 0 3 read" gives read 3.
        counts[w.back()] = std::stoul(w[3]);
    }
    return counts;
}

// The invocation numbers to try for a call made `count` times.
std::vector<std::size_t> invocations(std::size_t count, bool full) {
    std::vector<std::size_t> n;
    if (full || count <= kSamplesPerName) {
        for (std::size_t i = 1; i <= count; ++i) n.push_back(i);
        return n;
    }
    // The first and the last few, and an even spread between them.
    std::set<std::size_t> picked;
    for (std::size_t i = 1; i <= 4; ++i) {
        picked.insert(i);
        picked.insert(count + 1 - i);
    }
    // The set drops repeats, so the loop goes by its size and not by k. For 1000 calls it starts
    // with 1 to 4 and 997 to 1000; k = 0 gives 1 again, k = 1 gives 1 + 999 / 16 = 63.
    for (std::size_t k = 0; picked.size() < kSamplesPerName; ++k) {
        picked.insert(1 + (count - 1) * k / (kSamplesPerName - 8));
    }
    return {picked.begin(), picked.end()};
}

}  // namespace

::testing::AssertionResult sweepCrashes(const std::string& strace, const CrashRun& run, const CrashCheck& check,
                                        Sweep& sweep) {
    std::map<std::string, std::size_t> counts;
    {
        TestFolder folder;
        run.setUp(folder.path());
        // Beside the folder, not in it, so the table is not among the run's own files.
        const fs::path table = folder.path().parent_path() / (folder.path().filename().string() + ".calls");
        Launch launch = run.launch(folder.path());
        launch.wrapper = {strace, "-qq", "-c", "-o", table.string()};
        ChildProcess child(launch);
        child.send(run.keys);
        const std::optional<int> status = child.waitForExit(Ms(8000));
        // strace writes the table when it ends, so it is read only after the wait. A table that
        // cannot be opened gives an empty map.
        counts = callCounts(table);
        fs::remove(table);
        if (!exitedWith(status, 0)) {
            return ::testing::AssertionFailure() << "the clean run failed (" << describeStatus(status) << "):\n"
                                                 << child.plainOutput();
        }
    }
    if (counts.empty()) return ::testing::AssertionFailure() << "strace -c counted nothing";

    // Adds to what the Sweep already holds, as do tried and broken below, so the caller passes a
    // fresh one.
    for (const auto& [name, count] : counts) sweep.calls += count;
    sweep.names = counts.size();
    const char* asked = std::getenv("TELV_CRASH_SWEEP");
    sweep.full = (asked != nullptr && std::string(asked) == "full") || sweep.calls <= kFullSweepLimit;

    for (const auto& [name, count] : counts) {
        for (const std::size_t n : invocations(count, sweep.full)) {
            const std::string point = name + " #" + std::to_string(n);
            TestFolder folder;
            run.setUp(folder.path());
            Launch launch = run.launch(folder.path());
            // For write #3 the option reads inject=write:signal=SIGKILL:when=3; strace counts from
            // 1, as invocations does.
            launch.wrapper = {
                strace, "-qq",           "-o", "/dev/null",
                "-e",   "trace=" + name, "-e", "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(n)};
            {
                // This block ends the child before check looks at the folder, where check may
                // start a run of its own.
                ChildProcess child(launch);
                child.send(run.keys);
                const std::optional<int> status = child.waitForExit(Ms(8000));
                if (!status) {
                    sweep.broken.push_back(point + ": the run did not end");
                    continue;
                }
                // A later invocation than this run made: no crash here.
                if (!killedBy(status, SIGKILL)) continue;
            }
            ++sweep.tried;
            if (const ::testing::AssertionResult r = check(folder.path()); !r) {
                sweep.broken.push_back(point + ": " + r.message());
            }
        }
    }
    // Success only says that the sweep was carried out; broken points are in sweep.broken, and the
    // caller must look there.
    return ::testing::AssertionSuccess();
}

std::string summary(const Sweep& sweep) {
    return "[ crashes  ] " + std::to_string(sweep.tried) + " crash points tried (" + std::to_string(sweep.calls) +
           " system calls in " + std::to_string(sweep.names) + " names, " +
           (sweep.full ? "every invocation" : "sampled") + "), " + std::to_string(sweep.broken.size()) + " broken\n";
}

void expectNoCrashPointBroken(const std::string& strace, const CrashRun& run, const CrashCheck& check) {
    Sweep sweep;
    ASSERT_TRUE(sweepCrashes(strace, run, check, sweep));
    std::cout << summary(sweep);
    // With no run killed, broken would be empty too and the test would pass without having tested
    // a crash.
    EXPECT_GT(sweep.tried, 0u);
    for (const std::string& b : sweep.broken) ADD_FAILURE() << b;
}

}  // namespace faults
