// TELVORA.EXE --restore as the system sees it: the order of its flushes
// and renames in a trace, and the program killed at each system call of a
// whole restore in turn (the sweep: crash_sweep.h). The career as it is now
// and the backup chosen are two versions of the career, and neither may
// ever be lost.
//
// After each crash: the chosen backup is as it was; the career is one of
// the two versions, whole; where it is no longer the career as it was,
// some kept backup holds that; every kept backup is whole. A second restore
// then ends with the backup in place, the career as it was kept, and no
// temporary file (unless it finds nothing to change).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "career_builder.h"
#include "child_process.h"
#include "crash_sweep.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"
#include "trace_lines.h"
#include "whole_file.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCareer = "Career04.sve";
constexpr const char* kChosen = "Backup04.sve";
constexpr const char* kKeptHead = "Backup04.sve.";
constexpr const char* kRecord = "Backup04.lst";
// The run's two temporaries: the chosen backup's bytes, then the career as
// it was (the first name of a career's temporaries is taken by then).
constexpr const char* kTemporary = "Backup04.tmp";
constexpr const char* kSecondTemporary = "Backup04.1.tmp";

// The career as it is now (after a transfer, say) and the backup it is put
// back from.
const Bytes& now() {
    static const Bytes bytes = builder::build(oldCareer());
    return bytes;
}
const Bytes& chosen() {
    static const Bytes bytes = builder::build(newCareer());
    return bytes;
}

void setUp(const fs::path& folder) {
    builder::writeFile(folder / kCareer, now());
    builder::writeFile(folder / kChosen, chosen());
    // Written long before the career: the chosen backup lists last, under
    // any career a crashed run kept.
    fs::last_write_time(folder / kChosen, fs::last_write_time(folder / kCareer) - std::chrono::hours(24));
}

Launch restoreLaunch(const fs::path& folder) {
    Launch launch;
    launch.argv = {selectorProgram().string(), "--restore", "04"};
    launch.folder = folder;
    return launch;
}

bool isKept(const std::string& name) { return name.rfind(kKeptHead, 0) == 0; }

::testing::AssertionResult nothingLost(const fs::path& folder) {
    const auto files = folderContents(folder);
    auto has = [&](const std::string& n) { return files.count(n) != 0; };
    if (!has(kChosen) || files.at(kChosen) != chosen()) {
        return ::testing::AssertionFailure() << "the chosen backup is gone or changed";
    }
    if (!has(kCareer)) return ::testing::AssertionFailure() << "the career is gone";
    const Bytes& career = files.at(kCareer);
    if (career != now() && career != chosen()) {
        return ::testing::AssertionFailure()
               << "the career is neither version (" << career.size() << " bytes): " << firstDifference(now(), career);
    }
    bool keptNow = false;
    for (const auto& [name, bytes] : files) {
        // A crashed run's temporaries are no backups; the next run clears them.
        if (name == kCareer || name == kChosen || name == kRecord || isTemporaryOf(name, "Backup04")) continue;
        if (!isKept(name)) return ::testing::AssertionFailure() << "left in the folder: " << name;
        if (bytes != now()) return ::testing::AssertionFailure() << name << " is not the whole career as it was";
        keptNow = true;
    }
    if (career == chosen() && !keptNow) {
        return ::testing::AssertionFailure() << "the career was replaced and no backup holds it as it was";
    }
    return ::testing::AssertionSuccess();
}

// A second restore of the chosen backup: number 2 when a crashed run kept
// the career (the kept one is the newest), else number 1.
::testing::AssertionResult secondRestoreFinishes(const fs::path& folder) {
    bool kept = false;
    for (const auto& [name, bytes] : folderContents(folder)) kept = kept || isKept(name);
    ChildProcess child(restoreLaunch(folder));
    child.send(kept ? "2\ry" : "1\ry");
    const std::optional<int> status = child.waitForExit(Ms(8000));
    const std::string shown = child.plainOutput();
    if (!exitedWith(status, 0) || (shown.find(" Restored Backup04.sve as Career04.sve") == std::string::npos &&
                                   shown.find(" already holds what Backup04.sve holds") == std::string::npos)) {
        return ::testing::AssertionFailure() << "the second restore did not end with the backup in place ("
                                             << describeStatus(status) << "); it shows:\n"
                                             << shown;
    }
    const auto files = folderContents(folder);
    if (files.at(kCareer) != chosen()) return ::testing::AssertionFailure() << "the backup is not in place";
    if (files.at(kChosen) != chosen()) return ::testing::AssertionFailure() << "the chosen backup changed";
    bool keptNow = false;
    // A restore that finds the career holding the backup already changes
    // no file: a crashed run's temporaries wait for the next change.
    const bool changedNothing = shown.find(" already holds what Backup04.sve holds") != std::string::npos;
    for (const auto& [name, bytes] : files) {
        if (name == kCareer || name == kChosen || name == kRecord) continue;
        if (changedNothing && isTemporaryOf(name, "Backup04")) continue;
        if (!isKept(name)) return ::testing::AssertionFailure() << "left in the folder: " << name;
        keptNow = keptNow || bytes == now();
    }
    if (!keptNow) return ::testing::AssertionFailure() << "no backup holds the career as it was";
    return ::testing::AssertionSuccess();
}

// The backup's bytes flushed under one temporary name and the career as it
// was under another; the latter renamed to the kept backup's name (never
// over a file there) and the folder flushed; only then the former renamed
// over the career, with no descriptor of the career open, and the folder
// flushed; then the closing line. Neither the career nor the chosen backup
// is ever written to.
TEST(DurableOrder, ASystemCallTraceOfARestore) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    setUp(folder.path());
    const fs::path here = fs::canonical(folder.path());
    const fs::path trace = here.parent_path() / (here.filename().string() + ".trace");
    Launch launch = restoreLaunch(folder.path());
    launch.wrapper = {*strace, "-f", "-y", "-qq", "-s", "100000", "-o", trace.string()};
    {
        ChildProcess child(launch);
        child.send("1\ry");
        ASSERT_TRUE(exitedWith(child.waitForExit(Ms(10000)), 0)) << child.plainOutput();
    }
    const std::vector<std::string> lines = linesOfFile(trace);
    fs::remove(trace);
    ASSERT_FALSE(lines.empty());
    const auto flushed = [&](const fs::path& path, std::size_t from) {
        return first(
            lines, [&](const std::string& l) { return onFile(l, "fsync", path); }, from);
    };
    const auto renamed = [&](const std::string& from, const std::string& to, std::size_t after) {
        return first(
            lines,
            [&](const std::string& l) {
                return (has(l, "rename") || has(l, "link(")) && has(l, "\"" + from + "\"") && has(l, "\"" + to + "\"");
            },
            after);
    };
    const std::size_t copyFlushed = flushed(here / kTemporary, 0);
    const std::size_t keptFlushed = flushed(here / kSecondTemporary, copyFlushed);
    const std::size_t kept = renamed(kSecondTemporary, "Backup04.sve.1", keptFlushed);
    const std::size_t keptOnDisk = flushed(here, kept);
    const std::size_t replaced = renamed(kTemporary, kCareer, keptOnDisk);
    const std::size_t replacedOnDisk = flushed(here, replaced);
    const std::size_t closing = first(
        lines, [](const std::string& l) { return has(l, "write(") && has(l, " Restored Backup04.sve as"); });
    ASSERT_LT(copyFlushed, lines.size()) << "the backup's bytes were not flushed under a temporary name";
    ASSERT_LT(keptFlushed, lines.size()) << "the career as it was was never flushed under a temporary name";
    ASSERT_LT(kept, lines.size()) << "the flushed copy was never renamed to the kept backup's name";
    EXPECT_TRUE(has(lines[kept], "RENAME_NOREPLACE") || has(lines[kept], "link("))
        << "the kept backup may replace a file: " << lines[kept];
    ASSERT_LT(keptOnDisk, lines.size()) << "the folder was not flushed after the kept backup's rename";
    ASSERT_LT(replaced, lines.size()) << "the flushed copy was never renamed over the career";
    ASSERT_LT(replacedOnDisk, lines.size()) << "the folder was not flushed after the career's rename";
    ASSERT_LT(closing, lines.size()) << "no closing line in the trace";
    EXPECT_LT(replacedOnDisk, closing) << "the closing line came before the career was on disk";
    // No descriptor of the career is open at the rename over it (a FUSE
    // file system would move the open career aside first).
    EXPECT_EQ(openBefore(lines, replaced, kCareer, here / kCareer), 0) << "the career was open at the rename over it";
    for (const std::string& l : lines) {
        for (const char* file : {kCareer, kChosen}) {
            EXPECT_FALSE(onFile(l, kWriteCall, here / file) || onFile(l, "write", here / file))
                << file << " written to: " << l;
        }
    }
}

TEST(CrashAtEverySystemCall, OfARestoreNeitherVersionIsLost) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";

    const CrashRun run{setUp, restoreLaunch, "1\ry"};
    expectNoCrashPointBroken(*strace, run, [](const fs::path& folder) {
        if (::testing::AssertionResult r = nothingLost(folder); !r) return r;
        return secondRestoreFinishes(folder);
    });
}

// Far less than a huge file read whole would take. A sanitizer build maps
// more than this for its own bookkeeping: there the runs go without it.
#ifdef TELV_SANITIZED
const std::optional<rlim_t> kMemoryLimit;
#else
const std::optional<rlim_t> kMemoryLimit = rlim_t{64} << 20;
#endif

// A backup of 64 GiB (sparse: no disk taken) beside good ones: it is listed
// as no whole career without a byte of it read, and the others are listed
// and restored, in less memory than a map of 64 MiB could hold (the limit
// ends a program that reads such a file whole).
TEST(HugeFiles, ASparseBackupOf64GiBIsListedAndTheOthersRestored) {
    TestFolder folder;
    setUp(folder.path());
    const fs::path huge = folder.path() / "Backup04.sve.7";
    builder::writeFile(huge, chosen());
    fs::resize_file(huge, std::uintmax_t{64} << 30);
    fs::last_write_time(huge, fs::last_write_time(folder.path() / kChosen) - std::chrono::hours(24));
    Launch launch = restoreLaunch(folder.path());
    launch.memoryLimit = kMemoryLimit;
    ChildProcess child(launch);
    child.send("1\ry");
    const std::optional<int> status = child.waitForExit(Ms(10000));
    ASSERT_TRUE(status) << "still running";
    const std::string shown = child.plainOutput();
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << shown;
    EXPECT_NE(shown.find(" Restored Backup04.sve as Career04.sve"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Backup04.sve.7"), std::string::npos) << shown;
    EXPECT_NE(shown.find("(not a whole career file)"), std::string::npos) << shown;
    EXPECT_EQ(builder::readFile(folder.path() / kCareer), chosen());
    EXPECT_EQ(fs::file_size(huge), std::uintmax_t{64} << 30);
}

// A file of 2 GiB given as the next career is no career: the transfer is
// refused without reading it and without a backup of it, in little memory.
TEST(HugeFiles, ASparseNextCareerOf2GiBIsRefusedWithoutABackup) {
    TestFolder folder;
    writeCareers(folder.path());
    fs::resize_file(folder.path() / kNewFile, std::uintmax_t{2} << 30);
    Launch launch = transferLaunch(folder.path());
    launch.memoryLimit = kMemoryLimit;
    ChildProcess child(launch);
    child.send("01\r02\r");
    // Refused, the selector is started in the transfer's place.
    EXPECT_TRUE(child.waitForText("to start or", 1, Ms(10000))) << child.plainOutput();
    child.closeInput();
    (void)child.waitForExit(Ms(5000));
    EXPECT_EQ(child.plainOutput().find("Is this information accurate"), std::string::npos) << child.plainOutput();
    EXPECT_FALSE(fs::exists(folder.path() / kBackupFile));
    EXPECT_EQ(fs::file_size(folder.path() / kNewFile), std::uintmax_t{2} << 30);
}

}  // namespace
}  // namespace faults
