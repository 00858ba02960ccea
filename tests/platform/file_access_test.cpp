// The system's file access on the test's own folder: what a look at an open
// file tells (its version, its mode and owner), the shared and exclusive
// locks between handles, giving a file another's owner and mode, and the
// faults a read-only folder gives, the links a folder holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_access.h"
#include "links.h"
#include "recording_file_access.h"
#include "test_folder.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using files::Fault;
using files::Info;
using files::OpenFile;
using files::Role;
using files::Status;

// A failed open is recorded without ending the test, because a gtest ASSERT cannot be used in a
// function that returns a value. The pointer may then be empty, so callers assert it before they
// use it.
std::unique_ptr<OpenFile> openOk(const std::string& name, Role role) {
    std::unique_ptr<OpenFile> file;
    const Status s = files::systemFileAccess().open(name, role, file);
    EXPECT_TRUE(s.ok()) << name << ": " << s.reason;
    return file;
}

Info infoOf(OpenFile& file) {
    Info info;
    const Status s = file.info(info);
    EXPECT_TRUE(s.ok()) << s.reason;
    return info;
}

// Writes over what stands at `at` and leaves the bytes after it alone. The ASSERT leaves only this
// helper: a calling test runs on after a failed write, marked as failed.
void writeAll(OpenFile& file, const std::string& bytes, std::uint64_t at = 0) {
    const Status s = file.writeAt(at, bytes.data(), bytes.size());
    ASSERT_TRUE(s.ok()) << s.reason;
}

// The iterator pair copies the characters without a closing zero, so "bytes" becomes five bytes.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Two handles on one file: the writing goes through the first and the later look through the
// second, so a version is compared across handles as well as across time.
TEST(FileAccessInfo, TellsTheSameVersionUntilTheFileIsWritten) {
    TestFolder folder;
    folder.write("Career01.sve", bytesOf("first bytes"));
    auto a = openOk("Career01.sve", Role::ReadWrite);
    auto b = openOk("Career01.sve", Role::Read);
    ASSERT_TRUE(a && b);
    const Info before = infoOf(*a);
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.size, 11u);
    EXPECT_NE(before.modified, 0);
    EXPECT_TRUE(before.sameVersionAs(infoOf(*b)));

    // The same size written again: only the time tells the versions apart,
    // so the clock is given time to move on even where it is coarse.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Five bytes over the first five of eleven give "FIRST bytes", so the size stays 11 and cannot
    // betray the change.
    writeAll(*a, "FIRST");
    // Asked through the handle that did not write, so the answer has to come from the file as it
    // is now, not from what was known when this handle was opened.
    const Info after = infoOf(*b);
    EXPECT_TRUE(after.sameFileAs(before));
    EXPECT_EQ(after.size, before.size);
    EXPECT_GT(after.modified, before.modified);
    EXPECT_FALSE(after.sameVersionAs(before));

    // The same bytes and size as the first file began with, under another name: equal content does
    // not make two files one version.
    folder.write("Career02.sve", bytesOf("first bytes"));
    auto other = openOk("Career02.sve", Role::Read);
    ASSERT_TRUE(other);
    EXPECT_FALSE(infoOf(*other).sameVersionAs(after));
}

#if !defined(_WIN32)
TEST(FileAccessInfo, TellsTheModeOwnerAndGroupStatSees) {
    TestFolder folder;
    folder.write("Career01.sve", bytesOf("bytes"));
    // The leading 4 is the set-user-id bit. The mode compared below must therefore carry the bits
    // above the nine permission bits, but not the file type that st_mode also holds.
    ASSERT_EQ(::chmod("Career01.sve", 04640), 0);
    auto file = openOk("Career01.sve", Role::Read);
    ASSERT_TRUE(file);
    const Info info = infoOf(*file);
    struct stat st {};
    ASSERT_EQ(::stat("Career01.sve", &st), 0);
    EXPECT_EQ(info.mode, 04640u);
    EXPECT_EQ(info.owner, st.st_uid);
    EXPECT_EQ(info.group, st.st_gid);
#if defined(__APPLE__)
    // Apple's struct stat has another name for the time of the last write than the POSIX st_mtim.
    const struct timespec& written = st.st_mtimespec;
#else
    const struct timespec& written = st.st_mtim;
#endif
    // The time is nanoseconds since the epoch in one number: 2 s and 5 ns make 2000000005. The
    // seconds are widened before the multiplication, which would overflow a 32-bit time_t.
    EXPECT_EQ(info.modified, static_cast<std::int64_t>(written.tv_sec) * 1000000000 + written.tv_nsec);
}
#endif

struct ModeCase {
    const char* name;
    std::uint32_t mode;
    bool readOnly;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ModeCase.
// Without it a failing case is printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyByMode : public ::testing::TestWithParam<ModeCase> {};

// Needs no file: an Info with nothing but its mode set is enough for the answer.
TEST_P(ReadOnlyByMode, IsDecidedByTheWriteBitsAlone) {
    Info info;
    info.mode = GetParam().mode;
    EXPECT_EQ(info.readOnlyByMode(), GetParam().readOnly);
}

// The rule is that no write bit at all is set. 0555 & 0222 is 0, so it is read-only, while 0446 &
// 0222 leaves 0002, and a write bit for others alone already makes it writable. The names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyByMode,
                         ::testing::Values(ModeCase{"EveryoneReads", 0444, true}, ModeCase{"Nothing", 0, true},
                                           ModeCase{"ReadAndRun", 0555, true}, ModeCase{"OwnerWrites", 0644, false},
                                           ModeCase{"OnlyOwnerWrites", 0200, false},
                                           ModeCase{"OnlyOthersWrite", 0446, false},
                                           ModeCase{"WindowsWritable", 0666, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// Which lock a second handle can take while a first holds one.
struct LockCase {
    const char* name;
    bool firstShared;
    bool secondShared;
    // The fault the second handle should get, with None meaning that it gets its lock.
    Fault second;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

// Neither call may wait for a lock to come free: the tests try a held lock from the same thread
// that holds it, and waiting would hang them.
Status takeLock(OpenFile& file, bool shared) { return shared ? file.lockShared() : file.lock(); }

class FileLocks : public ::testing::TestWithParam<LockCase> {};

// Both handles belong to one process, so the lock has to belong to the handle. A lock owned by the
// process, as classic POSIX record locks are, would let the second handle in.
TEST_P(FileLocks, BetweenTwoHandlesOfOneFile) {
    const LockCase& c = GetParam();
    TestFolder folder;
    folder.write("Career01.sve", bytesOf("bytes"));
    auto first = openOk("Career01.sve", Role::ReadWrite);
    // Opened for reading only, yet asked for the exclusive lock in two of the cases: locking must
    // not depend on the right to write.
    auto second = openOk("Career01.sve", Role::Read);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(takeLock(*first, c.firstShared).ok());
    const Status s = takeLock(*second, c.secondShared);
    EXPECT_EQ(s.fault, c.second) << s.reason;
    if (c.second == Fault::Held) {
        EXPECT_FALSE(s.reason.empty());
        // Held only as long as the first handle is open.
        ASSERT_TRUE(first->close().ok());
        // Emptying the pointer also tells the write further down that this handle is gone.
        first.reset();
        const Status again = takeLock(*second, c.secondShared);
        EXPECT_TRUE(again.ok()) << again.reason;
    }
    // The bytes stay open to every handle whatever lock is held.
    if (first) writeAll(*first, "B");
    // When both locks are shared they are both still held here, and the first handle has just
    // written under the second's lock. In the other cases only the second handle is left, holding
    // the lock it got at last.
    char byte = 0;
    std::size_t got = 0;
    EXPECT_TRUE(second->readAt(0, &byte, 1, got).ok());
    EXPECT_EQ(got, 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileLocks,
                         ::testing::Values(LockCase{"SharedBesideShared", true, true, Fault::None},
                                           LockCase{"ExclusiveBesideShared", true, false, Fault::Held},
                                           LockCase{"SharedBesideExclusive", false, true, Fault::Held},
                                           LockCase{"ExclusiveBesideExclusive", false, false, Fault::Held}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(FileAccessOwnerAndMode, ANewFileTakesTheModeOfTheOneItReplaces) {
    TestFolder folder;
    folder.write("Career01.sve", bytesOf("old"));
#if defined(_WIN32)
    // Windows knows only a read-only mark for a file, so just these two modes can come back as
    // they were given.
    const std::uint32_t modes[] = {0444, 0666};
#else
    // 0664 has a group write bit that a usual umask of 022 takes from a new file, so it comes out
    // right only if the mode is set apart from the creation.
    const std::uint32_t modes[] = {0600, 0664, 0444, 0640};
#endif
    for (const std::uint32_t mode : modes) {
        // The trace shows the mode in decimal: 0444 appears as 292.
        SCOPED_TRACE(mode);
        Info of;
        {
            auto old = openOk("Career01.sve", Role::Read);
            ASSERT_TRUE(old);
            of = infoOf(*old);
        }
        // Only the mode is swapped. Owner and group stay those of a file this user made, so taking
        // them needs no special right.
        of.mode = mode;
        // Made anew in each round, which is why the round ends by removing it.
        auto made = openOk("Backup01.tmp", Role::CreateNew);
        ASSERT_TRUE(made);
        const Status s = made->takeOwnerAndMode(of);
        ASSERT_TRUE(s.ok()) << s.reason;
        const Info now = infoOf(*made);
        EXPECT_EQ(now.mode, mode);
        EXPECT_EQ(now.owner, of.owner);
        EXPECT_EQ(now.group, of.group);
        // 0222 is the three write bits together: 0444 leaves none of them, 0640 leaves 0200.
        EXPECT_EQ(now.readOnlyByMode(), (mode & 0222) == 0);
        ASSERT_TRUE(made->close().ok());
        // A read-only file must be made writable again to be removed on Windows.
        fs::permissions("Backup01.tmp", fs::perms::owner_write, fs::perm_options::add);
        ASSERT_TRUE(files::systemFileAccess().remove("Backup01.tmp").ok());
    }
}

#if !defined(_WIN32)
TEST(FileAccessOwnerAndMode, RootGivesTheFileTheOtherOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    TestFolder folder;
    folder.write("Career05.sve", bytesOf("old"));
    // An owner and group that differ from root's, so the checks cannot pass merely because the new
    // file kept those of its maker.
    ASSERT_EQ(::chown("Career05.sve", 65534, 65534), 0);
    ASSERT_EQ(::chmod("Career05.sve", 0600), 0);
    Info of;
    {
        auto old = openOk("Career05.sve", Role::Read);
        ASSERT_TRUE(old);
        of = infoOf(*old);
    }
    auto made = openOk("Backup05.tmp", Role::CreateNew);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->takeOwnerAndMode(of).ok());
    struct stat st {};
    // Read with stat itself, so the result does not rest on the OpenFile's own account of the
    // file.
    ASSERT_EQ(::stat("Backup05.tmp", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask drops the file type: 0100600 & 07777 is 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(FileAccessOwnerAndMode, AUserKeepsItsOwnOwnerWithoutTheRightToGiveFilesAway) {
    TestFolder folder;
    ::chmod(folder.path().c_str(), 0777);
    std::string why;
    // The steps answer with true or false, and the test's own check is made on that answer after
    // the run.
    const bool ran = runUnprivileged(
        [] {
            Info of;
            std::unique_ptr<OpenFile> made;
            if (!files::systemFileAccess().open("Career07.sve", Role::CreateNew, made).ok()) return false;
            if (!made->info(of).ok()) return false;
            // The Info describes the new file itself, so the owner asked for is the one it already
            // has and only the mode is to change.
            of.mode = 0660;
            if (!made->takeOwnerAndMode(of).ok()) return false;
            Info now;
            return made->info(now).ok() && now.mode == 0660 && now.owner == of.owner;
        },
        &why);
    EXPECT_TRUE(ran) << why;
}

// The faults of a folder that may not be written, and of names not there.
TEST(FileAccessReadOnlyFolder, SaysReadOnlyForChangesAndNotFoundForNamesNotThere) {
    TestFolder folder;
    // A folder of its own: the run as another user opens up the test's folder.
    fs::create_directory("locked");
    builder::writeFile(folder.path() / "locked" / "Career01.sve", bytesOf("bytes"));
    // Read-only to everyone: the file is this user's own when the test
    // runs without root, and root's (not the user's) when it runs as root.
    ASSERT_EQ(::chmod("locked/Career01.sve", 0444), 0);
    // Without the write bits no entry can be added, renamed or removed, while the search bits
    // still let the folder be entered and its names looked up. That is what lets a missing name be
    // told from a forbidden change.
    ASSERT_EQ(::chmod("locked", 0555), 0);
    std::string why;
    // Root is not held back by mode bits, so under root these calls would succeed instead of
    // giving the faults.
    const bool ran = runUnprivileged(
        [] {
            // The names below are bare ones inside the locked folder. The lines after the run use
            // names from the test's folder again, so this change must not outlast the run.
            if (::chdir("locked") != 0) return false;
            files::FileAccess& access = files::systemFileAccess();
            std::unique_ptr<OpenFile> made;
            bool ok = true;
            // Notes a mismatch and goes on, so one run shows all that differ. Once false, `ok`
            // stays false.
            auto expect = [&ok](const char* what, const Status& s, Fault fault) {
                if (s.fault != fault) {
                    std::fprintf(stderr, "%s: fault %d (%s)\n", what, static_cast<int>(s.fault), s.reason.c_str());
                    ok = false;
                }
            };
            // Creating, renaming and removing change the folder's entries, so the folder's mode
            // decides here and not that of the file.
            expect("create", access.open("Backup01.tmp", Role::CreateNew, made), Fault::ReadOnly);
            expect("rename", access.rename("Career01.sve", "Backup01.sve"), Fault::ReadOnly);
            // The new name is free, so the fault can only come from the folder and not from a
            // taken name.
            expect("rename-no-replace", access.renameNoReplace("Career01.sve", "Backup01.sve"), Fault::ReadOnly);
            expect("remove", access.remove("Career01.sve"), Fault::ReadOnly);
            expect("remove missing", access.remove("Backup01.tmp"), Fault::NotFound);
            // Only the file's own mode stands in the way of writing it.
            expect("open to write", access.open("Career01.sve", Role::ReadWrite, made), Fault::Other);
            return ok;
        },
        &why);
    ::chmod("locked", 0755);
    EXPECT_TRUE(ran) << why;
    // The refused calls must have left the file under its old name and made nothing under the new
    // one.
    EXPECT_TRUE(folder.has("locked/Career01.sve"));
    EXPECT_FALSE(folder.has("locked/Backup01.sve"));
}
#endif

TEST(FileAccessRenameNoReplace, MovesToAFreeNameAndLeavesATakenOneAlone) {
    TestFolder folder;
    folder.write("Backup01.sve", bytesOf("older"));
    folder.write("Backup01.sve.1", bytesOf("oldest"));
    files::FileAccess& access = files::systemFileAccess();
    const Status taken = access.renameNoReplace("Backup01.sve", "Backup01.sve.1");
    EXPECT_EQ(taken.fault, Fault::NameTaken) << taken.reason;
    // The two files hold different bytes, so an overwriting or a swap would show.
    EXPECT_EQ(folder.read("Backup01.sve"), bytesOf("older"));
    EXPECT_EQ(folder.read("Backup01.sve.1"), bytesOf("oldest"));

    const Status moved = access.renameNoReplace("Backup01.sve", "Backup01.sve.2");
    ASSERT_TRUE(moved.ok()) << moved.reason;
    EXPECT_FALSE(folder.has("Backup01.sve"));
    EXPECT_EQ(folder.read("Backup01.sve.2"), bytesOf("older"));

    // Removing a name that has moved away is reported as a fault, not passed over as already done.
    EXPECT_EQ(access.remove("Backup01.sve").fault, Fault::NotFound);
}

// A symbolic link, made by the system's own call, is told as a link whatever
// it leads to, and a file renamed to its name replaces the link, not what
// it leads to.
TEST(FileAccessLinks, AreToldAsLinksAndReplacedNotWrittenThrough) {
    struct LinkCase {
        const char* name;
        // Stored in the link as it stands and resolved from the folder that holds the link.
        const char* target;
    };
    for (const LinkCase& c : {LinkCase{"to a file", "Career01.sve"}, LinkCase{"to a folder", "games"},
                              LinkCase{"leading nowhere", "nothing.sve"}}) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each target, since the rename below uses up the link.
        TestFolder folder;
        folder.write("Career01.sve", bytesOf("career"));
        fs::create_directory(folder.path() / "games");
        std::string why;
        // The skip leaves the whole test, not just this round: where one link cannot be made, the
        // remaining targets are not tried.
        if (!makeSymbolicLink(c.target, folder.path() / "Backup01.sve", why)) GTEST_SKIP() << why;
        files::FileAccess& access = files::systemFileAccess();
        // A look that followed the link would answer File for the first target and Folder for the
        // second.
        EXPECT_EQ(access.entryAt("Backup01.sve"), files::Entry::Link);
        EXPECT_EQ(access.entryAt("Career01.sve"), files::Entry::File);

        folder.write("Backup01.tmp", bytesOf("backup"));
        const Status renamed = access.rename("Backup01.tmp", "Backup01.sve");
        ASSERT_TRUE(renamed.ok()) << renamed.reason;
        EXPECT_EQ(access.entryAt("Backup01.sve"), files::Entry::File);
        EXPECT_EQ(folder.read("Backup01.sve"), bytesOf("backup"));
        EXPECT_EQ(folder.read("Career01.sve"), bytesOf("career"));
        EXPECT_EQ(access.entryAt("games"), files::Entry::Folder);
        // Writing through the link that leads nowhere would have created this file.
        EXPECT_FALSE(folder.has("nothing.sve"));
    }
}

}  // namespace

namespace {

// The twin the tests put in place passes the new calls on and can fail them.
TEST(RecordingFileAccessCalls, PassesTheLocksAndTheOwnerAndModeOnAndFailsThemWhenTold) {
    TestFolder folder;
    folder.write("Career00.sve", bytesOf("bytes"));
    // Has to exist before the opens that go through files::fileAccess(), as it stands in their
    // place and sees their calls. Calls on files::systemFileAccess() go past it.
    RecordingFileAccess recording;
    // A call is named by its operation and its file. With 1 the first such call fails and the next
    // one goes through, as the two tries below show.
    recording.failOn("owner-mode Backup00.tmp", 1, "Operation not permitted");
    std::unique_ptr<OpenFile> read, made;
    ASSERT_TRUE(files::fileAccess().open("Career00.sve", Role::Read, read).ok());
    EXPECT_TRUE(read->lockShared().ok());
    ASSERT_TRUE(files::fileAccess().open("Backup00.tmp", Role::CreateNew, made).ok());
    EXPECT_EQ(made->lock().fault, Fault::None);
    const Info of = infoOf(*read);
    // The refusal carries the given text word for word, under the fault Other.
    const Status refused = made->takeOwnerAndMode(of);
    EXPECT_EQ(refused.fault, Fault::Other);
    EXPECT_EQ(refused.reason, "Operation not permitted");
    EXPECT_TRUE(made->takeOwnerAndMode(of).ok());
    EXPECT_EQ(infoOf(*made).mode, of.mode);

    // The shared lock was really taken: another handle cannot have the file alone.
    std::unique_ptr<OpenFile> other;
    ASSERT_TRUE(files::systemFileAccess().open("Career00.sve", Role::Read, other).ok());
    EXPECT_EQ(other->lock().fault, Fault::Held);
    EXPECT_EQ(recording.callsStartingWith("lock-shared "), std::vector<std::string>{"lock-shared Career00.sve"});
    // Both tries are in the record, the refused one too.
    EXPECT_EQ(recording.callsStartingWith("owner-mode "),
              (std::vector<std::string>{"owner-mode Backup00.tmp", "owner-mode Backup00.tmp"}));
}

}  // namespace
