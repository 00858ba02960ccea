// A whole transfer in process with every file call recorded: nothing is
// written before the last answer; then the backup's copy is on disk and
// renamed, and the rename on disk, before the career is replaced; the
// career is replaced by a rename of a flushed copy, on disk before the
// farewell is shown; neither career is ever written to, and no handle of the
// career is open at its rename. The same runs on every platform, over each
// one's own calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "career_builder.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "transfer.h"
#include "transfer_fixture.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

constexpr const char* kFarewell = "check your six";

builder::Career career(std::uint32_t seed, std::uint8_t logbookCount) {
    builder::Career c;
    c.seed = seed;
    c.logbook_count = logbookCount;
    return c;
}

// Old career 01, new career 02, both Axis; the player signs, takes no
// wingman and carries the whole logbook over.
struct DurableRun : TransferFixture {
    DurableRun() {
        setUp("01", career(3, 4), "02", career(9, 0));
        play(wholeRun().with("other pilots", "N"));
    }
};

TEST(DurableTransfer, TheBackupIsOnDiskBeforeTheCareerIsReplacedAndTheCareerBeforeTheFarewell) {
    DurableRun f;
    RecordingFileAccess files;
    f.run.disk = files.disk();
    bool farewellBeforeTheEnd = false;
    std::size_t answeredAtTheFirstCopy = 0;
    files.onCall = [&](const std::string& call) {
        if (call == "flush folder") farewellBeforeTheEnd = f.terminal.dump().find(kFarewell) != std::string::npos;
        if (call == "open Backup02.tmp create" && answeredAtTheFirstCopy == 0) {
            answeredAtTheFirstCopy = f.player->answered();
        }
    };
    EXPECT_EQ(runTransfer(f.console, f.run.disk), Outcome::end(0));
    ASSERT_NE(f.terminal.dump().find(kFarewell), std::string::npos) << f.terminal.dump();
    EXPECT_EQ(answeredAtTheFirstCopy, f.player->script().questions().size())
        << "a file was made before the last answer";

    const std::vector<std::string>& calls = files.calls();
    const std::size_t copyFlushed = files.find("flush Backup02.1.tmp");
    const std::size_t renamed = files.find("rename Backup02.1.tmp Backup02.sve", copyFlushed);
    const std::size_t folderFlushed = files.find("flush folder", renamed);
    const std::size_t imageFlushed = files.find("flush Backup02.tmp");
    const std::size_t replaced = files.find("rename Backup02.tmp Career02.sve", folderFlushed);
    const std::size_t replacedOnDisk = files.find("flush folder", replaced);
    ASSERT_LT(folderFlushed, calls.size()) << "the copy was not flushed, renamed and the folder flushed in turn";
    EXPECT_LT(imageFlushed, replaced) << "the career's bytes were not on disk before its rename";
    ASSERT_LT(replacedOnDisk, calls.size()) << "the career was not replaced, and the folder flushed, in turn";
    EXPECT_FALSE(farewellBeforeTheEnd) << "the farewell was shown before the career was on disk";

    // Neither career is written: the old one is only read, the new one read
    // and, before the first question, opened to learn that it may be written.
    for (const char* career : {"Career01.sve", "Career02.sve"}) {
        EXPECT_TRUE(files.callsStartingWith(std::string("write ") + career).empty()) << career;
    }
    EXPECT_TRUE(files.callsStartingWith("open Career01.sve write").empty());
    EXPECT_EQ(files.callsStartingWith("open Career02.sve write").size(), 1u);
    EXPECT_EQ(f.folder.read("Backup02.sve"), builder::build(career(9, 0)));
}

// The folder's last flush refused: the career holds the transfer, and the
// line says so and where the career as it was is kept; no farewell.
TEST(DurableTransfer, AFailedFlushOfTheFolderAfterTheRenameSaysHowTheFolderStands) {
    DurableRun f;
    RecordingFileAccess files;
    f.run.disk = files.disk();
    files.failOn("flush folder", 2, "Input/output error");
    try {
        runTransfer(f.console, f.run.disk);
        FAIL() << "the run claimed success";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Career02.sve holds the transfer, but the folder could not be written to disk: Input/output error; "
                  "the career as it was is Backup02.sve");
    }
    EXPECT_EQ(f.terminal.dump().find(kFarewell), std::string::npos);
    EXPECT_EQ(f.folder.read("Backup02.sve"), builder::build(career(9, 0)));
}

// Any earlier failure of the commit leaves the career as it was, and says so.
TEST(DurableTransfer, AFailedFlushOfTheCareersBytesLeavesItAsItWas) {
    DurableRun f;
    const auto before = f.folder.read("Career02.sve");
    RecordingFileAccess files;
    f.run.disk = files.disk();
    files.failOn("flush Backup02.tmp", 1, "Input/output error");
    try {
        runTransfer(f.console, f.run.disk);
        FAIL() << "the run claimed success";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Career02.sve could not be replaced: Input/output error; Career02.sve is unchanged");
    }
    EXPECT_EQ(f.terminal.dump().find(kFarewell), std::string::npos);
    EXPECT_EQ(f.folder.read("Career02.sve"), before);
    EXPECT_EQ(f.folder.names(), (std::vector<std::string>{"Career01.sve", "Career02.sve"}));
}

#ifdef _WIN32
// Another program has the old career open and lets others only read it (a
// sharing mode that refuses writers): the run, which only reads it, goes on.
TEST(DurableTransfer, AnOldCareerAnotherProgramHoldsForReadingStillTransfers) {
    DurableRun f;
    const std::wstring path = (f.folder.path() / "Career01.sve").wstring();
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Outcome outcome;
    try {
        outcome = runTransfer(f.console, f.run.disk);
    } catch (...) {
        CloseHandle(held);
        throw;
    }
    CloseHandle(held);
    EXPECT_EQ(outcome, Outcome::end(0)) << f.terminal.dump();
    EXPECT_NE(f.terminal.dump().find(kFarewell), std::string::npos) << f.terminal.dump();
}
#endif

}  // namespace
