// The transfer program killed (SIGKILL: the task manager, the out-of-memory
// killer, a crash) at each system call of a whole transfer in turn. strace
// counts the invocations of each call separately, so a clean run under
// `strace -c` gives the names and their counts, and then every invocation
// of every name is a crash point of its own.
//
// After each crash: the old career is as it was, the backup's own name holds
// nothing but the whole career as it was, the career as it was survives in
// some backup wherever the career has changed, and a second whole run
// reaches the farewell and leaves the transfer's result (the steps are
// written again over whatever the first run left) and no temporary file.
//
// Every invocation is tried when the run has few enough of them to fit the
// time a test may take; otherwise every name with a spread of invocations.
// TELV_CRASH_SWEEP=full tries every invocation whatever it costs.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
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
    for (std::size_t k = 0; picked.size() < kSamplesPerName; ++k) {
        picked.insert(1 + (count - 1) * k / (kSamplesPerName - 8));
    }
    return {picked.begin(), picked.end()};
}

bool isBackupName(const std::string& name) { return name.rfind(kBackupFile, 0) == 0; }

// What a crash may leave: checked right after it.
::testing::AssertionResult nothingLost(const fs::path& folder) {
    const Careers& c = careers();
    const auto files = folderContents(folder);
    auto has = [&](const std::string& n) { return files.count(n) != 0; };
    if (!has(kOldFile) || files.at(kOldFile) != c.oldBytes) {
        return ::testing::AssertionFailure() << "the old career is gone or changed";
    }
    if (has(kBackupFile) && files.at(kBackupFile) != c.newBytes) {
        return ::testing::AssertionFailure() << kBackupFile << " holds something else than the career as it was ("
                                             << files.at(kBackupFile).size() << " bytes): "
                                             << firstDifference(c.newBytes, files.at(kBackupFile));
    }
    if (!has(kNewFile)) return ::testing::AssertionFailure() << "the new career is gone";
    if (files.at(kNewFile) == c.newBytes) return ::testing::AssertionSuccess();
    for (const auto& [name, bytes] : files) {
        if (isBackupName(name) && bytes == c.newBytes) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the new career changed and no backup holds it as it was";
}

// A whole run after the crash: the farewell, the transfer's result, the
// career as it was in some backup, and only careers and backups left.
::testing::AssertionResult secondRunFinishes(const fs::path& folder) {
    ChildProcess child(transferLaunch(folder));
    child.send(wholeRunKeys());
    const std::optional<int> status = child.waitForExit(Ms(8000));
    if (!exitedWith(status, 0) || child.plainOutput().find(kFarewellMarker) == std::string::npos) {
        return ::testing::AssertionFailure() << "the second run did not reach the farewell ("
                                             << describeStatus(status) << "); it shows:\n"
                                             << child.plainOutput();
    }
    const Careers& c = careers();
    const auto files = folderContents(folder);
    if (files.at(kOldFile) != c.oldBytes) return ::testing::AssertionFailure() << "the old career changed";
    if (files.at(kNewFile) != c.states[kLogbook]) {
        return ::testing::AssertionFailure() << "the second run did not leave the transfer's result: "
                                             << firstDifference(c.states[kLogbook], files.at(kNewFile));
    }
    bool kept = false;
    for (const auto& [name, bytes] : files) {
        if (name == kOldFile || name == kNewFile) continue;
        if (!isBackupName(name) || name.find(".tmp") != std::string::npos) {
            return ::testing::AssertionFailure() << "left in the folder: " << name;
        }
        kept = kept || bytes == c.newBytes;
    }
    if (!kept) return ::testing::AssertionFailure() << "no backup holds the career as it was";
    return ::testing::AssertionSuccess();
}

TEST(CrashAtEverySystemCall, NothingIsLostAndASecondRunFinishes) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";

    std::map<std::string, std::size_t> counts;
    {
        TestFolder folder;
        writeCareers(folder.path());
        const fs::path table = folder.path().parent_path() / (folder.path().filename().string() + ".calls");
        Launch launch = transferLaunch(folder.path());
        launch.wrapper = {*strace, "-qq", "-c", "-o", table.string()};
        ChildProcess child(launch);
        child.send(wholeRunKeys());
        ASSERT_TRUE(exitedWith(child.waitForExit(Ms(8000)), 0)) << child.plainOutput();
        counts = callCounts(table);
        fs::remove(table);
    }
    ASSERT_FALSE(counts.empty()) << "strace -c counted nothing";

    std::size_t total = 0;
    for (const auto& [name, count] : counts) total += count;
    const char* sweep = std::getenv("TELV_CRASH_SWEEP");
    const bool full = (sweep != nullptr && std::string(sweep) == "full") || total <= kFullSweepLimit;

    std::size_t tried = 0;
    std::vector<std::string> broken;
    for (const auto& [name, count] : counts) {
        for (const std::size_t n : invocations(count, full)) {
            const std::string point = name + " #" + std::to_string(n);
            TestFolder folder;
            writeCareers(folder.path());
            Launch launch = transferLaunch(folder.path());
            launch.wrapper = {*strace, "-qq", "-o", "/dev/null", "-e", "trace=" + name,
                              "-e", "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(n)};
            {
                ChildProcess child(launch);
                child.send(wholeRunKeys());
                const std::optional<int> status = child.waitForExit(Ms(8000));
                if (!status) {
                    broken.push_back(point + ": the run did not end");
                    continue;
                }
                // A later invocation than this run made: no crash here.
                if (!killedBy(status, SIGKILL)) continue;
            }
            ++tried;
            if (const ::testing::AssertionResult r = nothingLost(folder.path()); !r) {
                broken.push_back(point + ": " + r.message());
                continue;
            }
            if (const ::testing::AssertionResult r = secondRunFinishes(folder.path()); !r) {
                broken.push_back(point + ": " + r.message());
            }
        }
    }
    std::cout << "[ crashes  ] " << tried << " crash points tried (" << total << " system calls in "
              << counts.size() << " names, " << (full ? "every invocation" : "sampled") << "), " << broken.size()
              << " broken\n";
    EXPECT_GT(tried, 0u);
    for (const std::string& b : broken) ADD_FAILURE() << b;
}

}  // namespace
}  // namespace faults
