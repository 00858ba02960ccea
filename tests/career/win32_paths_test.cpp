// Names that are paths in Windows' reading of them: a backslash, a drive,
// a parent folder. Each is placed where that reading would find a real file,
// so that on Windows (under wine) a name taken as a path would be caught
// reaching it; on POSIX they are odd names that must be refused all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "career_commit.h"
#include "career_slot.h"
#include "career_builder.h"
#include "career_file.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "system_disk.h"
#include "test_folder.h"
#include "transfer.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::uint8_t> kBytes{26, 1, 2};

}  // namespace

TEST(WindowsPaths, ANameThatWindowsReadsAsAPathNamesNoFile) {
    TestFolder outer;
    outer.write("x", kBytes);  // what ..\x reaches
    fs::create_directory(outer.path() / "in");
    fs::current_path(outer.path() / "in");
    builder::writeFile("x", kBytes);  // what C:x reaches, C: being the current drive
    fs::create_directory("sub");
    builder::writeFile(fs::path("sub") / "Career01.sve", kBytes);  // what sub\Career01.sve reaches
    for (const char* name :
         {"..\\x", "sub\\Career01.sve", ".\\x", "C:x", "a\\b", "\\x", "x::$DATA", "x:", "\\\\?\\C:\\x", "in\\..\\x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isPlainFileName(name));
        EXPECT_EQ(findInFolder(systemFiles(), name), std::nullopt);
        EXPECT_FALSE(isRegularFile(systemFiles(), name));
        EXPECT_FALSE(CareerFile::open(listing(), name).exists());
        EXPECT_FALSE(listing().remove(name).ok());
    }
    EXPECT_EQ(builder::readFile(outer.path() / "x"), kBytes);
    EXPECT_EQ(builder::readFile("x"), kBytes);
    EXPECT_EQ(builder::readFile(fs::path("sub") / "Career01.sve"), kBytes);
    EXPECT_FALSE(fs::exists("Backup01.sve"));
    fs::current_path(outer.path());
}

TEST(WindowsPaths, ATypedSlotWithBackslashesReachesNoCareerOutsideTheFolder) {
    TestFolder outer;
    outer.write("Career05.sve", builder::build({}));
    fs::create_directory(outer.path() / "savedata");
    fs::current_path(outer.path() / "savedata");
    builder::writeFile("Career07.sve", builder::build({}));
    const auto before05 = outer.read("Career05.sve");
    // Career\..\..\Career05.sve is the outer folder's career to Windows.
    for (const std::string& keys : {std::string("\\..\\..\\Career05\r07\r"), std::string("07\r\\..\\..\\Career05\r"),
                                    std::string("C:05\r07\r")}) {
        SCOPED_TRACE(keys);
        MemoryTerminal screen;
        Console console(screen);
        TransferRun run{console, systemDisk(), {}};
        screen.type(keys);
        std::optional<Decision> decision;
        try {
            decision = selectCareerPair(run);
        } catch (const InputEnded&) {
        }
        EXPECT_EQ(decision, Decision::BackToSelector) << screen.dump();
    }
    EXPECT_EQ(outer.read("Career05.sve"), before05);
    EXPECT_FALSE(outer.has("Backup05.sve"));
    EXPECT_FALSE(fs::exists("Backup05.sve"));
    fs::current_path(outer.path());
}

// Windows matches names without regard to case by itself: the lookup must
// still give the name as it is on disk, and a backup must keep the name of
// the one already there.
TEST(WindowsPaths, TheNameOnDiskIsTheOneUsed) {
    TestFolder folder;
    folder.write("Career05.sve", kBytes);
    folder.write("backup05.SVE", std::vector<std::uint8_t>{26, 9});
    EXPECT_EQ(findInFolder(systemFiles(), "CAREER05.SVE"), "Career05.sve");
    EXPECT_EQ(CareerFile::open(listing(), "CAREER05.SVE").diskName(), "Career05.sve");
    const CareerFile career = CareerFile::openSole(listing(), "CAREER05.SVE");
    std::vector<std::uint8_t> image = career.bytes();
    image.back() ^= 0xFF;
    FolderLookups lookups(systemFiles());
    EXPECT_EQ(commitCareer(lookups, {}, CareerSlot::parse("05").value(), career, image, KeepAs::Backup),
              "backup05.SVE");
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"Backup05.lst", "Career05.sve", "backup05.SVE", "backup05.SVE.1"}));
    EXPECT_EQ(folder.read("backup05.SVE"), kBytes);
    EXPECT_EQ(folder.read("Career05.sve"), image);
}
