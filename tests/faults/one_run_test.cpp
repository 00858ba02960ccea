// The real transfer program and the one career it works on: a second run
// started while the first waits at its signature ends at once, touching
// nothing, and the first then finishes; a named pipe put in the career's
// place between two questions is refused at once, never waited on.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

const std::size_t kSignatureQuestion = question("signature");

TEST(TwoRunsAtOnce, TheSecondEndsAtOnceAndTheFirstFinishes) {
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess first(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(first, kSignatureQuestion));
    {
        ChildProcess second(transferLaunch(folder.path()));
        second.send(wholeRunKeys());
        const std::optional<int> status = second.waitForExit(Ms(5000));
        ASSERT_TRUE(status) << "the second run is still running";
        EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
        EXPECT_TRUE(endsWithReport(second, std::string(kNewFile) + " is being changed by another run of the program"));
        EXPECT_EQ(second.plainOutput().find(runScript()["review"].text), std::string::npos) << "the second run went on";
        EXPECT_TRUE(terminalRestored(second.modes()));
    }
    // The backup is the first run's, and nothing was written.
    EXPECT_TRUE(filesAre(folder.path(), kUntouched));

    ASSERT_TRUE(answerUpTo(first, wholeRun().size(), kSignatureQuestion));
    const std::optional<int> status = first.waitForExit(Ms(5000));
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status);
    EXPECT_NE(first.plainOutput().find(kFarewellMarker), std::string::npos);
    EXPECT_TRUE(filesAre(folder.path(), kLogbook));
}

// A named pipe put in the new career's place while a question waits: the
// commit, which finds the career changed, ends the run at once with one
// line (no wait on the pipe) and makes nothing.
TEST(NewCareerBecomesANamedPipe, TheCommitEndsTheRunWithOneLineAtOnce) {
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, kSignatureQuestion));
    fs::rename(folder.path() / kNewFile, folder.path() / "moved.sve");
    ASSERT_EQ(::mkfifo((folder.path() / kNewFile).c_str(), 0644), 0);

    child.send(runScript().keysFrom("signature"));
    const std::optional<int> status = child.waitForExit(Ms(3000));
    ASSERT_TRUE(status) << "still running: waiting on the pipe?";
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_TRUE(endsWithReport(child, kNewFile, "has changed since this run read it"));
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_EQ(builder::readFile(folder.path() / "moved.sve"), careers().newBytes);
    EXPECT_FALSE(fs::exists(folder.path() / kBackupFile));
}

}  // namespace
}  // namespace faults
