// Whether a run may write a career: one line saying why not, or nothing.
// And the two locks: runs that read a career share it, a run that changes
// it keeps every other run out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "career_builder.h"
#include "career_file.h"
#include "links.h"
#include "may_write.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "slot_lock.h"
#include "system_disk.h"
#include "test_folder.h"
#include "unprivileged.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Takes the bit from owner, group and others alike, so that no class of user is left with write
// permission.
void removeWriteBits(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

struct WritableCase {
    const char* name;
    // Makes Career05.sve (or not) in the current folder; false: cannot be
    // arranged here, and why (the test is skipped).
    std::function<bool(TestFolder&, std::string&)> setUp;
    const char* line;                   // nullptr: may be written
    const char* failingCall = nullptr;  // made to fail as a read-only folder would
};
void PrintTo(const WritableCase& c, std::ostream* out) { *out << c.name; }

class MayWrite : public ::testing::TestWithParam<WritableCase> {};

bool plainCareer(TestFolder& folder, std::string&) {
    folder.write("Career05.sve", builder::Career{});
    return true;
}

}  // namespace

TEST_P(MayWrite, SaysWhyNotInOneLine) {
    const WritableCase& c = GetParam();
    TestFolder folder;
    std::string cannot;
    if (!c.setUp(folder, cannot)) GTEST_SKIP() << cannot;
    RecordingFileAccess files;
    if (c.failingCall != nullptr) files.failOn(c.failingCall, 1, "Read-only file system", files::Fault::ReadOnly);
    const CareerFile career = CareerFile::open(listing(FolderLookups(files)), "Career05.sve");
    const std::optional<std::string> why = whyNotWritable(files, career);
    if (c.line == nullptr) {
        EXPECT_FALSE(why.has_value()) << *why;
    } else {
        EXPECT_EQ(why, std::optional<std::string>(c.line));
    }
    // Asking writes nothing.
    EXPECT_TRUE(files.callsStartingWith("write ").empty());
    EXPECT_TRUE(files.callsStartingWith("rename").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Careers, MayWrite,
    ::testing::Values(WritableCase{"a_plain_file", plainCareer, nullptr},
                      WritableCase{"not_there", [](TestFolder&, std::string&) { return true; }, nullptr},
                      // Refused by anyone, root included: the mode bits decide.
                      WritableCase{"read_only_by_its_mode",
                                   [](TestFolder& folder, std::string& why) {
                                       plainCareer(folder, why);
                                       removeWriteBits(folder.path() / "Career05.sve");
                                       return true;
                                   },
                                   "Career05.sve could not be written: it is read-only"},
                      WritableCase{
                          "a_symbolic_link",
                          [](TestFolder& folder, std::string& why) {
                              folder.write("Elsewhere.sve", builder::Career{});
                              return makeSymbolicLink("Elsewhere.sve", folder.path() / "Career05.sve", why);
                          },
                          "Career05.sve could not be written: it is a symbolic link, and a career is only written as a "
                          "file of its own"},
                      WritableCase{"in_a_read_only_folder", plainCareer,
                                   "Career05.sve could not be written: the folder is read-only (Read-only file system)",
                                   "open Career05.sve write"}),
    [](const auto& p) { return std::string(p.param.name); });

#ifndef _WIN32
// Writable by its mode bits, but not by this user: the system's reason.
TEST(MayWrite, ACareerThisUserMayNotWriteSaysTheSystemsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the career to another user than the one it runs as";
    TestFolder folder;
    folder.write("Career05.sve", builder::Career{});
    fs::permissions(folder.path() / "Career05.sve",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    std::string skipped;
    const bool said = runUnprivileged(
        [] {
            const CareerFile career = CareerFile::open(listing(), "Career05.sve");
            return whyNotWritable(systemFiles(), career) ==
                   std::optional<std::string>("Career05.sve could not be written: Permission denied");
        },
        &skipped);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_TRUE(said);
}
#endif

TEST(Locks, ReadersShareASlotAndAWriterKeepsEveryOtherRunOut) {
    TestFolder folder;
    const CareerSlot slot = CareerSlot::parse("05").value();
    const auto take = [&](SlotLock::Use use) { return SlotLock::take(systemFiles(), slot, use, "Career05.sve"); };
    {
        const SlotLock first = take(SlotLock::Use::Reading);
        EXPECT_TRUE(first.held());
        EXPECT_NO_THROW(take(SlotLock::Use::Reading)) << "two runs may read one career";
        try {
            take(SlotLock::Use::Changing);
            ADD_FAILURE() << "a career being read was taken for changing";
        } catch (const PlatformError& e) {
            EXPECT_EQ(std::string(e.what()), "Career05.sve is being read by another run of the program");
        }
    }
    std::optional<SlotLock> writer = take(SlotLock::Use::Changing);
    for (const SlotLock::Use use : {SlotLock::Use::Reading, SlotLock::Use::Changing}) {
        try {
            take(use);
            ADD_FAILURE() << "a career being changed was taken";
        } catch (const PlatformError& e) {
            EXPECT_EQ(std::string(e.what()), "Career05.sve is being changed by another run of the program");
        }
    }
    writer.reset();
    EXPECT_NO_THROW(take(SlotLock::Use::Reading)) << "the lock outlived its run";
    // The lock file is the slot's own, there whether the career is or not,
    // and stays empty.
    EXPECT_EQ(fs::file_size(folder.path() / "Career05.lck"), 0u);
    EXPECT_FALSE(folder.has("Career05.sve"));
}

// A folder the run may not write has no lock file to make, and no run can
// change a career there: nothing is held, and the run goes on.
TEST(Locks, AFolderThatMayNotBeWrittenHoldsNothing) {
    TestFolder folder;
    RecordingFileAccess files;
    files.failOn("open Career05.lck lock-file", 1, "Read-only file system", files::Fault::ReadOnly);
    const SlotLock lock = SlotLock::take(files, CareerSlot::parse("05").value(), SlotLock::Use::Changing,
                                         "Career05.sve");
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(fs::exists(folder.path() / "Career05.lck"));
}

// The lock file is never followed through a link.
TEST(Locks, ALinkAtTheLockFilesNameIsRefused) {
    TestFolder folder;
    std::string why;
    if (!makeSymbolicLink(folder.path() / "elsewhere", folder.path() / "Career05.lck", why)) GTEST_SKIP() << why;
    EXPECT_THROW(
        SlotLock::take(systemFiles(), CareerSlot::parse("05").value(), SlotLock::Use::Changing, "Career05.sve"),
        PlatformError);
    EXPECT_FALSE(fs::exists(folder.path() / "elsewhere"));
}
