// What the real programs ask of the system, read from a trace of a whole
// run (strace -f -y names the file behind every descriptor): the backup's
// copy flushed, renamed and the folder flushed before the career is
// replaced; the career replaced by the rename of a flushed copy, and the
// folder flushed, before the farewell is printed; neither career ever
// written, and no descriptor of a file open when a rename replaces it. Then
// a flush the disk refuses, and an old career that may only be read.

#include <gtest/gtest.h>

#include <unistd.h>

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
    const fs::path image = here / "Backup02.tmp";
    const fs::path copy = here / "Backup02.1.tmp";
    const auto renaming = [](const std::string& from, const std::string& to) {
        return [from, to](const std::string& l) {
            return has(l, "rename") && has(l, "\"" + from + "\"") && has(l, "\"" + to + "\"");
        };
    };
    const std::size_t imageFlushed = first(lines, [&](const std::string& l) { return onFile(l, "fsync", image); });
    const std::size_t copyFlushed = first(lines, [&](const std::string& l) { return onFile(l, "fsync", copy); });
    const std::size_t renamed = first(lines, renaming("Backup02.1.tmp", "Backup02.sve"), copyFlushed);
    const std::size_t folderFlushed = first(
        lines, [&](const std::string& l) { return onFile(l, "fsync", here); }, renamed);
    const std::size_t replaced = first(lines, renaming("Backup02.tmp", "Career02.sve"), folderFlushed);
    const std::size_t replacedOnDisk = first(
        lines, [&](const std::string& l) { return onFile(l, "fsync", here); }, replaced);
    const std::size_t farewell = first(lines,
                                       [](const std::string& l) { return has(l, "write(") && has(l, "Good Luck"); });

    ASSERT_LT(copyFlushed, lines.size()) << "the backup's copy was never flushed";
    ASSERT_LT(renamed, lines.size()) << "the flushed copy was never renamed to the backup's name";
    ASSERT_LT(folderFlushed, lines.size()) << "the folder was not flushed after the rename";
    ASSERT_LT(replaced, lines.size()) << "the career was not replaced after its backup was on disk";
    EXPECT_LT(imageFlushed, replaced) << "the career's new bytes were not on disk before its rename";
    ASSERT_LT(replacedOnDisk, lines.size()) << "the folder was not flushed after the career's rename";
    ASSERT_LT(farewell, lines.size()) << "no farewell in the trace";
    EXPECT_LT(replacedOnDisk, farewell) << "the farewell was printed before the career was on disk";

    // Neither career is written; the old one is never opened for writing,
    // the new one once, to learn that it may be written.
    std::size_t openedForWriting = 0;
    for (const std::string& l : lines) {
        for (const char* name : {"Career01.sve", "Career02.sve"}) {
            EXPECT_FALSE(onFile(l, kWriteCall, here / name) || onFile(l, "write", here / name)) << l;
        }
        if (!has(l, "open") || !(has(l, "O_RDWR") || has(l, "O_WRONLY"))) continue;
        EXPECT_FALSE(has(l, "\"Career01.sve\"")) << "the old career opened for writing: " << l;
        if (has(l, "\"Career02.sve\"")) ++openedForWriting;
    }
    EXPECT_EQ(openedForWriting, 1u);

    // No descriptor of a file is open when a rename replaces it (a FUSE
    // file system would move the open file aside first).
    for (const auto& [name, at] : {std::pair<std::string, std::size_t>{"Career02.sve", replaced},
                                   std::pair<std::string, std::size_t>{"Backup02.sve", renamed}}) {
        EXPECT_EQ(openBefore(lines, at, name, here / name), 0) << name << " was open at the rename over it";
    }
}

// A flush the disk refuses (as a failing disk or a full network share may),
// of either file the commit writes or of the folder before the career's
// rename: the run ends with one line that says so, no farewell, and the
// career exactly as it was.
struct RefusedFlush {
    const char* name;
    const char* file;    // whose fsync fails: a temporary, or "." for the folder
    const char* report;  // the file the line names first
    const char* says;
};

// A case shows as its name in test listings and failure lines.
void PrintTo(const RefusedFlush& c, std::ostream* out) { *out << c.name; }

class FlushRefused : public ::testing::TestWithParam<RefusedFlush> {};

TEST_P(FlushRefused, EndsTheRunWithOneLineAndTheCareerAsItWas) {
    const RefusedFlush& c = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    writeCareers(folder.path());
    Launch launch = transferLaunch(folder.path());
    const fs::path flushed = std::string(c.file) == "." ? fs::canonical(folder.path()) : folder.path() / c.file;
    launch.wrapper = {*strace,          "-qq", "-o",          "/dev/null", "-P",
                      flushed.string(), "-e",  "trace=fsync", "-e",        "inject=fsync:error=EIO"};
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
    EXPECT_TRUE(endsWithReport(child, c.report, std::string(c.says) + ": " + reason));
    EXPECT_TRUE(endsWithReport(child, kNewFile, std::string(kNewFile) + " is unchanged"));
    EXPECT_EQ(builder::readFile(folder.path() / kNewFile), careers().newBytes);
    EXPECT_EQ(builder::readFile(folder.path() / kOldFile), careers().oldBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlushRefused,
    ::testing::Values(RefusedFlush{"OfTheTransfersCopy", "Backup02.tmp", kNewFile, "could not be replaced"},
                      RefusedFlush{"OfTheBackupsCopy", "Backup02.1.tmp", kBackupFile, "could not be made"},
                      RefusedFlush{"OfTheFolder", ".", kBackupFile, "could not be written to disk"}),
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
    // The new career is the player's own: it is replaced by a file of the
    // same owner.
    fs::permissions(folder.path() / kNewFile, static_cast<fs::perms>(0666));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((folder.path() / kNewFile).c_str(), 65534, 65534), 0);
    }
    Launch launch = transferLaunch(folder.path());
    launch.argv[0] = program.string();
    launch.unprivileged = true;
    ChildProcess child(launch);
    child.send(wholeRunKeys());
    const std::optional<int> status = child.waitForExit(Ms(8000));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.plainOutput();
    EXPECT_NE(child.plainOutput().find(kFarewellMarker), std::string::npos) << child.plainOutput();
    EXPECT_TRUE(filesAre(folder.path(), kLogbook, {program.filename().string()}));
}

}  // namespace
}  // namespace faults
