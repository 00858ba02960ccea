// The commit of a career: the career as it was kept, then the image put in
// place whole; every call's failure leaves the career exactly as it was (or,
// after the rename, the image), and the record of the backups says what
// each one undoes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>

#include "backup_list.h"
#include "career_builder.h"
#include "career_commit.h"
#include "career_file.h"
#include "career_slot.h"
#include "links.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "system_disk.h"
#include "test_folder.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

const CareerSlot& slot07() {
    static const CareerSlot slot = CareerSlot::parse("07").value();
    return slot;
}

// The career as it is, with its last byte changed: what a transfer makes.
Bytes changedFrom(const Bytes& bytes) {
    Bytes image = bytes;
    image.back() ^= 0xFF;
    return image;
}

// A commit as a run makes it: its names looked up in a listing of its own,
// in one write step of the system's guard.
std::string commit(files::FileAccess& files, const CareerFile& career, const Bytes& image, KeepAs keep) {
    FolderLookups folder(files);
    return commitCareer(folder, systemDisk().writeSteps(), slot07(), career, image, keep);
}

// Career07.sve as a run reads it.
CareerFile read07(files::FileAccess& files = systemFiles()) {
    FolderLookups folder(files);
    return CareerFile::openSole(folder, "Career07.sve");
}

// A transfer's commit of Career07.sve as it stands: returns the image.
Bytes transferCommit(files::FileAccess& files = systemFiles()) {
    const CareerFile career = read07(files);
    const Bytes image = changedFrom(career.bytes());
    EXPECT_EQ(commit(files, career, image, KeepAs::Backup), "Backup07.sve");
    return image;
}

std::vector<std::string> backupNames() {
    std::vector<std::string> names;
    for (const BackupEntry& e : findBackups(listing(), slot07())) names.push_back(e.name);
    return names;
}

}  // namespace

TEST(Commit, KeepsTheCareerAsItWasThenPutsTheImageInPlace) {
    TestFolder folder;
    const Bytes career = builder::build({});
    folder.write("Career07.sve", career);
    const Bytes image = transferCommit();
    EXPECT_EQ(folder.read("Backup07.sve"), career);
    EXPECT_EQ(folder.read("Career07.sve"), image);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup07.lst", "Backup07.sve", "Career07.sve"}));
    const std::vector<BackupEntry> backups = findBackups(listing(), slot07());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].change, Change::Transfer);
}

TEST(Commit, AnOlderDifferingBackupIsKeptUnderTheNextFreeName) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 1}));
    folder.write("Backup07.sve.1", bytesOf({26, 0}));
    const auto now = fs::last_write_time(folder.path() / "Backup07.sve");
    fs::last_write_time(folder.path() / "Backup07.sve.1", now - std::chrono::hours(1));
    const Bytes image = transferCommit();
    EXPECT_EQ(folder.read("Career07.sve"), image);
    EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 3}));
    EXPECT_EQ(folder.read("Backup07.sve.1"), bytesOf({26, 0}));
    EXPECT_EQ(folder.read("Backup07.sve.2"), bytesOf({26, 1}));
    EXPECT_EQ(backupNames(), (std::vector<std::string>{"Backup07.sve", "Backup07.sve.2", "Backup07.sve.1"}));
}

// A backup equal to the career is the backup already: it is not written
// again (a disk too full for a copy still takes the transfer), and the
// record makes it the last change's whatever its time.
TEST(Commit, AnEqualBackupIsTheBackupAlreadyAndComesFirst) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve.1", bytesOf({26, 9}));
    const auto longAgo = fs::last_write_time(folder.path() / "Backup07.sve") - std::chrono::hours(48);
    fs::last_write_time(folder.path() / "Backup07.sve", longAgo);
    RecordingFileAccess files;
    transferCommit(files);
    EXPECT_EQ(fs::last_write_time(folder.path() / "Backup07.sve"), longAgo);
    EXPECT_FALSE(folder.has("Backup07.sve.2"));
    EXPECT_TRUE(files.callsStartingWith("rename Backup07.1.tmp Backup07.sve").empty()) << "a second copy was made";
    const std::vector<BackupEntry> backups = findBackups(listing(), slot07());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0].name, "Backup07.sve");
    EXPECT_EQ(backups[0].change, Change::Transfer);
}

TEST(Commit, SomethingInTheBackupsPlaceIsAClearFailure) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    fs::create_directory(folder.path() / "Backup07.sve");
    try {
        transferCommit();
        FAIL() << "no failure reported";
    } catch (const CommitFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Backup07.sve"), std::string::npos) << e.what();
        EXPECT_FALSE(e.replaced());
    }
    EXPECT_EQ(folder.read("Career07.sve"), bytesOf({26, 3}));
}

// The game may write the career while a run asks its questions: a career
// not the version the run read is not replaced by what was made of it.
TEST(Commit, ACareerChangedSinceItWasReadIsLeftAlone) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    const CareerFile career = read07();
    folder.write("Career07.sve", bytesOf({26, 4, 4}));
    try {
        commit(systemFiles(), career, changedFrom(career.bytes()), KeepAs::Backup);
        FAIL() << "no failure reported";
    } catch (const CommitFailed& e) {
        EXPECT_EQ(std::string(e.what()), "Career07.sve has changed since this run read it");
        EXPECT_FALSE(e.replaced());
    }
    EXPECT_EQ(folder.read("Career07.sve"), bytesOf({26, 4, 4}));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career07.sve"}));
}

// Every byte whole on disk before a name changes; the backup's name on
// disk before the career's.
TEST(Commit, TheOrderOfItsCalls) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 1}));
    RecordingFileAccess files;
    transferCommit(files);
    const std::vector<std::string> expected = {
        "open Backup07.tmp create",  // the image, with the career's owner and mode
        "write Backup07.tmp",
        "read Backup07.tmp",
        "owner-mode Backup07.tmp",
        "flush Backup07.tmp",
        "close Backup07.tmp",
        "open Backup07.tmp create",    // taken: the next name of the stem
        "open Backup07.1.tmp create",  // the career as it was
        "write Backup07.1.tmp",
        "read Backup07.1.tmp",
        "flush Backup07.1.tmp",
        "close Backup07.1.tmp",
        "open Backup07.tmp create",
        "open Backup07.1.tmp create",
        "open Backup07.2.tmp create",  // the record: every byte written before a name changes
        "write Backup07.2.tmp",
        "read Backup07.2.tmp",
        "close Backup07.2.tmp",  // not waited for on disk: it only orders the backups
        "rename-no-replace Backup07.sve Backup07.sve.1",
        "flush folder",  // the older backup kept
        "rename Backup07.1.tmp Backup07.sve",
        "rename Backup07.2.tmp Backup07.lst",
        "flush folder",  // the backup on disk
        "rename Backup07.tmp Career07.sve",
        "flush folder",
    };
    std::vector<std::string> calls;
    for (const std::string& c : files.calls()) {
        const bool onATemporary = isTemporaryOf(
            c.substr(c.find(' ') + 1, c.find(' ', c.find(' ') + 1) - c.find(' ') - 1), "Backup07");
        if ((onATemporary && c.rfind("remove ", 0) != 0) || c.rfind("rename", 0) == 0 || c == "flush folder") {
            calls.push_back(c);
        }
    }
    EXPECT_EQ(calls, expected);
}

// Any call of the commit that fails: one report naming the file and the
// reason, and the career as it was; before the career's own rename nothing
// under the backup's name but a whole copy, and the older backup kept.
struct FailingCall {
    const char* name;
    const char* call;
    bool olderKept;     // the older backup had been kept as .1
    bool backupPlaced;  // the backup had its name
    bool replaced;      // the career holds the image
};
void PrintTo(const FailingCall& c, std::ostream* out) { *out << c.name; }

class CommitCallFails : public ::testing::TestWithParam<FailingCall> {};

TEST_P(CommitCallFails, LeavesTheCareerAsItWasAndSaysWhy) {
    const FailingCall& c = GetParam();
    TestFolder folder;
    const Bytes career = builder::build({});
    folder.write("Career07.sve", career);
    folder.write("Backup07.sve", bytesOf({26, 1}));
    Bytes image;
    {
        RecordingFileAccess files;
        files.failOn(c.call, 1, "Input/output error");
        const CareerFile found = read07(files);
        image = changedFrom(found.bytes());
        try {
            commit(files, found, image, KeepAs::Backup);
            ADD_FAILURE() << "no failure reported";
        } catch (const CommitFailed& e) {
            const std::string report = e.what();
            EXPECT_NE(report.find("Input/output error"), std::string::npos) << report;
            EXPECT_EQ(e.replaced(), c.replaced) << report;
        }
    }
    EXPECT_EQ(folder.read("Career07.sve"), c.replaced ? image : career);
    if (c.olderKept) {
        EXPECT_EQ(folder.read("Backup07.sve.1"), bytesOf({26, 1}));
    } else {
        EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 1}));
        EXPECT_FALSE(folder.has("Backup07.sve.1"));
    }
    if (c.backupPlaced) {
        EXPECT_EQ(folder.read("Backup07.sve"), career);
    } else if (c.olderKept) {
        EXPECT_FALSE(folder.has("Backup07.sve"));
    }
    for (const std::string& name : folder.names()) EXPECT_FALSE(isTemporaryOf(name, "Backup07")) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CommitCallFails,
    ::testing::Values(FailingCall{"TheImagesWrite", "write Backup07.tmp", false, false, false},
                      FailingCall{"TheImagesFlush", "flush Backup07.tmp", false, false, false},
                      FailingCall{"TheCopysWrite", "write Backup07.1.tmp", false, false, false},
                      FailingCall{"TheCopysReadBack", "read Backup07.1.tmp", false, false, false},
                      FailingCall{"TheCopysClose", "close Backup07.1.tmp", false, false, false},
                      FailingCall{"TheRecordsWrite", "write Backup07.2.tmp", false, false, false},
                      FailingCall{"TheRecordsRename", "rename Backup07.2.tmp Backup07.lst", true, true, false},
                      FailingCall{"KeepingTheOlder", "rename-no-replace Backup07.sve Backup07.sve.1", false, false,
                                  false},
                      FailingCall{"TheBackupsRename", "rename Backup07.1.tmp Backup07.sve", true, false, false},
                      FailingCall{"TheCareersRename", "rename Backup07.tmp Career07.sve", true, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The folder's flushes: before the career's rename the career is as it was;
// after it, the image is in place and the failure says so.
TEST(Commit, AFailedFlushOfTheFolderSaysHowTheFolderStands) {
    for (const int nth : {1, 2, 3}) {
        SCOPED_TRACE("folder flush #" + std::to_string(nth));
        TestFolder folder;
        const Bytes career = builder::build({});
        folder.write("Career07.sve", career);
        folder.write("Backup07.sve", bytesOf({26, 1}));
        RecordingFileAccess files;
        files.failOn("flush folder", nth, "Input/output error");
        const CareerFile found = read07(files);
        const Bytes image = changedFrom(found.bytes());
        try {
            commit(files, found, image, KeepAs::Backup);
            ADD_FAILURE() << "no failure reported";
        } catch (const CommitFailed& e) {
            EXPECT_EQ(e.replaced(), nth == 3) << e.what();
            if (nth == 3) {
                EXPECT_EQ(e.kept(), "Backup07.sve");
            }
        }
        EXPECT_EQ(folder.read("Career07.sve"), nth == 3 ? image : career);
        if (nth >= 2) {
            EXPECT_EQ(folder.read("Backup07.sve"), career);
        }
    }
}

TEST(Commit, TemporariesAnEarlierRunLeftAreRemoved) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.tmp", bytesOf({26}));  // cut short by a crash
    folder.write("backup07.4.TMP", bytesOf({26}));
    transferCommit();
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup07.lst", "Backup07.sve", "Career07.sve"}));
    EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 3}));
}

TEST(Commit, ItsTemporaryNameIsNoCareerNorBackupName) {
    EXPECT_EQ(temporaryStem("Backup07.sve") + ".tmp", "Backup07.tmp");
    EXPECT_EQ(temporaryStem("BackupXX.SVE") + ".tmp", "BackupXX.tmp");
    EXPECT_EQ(temporaryStem("Backup7") + ".tmp", "Backup7.tmp");
}

// A link at the backup's name is replaced by the backup; what it points to
// (outside the folder, or nothing) is never written or made.
TEST(Commit, ALinkAtTheBackupsNameIsReplacedAndNeverFollowed) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a dangling link" : "a link to a file outside the folder");
        TestFolder outer;
        outer.write("elsewhere.sve", bytesOf({26, 1}));
        fs::create_directory(outer.path() / "savedata");
        fs::current_path(outer.path() / "savedata");
        builder::writeFile("Career07.sve", bytesOf({26, 3}));
        std::string why;
        if (!makeSymbolicLink(outer.path() / (dangling ? "nothing.sve" : "elsewhere.sve"),
                              outer.path() / "savedata" / "Backup07.sve", why)) {
            fs::current_path(outer.path());
            GTEST_SKIP() << why;
        }
        transferCommit();
        EXPECT_FALSE(isSymbolicLink("Backup07.sve"));
        EXPECT_EQ(builder::readFile("Backup07.sve"), bytesOf({26, 3}));
        EXPECT_EQ(outer.read("elsewhere.sve"), bytesOf({26, 1}));
        EXPECT_FALSE(outer.has("nothing.sve"));
        fs::current_path(outer.path());
    }
}

// A folder that may not be written is said to be read-only, not a file to
// be "in the way".
TEST(Commit, AReadOnlyFolderIsSaidToBeOne) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    RecordingFileAccess files;
    files.failOn("open Backup07.tmp create", 1, "Read-only file system", files::Fault::ReadOnly);
    try {
        transferCommit(files);
        FAIL() << "no failure reported";
    } catch (const CommitFailed& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Career07.sve could not be replaced: the folder is read-only (Read-only file system)");
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career07.sve"}));
}

// A restore's commit: the career as it was kept as the next free .K, the
// record with it first; a career that is not there is made only at a free
// name, and nothing is kept.
TEST(Commit, ARestoreKeepsTheCareerAsTheNextKeptBackup) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 1}));
    folder.write("Backup07.sve.1", bytesOf({26, 0}));
    const CareerFile career = read07();
    EXPECT_EQ(commit(systemFiles(), career, bytesOf({26, 1}), KeepAs::NextKept), "Backup07.sve.2");
    EXPECT_EQ(folder.read("Career07.sve"), bytesOf({26, 1}));
    EXPECT_EQ(folder.read("Backup07.sve.2"), bytesOf({26, 3}));
    const std::vector<BackupEntry> backups = findBackups(listing(), slot07());
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(backups[0].name, "Backup07.sve.2");
    EXPECT_EQ(backups[0].change, Change::Restore);
}

TEST(Commit, ARestoreOfACareerThatIsNotThereMakesItAtAFreeName) {
    TestFolder folder;
    folder.write("Backup07.sve", bytesOf({26, 1}));
    const CareerFile missing = read07();
    ASSERT_FALSE(missing.exists());
    EXPECT_EQ(commit(systemFiles(), missing, bytesOf({26, 1}), KeepAs::NextKept), "");
    EXPECT_EQ(folder.read("Career07.sve"), bytesOf({26, 1}));
    // Made meanwhile by someone else: not replaced.
    folder.write("Career07.sve", bytesOf({26, 5}));
    EXPECT_THROW(commit(systemFiles(), missing, bytesOf({26, 1}), KeepAs::NextKept), CommitFailed);
    EXPECT_EQ(folder.read("Career07.sve"), bytesOf({26, 5}));
}

namespace {

// Where the guard of the test below notes the step's begin and end: among
// the file calls, in their order.
RecordingFileAccess* noted = nullptr;
void noteStepBegins() {
    files::Status ignored;
    (void)noted->record("write step begins", ignored);
}
void noteStepEnds() {
    files::Status ignored;
    (void)noted->record("write step ends", ignored);
}

}  // namespace

// The commit is one write step of the guard it is handed: begun before its
// first file is made, ended after the folder's last flush.
TEST(Commit, IsOneWriteStepOfTheGuardItIsHanded) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 1}));
    RecordingFileAccess files;
    noted = &files;
    const CareerFile career = read07(files);
    FolderLookups lookups(files);
    EXPECT_EQ(commitCareer(lookups, WriteStepGuard{noteStepBegins, noteStepEnds}, slot07(), career,
                           changedFrom(career.bytes()), KeepAs::Backup),
              "Backup07.sve");
    noted = nullptr;
    EXPECT_EQ(files.callsStartingWith("write step "),
              (std::vector<std::string>{"write step begins", "write step ends"}));
    const std::size_t ends = files.find("write step ends");
    EXPECT_LT(files.find("write step begins"), files.find("open Backup07.tmp create"));
    EXPECT_GT(ends, files.findLast("flush folder"));
    EXPECT_GT(ends, files.find("rename Backup07.tmp Career07.sve"));
}
