// Lookups that share one listing of the folder answer as lookups made one
// by one do, list the folder once, and keep what the run changes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_lookups.h"
#include "recording_file_access.h"
#include "system_disk.h"
#include "test_folder.h"

namespace {

const std::vector<std::uint8_t> kBytes{26, 1};

struct Asked {
    const char* name;
    std::optional<std::string> found;
};

// A folder where names differ only in case, and one name missing.
void writeFolder(const TestFolder& folder) {
    for (const char* name : {"career05.sve", "CAREER05.sve", "Career07.sve", "Backup07.sve", "CareerXX.sve"}) {
        folder.write(name, kBytes);
    }
}

const Asked kAsked[] = {
    {"Career07.sve", "Career07.sve"},  // as spelled
    {"CAREER07.SVE", "Career07.sve"},  // in another case
    {"CAREER05.SVE", "CAREER05.sve"},  // of two in other cases, the first in sorted order
    {"career05.sve", "career05.sve"},  // the one as spelled wins
    {"Careerxx.sve", "CareerXX.sve"}, {"Career06.sve", std::nullopt},     // not there in any case
    {"backup07.sve.1", std::nullopt}, {"../Career07.sve", std::nullopt},  // not a name of this folder
};

}  // namespace

TEST(FolderLookups, AListingFindsWhatLookupsOneByOneFind) {
    TestFolder folder;
    writeFolder(folder);
    if (folder.names().size() < 5) GTEST_SKIP() << "the file system ignores case";
    std::vector<std::optional<std::string>> alone;
    for (const Asked& a : kAsked) alone.push_back(findInFolder(systemFiles(), a.name));
    RecordingFileAccess files;
    FolderLookups lookups(files);
    for (std::size_t i = 0; i < std::size(kAsked); ++i) {
        SCOPED_TRACE(kAsked[i].name);
        EXPECT_EQ(alone[i], kAsked[i].found);
        EXPECT_EQ(lookups.find(kAsked[i].name), kAsked[i].found);
    }
    EXPECT_EQ(files.calls(), std::vector<std::string>{"list folder"}) << "one listing for every lookup";
}

// One name looked up alone costs no listing where it is there as spelled
// and the folder tells case apart; one that is not there costs one.
TEST(FolderLookups, ANameAloneIsListedForOnlyWhenItIsNotThereAsSpelled) {
    TestFolder folder;
    writeFolder(folder);
    if (folder.names().size() < 5) GTEST_SKIP() << "the file system ignores case";
    RecordingFileAccess files;
    EXPECT_EQ(findInFolder(files, "Career07.sve"), "Career07.sve");
    EXPECT_TRUE(files.callsStartingWith("list folder").empty());
    EXPECT_EQ(findInFolder(files, "CAREER07.SVE"), "Career07.sve");
    EXPECT_EQ(files.callsStartingWith("list folder").size(), 1u);
}

// What the run changes through the listing, the listing has; what others
// change after it was read, only a listing read afresh sees.
TEST(FolderLookups, AListingKeepsTheRunsOwnChangesAndNoOneElses) {
    TestFolder folder;
    writeFolder(folder);
    FolderLookups lookups(systemFiles());
    EXPECT_EQ(lookups.find("CAREERXX.SVE"), "CareerXX.sve");  // the listing is read here
    EXPECT_TRUE(lookups.remove("CareerXX.sve").ok());
    EXPECT_EQ(lookups.find("CareerXX.sve"), std::nullopt);

    std::unique_ptr<files::OpenFile> made;
    ASSERT_TRUE(lookups.create("Backup07.tmp", made).ok());
    made.reset();
    EXPECT_EQ(lookups.find("BACKUP07.TMP"), "Backup07.tmp");
    ASSERT_TRUE(lookups.rename("Backup07.tmp", "Backup07.sve").ok());
    EXPECT_EQ(lookups.find("backup07.tmp"), std::nullopt);
    EXPECT_EQ(lookups.namesIgnoringCase("backup07.sve"), std::vector<std::string>{"Backup07.sve"});
    ASSERT_TRUE(lookups.renameNoReplace("Backup07.sve", "Backup07.sve.1").ok());
    EXPECT_EQ(lookups.namesStartingWith("BACKUP07"), std::vector<std::string>{"Backup07.sve.1"});
    EXPECT_EQ(lookups.remove("../Career07.sve").fault, files::Fault::NotFound);

    // A file another program makes now.
    folder.write("CareerXX.sve", kBytes);
    EXPECT_EQ(lookups.find("CAREERXX.SVE"), std::nullopt);
    EXPECT_EQ(FolderLookups(systemFiles()).find("careerxx.sve"), "CareerXX.sve");
}
