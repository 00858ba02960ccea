#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "backup.h"
#include "career_builder.h"
#include "career_file.h"
#include "links.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "test_folder.h"
#include "unprivileged.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

void makeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

}  // namespace

TEST(CareerFile, ReadsAtAndPastTheEnd) {
    TestFolder folder;
    folder.write("Career01.sve", bytesOf({26, 'A', 'B', 0, 'C', 7}));
    const CareerFile f = CareerFile::open("Career01.sve");
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.readByte(5), 7);  // the last byte
    EXPECT_EQ(f.readByte(6), 0);  // one past it
    EXPECT_EQ(f.readByte(1u << 30), 0);
    EXPECT_EQ(f.readWord(4), 'C' + 7 * 256);
    EXPECT_EQ(f.readWord(5), 7);  // the high byte lies past the end
}

TEST(CareerFile, ReadTextStopsAtZeroAtItsLimitAndAtTheEnd) {
    TestFolder folder;
    std::vector<std::uint8_t> bytes(40, 'x');
    bytes[0] = 0;
    bytes[30] = 0;
    folder.write("f", bytes);
    const CareerFile f = CareerFile::open("f");
    EXPECT_EQ(f.readText(0, 24), "");                     // starts with 0
    EXPECT_EQ(f.readText(1, 24), std::string(24, 'x'));   // 25th byte not read
    EXPECT_EQ(f.readText(20, 24), std::string(10, 'x'));  // ends at the 0 byte
    EXPECT_EQ(f.readText(35, 24), std::string(5, 'x'));   // the end of the file counts as 0
}

TEST(CareerFile, PilotNameKeepsAZeroFirstByte) {
    TestFolder folder;
    folder.write("f", bytesOf({0, 'a', 'b', 0, 'z'}));
    folder.write("g", bytesOf({0, 0, 'q'}));
    std::vector<std::uint8_t> long_name(30, 'N');
    folder.write("h", long_name);
    EXPECT_EQ(CareerFile::open("f").readPilotName(0), std::string("\0ab", 3));
    EXPECT_EQ(CareerFile::open("g").readPilotName(0), std::string(1, '\0'));
    EXPECT_EQ(CareerFile::open("h").readPilotName(0), std::string(20, 'N'));
    EXPECT_EQ(CareerFile::open("f").readPilotName(100), std::string(1, '\0'));  // past the end
}

TEST(CareerFile, CopyBytesWritesZeroForSourceBytesPastItsEnd) {
    TestFolder folder;
    folder.write("src", bytesOf({1, 2, 3, 4, 5, 6}));
    folder.write("dst", std::vector<std::uint8_t>(10, 0xAA));
    {
        const CareerFile source = CareerFile::open("src");
        CareerFile target = CareerFile::openForWriting("dst");
        copyBytes(source, 4, target, 2, 4);
        EXPECT_EQ(target.readByte(3), 6);  // a write is seen by later reads
        target.close();
    }
    EXPECT_EQ(folder.read("dst"), bytesOf({0xAA, 0xAA, 5, 6, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(CareerFile, WritesOneByteAndNeverGrowsTheFile) {
    TestFolder folder;
    folder.write("f", bytesOf({1, 2, 3}));
    CareerFile f = CareerFile::openForWriting("f");
    f.writeByte(2, 9);
    EXPECT_THROW(f.writeByte(3, 9), PlatformError);
    EXPECT_THROW(f.writeBytes(2, bytesOf({7, 7})), PlatformError);
    f.close();
    EXPECT_EQ(folder.read("f"), bytesOf({1, 2, 9}));
}

TEST(CareerFile, NamesAreMatchedWithoutRegardToCase) {
    TestFolder folder;
    folder.write("Career05.sve", bytesOf({26, 5}));
    const CareerFile f = CareerFile::open("CAREER05.SVE");
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.diskName(), "Career05.sve");
    EXPECT_EQ(f.readByte(1), 5);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Career05.sve"});
}

TEST(CareerFile, AnExactMatchWinsOverOneThatDiffersInCase) {
    TestFolder folder;
    folder.write("career05.sve", bytesOf({1}));
    folder.write("CAREER05.SVE", bytesOf({2}));
    folder.write("Career05.sve", bytesOf({3}));
    if (folder.names().size() < 3) GTEST_SKIP() << "the file system ignores case";
    EXPECT_EQ(CareerFile::open("CAREER05.SVE").readByte(0), 2);
    EXPECT_EQ(CareerFile::open("Career05.sve").readByte(0), 3);
    EXPECT_EQ(findInFolder("CAREER05.sve").value(), "CAREER05.SVE");  // first in sorted order
}

TEST(CareerFile, AMissingFileReadsAsEmptyAndCreatesNothing) {
    TestFolder folder;
    CareerFile f = CareerFile::open("CAREER07.SVE");
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.readByte(0), 0);
    EXPECT_EQ(f.readText(0, 24), "");
    EXPECT_THROW(f.writeByte(0, 1), PlatformError);
    f.close();
    EXPECT_TRUE(folder.names().empty());
}

TEST(CareerFile, ANameWithAPathNamesNoFile) {
    TestFolder folder;
    fs::create_directory(folder.path() / "sub");
    folder.write("sub/Career01.sve", bytesOf({26}));
    folder.write("x", bytesOf({26}));
    for (const char* name : {"sub/Career01.sve", "../x", "./x", "CAREER..SVE", "C:x", "a\\x", ".", "..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isPlainFileName(name));
        EXPECT_FALSE(CareerFile::open(name).exists());
        EXPECT_FALSE(deleteFile(name));
    }
    EXPECT_TRUE(folder.has("sub/Career01.sve"));
}

TEST(CareerFile, WhatIsOnlyReadIsOpenedForReadingOnly) {
    TestFolder folder;
    folder.write("Career03.sve", bytesOf({26, 1, 2}));
    CareerFile f = CareerFile::open("Career03.sve");
    EXPECT_FALSE(f.writable());
    EXPECT_THROW(f.writeByte(1, 9), PlatformError);
    f.close();
    EXPECT_EQ(folder.read("Career03.sve"), bytesOf({26, 1, 2}));
}

TEST(CareerFile, AReadOnlyFileIsReadAndRefusedForWriting) {
    TestFolder folder;
    folder.write("Career03.sve", bytesOf({26, 1, 2}));
    makeReadOnly(folder.path() / "Career03.sve");
    std::string why;
    // The checks run in a child without root: report by the exit status.
    const bool ok = runUnprivileged(
        [] {
            if (CareerFile::open("Career03.sve").readByte(2) != 2) return false;
            try {
                CareerFile::openForWriting("Career03.sve");
                return false;
            } catch (const PlatformError& e) {
                return std::string(e.what()).find("Career03.sve could not be written") != std::string::npos;
            }
        },
        &why);
    EXPECT_TRUE(ok) << why;
    EXPECT_EQ(folder.read("Career03.sve"), bytesOf({26, 1, 2}));
}

TEST(CareerFile, AFolderInPlaceOfAFileIsAClearFailure) {
    TestFolder folder;
    fs::create_directory(folder.path() / "Career04.sve");
    EXPECT_THROW(CareerFile::open("Career04.sve"), PlatformError);
}

TEST(Backup, CopiesAndVerifies) {
    TestFolder folder;
    const auto career = builder::build({});
    folder.write("Career07.sve", career);
    EXPECT_EQ(makeVerifiedBackup("Career07.sve", "Backup07.sve"), BackupResult::Made);
    EXPECT_EQ(folder.read("Backup07.sve"), career);
}

TEST(Backup, ANoSourceMakesNoFile) {
    TestFolder folder;
    EXPECT_EQ(makeVerifiedBackup("Career07.sve", "Backup07.sve"), BackupResult::NoSource);
    EXPECT_EQ(makeVerifiedBackup("Career../x.sve", "Backup../x.sve"), BackupResult::NoSource);
    EXPECT_TRUE(folder.names().empty());
}

TEST(Backup, AnOlderDifferingBackupIsKeptUnderTheNextFreeName) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 1}));
    folder.write("Backup07.sve.1", bytesOf({26, 0}));
    makeVerifiedBackup("Career07.sve", "Backup07.sve");
    EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 3}));
    EXPECT_EQ(folder.read("Backup07.sve.1"), bytesOf({26, 0}));
    EXPECT_EQ(folder.read("Backup07.sve.2"), bytesOf({26, 1}));
    // The same bytes again: nothing more to keep.
    makeVerifiedBackup("Career07.sve", "Backup07.sve");
    EXPECT_FALSE(folder.has("Backup07.sve.3"));
}

TEST(Backup, SomethingInTheBackupsPlaceIsAClearFailure) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    fs::create_directory(folder.path() / "Backup07.sve");
    try {
        makeVerifiedBackup("Career07.sve", "Backup07.sve");
        FAIL() << "no failure reported";
    } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find("Backup07.sve"), std::string::npos) << e.what();
    }
    EXPECT_EQ(folder.read("Career07.sve"), bytesOf({26, 3}));
}

// The copy is whole and on disk before it takes the backup's name, and the
// rename is on disk before anything else is done.
TEST(Backup, TheCopyIsFlushedThenRenamedThenTheFolderFlushed) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 1}));
    RecordingFileAccess files;
    makeVerifiedBackup("Career07.sve", "Backup07.sve");
    const std::vector<std::string> expected = {
        "open Backup07.tmp create",
        "write Backup07.tmp",
        "read Backup07.tmp",
        "flush Backup07.tmp",
        "close Backup07.tmp",  // the copy whole on disk before a name changes
        "rename-no-replace Backup07.sve Backup07.sve.1",
        "flush folder",  // the older backup kept
        "rename Backup07.tmp Backup07.sve",
        "flush folder",
    };
    // The calls that make and place the copy (the readings of the career
    // and of the older backup, and the lookups, left out).
    std::vector<std::string> calls;
    for (const std::string& c : files.calls()) {
        const bool onTheCopy = c.find("Backup07.tmp") != std::string::npos && c.rfind("remove ", 0) != 0;
        if (onTheCopy || c.rfind("rename", 0) == 0 || c == "flush folder") calls.push_back(c);
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 3}));
    EXPECT_EQ(folder.read("Backup07.sve.1"), bytesOf({26, 1}));
}

// Any call of the backup that fails: one report naming the backup and the
// reason, the career untouched, and nothing under the backup's name but a
// whole copy (or nothing at all); the older backup stays kept.
struct FailingCall {
    const char* name;
    const char* call;
    bool backupInPlace;  // the copy had its name already when the call failed
};

// A case shows as its name in test listings and failure lines.
void PrintTo(const FailingCall& c, std::ostream* out) { *out << c.name; }

class BackupCallFails : public ::testing::TestWithParam<FailingCall> {};

TEST_P(BackupCallFails, LeavesNoPartCopyAndSaysWhy) {
    const FailingCall& c = GetParam();
    TestFolder folder;
    const auto career = builder::build({});
    folder.write("Career07.sve", career);
    folder.write("Backup07.sve", bytesOf({26, 1}));
    {
        RecordingFileAccess files;
        files.failOn(c.call, c.backupInPlace ? 2 : 1, "Input/output error");
        try {
            makeVerifiedBackup("Career07.sve", "Backup07.sve");
            ADD_FAILURE() << "no failure reported";
        } catch (const PlatformError& e) {
            const std::string report = e.what();
            EXPECT_NE(report.find("Backup07.sve"), std::string::npos) << report;
            EXPECT_NE(report.find("Input/output error"), std::string::npos) << report;
        }
    }
    EXPECT_EQ(folder.read("Career07.sve"), career);
    // A copy that could not be made whole changes no name of the folder:
    // the older backup stays where it was.
    const bool copyWhole = c.backupInPlace || std::string_view(c.call).rfind("rename ", 0) == 0;
    if (!copyWhole) {
        EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 1}));
        EXPECT_FALSE(folder.has("Backup07.sve.1"));
        EXPECT_FALSE(folder.has("Backup07.tmp"));
        return;
    }
    EXPECT_EQ(folder.read("Backup07.sve.1"), bytesOf({26, 1}));
    if (c.backupInPlace) {
        EXPECT_EQ(folder.read("Backup07.sve"), career);
    } else {
        EXPECT_FALSE(folder.has("Backup07.sve"));
    }
    EXPECT_FALSE(folder.has("Backup07.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Calls, BackupCallFails,
                         ::testing::Values(FailingCall{"TheWrite", "write Backup07.tmp", false},
                                           FailingCall{"TheReadBack", "read Backup07.tmp", false},
                                           FailingCall{"TheFlush", "flush Backup07.tmp", false},
                                           FailingCall{"TheClose", "close Backup07.tmp", false},
                                           FailingCall{"TheRename", "rename Backup07.tmp Backup07.sve", false},
                                           FailingCall{"TheFolderFlush", "flush folder", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Backup, ACopyAnEarlierRunLeftIsRemoved) {
    for (const bool backupThere : {false, true}) {
        SCOPED_TRACE(backupThere ? "the backup is there already" : "no backup yet");
        TestFolder folder;
        folder.write("Career07.sve", bytesOf({26, 3}));
        if (backupThere) folder.write("Backup07.sve", bytesOf({26, 3}));
        folder.write("Backup07.tmp", bytesOf({26}));  // cut short by a crash
        EXPECT_EQ(makeVerifiedBackup("Career07.sve", "Backup07.sve"), BackupResult::Made);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup07.sve", "Career07.sve"}));
        EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 3}));
    }
}

TEST(Backup, ItsTemporaryNameIsNoCareerNorBackupName) {
    EXPECT_EQ(temporaryStem("Backup07.sve") + ".tmp", "Backup07.tmp");
    EXPECT_EQ(temporaryStem("BackupXX.SVE") + ".tmp", "BackupXX.tmp");
    EXPECT_EQ(temporaryStem("Backup7") + ".tmp", "Backup7.tmp");
}

// A link at the backup's name is replaced by the backup; what it points to
// (outside the folder, or nothing) is never written or made.
TEST(Backup, ALinkAtTheBackupsNameIsReplacedAndNeverFollowed) {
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
        EXPECT_EQ(makeVerifiedBackup("Career07.sve", "Backup07.sve"), BackupResult::Made);
        EXPECT_FALSE(isSymbolicLink("Backup07.sve"));
        EXPECT_EQ(builder::readFile("Backup07.sve"), bytesOf({26, 3}));
        EXPECT_EQ(outer.read("elsewhere.sve"), bytesOf({26, 1}));
        EXPECT_FALSE(outer.has("nothing.sve"));
        fs::current_path(outer.path());
    }
}

// A backup equal to the career is the backup already, but it is written
// anew, so that it is the newest of the career's backups: the restore's
// first row then undoes the latest transfer.
TEST(Backup, AnEqualBackupIsWrittenAnewAsTheNewest) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    folder.write("Backup07.sve", bytesOf({26, 3}));
    const auto long_ago = fs::last_write_time(folder.path() / "Backup07.sve") - std::chrono::hours(48);
    fs::last_write_time(folder.path() / "Backup07.sve", long_ago);
    EXPECT_EQ(makeVerifiedBackup("Career07.sve", "Backup07.sve"), BackupResult::Made);
    EXPECT_GT(fs::last_write_time(folder.path() / "Backup07.sve"), long_ago + std::chrono::hours(47));
    EXPECT_EQ(folder.read("Backup07.sve"), bytesOf({26, 3}));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup07.sve", "Career07.sve"}));
}

// A folder that may not be written is said to be read-only, not a file to
// be "in the way".
TEST(Backup, AReadOnlyFolderIsSaidToBeOne) {
    TestFolder folder;
    folder.write("Career07.sve", bytesOf({26, 3}));
    RecordingFileAccess files;
    files.failOn("open Backup07.tmp create", 1, "Read-only file system", files::Fault::ReadOnly);
    try {
        makeVerifiedBackup("Career07.sve", "Backup07.sve");
        FAIL() << "no failure reported";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Backup07.sve could not be made: the folder is read-only (Read-only file system)");
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career07.sve"}));
}
