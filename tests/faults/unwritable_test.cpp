// The files refuse what the run needs: the backup cannot be made (a folder
// in its place, a file-size limit that makes the disk look full), the new
// career may only be read, or it is swapped for a folder between two
// questions, or a write to it fails or is not kept. Each run ends with one
// clear line, tears nothing and claims no success.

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
    EXPECT_TRUE(filesAre(folder.path(), kUntouched, false, {kBackupFile}));
    EXPECT_TRUE(isEmptyFolder(folder.path() / kBackupFile)) << "the folder in the backup's place was changed";
}

// A file-size limit below the career's size: the copy fails part way, as on
// a full disk. The shell may have left SIGXFSZ at its default, which ends a
// program that writes past the limit: the program ignores it itself.
struct FullDisk {
    const char* name;
    bool olderBackup;    // a backup of another career state is there already
    bool currentBackup;  // a backup identical to the career is there already
    bool sigxfszAtItsDefault = false;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const FullDisk& c, std::ostream* out) { *out << c.name; }

class BackupOnAFullDisk : public ::testing::TestWithParam<FullDisk> {};

TEST_P(BackupOnAFullDisk, EndsTheRunWithOneLineAndLeavesNoPartialBackup) {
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

    if (c.currentBackup) {
        // The backup there already is the career as it is: it stays, and
        // the run goes on until the limit stops the first write in place.
        EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
        EXPECT_TRUE(endsWithReport(child, kNewFile, "could not be written"));
        EXPECT_TRUE(noSuccessClaimed(child));
        EXPECT_TRUE(terminalRestored(child.modes()));
        EXPECT_TRUE(filesAre(folder.path(), kUntouched, true));
        return;
    }
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, kBackupFile, "could not be made"));
    EXPECT_TRUE(endedBeforeTheInterview(child));
    EXPECT_TRUE(terminalRestored(child.modes()));
    // No file is added and no name changes: the copy is made whole before
    // the older backup is kept under a name of its own, so a copy that
    // cannot be made leaves the older backup where it was.
    EXPECT_TRUE(filesAre(folder.path(), kUntouched, false,
                         c.olderBackup ? std::set<std::string>{kBackupFile} : std::set<std::string>{}));
    if (c.olderBackup) {
        ASSERT_TRUE(fs::exists(folder.path() / kBackupFile)) << "the older backup is gone";
        EXPECT_EQ(builder::readFile(folder.path() / kBackupFile), older) << "the older backup changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupOnAFullDisk,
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
    EXPECT_TRUE(filesAre(folder.path(), kUntouched, false));
}

// The new career is moved away and a folder of its name put in its place
// while a question waits: the next step that needs the file ends the run.
class NewCareerBecomesAFolder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NewCareerBecomesAFolder, TheNextStepEndsTheRunWithOneLine) {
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
    EXPECT_TRUE(endsWithReport(child, kNewFile, "not a file"));
    EXPECT_TRUE(noSuccessClaimed(child));
    EXPECT_TRUE(terminalRestored(child.modes()));

    const State state = wholeRun()[question].whileWaiting;
    EXPECT_EQ(wholeStateOf(builder::readFile(moved)), static_cast<int>(state)) << "the career was torn";
    EXPECT_TRUE(isEmptyFolder(folder.path() / kNewFile));
    EXPECT_EQ(builder::readFile(folder.path() / kOldFile), careers().oldBytes);
    const bool backup = question >= faults::question("review");
    EXPECT_EQ(fs::exists(folder.path() / kBackupFile), backup);
    if (backup) {
        EXPECT_EQ(builder::readFile(folder.path() / kBackupFile), careers().newBytes);
    }
    std::vector<std::string> expected = {kOldFile, kNewFile, "moved.sve"};
    if (backup) expected.push_back(kBackupFile);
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
        EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{kBackupFile, kNewFile, "moved.sve"}));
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

// Under strace, the k-th write to the new career fails (as on a full disk),
// or reports success without having written anything (a disk that did not
// keep it): the program must notice at that write, say so in one line and
// make no further write.
struct BadWrite {
    const char* name;
    bool keptNothing;   // else: the write fails
    std::size_t write;  // 1-based, among the run's writes to the new career
};
void PrintTo(const BadWrite& c, std::ostream* out) { *out << c.name; }

class WriteNotDone : public ::testing::TestWithParam<BadWrite> {};

TEST_P(WriteNotDone, IsReportedAndNothingAfterItIsWritten) {
    const BadWrite& c = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    ASSERT_LE(c.write, newCareerWrites().size());
    // The write-by-write model of the run agrees with its whole states.
    ASSERT_EQ(newCareerAfterWrites(4), careers().states[kSigned]);
    ASSERT_EQ(newCareerAfterWrites(newCareerWrites().size()), careers().states[kLogbook]);
    TestFolder folder;
    writeCareers(folder.path());
    Launch launch = transferLaunch(folder.path());
    const std::string when = ":when=" + std::to_string(c.write);
    const std::string inject = c.keptNothing ? "inject=" + kWriteCall +
                                                   ":retval=" + std::to_string(newCareerWrites()[c.write - 1]) + when
                                             : "inject=" + kWriteCall + ":error=ENOSPC" + when;
    launch.wrapper = straceOnNewCareer(*strace, folder.path(), {"-e", "trace=" + kWriteCall, "-e", inject});
    ChildProcess child(launch);
    const std::optional<int> status = runTypedAhead(child);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, kNewFile, c.keptNothing ? "did not keep what was written" : "No space left"));
    EXPECT_TRUE(endsWithReport(child, kNewFile, std::string("restore it from ") + kBackupFile));
    EXPECT_TRUE(noSuccessClaimed(child));
    EXPECT_TRUE(terminalRestored(child.modes()));

    // The writes before the bad one are there, the bad one and all after it not.
    const Bytes expected = newCareerAfterWrites(c.write - 1);
    const Bytes actual = builder::readFile(folder.path() / kNewFile);
    EXPECT_EQ(actual, expected) << firstDifference(expected, actual);
    EXPECT_EQ(builder::readFile(folder.path() / kOldFile), careers().oldBytes);
    EXPECT_EQ(builder::readFile(folder.path() / kBackupFile), careers().newBytes);
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{kBackupFile, kOldFile, kNewFile}));
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteNotDone,
                         ::testing::Values(BadWrite{"SignatureFails", false, 1}, BadWrite{"SignatureNotKept", true, 1},
                                           BadWrite{"SignatureSecondWriteNotKept", true, 2},
                                           BadWrite{"SignatureLastWriteNotKept", true, 4},
                                           BadWrite{"WingmanFails", false, 5}, BadWrite{"WingmanNotKept", true, 5},
                                           BadWrite{"SecondWingmanBytesNotKept", true, 9},
                                           BadWrite{"LogbookFails", false, 11}, BadWrite{"LogbookNotKept", true, 11}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace faults
