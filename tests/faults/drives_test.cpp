// The built programs on the drives players keep their games on: a whole
// transfer, a second transfer into the same slot (the older backup kept
// as .1) and a restore, on exFAT (no hard links, no rename that refuses to
// replace) and NTFS through FUSE; the same three on a read-only mount and
// on a full drive, where each is refused and the folder stays as it was.
// Every file is checked byte for byte. A drive that cannot be mounted here
// skips its case, saying why.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <ostream>
#include <string>

#include "child_process.h"
#include "drive_runs.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "mounted_drive.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOlderBackup = "Backup02.sve.1";
constexpr const char* kOldestBackup = "Backup02.sve.2";

struct Drive {
    DriveKind kind;
    const char* says = "";  // the system's words on the line that refuses a run
};
void PrintTo(const Drive& d, std::ostream* out) { *out << driveName(d.kind); }
std::string caseName(const ::testing::TestParamInfo<Drive>& info) {
    switch (info.param.kind) {
        case DriveKind::ExFat: return "exFAT";
        case DriveKind::Ntfs: return "NTFS";
        case DriveKind::ReadOnly: return "ReadOnlyMount";
        case DriveKind::Full: return "FullExFat";
    }
    return "unknown";
}

class OnADrive : public ::testing::TestWithParam<Drive> {};

// The record of the backups, as the runs wrote it (it holds times): there.
std::pair<std::string, Bytes> theRecord(const fs::path& games) {
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(games / kRecordFile, ec)) << "no record of the backups";
    return {kRecordFile,
            fs::is_regular_file(games / kRecordFile, ec) ? builder::readFile(games / kRecordFile) : Bytes{}};
}

TEST_P(OnADrive, ATransferASecondTransferIntoTheSameSlotAndARestore) {
    TestFolder here;
    MountedDrive drive(GetParam().kind, here.path(), [](const fs::path& folder) { writeCareers(folder); });
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    const fs::path games = drive.folder();
    const Careers& c = careers();

    ASSERT_TRUE(wholeTransfer(games));
    ASSERT_TRUE(folderHolds(
        games, {{kOldFile, c.oldBytes}, {kNewFile, c.states[kLogbook]}, {kBackupFile, c.newBytes}, theRecord(games)}));

    // The player flew on in the new career, then carries the pilot over
    // again: the first backup is kept, never replaced.
    builder::writeFile(games / kNewFile, newCareerFlownOn());
    ASSERT_TRUE(wholeTransfer(games));
    ASSERT_TRUE(folderHolds(games, {{kOldFile, c.oldBytes},
                                    {kNewFile, c.states[kLogbook]},
                                    {kBackupFile, newCareerFlownOn()},
                                    {kOlderBackup, c.newBytes},
                                    theRecord(games)}));

    // The second transfer undone: the career it replaced is kept too.
    ASSERT_TRUE(restoreOf(games, kBackupFile));
    EXPECT_TRUE(folderHolds(games, {{kOldFile, c.oldBytes},
                                    {kNewFile, newCareerFlownOn()},
                                    {kBackupFile, newCareerFlownOn()},
                                    {kOlderBackup, c.newBytes},
                                    {kOldestBackup, c.states[kLogbook]},
                                    theRecord(games)}));
}

INSTANTIATE_TEST_SUITE_P(Removable, OnADrive, ::testing::Values(Drive{DriveKind::ExFat}, Drive{DriveKind::Ntfs}),
                         caseName);

// A drive where nothing can be written: each run ends with one line (a
// read-only one as soon as the pair is chosen, a full one at the latest at
// the commit), and not one file changes, none is added (a retry adds no
// second copy).
class OnADriveThatTakesNothing : public ::testing::TestWithParam<Drive> {};

// The careers as they were, and the backups as they were, each whole under
// one of the backup's names (keeping the older backup as .1 before the new
// one fails to be made is no loss), with nothing added.
::testing::AssertionResult asItWas(const fs::path& folder, const std::map<std::string, Bytes>& before) {
    auto backups = [](const std::map<std::string, Bytes>& files) {
        std::multiset<Bytes> out;
        for (const auto& [name, bytes] : files) {
            if (name.rfind(kBackupFile, 0) == 0) out.insert(bytes);
        }
        return out;
    };
    const auto now = folderContents(folder);
    for (const char* career : {kOldFile, kNewFile}) {
        if (now.count(career) == 0 || now.at(career) != before.at(career)) {
            return ::testing::AssertionFailure() << career << " is gone or changed";
        }
    }
    for (const auto& [name, bytes] : now) {
        const bool backupName = name == kBackupFile || name.rfind(std::string(kBackupFile) + ".", 0) == 0;
        if (name != kOldFile && name != kNewFile && !backupName) {
            return ::testing::AssertionFailure() << "an unexpected file: " << name;
        }
    }
    if (backups(now) != backups(before)) {
        return ::testing::AssertionFailure() << "the backups are not the ones there were (" << backups(now).size()
                                             << " instead of " << backups(before).size() << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST_P(OnADriveThatTakesNothing, EachRunIsRefusedAndTheFolderStaysAsItWas) {
    TestFolder here;
    MountedDrive drive(GetParam().kind, here.path(), [](const fs::path& folder) {
        writeCareers(folder);
        builder::writeFile(folder / kBackupFile, newCareerFlownOn());
    });
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    const fs::path games = drive.folder();
    const auto before = folderContents(games);

    for (const char* run : {"transfer", "second transfer"}) {
        SCOPED_TRACE(run);
        ChildProcess child(transferLaunch(games));
        const bool readOnly = GetParam().kind == DriveKind::ReadOnly;
        child.send(readOnly ? runScript().keysBefore("review") : wholeRunKeys());
        EXPECT_TRUE(showsText(child, GetParam().says, Ms(20000))) << child.plainOutput();
        // Refused as soon as the pair is chosen, the run may ask for another.
        const bool endedByItself = child.waitForExit(Ms(1000)).has_value();
        if (!endedByItself) child.closeInput();
        const std::optional<int> status = child.waitForExit(Ms(8000));
        ASSERT_TRUE(status) << "still running:\n" << child.plainOutput();
        EXPECT_FALSE(exitedWith(status, 0)) << child.plainOutput();
        EXPECT_EQ(child.plainOutput().find(kFarewellMarker), std::string::npos) << "the transfer claimed success";
        if (readOnly) {
            EXPECT_EQ(child.plainOutput().find(runScript()["review"].text), std::string::npos) << "the run went on";
        }
        if (endedByItself) {
            EXPECT_TRUE(terminalRestored(child.modes()));
        }
        EXPECT_TRUE(asItWas(games, before)) << child.plainOutput();
    }
    for (const char* run : {"restore", "restore again"}) {
        SCOPED_TRACE(run);
        ChildProcess child(restoreLaunch02(games));
        child.send("1\rY");
        const std::optional<int> status = child.waitForExit(Ms(20000));
        ASSERT_TRUE(status) << "still running:\n" << child.plainOutput();
        EXPECT_TRUE(exitedWith(status, 1)) << describeStatus(status) << "\n" << child.plainOutput();
        EXPECT_EQ(child.plainOutput().find(" Restored "), std::string::npos) << child.plainOutput();
        EXPECT_TRUE(endsWithReport(child, kNewFile, GetParam().says)) << child.plainOutput();
        EXPECT_TRUE(asItWas(games, before)) << child.plainOutput();
    }
}

INSTANTIATE_TEST_SUITE_P(Refusing, OnADriveThatTakesNothing,
                         ::testing::Values(Drive{DriveKind::ReadOnly, "the folder is read-only"},
                                           Drive{DriveKind::Full, "No space left on device"}),
                         caseName);

// Two restores of a career that is not there, at once, on a drive with no
// rename that refuses to replace and no hard links: the slot's lock file
// holds even with no career to lock, so one restores and the other is
// refused at once; the one career made is the backup, whole.
class MissingCareerOnADrive : public ::testing::TestWithParam<Drive> {};

TEST_P(MissingCareerOnADrive, OfTwoRestoresOneRestoresTheOtherIsRefused) {
    TestFolder here;
    MountedDrive drive(GetParam().kind, here.path(),
                       [](const fs::path& folder) { builder::writeFile(folder / kBackupFile, careers().newBytes); });
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    const fs::path games = drive.folder();

    ChildProcess first(restoreLaunch02(games));
    ASSERT_TRUE(first.waitForText("Enter for none) ? ", 1, Ms(10000))) << first.plainOutput();
    ASSERT_TRUE(first.waitUntilWaiting(Ms(5000)));
    {
        ChildProcess second(restoreLaunch02(games));
        second.send("1\rY");
        const std::optional<int> status = second.waitForExit(Ms(10000));
        ASSERT_TRUE(status) << "the second restore is still running";
        EXPECT_TRUE(exitedWith(status, 1)) << describeStatus(status) << "\n" << second.plainOutput();
        EXPECT_TRUE(endsWithReport(second, std::string(kNewFile) + " is being changed by another run of the program"));
        EXPECT_EQ(second.plainOutput().find(" Restored "), std::string::npos) << second.plainOutput();
    }
    first.send("1\rY");
    const std::optional<int> status = first.waitForExit(Ms(20000));
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << first.plainOutput();
    EXPECT_NE(first.plainOutput().find(" Restored Backup02.sve as Career02.sve."), std::string::npos)
        << first.plainOutput();
    EXPECT_TRUE(folderHolds(games, {{kNewFile, careers().newBytes}, {kBackupFile, careers().newBytes}}));
}

INSTANTIATE_TEST_SUITE_P(Removable, MissingCareerOnADrive,
                         ::testing::Values(Drive{DriveKind::ExFat}, Drive{DriveKind::Ntfs}), caseName);

}  // namespace
}  // namespace faults
