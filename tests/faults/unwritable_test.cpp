// The files refuse what the run needs: the backup cannot be made (a folder
// in its place), the disk is full at the commit (a file-size limit), the new
// career may only be read, or it is swapped for a folder between two
// questions, or a write of the commit fails or is not kept. Each run ends
// with one clear line, leaves the career as it was and claims no success.

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Runs the whole run's keys typed ahead and waits for the end.
std::optional<int> runTypedAhead(ChildProcess& child, const std::string& keys = wholeRunKeys()) {
    child.send(keys);
    return child.waitForExit(Ms(5000));
}

// Nothing of the interview after the second career number was shown.
::testing::AssertionResult endedBeforeTheInterview(const ChildProcess& child) {
    if (child.plainOutput().find(runScript()["review"].text) != std::string::npos) {
        return ::testing::AssertionFailure() << "the run went on to the review";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult noSuccessClaimed(const ChildProcess& child) {
    if (child.plainOutput().find(kFarewellMarker) != std::string::npos) {
        return ::testing::AssertionFailure() << "the farewell was shown";
    }
    return ::testing::AssertionSuccess();
}

bool isEmptyFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && fs::is_empty(path, ec);
}

// --- the backup cannot be made -------------------------------------------

TEST(BackupCannotBeMade, AFolderInItsPlaceEndsTheRunWithOneLineBeforeAnyWrite) {
    TestFolder folder;
    writeCareers(folder.path());
    fs::create_directory(folder.path() / kBackupFile);
    ChildProcess child(transferLaunch(folder.path()));
    const std::optional<int> status = runTypedAhead(child);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, kBackupFile, "could not be made"));
    EXPECT_TRUE(endedBeforeTheInterview(child));
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(filesAre(folder.path(), kUntouched, {kBackupFile}));
    EXPECT_TRUE(isEmptyFolder(folder.path() / kBackupFile)) << "the folder in the backup's place was changed";
}

// A file-size limit below the career's size: the commit's first copy fails
// part way, as on a full disk. The shell may have left SIGXFSZ at its
// default, which ends a program that writes past the limit: the program
// ignores it itself.
struct FullDisk {
    const char* name;
    bool olderBackup;    // a backup of another career state is there already
    bool currentBackup;  // a backup identical to the career is there already
    bool sigxfszAtItsDefault = false;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const FullDisk& c, std::ostream* out) { *out << c.name; }

class CommitOnAFullDisk : public ::testing::TestWithParam<FullDisk> {};

TEST_P(CommitOnAFullDisk, EndsTheRunWithOneLineAndChangesNoFile) {
    const FullDisk& c = GetParam();
    TestFolder folder;
    writeCareers(folder.path());
    const Bytes older = careers().states[kLogbook];
    if (c.olderBackup) builder::writeFile(folder.path() / kBackupFile, older);
    if (c.currentBackup) builder::writeFile(folder.path() / kBackupFile, careers().newBytes);

    Launch launch = transferLaunch(folder.path());
    launch.fileSizeLimit = careers().newBytes.size() / 2;
    launch.sigxfszIgnored = !c.sigxfszAtItsDefault;
    ChildProcess child(launch);
    const std::optional<int> status = runTypedAhead(child);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, kNewFile, "could not be replaced"));
    EXPECT_TRUE(endsWithReport(child, kNewFile, std::string(kNewFile) + " is unchanged"));
    EXPECT_TRUE(noSuccessClaimed(child));
    EXPECT_TRUE(terminalRestored(child.modes()));
    // No file is added and no name changes: every byte of the commit is
    // written whole before a name of the folder changes.
    const bool backupThere = c.olderBackup || c.currentBackup;
    EXPECT_TRUE(filesAre(folder.path(), kUntouched,
                         backupThere ? std::set<std::string>{kBackupFile} : std::set<std::string>{}));
    if (backupThere) {
        EXPECT_EQ(builder::readFile(folder.path() / kBackupFile), c.olderBackup ? older : careers().newBytes)
            << "the backup there changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommitOnAFullDisk,
                         ::testing::Values(FullDisk{"NoBackupYet", false, false},
                                           FullDisk{"AnOlderBackup", true, false},
                                           FullDisk{"TheSameBackup", false, true},
                                           FullDisk{"NoBackupYetSigxfszAtItsDefault", false, false, true},
                                           FullDisk{"AnOlderBackupSigxfszAtItsDefault", true, false, true},
                                           FullDisk{"TheSameBackupSigxfszAtItsDefault", false, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- the new career cannot be written --------------------------------------

// A career read-only by its mode is refused as soon as the pair is chosen,
// whoever runs the program (root included): one line and a key, and the
// selector again, before the first question and before a backup is made.
TEST(NewCareerReadOnly, IsRefusedBeforeTheFirstQuestionWithNothingWrittenAndNoBackup) {
    TestFolder folder;
    writeCareers(folder.path());
    fs::permissions(folder.path() / kNewFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ChildProcess child(transferLaunch(folder.path()));
    // The whole run typed ahead: the refusal takes the first key after the
    // two numbers, and the selector's title passes over the others.
    child.send(wholeRunKeys());
    ASSERT_TRUE(child.waitForText(std::string(kNewFile) + " could not be written: it is read-only"))
        << child.plainOutput();
    ASSERT_TRUE(child.waitForText("to start or")) << "the selector did not start again:\n" << child.plainOutput();
    ASSERT_TRUE(child.waitUntilWaiting());
    child.send("q");
    const std::optional<int> status = child.waitForExit(Ms(5000));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status);
    EXPECT_TRUE(endedBeforeTheInterview(child));
    // Nothing reached the disk, so there is nothing to restore.
    EXPECT_EQ(child.plainOutput().find("may be incomplete"), std::string::npos) << child.plainOutput();
    EXPECT_EQ(child.plainOutput().find("All right"), std::string::npos) << "the signature was taken as done";
    EXPECT_TRUE(noSuccessClaimed(child));
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(filesAre(folder.path(), kUntouched));
}

// The new career is moved away and a folder of its name put in its place
// while a question waits: before the pair is taken, the folder is refused;
// after, the commit finds the career changed and replaces nothing.
class NewCareerBecomesAFolder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NewCareerBecomesAFolder, EndsTheRunWithOneLineAndReplacesNothing) {
    const std::size_t question = GetParam();
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, question));
    const fs::path moved = folder.path() / "moved.sve";
    fs::rename(folder.path() / kNewFile, moved);
    fs::create_directory(folder.path() / kNewFile);

    const std::optional<int> status = runTypedAhead(child, wholeRunKeys().substr(keysBefore(question)));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, kNewFile, question < 2 ? "not a file" : "has changed since this run read it"));
    EXPECT_TRUE(noSuccessClaimed(child));
    EXPECT_TRUE(terminalRestored(child.modes()));

    EXPECT_EQ(builder::readFile(moved), careers().newBytes) << "the career was changed";
    EXPECT_TRUE(isEmptyFolder(folder.path() / kNewFile));
    EXPECT_EQ(builder::readFile(folder.path() / kOldFile), careers().oldBytes);
    std::vector<std::string> expected = {kOldFile, kNewFile, "moved.sve"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(folder.path()), expected);
}

// Before the backup, before the signature, after it, and before the logbook.
INSTANTIATE_TEST_SUITE_P(AtQuestions, NewCareerBecomesAFolder, ::testing::Values(1, 5, 7, 10),
                         [](const auto& p) { return "at_question_" + std::to_string(p.param); });

// The old career is moved away, or overwritten with other bytes, while a
// question waits: the run carries over the career it read at its start and
// showed in the review, never zeros and never a mixture of two careers.
enum class OldCareerChange { MovedAway, Overwritten };
void PrintTo(OldCareerChange change, std::ostream* out) {
    *out << (change == OldCareerChange::MovedAway ? "moved" : "overwritten");
}

class OldCareerChanges : public ::testing::TestWithParam<std::tuple<std::size_t, OldCareerChange>> {};

TEST_P(OldCareerChanges, TheRunCarriesOverTheCareerAsItWasRead) {
    const auto [question, change] = GetParam();
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, question));
    Bytes other = careers().oldBytes;
    for (std::size_t i = 1; i < other.size(); ++i) other[i] = static_cast<std::uint8_t>(i * 7);
    if (change == OldCareerChange::MovedAway) {
        fs::rename(folder.path() / kOldFile, folder.path() / "moved.sve");
    } else {
        builder::writeFile(folder.path() / kOldFile, other);
    }

    const std::optional<int> status = runTypedAhead(child, wholeRunKeys().substr(keysBefore(question)));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.plainOutput();
    EXPECT_NE(child.plainOutput().find(kFarewellMarker), std::string::npos) << child.plainOutput();
    EXPECT_TRUE(terminalRestored(child.modes()));

    const Bytes actual = builder::readFile(folder.path() / kNewFile);
    const Bytes& expected = careers().states[kLogbook];
    EXPECT_EQ(actual, expected) << firstDifference(expected, actual);
    EXPECT_EQ(builder::readFile(folder.path() / kBackupFile), careers().newBytes);
    if (change == OldCareerChange::MovedAway) {
        EXPECT_EQ(builder::readFile(folder.path() / "moved.sve"), careers().oldBytes);
        EXPECT_EQ(folderNames(folder.path()),
                  (std::vector<std::string>{kRecordFile, kBackupFile, kNewFile, "moved.sve"}));
    } else {
        EXPECT_EQ(builder::readFile(folder.path() / kOldFile), other) << "the old career was written";
    }
}

// Before the signature, before each wingman, and before the logbook.
INSTANTIATE_TEST_SUITE_P(AtQuestions, OldCareerChanges,
                         ::testing::Combine(::testing::Values(5, 7, 8, 10),
                                            ::testing::Values(OldCareerChange::MovedAway,
                                                              OldCareerChange::Overwritten)),
                         [](const auto& p) {
                             return "at_question_" + std::to_string(std::get<0>(p.param)) + "_" +
                                    ::testing::PrintToString(std::get<1>(p.param));
                         });

// --- a write refused or not kept ---------------------------------------------

// Under strace, the write of one of the commit's files fails (as on a full
// disk), or reports success without having written anything (a disk that
// did not keep it): the program notices at that write, says so in one line,
// and the career is exactly as it was, with no file added.
struct BadWrite {
    const char* name;
    const char* temporary;  // of the commit, in the order it writes them
    bool keptNothing;       // else: the write fails
    const char* report;     // the line names this file and says this
    const char* reason;
};
void PrintTo(const BadWrite& c, std::ostream* out) { *out << c.name; }

class WriteNotDone : public ::testing::TestWithParam<BadWrite> {};

TEST_P(WriteNotDone, IsReportedAndTheCareerIsAsItWas) {
    const BadWrite& c = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    writeCareers(folder.path());
    Launch launch = transferLaunch(folder.path());
    // Not kept: the write says it wrote the whole career, and wrote nothing.
    const std::string inject = c.keptNothing
                                   ? "inject=" + kWriteCall + ":retval=" + std::to_string(careers().newBytes.size())
                                   : "inject=" + kWriteCall + ":error=ENOSPC";
    launch.wrapper = {
        *strace, "-qq", "-o", "/dev/null", "-P", (folder.path() / c.temporary).string(), "-e", "trace=" + kWriteCall,
        "-e",    inject};
    ChildProcess child(launch);
    const std::optional<int> status = runTypedAhead(child);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_EQ(builder::readFile(folder.path() / kOldFile), careers().oldBytes);
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, c.report, c.reason));
    EXPECT_TRUE(endsWithReport(child, kNewFile, std::string(kNewFile) + " is unchanged"));
    EXPECT_TRUE(noSuccessClaimed(child));
    EXPECT_TRUE(filesAre(folder.path(), kUntouched));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteNotDone,
    ::testing::Values(BadWrite{"TheTransferFails", "Backup02.tmp", false, kNewFile, "No space left"},
                      BadWrite{"TheTransferNotKept", "Backup02.tmp", true, kNewFile, "differs from what was written"},
                      BadWrite{"TheBackupFails", "Backup02.1.tmp", false, kBackupFile, "No space left"},
                      BadWrite{"TheBackupNotKept", "Backup02.1.tmp", true, kBackupFile,
                               "differs from what was written"},
                      BadWrite{"TheRecordFails", "Backup02.2.tmp", false, kRecordFile, "No space left"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace faults
