// A whole transfer in process with every file call recorded: the backup's
// copy is on disk and renamed, and the rename on disk, before the first
// byte of the career is written; the career's writes are on disk before the
// farewell is shown; the old career is never opened for writing, the new
// one only to learn that it may be written, and for its write steps. The same runs on every platform, over each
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

std::size_t firstStartingWith(const std::vector<std::string>& calls, const std::string& prefix, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].rfind(prefix, 0) == 0) return i;
    }
    return calls.size();
}

TEST(DurableTransfer, TheBackupIsOnDiskBeforeTheCareerIsWrittenAndTheCareerBeforeTheFarewell) {
    DurableRun f;
    RecordingFileAccess files;
    bool farewellBeforeFlush = false;
    files.onCall = [&](const std::string& call) {
        if (call == "flush Career02.sve") farewellBeforeFlush = f.terminal.dump().find(kFarewell) != std::string::npos;
    };
    EXPECT_EQ(runTransfer(f.console), Outcome::end(0));
    ASSERT_NE(f.terminal.dump().find(kFarewell), std::string::npos) << f.terminal.dump();

    const std::vector<std::string>& calls = files.calls();
    const std::size_t copyFlushed = files.find("flush Backup02.tmp");
    const std::size_t renamed = files.find("rename Backup02.tmp Backup02.sve", copyFlushed);
    const std::size_t folderFlushed = files.find("flush folder", renamed);
    const std::size_t firstWrite = files.find("write Career02.sve");
    const std::size_t lastWrite = files.findLast("write Career02.sve");
    const std::size_t careerFlushed = files.find("flush Career02.sve", lastWrite);
    ASSERT_LT(folderFlushed, calls.size()) << "the copy was not flushed, renamed and the folder flushed in turn";
    EXPECT_LT(folderFlushed, firstWrite) << "the career was written before its backup was on disk";
    ASSERT_LT(careerFlushed, calls.size()) << "the career was not flushed after its last write";
    EXPECT_FALSE(farewellBeforeFlush) << "the farewell was shown before the career was on disk";

    // Opened for writing: the new career only; before its backup only once,
    // before the copy is begun, to learn that it may be written (nothing is
    // written through that opening); then only after its backup.
    EXPECT_TRUE(files.callsStartingWith("open Career01.sve write").empty());
    const std::size_t mayItBeWritten = firstStartingWith(calls, "open Career02.sve write");
    EXPECT_LT(mayItBeWritten, firstStartingWith(calls, "open Backup02.tmp"));
    EXPECT_LT(folderFlushed, firstStartingWith(calls, "open Career02.sve write", mayItBeWritten + 1));
    EXPECT_EQ(f.folder.read("Backup02.sve"), builder::build(career(9, 0)));
}

// A flush the disk refuses is a write that failed: one line naming the file
// and the reason, the hint to restore the backup, and no farewell.
TEST(DurableTransfer, AFailedFlushOfTheCareerIsReportedAsAFailedWrite) {
    DurableRun f;
    RecordingFileAccess files;
    files.failOn("flush Career02.sve", 1, "Input/output error");
    try {
        runTransfer(f.console);
        FAIL() << "the run claimed success";
    } catch (const PlatformError& e) {
        const std::string report = e.what();
        EXPECT_NE(report.find("Career02.sve"), std::string::npos) << report;
        EXPECT_NE(report.find("Input/output error"), std::string::npos) << report;
        EXPECT_NE(report.find("restore it from Backup02.sve"), std::string::npos) << report;
    }
    EXPECT_EQ(f.terminal.dump().find(kFarewell), std::string::npos);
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
        outcome = runTransfer(f.console);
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
