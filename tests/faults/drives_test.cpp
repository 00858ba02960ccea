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

TEST_P(OnADrive, ATransferASecondTransferIntoTheSameSlotAndARestore) {
    TestFolder here;
    MountedDrive drive(GetParam().kind, here.path(), [](const fs::path& folder) { writeCareers(folder); });
    if (!drive.ready()) GTEST_SKIP() << drive.why();
    const fs::path games = drive.folder();
    const Careers& c = careers();

    ASSERT_TRUE(wholeTransfer(games));
    ASSERT_TRUE(
        folderHolds(games, {{kOldFile, c.oldBytes}, {kNewFile, c.states[kLogbook]}, {kBackupFile, c.newBytes}}));

    // The player flew on in the new career, then carries the pilot over
    // again: the first backup is kept, never replaced.
    builder::writeFile(games / kNewFile, newCareerFlownOn());
    ASSERT_TRUE(wholeTransfer(games));
    ASSERT_TRUE(folderHolds(games, {{kOldFile, c.oldBytes},
                                    {kNewFile, c.states[kLogbook]},
                                    {kBackupFile, newCareerFlownOn()},
                                    {kOlderBackup, c.newBytes}}));

    // The second transfer undone: the career it replaced is kept too.
    ASSERT_TRUE(restoreOf(games, kBackupFile));
    EXPECT_TRUE(folderHolds(games, {{kOldFile, c.oldBytes},
                                    {kNewFile, newCareerFlownOn()},
                                    {kBackupFile, newCareerFlownOn()},
                                    {kOlderBackup, c.newBytes},
                                    {kOldestBackup, c.states[kLogbook]}}));
}

INSTANTIATE_TEST_SUITE_P(Removable, OnADrive, ::testing::Values(Drive{DriveKind::ExFat}, Drive{DriveKind::Ntfs}),
                         caseName);

// A drive where nothing can be written: each run ends with one line, and
// not one file changes, none is added (a retry adds no second copy).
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
        child.send(runScript().keysBefore("review"));
        EXPECT_TRUE(showsText(child, GetParam().says, Ms(20000))) << child.plainOutput();
        // Refused as soon as the pair is chosen, the run may ask for another.
        const bool endedByItself = child.waitForExit(Ms(1000)).has_value();
        if (!endedByItself) child.closeInput();
        const std::optional<int> status = child.waitForExit(Ms(8000));
        ASSERT_TRUE(status) << "still running:\n" << child.plainOutput();
        EXPECT_FALSE(exitedWith(status, 0)) << child.plainOutput();
        EXPECT_EQ(child.plainOutput().find(runScript()["review"].text), std::string::npos) << "the run went on";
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

}  // namespace
}  // namespace faults
