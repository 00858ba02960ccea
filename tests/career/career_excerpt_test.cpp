#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include <string>
#include <vector>

#include "career_excerpt.h"
#include "system_disk.h"
#include "test_folder.h"

TEST(CareerExcerpt, ReadsItsFieldsAsFarAsTheFileReaches) {
    TestFolder folder;
    std::vector<std::uint8_t> bytes(30, 'x');
    bytes[0] = 26;
    bytes[22] = 0;
    folder.write("f", bytes);
    // The second field ends past the end of the file, the third lies past it.
    const CareerExcerpt e =
        CareerExcerpt::read(systemFiles(), "f", {{0, 1, false}, {20, 24, true}, {100, 4, false}}, 0).value();
    EXPECT_EQ(e.readByte(0), 26);
    EXPECT_TRUE(e.has(29));
    EXPECT_FALSE(e.has(30));
    EXPECT_FALSE(e.has(5));  // in the file, but in no field asked for
    EXPECT_EQ(e.readByte(5), 0);
    EXPECT_EQ(e.readText(20, 24), "xx");
    EXPECT_EQ(e.readText(23, 24), std::string(7, 'x'));  // the end of the file counts as 0
    EXPECT_EQ(e.readPilotName(22), std::string(1, '\0') + std::string(7, 'x'));
    EXPECT_FALSE(e.has(100));
    // The shift moves the fields it applies to.
    const CareerExcerpt shifted = CareerExcerpt::read(systemFiles(), "f", {{0, 1, false}, {10, 4, true}}, 10).value();
    EXPECT_EQ(shifted.readText(20, 4), "xx");
    EXPECT_FALSE(shifted.has(10));
}

TEST(CareerExcerpt, AnEmptyFileHasNoByteAndWhatIsNoFileGivesNothing) {
    TestFolder folder;
    folder.write("empty", std::vector<std::uint8_t>{});
    EXPECT_FALSE(CareerExcerpt::read(systemFiles(), "empty", {{0, 1, false}}, 0).value().has(0));
    EXPECT_EQ(CareerExcerpt::read(systemFiles(), "missing", {{0, 1, false}}, 0), std::nullopt);
    std::filesystem::create_directory(folder.path() / "Career05.sve");
    EXPECT_EQ(CareerExcerpt::read(systemFiles(), "Career05.sve", {{0, 1, false}}, 0), std::nullopt);
#ifndef _WIN32
    // A named pipe would hold up a reading that waits for a writer.
    ASSERT_EQ(::mkfifo((folder.path() / "Career06.sve").c_str(), 0600), 0);
    EXPECT_EQ(CareerExcerpt::read(systemFiles(), "Career06.sve", {{0, 1, false}}, 0), std::nullopt);
#endif
}
