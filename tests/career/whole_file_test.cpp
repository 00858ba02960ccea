// Whole files put in place through temporaries of their own: rolled back
// when not committed, never another run's temporary, stale ones of every
// spelling cleared only by a run that holds the career; the next free ".K".
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "career_builder.h"
#include "career_file.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "system_disk.h"
#include "test_folder.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

}  // namespace

TEST(WholeFile, UncommittedItLeavesNothingAndTheTargetAsItWas) {
    TestFolder folder;
    folder.write("Backup05.sve", Bytes{26, 1});
    {
        FolderLookups listing(systemFiles());
        WholeFile copy(listing, "Backup05");
        ASSERT_TRUE(copy.write(Bytes{26, 2, 3}).ok());
        EXPECT_EQ(copy.temporary(), "Backup05.tmp");
        EXPECT_EQ(folder.read("Backup05.tmp"), (Bytes{26, 2, 3}));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup05.sve"}));
    EXPECT_EQ(folder.read("Backup05.sve"), (Bytes{26, 1}));
}

TEST(WholeFile, AnotherRunsTemporaryIsNeverWrittenRenamedOrRemoved) {
    TestFolder folder;
    folder.write("Backup05.tmp", Bytes{26, 9});    // another run's, at work
    folder.write("Backup05.1.tmp", Bytes{26, 8});  // and a third's
    RecordingFileAccess files;
    {
        FolderLookups listing(files);
        WholeFile copy(listing, "Backup05");
        ASSERT_TRUE(copy.write(Bytes{26, 2}).ok());
        EXPECT_EQ(copy.temporary(), "Backup05.2.tmp");
        EXPECT_TRUE(copy.commit("Backup05.sve", AtName::Replacing).ok());
    }
    EXPECT_EQ(folder.read("Backup05.sve"), (Bytes{26, 2}));
    EXPECT_EQ(folder.read("Backup05.tmp"), (Bytes{26, 9}));
    EXPECT_EQ(folder.read("Backup05.1.tmp"), (Bytes{26, 8}));
    // Only made new, which fails where the name is taken.
    for (const std::string& call : files.calls()) {
        if (call == "open Backup05.tmp create" || call == "open Backup05.1.tmp create") continue;
        EXPECT_EQ(call.find("Backup05.tmp"), std::string::npos) << call;
        EXPECT_EQ(call.find("Backup05.1.tmp"), std::string::npos) << call;
    }
}

namespace {

struct SpellingCase {
    const char* name;
    const char* file;
    bool temporary;
};
void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class StaleTemporaries : public ::testing::TestWithParam<SpellingCase> {};

}  // namespace

// The add-on career's, typed in any case over the versions: every spelling
// of its temporaries goes, and nothing else.
TEST_P(StaleTemporaries, GoWhateverTheirSpellingAndNothingElseDoes) {
    const SpellingCase& c = GetParam();
    EXPECT_EQ(isTemporaryOf(c.file, "BackupXX"), c.temporary);
    TestFolder folder;
    folder.write(c.file, Bytes{26});
    removeStaleTemporaries(listing(), "BackupXX");
    EXPECT_EQ(folder.has(c.file), !c.temporary);
}

INSTANTIATE_TEST_SUITE_P(Names, StaleTemporaries,
                         ::testing::Values(SpellingCase{"as_made_now", "BackupXX.tmp", true},
                                           SpellingCase{"typed_in_lower_case", "Backupxx.tmp", true},
                                           SpellingCase{"all_upper_case", "BACKUPXX.TMP", true},
                                           SpellingCase{"a_second_runs", "BackupXX.3.tmp", true},
                                           SpellingCase{"the_backup", "BackupXX.sve", false},
                                           SpellingCase{"a_kept_backup", "BackupXX.sve.1", false},
                                           SpellingCase{"the_career", "CareerXX.sve", false},
                                           SpellingCase{"a_foreign_ending", "BackupXX.sve.tmp", false},
                                           SpellingCase{"not_a_number", "BackupXX.a.tmp", false},
                                           SpellingCase{"another_careers", "Backup05.tmp", false},
                                           SpellingCase{"a_longer_name", "BackupXXY.tmp", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The next free ".K" is told from one listing; a name taken after it (by
// a file the listing did not show) is passed over, never replaced.
TEST(KeepAsNextFree, PassesOverEveryTakenNameAndNeverReplacesOne) {
    TestFolder folder;
    folder.write("Backup05.sve", Bytes{26, 1});
    folder.write("BACKUP05.SVE.1", Bytes{26, 2});
    fs::create_directory(folder.path() / "Backup05.sve.2");
    folder.write("Backup05.sve.4", Bytes{26, 4});
    EXPECT_EQ(firstFreeKeptName(listing(), "Backup05.sve"), "Backup05.sve.3");
    RecordingFileAccess files;
    files.failOn("rename-no-replace Backup05.sve Backup05.sve.3", 1, "File exists", files::Fault::NameTaken);
    std::string kept;
    ASSERT_TRUE(keepAsNextFree(listing(FolderLookups(files)), "Backup05.sve", "Backup05.sve", kept).ok());
    EXPECT_EQ(kept, "Backup05.sve.5");
    EXPECT_EQ(folder.read("Backup05.sve.5"), (Bytes{26, 1}));
    EXPECT_EQ(folder.read("Backup05.sve.4"), (Bytes{26, 4}));
    EXPECT_EQ(files.callsStartingWith("list folder").size(), 1u) << "the folder listed once a name";
}
