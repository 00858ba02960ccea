// The file calls of a whole transfer, in process with every call recorded:
// the lookups of the pair and the commit's share one listing of the
// folder; each career is read once and never written; the transfer is on
// disk before the farewell whether or not the logbook wrote anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "career_builder.h"
#include "recording_file_access.h"
#include "test_folder.h"
#include "transfer.h"
#include "transfer_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFarewell = "check your six";

builder::Career oldCareer(std::uint8_t logbookCount) {
    builder::Career c;
    c.seed = 3;
    c.roster = builder::squadron({builder::pilot("Hans Brandt", 0xC8), builder::pilot("Kurt Meyer", 0xC8)});
    c.logbook_count = logbookCount;
    return c;
}

builder::Career newCareer() {
    builder::Career c;
    c.seed = 9;
    return c;
}

// Old career 01, new career 02: the player signs, takes the one wingman
// and carries the whole logbook over (nothing, when it is empty).
void setUpRun(TransferFixture& f, std::uint8_t logbookCount) {
    f.setUp("01", oldCareer(logbookCount), "02", newCareer());
    f.play(f.wholeRun());
}

std::size_t count(const std::vector<std::string>& calls, const std::string& call) {
    std::size_t n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
}

}  // namespace

TEST(WriteSteps, AWholeTransferListsTheFolderOnceAndReadsEachCareerOnce) {
    TransferFixture f;
    setUpRun(f, 4);
    RecordingFileAccess files;
    f.run.disk = files.disk();
    ASSERT_EQ(runTransfer(f.console, f.run.disk), Outcome::end(0)) << f.terminal.dump();
    const std::vector<std::string>& calls = files.calls();

    // CAREER01.SVE and CAREER02.SVE are not there as spelled: one listing
    // finds both, and serves the commit's lookups of the slot's own files
    // too (the backups, the record, what a crashed run left).
    EXPECT_EQ(count(calls, "list folder"), 1u);
    for (const char* career : {"Career01.sve", "Career02.sve"}) {
        SCOPED_TRACE(career);
        // Read whole once, and never written.
        EXPECT_EQ(files.bytesRead(career), f.folder.read(career).size());
        EXPECT_TRUE(files.callsStartingWith(std::string("write ") + career).empty());
    }
    EXPECT_TRUE(files.callsStartingWith("open Career01.sve write").empty());
    // Only the look whether it may be written.
    EXPECT_EQ(count(calls, "open Career02.sve write"), 1u);
}

class LastWrite : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(LastWrite, TheTransferIsOnDiskBeforeTheFarewell) {
    TransferFixture f;
    setUpRun(f, GetParam());
    RecordingFileAccess files;
    f.run.disk = files.disk();
    bool farewellBeforeTheRename = false;
    files.onCall = [&](const std::string& call) {
        if (call == "rename Backup02.tmp Career02.sve") {
            farewellBeforeTheRename = f.terminal.dump().find(kFarewell) != std::string::npos;
        }
    };
    ASSERT_EQ(runTransfer(f.console, f.run.disk), Outcome::end(0)) << f.terminal.dump();
    const std::size_t renamed = files.find("rename Backup02.tmp Career02.sve");
    ASSERT_LT(renamed, files.calls().size());
    EXPECT_LT(files.find("flush Backup02.tmp"), renamed) << "not flushed before its rename";
    EXPECT_LT(files.find("flush folder", renamed), files.calls().size()) << "the rename not flushed";
    EXPECT_FALSE(farewellBeforeTheRename) << "the farewell was shown before the career was on disk";
    EXPECT_EQ(f.folder.read("Career02.sve"), f.newBytes());
}

// The logbook step writes the last bytes, or (an empty logbook) none.
INSTANTIATE_TEST_SUITE_P(Logbook, LastWrite, ::testing::Values(4, 0), [](const auto& p) {
    return p.param == 0 ? std::string("EmptyLogbookWritesNothing") : std::string("LogbookWritten");
});

// Renamed to another case of its name while a question waits, the new
// career is still the one replaced, as a lookup would have found it.
TEST(WriteSteps, ACareerRenamedToAnotherCaseOfItsNameIsStillWritten) {
    std::vector<std::uint8_t> expected;
    {
        TransferFixture reference;
        setUpRun(reference, 4);
        ASSERT_EQ(runTransfer(reference.console, reference.run.disk), Outcome::end(0));
        expected = reference.newBytes();
    }
    TransferFixture f;
    setUpRun(f, 4);
    f.folder.write("probe", std::vector<std::uint8_t>{1});
    if (fs::exists(f.folder.path() / "PROBE")) GTEST_SKIP() << "the file system ignores case";
    f.player->atQuestion = [&](const script::Question& q) {
        // At the question after the signature.
        if (q.name == "other pilots") fs::rename(f.folder.path() / "Career02.sve", f.folder.path() / "career02.sve");
    };
    ASSERT_EQ(runTransfer(f.console, f.run.disk), Outcome::end(0)) << f.terminal.dump();
    EXPECT_FALSE(f.folder.has("Career02.sve"));
    EXPECT_EQ(f.folder.read("career02.sve"), expected);
}

// Two files that differ only in the case of their names both answer to the
// new career's: whatever the run does, a file it wrote has a backup of
// itself, not of the other one.
TEST(WriteSteps, TheBackupIsACopyOfTheFileTheRunWrites) {
    TransferFixture f;
    setUpRun(f, 4);
    builder::Career other = newCareer();
    other.seed = 11;
    f.folder.write("CAREER02.sve", other);
    if (f.folder.names().size() < 3) GTEST_SKIP() << "the file system ignores case";
    const std::vector<std::uint8_t> before[] = {f.folder.read("CAREER02.sve"), f.folder.read("Career02.sve")};
    try {
        runTransfer(f.console, f.run.disk);
    } catch (const std::exception&) {
        // A run that refuses such a folder writes neither file.
    }
    std::vector<std::vector<std::uint8_t>> backups;
    for (const std::string& name : f.folder.names()) {
        if (name.rfind("Backup02.sve", 0) == 0) backups.push_back(f.folder.read(name));
    }
    const char* const names[] = {"CAREER02.sve", "Career02.sve"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        if (f.folder.read(names[i]) == before[i]) continue;
        EXPECT_NE(std::find(backups.begin(), backups.end(), before[i]), backups.end())
            << "written without a backup of it";
    }
}

// The commit looks its slot's files up in the listing the pair was found
// by: a kept backup copied in by hand while a question waits, at the name
// the commit would keep the older backup under, is passed over, never
// replaced.
TEST(WriteSteps, AKeptBackupCopiedInWhileAQuestionWaitsIsNotReplaced) {
    TransferFixture f;
    setUpRun(f, 4);
    const std::vector<std::uint8_t> older = builder::build(oldCareer(2));
    const std::vector<std::uint8_t> byHand = builder::build(oldCareer(3));
    const std::vector<std::uint8_t> asItWas = f.folder.read("Career02.sve");
    f.folder.write("Backup02.sve", older);
    f.player->atQuestion = [&](const script::Question& q) {
        if (q.name == "other pilots") f.folder.write("Backup02.sve.1", byHand);
    };
    RecordingFileAccess files;
    f.run.disk = files.disk();
    ASSERT_EQ(runTransfer(f.console, f.run.disk), Outcome::end(0)) << f.terminal.dump();
    EXPECT_EQ(f.folder.read("Backup02.sve"), asItWas);
    EXPECT_EQ(f.folder.read("Backup02.sve.1"), byHand);
    EXPECT_EQ(f.folder.read("Backup02.sve.2"), older);
    EXPECT_EQ(count(files.calls(), "list folder"), 1u);
}
