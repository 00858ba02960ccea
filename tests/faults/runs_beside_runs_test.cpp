// Two real runs of the programs at once in one folder, through two
// pseudo-terminals: the first typed ahead and slowed at every flush
// (strace's delay injection), so that it is still committing when the
// second starts on a career the first reads or writes. The second is refused with
// the line the README has for a career another run is changing, the first
// finishes, and every file is then checked byte for byte: the career as it
// was survives under its documented name, and nothing of the second run
// is left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "drive_runs.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kThird = "Career03.sve";
constexpr const char* kThirdBackup = "Backup03.sve";
constexpr const char* kOlderBackup = "Backup02.sve.1";
const std::string kRefused = "is being changed by another run of the program";
// What the second is told where the first only reads the career it wants.
const std::string kRefusedWhileRead = "is being read by another run of the program";
// Each flush and rename of the first run waits this long (in microseconds).
constexpr const char* kFlushDelay = "800000";

// The keys of a whole transfer from career `last` into career `next`.
std::string transferKeys(const std::string& last, const std::string& next) {
    return last + "\r" + next + "\r" + runScript().keysFrom("review");
}

enum class Program { Transfer, Restore };

struct Run {
    Program program;
    std::string keys;
};

Launch launchOf(const Run& run, const fs::path& folder) {
    return run.program == Program::Transfer ? transferLaunch(folder) : restoreLaunch02(folder);
}

using Files = std::map<std::string, Bytes>;

struct Beside {
    const char* name;
    std::function<Files()> before;
    Run first;  // typed ahead, slowed at each flush
    // The first is under way: it holds its careers and has not done.
    std::function<bool(const Files& before, const std::set<std::string>& now)> underWay;
    Ms settle;   // then this much later (into the first's last renames and flushes)
    Run second;  // the second is started
    std::function<Files()> after;
    std::string firstSays;                      // what the first shows at its end
    const std::string* secondSays = &kRefused;  // the second's refusal
};
void PrintTo(const Beside& b, std::ostream* out) { *out << b.name; }

class RunsBesideRuns : public ::testing::TestWithParam<Beside> {};

bool waitUntil(const std::function<bool()>& done, ChildProcess& child, Ms deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        if (!child.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The first has made `name`.
auto made(const std::string& name) {
    return [name](const Files&, const std::set<std::string>& now) { return now.count(name) != 0; };
}

// The transfer's commit has begun: its first temporary, the new career's
// bytes, is there (they wait for their flush).
auto committing(const std::string& slot) { return made("Backup" + slot + ".tmp"); }

// The record of the slot's backups as the first run leaves it: not compared
// byte for byte (it holds times), only said to be there.
constexpr const char* kAnyBytes = "";
Bytes recordMark() { return Bytes(kAnyBytes, kAnyBytes); }

// The restore has kept the career as it was (as .1) and still has a copy
// under a temporary name of its own: its last rename is to come.
bool keptAndCopyToCome(const Files& before, const std::set<std::string>& now) {
    if (now.count("Backup02.sve.1") == 0) return false;
    for (const std::string& name : now) {
        if (before.count(name) == 0 && name != "Backup02.sve.1") return true;
    }
    return false;
}

TEST_P(RunsBesideRuns, TheSecondIsRefusedAndTheFirstFinishes) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    const Beside& c = GetParam();
    TestFolder folder;
    const Files before = c.before();
    for (const auto& [name, bytes] : before) builder::writeFile(folder.path() / name, bytes);

    Launch slowed = launchOf(c.first, folder.path());
    // rename and renameat are not on every architecture ("?": only where they are).
    const std::string calls = "fsync,?rename,?renameat,renameat2";
    slowed.wrapper = {*strace, "-qq",
                      "-o",    "/dev/null",
                      "-e",    "trace=" + calls,
                      "-e",    "inject=" + calls + ":delay_enter=" + kFlushDelay};
    ChildProcess first(slowed);
    first.send(c.first.keys);
    const auto names = [&] {
        const std::vector<std::string> listed = folderNames(folder.path());
        return std::set<std::string>(listed.begin(), listed.end());
    };
    ASSERT_TRUE(waitUntil([&] { return c.underWay(before, names()); }, first, Ms(30000)))
        << "the first run was never seen under way:\n"
        << first.plainOutput();
    std::this_thread::sleep_for(c.settle);

    {
        ChildProcess second(launchOf(c.second, folder.path()));
        second.send(c.second.keys);
        EXPECT_TRUE(showsText(second, *c.secondSays, Ms(8000))) << "the second run was not refused:\n"
                                                                << second.plainOutput();
        EXPECT_TRUE(first.running()) << "the first run had ended: the two did not overlap";
        second.closeInput();
        const std::optional<int> status = second.waitForExit(Ms(8000));
        EXPECT_TRUE(status) << "the second run is still running";
        EXPECT_FALSE(exitedWith(status, 0)) << second.plainOutput();
    }

    const std::optional<int> status = first.waitForExit(Ms(60000));
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << first.plainOutput();
    EXPECT_NE(first.plainOutput().find(c.firstSays), std::string::npos) << first.plainOutput();
    // The records are the first run's: there, whatever times they hold.
    Files after = c.after();
    for (auto& [name, bytes] : after) {
        if (bytes.empty() && name.size() > 4 && name.substr(name.size() - 4) == ".lst") {
            bytes = builder::readFile(folder.path() / name);
        }
    }
    EXPECT_TRUE(folderHolds(folder.path(), after));
}

// The careers of the whole transfer, and a third one for the second run.
Files transferPair() {
    return {{kOldFile, careers().oldBytes}, {kNewFile, careers().newBytes}, {kThird, careers().newBytes}};
}

// Career 02 as the player flew on after a transfer, with its backup.
Files restorable() {
    return {{kOldFile, careers().oldBytes}, {kNewFile, newCareerFlownOn()}, {kBackupFile, careers().newBytes}};
}

// The restore of Backup02.sve done: the career it replaced kept as .1.
Files restored() {
    return {{kOldFile, careers().oldBytes},
            {kNewFile, careers().newBytes},
            {kBackupFile, careers().newBytes},
            {kOlderBackup, newCareerFlownOn()},
            {kRecordFile, recordMark()}};
}

const std::string kRestoreKeys = "1\rY";
// Past a flush of the backup's copy (were it still to come), into the
// renames and flushes that put it in place.
constexpr Ms kIntoTheLastRename{1000};
const std::string kRestored = " Restored Backup02.sve as Career02.sve";

INSTANTIATE_TEST_SUITE_P(TwoRuns, RunsBesideRuns,
                         ::testing::Values(
                             // The career the first writes is the second's old career.
                             Beside{"TransferReadsTheCareerATransferWrites",
                                    transferPair,
                                    {Program::Transfer, transferKeys("01", "02")},
                                    committing("02"),
                                    Ms(0),
                                    {Program::Transfer, "02\r03\r"},
                                    [] {
                                        Files f = transferPair();
                                        f[kNewFile] = careers().states[kLogbook];
                                        f[kBackupFile] = careers().newBytes;
                                        f[kRecordFile] = recordMark();
                                        return f;
                                    },
                                    kFarewellMarker},
                             // The career the first reads is the one the second would write.
                             Beside{"TransferWritesTheCareerATransferReads",
                                    [] {
                                        return Files{{kOldFile, careers().oldBytes},
                                                     {kNewFile, careers().oldBytes},
                                                     {kThird, careers().newBytes}};
                                    },
                                    {Program::Transfer, transferKeys("02", "03")},
                                    committing("03"),
                                    Ms(0),
                                    {Program::Transfer, "01\r02\r"},
                                    [] {
                                        return Files{{kOldFile, careers().oldBytes},
                                                     {kNewFile, careers().oldBytes},
                                                     {kThird, careers().states[kLogbook]},
                                                     {kThirdBackup, careers().newBytes},
                                                     {"Backup03.lst", recordMark()}};
                                    },
                                    kFarewellMarker,
                                    &kRefusedWhileRead},
                             // A restore of the career a transfer is writing: the older backup
                             // is kept as .1, the transfer's own is the new Backup02.sve.
                             Beside{"RestoreBesideATransfer",
                                    [] {
                                        Files f = transferPair();
                                        f[kBackupFile] = newCareerFlownOn();
                                        return f;
                                    },
                                    {Program::Transfer, transferKeys("01", "02")},
                                    committing("02"),
                                    Ms(0),
                                    {Program::Restore, kRestoreKeys},
                                    [] {
                                        Files f = transferPair();
                                        f[kNewFile] = careers().states[kLogbook];
                                        f[kBackupFile] = careers().newBytes;
                                        f[kOlderBackup] = newCareerFlownOn();
                                        f[kRecordFile] = recordMark();
                                        return f;
                                    },
                                    kFarewellMarker},
                             Beside{"TransferBesideARestore",
                                    restorable,
                                    {Program::Restore, kRestoreKeys},
                                    keptAndCopyToCome,
                                    kIntoTheLastRename,
                                    {Program::Transfer, "01\r02\r"},
                                    restored,
                                    kRestored},
                             Beside{"TwoRestores",
                                    restorable,
                                    {Program::Restore, kRestoreKeys},
                                    keptAndCopyToCome,
                                    kIntoTheLastRename,
                                    {Program::Restore, kRestoreKeys},
                                    restored,
                                    kRestored}),
                         [](const auto& p) { return std::string(p.param.name); });

// A transfer that has opened its new career but not yet taken the slot's
// lock (strace holds it back at the lock's system call) while a restore
// replaces that career: once it has the lock, it finds that the name leads
// to another file than the one it opened, and says so at once, before any
// question or backup. The restore's result stands.
TEST(ReplacedBeforeTheLock, TheTransferSaysSoAtOnce) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    const Files before = restorable();
    for (const auto& [name, bytes] : before) builder::writeFile(folder.path() / name, bytes);

    Launch held = transferLaunch(folder.path());
    // The first lock the transfer takes is its new career's.
    held.wrapper = {*strace, "-qq",         "-o", "/dev/null",
                    "-e",    "trace=flock", "-e", "inject=flock:delay_enter=2500000:when=1"};
    ChildProcess transfer(held);
    transfer.send("01\r02\r");
    ASSERT_TRUE(transfer.waitForText("Your choice ? ", 2)) << transfer.plainOutput();
    // Past the opening of the career, into the held-back lock.
    const auto opened = [&] {
        std::error_code ec;
        return fs::exists(folder.path() / "Career02.lck", ec);
    };
    ASSERT_TRUE(waitUntil(opened, transfer, Ms(10000))) << "the transfer never came to the lock";
    std::this_thread::sleep_for(Ms(200));

    {
        ChildProcess restore(restoreLaunch02(folder.path()));
        restore.send(kRestoreKeys);
        const std::optional<int> status = restore.waitForExit(Ms(8000));
        EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << restore.plainOutput();
        EXPECT_NE(restore.plainOutput().find(kRestored), std::string::npos) << restore.plainOutput();
    }
    ASSERT_TRUE(transfer.running()) << "the transfer did not wait at its lock: the test tested nothing";

    const std::optional<int> status = transfer.waitForExit(Ms(10000));
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status) << "\n" << transfer.plainOutput();
    EXPECT_TRUE(endsWithReport(transfer, std::string(kNewFile) + " has been replaced since this run opened it"));
    EXPECT_EQ(transfer.plainOutput().find(wholeRun()[2].marker), std::string::npos) << "a question was asked";
    Files after = restored();
    after[kRecordFile] = builder::readFile(folder.path() / kRecordFile);
    EXPECT_TRUE(folderHolds(folder.path(), after));
}

}  // namespace
}  // namespace faults
