// What the real programs ask of the system, read from a trace of a whole
// run (strace -f -y names the file behind every descriptor): the backup's
// copy flushed, renamed and the folder flushed before the first write to
// the career; the career flushed after its last write and before the
// farewell is printed; only the new career ever opened for writing. Then a
// flush the disk refuses, and an old career that may only be read.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"
#include "trace_lines.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

TEST(DurableOrder, ASystemCallTraceOfAWholeTransferFromTheSelector) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    writeCareers(folder.path());
    const fs::path here = fs::canonical(folder.path());
    const fs::path trace = here.parent_path() / (here.filename().string() + ".trace");
    Launch launch;
    launch.argv = {selectorProgram().string()};
    launch.folder = folder.path();
    launch.wrapper = {*strace, "-f", "-y", "-qq", "-s", "100000", "-o", trace.string()};
    {
        ChildProcess child(launch);
        child.send("S" + wholeRunKeys());
        ASSERT_TRUE(exitedWith(child.waitForExit(Ms(10000)), 0)) << child.plainOutput();
        ASSERT_NE(child.plainOutput().find(kFarewellMarker), std::string::npos);
    }
    const std::vector<std::string> lines = linesOfFile(trace);
    fs::remove(trace);
    ASSERT_FALSE(lines.empty());
    const fs::path copy = here / "Backup02.tmp";
    const fs::path career = here / kNewFile;

    const std::size_t copyFlushed = first(lines, [&](const std::string& l) { return onFile(l, "fsync", copy); });
    const std::size_t renamed = first(
        lines,
        [](const std::string& l) {
            return has(l, "rename") && has(l, "\"Backup02.tmp\"") && has(l, "\"Backup02.sve\"");
        },
        copyFlushed);
    const std::size_t folderFlushed = first(
        lines, [&](const std::string& l) { return onFile(l, "fsync", here); }, renamed);
    const auto writesCareer = [&](const std::string& l) { return onFile(l, kWriteCall, career); };
    const std::size_t firstWrite = first(lines, writesCareer);
    const std::size_t lastWrite = last(lines, writesCareer);
    const std::size_t careerFlushed = first(
        lines, [&](const std::string& l) { return onFile(l, "fsync", career); }, lastWrite);
    const std::size_t farewell = first(lines,
                                       [](const std::string& l) { return has(l, "write(") && has(l, "Good Luck"); });

    ASSERT_LT(copyFlushed, lines.size()) << "the backup's copy was never flushed";
    ASSERT_LT(renamed, lines.size()) << "the flushed copy was never renamed to the backup's name";
    ASSERT_LT(folderFlushed, lines.size()) << "the folder was not flushed after the rename";
    ASSERT_LT(firstWrite, lines.size()) << "the career was never written";
    EXPECT_LT(folderFlushed, firstWrite) << "the career was written before the backup was on disk";
    ASSERT_LT(careerFlushed, lines.size()) << "the career was not flushed after its last write";
    ASSERT_LT(farewell, lines.size()) << "no farewell in the trace";
    EXPECT_LT(careerFlushed, farewell) << "the farewell was printed before the career was on disk";

    // Only the new career is opened for writing: before its backup only
    // once, before the copy is begun, to learn that it may be written
    // (nothing is written through that opening, as firstWrite shows); then
    // only after its backup.
    const std::size_t copyBegun = first(
        lines, [](const std::string& l) { return has(l, "open") && has(l, "\"Backup02.tmp\""); });
    ASSERT_LT(copyBegun, lines.size()) << "the backup's copy was never made";
    bool lookedBeforeTheBackup = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!has(l, "open")) continue;
        const bool forWriting = has(l, "O_RDWR") || has(l, "O_WRONLY");
        if (has(l, "\"Career01.sve\"")) {
            EXPECT_FALSE(forWriting) << "the old career opened for writing: " << l;
        }
        if (has(l, "\"Career02.sve\"") && forWriting && i < folderFlushed) {
            EXPECT_FALSE(lookedBeforeTheBackup) << "the new career opened for writing again before its backup: " << l;
            EXPECT_LT(i, copyBegun) << "the new career opened for writing while its backup was made: " << l;
            lookedBeforeTheBackup = true;
        }
    }
}

// A flush the disk refuses (as a failing disk or a full network share may):
// of the backup's copy, the run ends before the interview with nothing
// under the backup's name; of the career, the run ends with the line of a
// failed write, the hint to restore the backup, and no farewell.
struct RefusedFlush {
    const char* name;
    const char* file;  // the file whose fsync fails
    bool ofCareer;
};

// A case shows as its name in test listings and failure lines.
void PrintTo(const RefusedFlush& c, std::ostream* out) { *out << c.name; }

class FlushRefused : public ::testing::TestWithParam<RefusedFlush> {};

TEST_P(FlushRefused, EndsTheRunWithOneLine) {
    const RefusedFlush& c = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    writeCareers(folder.path());
    Launch launch = transferLaunch(folder.path());
    launch.wrapper = {*strace, "-qq",
                      "-o",    "/dev/null",
                      "-P",    (folder.path() / c.file).string(),
                      "-e",    "trace=fsync",
                      "-e",    "inject=fsync:error=EIO"};
    ChildProcess child(launch);
    child.send(wholeRunKeys());
    const std::optional<int> status = child.waitForExit(Ms(8000));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 2)) << describeStatus(status);
    EXPECT_EQ(child.plainOutput().find(kFarewellMarker), std::string::npos) << "the farewell was shown";
    EXPECT_TRUE(terminalRestored(child.modes()));
    // The reason in the C library's own words (glibc's "Input/output
    // error", musl's "I/O error"): the programs are linked with this test's.
    const std::string reason = std::strerror(EIO);
    if (c.ofCareer) {
        EXPECT_TRUE(endsWithReport(child, kNewFile, reason));
        EXPECT_TRUE(endsWithReport(child, kNewFile, std::string("restore it from ") + kBackupFile));
        EXPECT_TRUE(filesAre(folder.path(), kLogbook, true));
    } else {
        EXPECT_TRUE(endsWithReport(child, kBackupFile, "could not be made: " + reason));
        EXPECT_EQ(child.plainOutput().find(runScript()["review"].text), std::string::npos) << "the interview went on";
        EXPECT_TRUE(filesAre(folder.path(), kUntouched, false));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FlushRefused,
                         ::testing::Values(RefusedFlush{"OfTheBackupsCopy", "Backup02.tmp", false},
                                           RefusedFlush{"OfTheCareer", kNewFile, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The old career may only be read (its file read-only, the run without
// root's privileges): it is only ever read, so the transfer goes through.
TEST(OldCareerReadOnly, StillTransfers) {
    if (!canRunUnprivileged()) GTEST_SKIP() << "no unprivileged user to be had";
    TestFolder folder;
    writeCareers(folder.path());
    fs::permissions(folder.path() / kOldFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The build may lie in a folder only its owner can enter: the
    // unprivileged run takes its own copy of the program.
    const fs::path program = folder.path() / transferProgram().filename();
    fs::copy_file(transferProgram(), program);
    openUpForEveryone(folder.path());
    fs::permissions(folder.path() / kNewFile, static_cast<fs::perms>(0666));  // the new career is written
    Launch launch = transferLaunch(folder.path());
    launch.argv[0] = program.string();
    launch.unprivileged = true;
    ChildProcess child(launch);
    child.send(wholeRunKeys());
    const std::optional<int> status = child.waitForExit(Ms(8000));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.plainOutput();
    EXPECT_NE(child.plainOutput().find(kFarewellMarker), std::string::npos) << child.plainOutput();
    EXPECT_TRUE(filesAre(folder.path(), kLogbook, true, {program.filename().string()}));
}

}  // namespace
}  // namespace faults
