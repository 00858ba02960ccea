// The transfer program killed (SIGKILL: the task manager, the out-of-memory
// killer, a crash) at each system call of a whole transfer in turn (the
// sweep: crash_sweep.h).
//
// After each crash: the old career is as it was; the new career is exactly
// as it was or exactly the transfer's result, and in the latter case its
// backup holds the whole career as it was; the backup's own name never
// holds anything but that. A second whole run then reaches the farewell and
// leaves the transfer's result, a backup of the career as it was, and no
// temporary file.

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
#include "whole_file.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// What a crash may leave: checked right after it.
::testing::AssertionResult asItWasOrTransferred(const fs::path& folder) {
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
    const Bytes& now = files.at(kNewFile);
    if (now == c.states[kLogbook]) {
        if (!has(kBackupFile)) return ::testing::AssertionFailure() << "the career was replaced before its backup";
    } else if (now != c.newBytes) {
        return ::testing::AssertionFailure()
               << "the new career is neither as it was nor the transfer's result: " << firstDifference(c.newBytes, now);
    }
    for (const auto& [name, bytes] : files) {
        if (name == kOldFile || name == kNewFile || name == kBackupFile || name == kRecordFile) continue;
        // A crashed run's temporaries; the next run clears them.
        if (isTemporaryOf(name, temporaryStem(kBackupFile))) continue;
        return ::testing::AssertionFailure() << "left in the folder: " << name;
    }
    return ::testing::AssertionSuccess();
}

// A whole run after the crash: the farewell (or, where the first run had
// done the transfer, a run that changes nothing), the transfer's result,
// the career as it was in the backup, and only careers, the backup and its
// record left.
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
    if (files.count(kBackupFile) == 0 || files.at(kBackupFile) != c.newBytes) {
        return ::testing::AssertionFailure() << "the backup is not the career as it was";
    }
    for (const auto& [name, bytes] : files) {
        if (name == kOldFile || name == kNewFile || name == kBackupFile || name == kRecordFile) continue;
        return ::testing::AssertionFailure() << "left in the folder: " << name;
    }
    return ::testing::AssertionSuccess();
}

TEST(CrashAtEverySystemCall, NothingIsLostAndASecondRunFinishes) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";

    const CrashRun run{writeCareers, [](const fs::path& folder) { return transferLaunch(folder); }, wholeRunKeys()};
    expectNoCrashPointBroken(*strace, run, [](const fs::path& folder) {
        if (::testing::AssertionResult r = asItWasOrTransferred(folder); !r) return r;
        return secondRunFinishes(folder);
    });
}

}  // namespace
}  // namespace faults
