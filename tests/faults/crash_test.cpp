// The transfer program killed (SIGKILL: the task manager, the out-of-memory
// killer, a crash) at each system call of a whole transfer in turn (the
// sweep: crash_sweep.h).
//
// After each crash: the old career is as it was, the backup's own name holds
// nothing but the whole career as it was, the career as it was survives in
// some backup wherever the career has changed, and a second whole run
// reaches the farewell and leaves the transfer's result (the steps are
// written again over whatever the first run left) and no temporary file.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "child_process.h"
#include "crash_sweep.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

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
        return ::testing::AssertionFailure()
               << kBackupFile << " holds something else than the career as it was (" << files.at(kBackupFile).size()
               << " bytes): " << firstDifference(c.newBytes, files.at(kBackupFile));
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
        return ::testing::AssertionFailure()
               << "the second run did not reach the farewell (" << describeStatus(status) << "); it shows:\n"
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

    const CrashRun run{writeCareers, [](const fs::path& folder) { return transferLaunch(folder); }, wholeRunKeys()};
    expectNoCrashPointBroken(*strace, run, [](const fs::path& folder) {
        if (::testing::AssertionResult r = nothingLost(folder); !r) return r;
        return secondRunFinishes(folder);
    });
}

}  // namespace
}  // namespace faults
