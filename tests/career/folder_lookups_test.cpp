// Lookups that share one listing of the folder answer as lookups made one
// by one do, and the listing does not outlive its batch.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "career_file.h"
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

TEST(FolderLookups, ABatchFindsWhatLookupsOneByOneFind) {
    TestFolder folder;
    writeFolder(folder);
    if (folder.names().size() < 5) GTEST_SKIP() << "the file system ignores case";
    std::vector<std::optional<std::string>> alone;
    for (const Asked& a : kAsked) alone.push_back(findInFolder(a.name));
    FolderLookups lookups;
    for (std::size_t i = 0; i < std::size(kAsked); ++i) {
        SCOPED_TRACE(kAsked[i].name);
        EXPECT_EQ(alone[i], kAsked[i].found);
        EXPECT_EQ(findInFolder(kAsked[i].name), kAsked[i].found);
    }
}

TEST(FolderLookups, ABatchSeesItsOwnDeletionsAndEndsWithItsListing) {
    TestFolder folder;
    writeFolder(folder);
    {
        FolderLookups lookups;
        EXPECT_EQ(findInFolder("CAREERXX.SVE"), "CareerXX.sve");  // the listing is read here
        EXPECT_TRUE(deleteFile("CareerXX.sve"));
        EXPECT_EQ(findInFolder("CareerXX.sve"), std::nullopt);
        EXPECT_EQ(findInFolder("CAREERXX.SVE"), std::nullopt);
    }
    // A file made after the batch ended is found by the next lookup.
    folder.write("CareerXX.sve", kBytes);
    EXPECT_EQ(findInFolder("CAREERXX.SVE"), "CareerXX.sve");
    {
        FolderLookups lookups;
        EXPECT_EQ(findInFolder("careerxx.sve"), "CareerXX.sve");
    }
}
