// The system's file access on the drives of drives_test: a rename that may
// not replace never replaces there either (exFAT has no hard links and no
// RENAME_NOREPLACE), the locks hold between handles, a new file takes the
// mode the drive allows it, and a read-only mount is told as read-only
// while a name that is not there stays NotFound.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "career_builder.h"
#include "file_access.h"
#include "mounted_drive.h"
#include "system_disk.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using files::Fault;
using files::Role;
using files::Status;

using Bytes = std::vector<std::uint8_t>;
const Bytes kOlder = {'o', 'l', 'd', 'e', 'r'};
const Bytes kOldest = {'o', 'l', 'd', 'e', 's', 't'};

// The drive's folder is the current folder while it lives, and is left
// before the drive is unmounted.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

void writeBackups(const fs::path& folder) {
    builder::writeFile(folder / "Backup01.sve", kOlder);
    builder::writeFile(folder / "Backup01.sve.1", kOldest);
}

struct Drive {
    DriveKind kind;
};
void PrintTo(const Drive& d, std::ostream* out) { *out << driveName(d.kind); }
std::string caseName(const ::testing::TestParamInfo<Drive>& info) {
    return info.param.kind == DriveKind::ExFat ? "exFAT" : "NTFS";
}

class FileAccessOnADrive : public ::testing::TestWithParam<Drive> {};

TEST_P(FileAccessOnADrive, ARenameThatMayNotReplaceNeverDoes) {
    TestFolder here;
    MountedDrive drive(GetParam().kind, here.path(), writeBackups);
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    InFolder in(drive.folder());
    files::FileAccess& access = systemFiles();

    const Status taken = access.renameNoReplace("Backup01.sve", "Backup01.sve.1");
    EXPECT_EQ(taken.fault, Fault::NameTaken) << taken.reason;
    EXPECT_EQ(builder::readFile("Backup01.sve"), kOlder);
    EXPECT_EQ(builder::readFile("Backup01.sve.1"), kOldest);

    const Status moved = access.renameNoReplace("Backup01.sve", "Backup01.sve.2");
    ASSERT_TRUE(moved.ok()) << moved.reason;
    EXPECT_FALSE(fs::exists("Backup01.sve"));
    EXPECT_EQ(builder::readFile("Backup01.sve.2"), kOlder);
    EXPECT_EQ(builder::readFile("Backup01.sve.1"), kOldest);
}

TEST_P(FileAccessOnADrive, LocksHoldAndANewFileTakesTheModeItCan) {
    TestFolder here;
    MountedDrive drive(GetParam().kind, here.path(), writeBackups);
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    InFolder in(drive.folder());
    files::FileAccess& access = systemFiles();

    std::unique_ptr<files::OpenFile> reader, other, writer;
    ASSERT_TRUE(access.open("Backup01.sve", Role::Read, reader).ok());
    ASSERT_TRUE(access.open("Backup01.sve", Role::Read, other).ok());
    ASSERT_TRUE(access.open("Backup01.sve", Role::ReadWrite, writer).ok());
    EXPECT_TRUE(reader->lockShared().ok());
    EXPECT_TRUE(other->lockShared().ok());
    EXPECT_EQ(writer->lock().fault, Fault::Held);

    // The drive keeps no owner or mode of its own (every file 0777 and the
    // mounting user's): giving a new file the old one's must not fail there.
    files::Info of;
    ASSERT_TRUE(reader->info(of).ok());
    std::unique_ptr<files::OpenFile> made;
    ASSERT_TRUE(access.open("Backup01.tmp", Role::CreateNew, made).ok());
    const Status given = made->takeOwnerAndMode(of);
    EXPECT_TRUE(given.ok()) << given.reason;
    files::Info now;
    ASSERT_TRUE(made->info(now).ok());
    EXPECT_EQ(now.owner, of.owner);
    EXPECT_EQ(now.mode, of.mode);
    EXPECT_TRUE(made->close().ok());
    EXPECT_TRUE(access.remove("Backup01.tmp").ok());
    EXPECT_EQ(access.remove("Backup01.tmp").fault, Fault::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Removable, FileAccessOnADrive,
                         ::testing::Values(Drive{DriveKind::ExFat}, Drive{DriveKind::Ntfs}), caseName);

TEST(FileAccessOnAReadOnlyMount, SaysReadOnlyAndNotFoundForANameNotThere) {
    TestFolder here;
    MountedDrive drive(DriveKind::ReadOnly, here.path(), writeBackups);
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    InFolder in(drive.folder());
    files::FileAccess& access = systemFiles();

    std::unique_ptr<files::OpenFile> file;
    EXPECT_EQ(access.open("Backup01.tmp", Role::CreateNew, file).fault, Fault::ReadOnly);
    EXPECT_EQ(access.open("Backup01.sve", Role::ReadWrite, file).fault, Fault::ReadOnly);
    EXPECT_EQ(access.rename("Backup01.sve", "Career01.sve").fault, Fault::ReadOnly);
    EXPECT_EQ(access.renameNoReplace("Backup01.sve", "Backup01.sve.2").fault, Fault::ReadOnly);
    EXPECT_EQ(access.remove("Backup01.sve").fault, Fault::ReadOnly);
    const Status missing = access.remove("Backup01.tmp");
    EXPECT_EQ(missing.fault, Fault::NotFound) << missing.reason;
    ASSERT_TRUE(access.open("Backup01.sve", Role::Read, file).ok());
    EXPECT_TRUE(file->lockShared().ok());
    EXPECT_EQ(builder::readFile("Backup01.sve"), kOlder);
    EXPECT_EQ(builder::readFile("Backup01.sve.1"), kOldest);
}

}  // namespace
}  // namespace faults
