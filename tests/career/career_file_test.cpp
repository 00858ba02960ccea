/*
 * Checks how a career file is loaded into a memory image and read or changed there, and how its
 * name is looked up in the folder. The tests first build a TestFolder, because the bare names
 * given to open are resolved in it, then put bytes on disk and open them. Reads past the image's
 * end give 0, while writes there throw. Comparing the image with folder.read tells apart what
 * changed in memory and what changed on disk, and a RecordingFileAccess shows which file
 * operations an opening made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "career_builder.h"
#include "career_file.h"
#include "links.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "system_disk.h"
#include "test_folder.h"
#include "unprivileged.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

// Takes ints so that character literals and numbers can stand in one list; the cast keeps the low
// eight bits of each.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Only the write bits go; the read bits stay as they were, so a later failure to read cannot come
// from here.
void makeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

}  // namespace

TEST(CareerFile, ReadsAtAndPastTheEnd) {
    TestFolder folder;
    folder.write("Career01.sve", bytesOf({26, 'A', 'B', 0, 'C', 7}));
    const CareerFile f = CareerFile::open(listing(), "Career01.sve");
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.readByte(5), 7);  // the last byte
    EXPECT_EQ(f.readByte(6), 0);  // one past it
    EXPECT_EQ(f.readByte(1u << 30), 0);
    // The low byte comes first: 'C' (67) at offset 4 and 7 at offset 5 give 67 + 7 * 256 = 1859.
    EXPECT_EQ(f.readWord(4), 'C' + 7 * 256);
    EXPECT_EQ(f.readWord(5), 7);  // the high byte lies past the end
}

TEST(CareerFile, ReadTextStopsAtZeroAtItsLimitAndAtTheEnd) {
    TestFolder folder;
    // Zeros at 0 and 30 leave two runs of 'x', at 1 to 29 and 31 to 39, so each read below ends
    // for a different reason.
    std::vector<std::uint8_t> bytes(40, 'x');
    bytes[0] = 0;
    bytes[30] = 0;
    folder.write("f", bytes);
    const CareerFile f = CareerFile::open(listing(), "f");
    EXPECT_EQ(f.readText(0, 24), "");                     // starts with 0
    EXPECT_EQ(f.readText(1, 24), std::string(24, 'x'));   // 25th byte not read
    EXPECT_EQ(f.readText(20, 24), std::string(10, 'x'));  // ends at the 0 byte
    EXPECT_EQ(f.readText(35, 24), std::string(5, 'x'));   // the end of the file counts as 0
}

TEST(CareerFile, PilotNameKeepsAZeroFirstByte) {
    TestFolder folder;
    folder.write("f", bytesOf({0, 'a', 'b', 0, 'z'}));
    folder.write("g", bytesOf({0, 0, 'q'}));
    std::vector<std::uint8_t> long_name(30, 'N');
    folder.write("h", long_name);
    // The length 3 is given because a string built from the bare literal would end at its leading
    // zero. The zero at offset 3 ends the name, so 'z' is not reached.
    EXPECT_EQ(CareerFile::open(listing(), "f").readPilotName(0), std::string("\0ab", 3));
    // Only the first byte is exempt from ending the name; the zero after it ends it before 'q'.
    EXPECT_EQ(CareerFile::open(listing(), "g").readPilotName(0), std::string(1, '\0'));
    // With no zero among the 30 bytes, the name is cut at 20.
    EXPECT_EQ(CareerFile::open(listing(), "h").readPilotName(0), std::string(20, 'N'));
    EXPECT_EQ(CareerFile::open(listing(), "f").readPilotName(100), std::string(1, '\0'));  // past the end
}

TEST(CareerFile, CopyBytesWritesZeroForSourceBytesPastItsEnd) {
    TestFolder folder;
    folder.write("src", bytesOf({1, 2, 3, 4, 5, 6}));
    folder.write("dst", std::vector<std::uint8_t>(10, 0xAA));
    const CareerFile source = CareerFile::open(listing(), "src");
    CareerFile target = CareerFile::open(listing(), "dst");
    // Four bytes go from source offset 4 to target offset 2. Offsets 4 and 5 hold 5 and 6, while 6
    // and 7 lie past the six-byte source and give 0, so target bytes 2 to 5 become 5, 6, 0, 0.
    copyBytes(source, 4, target, 2, 4);
    EXPECT_EQ(target.readByte(3), 6);  // a write is seen by later reads
    EXPECT_EQ(target.bytes(), bytesOf({0xAA, 0xAA, 5, 6, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
    // The file itself changes only by a commit.
    EXPECT_EQ(folder.read("dst"), std::vector<std::uint8_t>(10, 0xAA));
}

TEST(CareerFile, WritesChangeTheImageAndNeverGrowIt) {
    TestFolder folder;
    folder.write("f", bytesOf({1, 2, 3}));
    CareerFile f = CareerFile::open(listing(), "f");
    f.writeByte(2, 9);
    EXPECT_THROW(f.writeByte(3, 9), PlatformError);
    // The first of these two bytes would fit, but the write is refused whole: byte 2 is still 9
    // afterwards, not 7.
    EXPECT_THROW(f.writeBytes(2, bytesOf({7, 7})), PlatformError);
    EXPECT_EQ(f.bytes(), bytesOf({1, 2, 9}));
    EXPECT_EQ(folder.read("f"), bytesOf({1, 2, 3}));
}

// A file larger than any career is not read at all: it reads as empty, and
// no memory is taken for it.
TEST(CareerFile, AFileLargerThanAnyCareerIsNotRead) {
    TestFolder folder;
    {
        // The inner scope closes the stream, so the byte is on disk before the file is resized.
        // That byte is 26, so reading 0 at offset 0 later shows that the content was not loaded.
        std::ofstream out(folder.path() / "Career04.sve", std::ios::binary);
        out.put(26);
    }
    // Sparse: no disk taken (and small enough for every file system the
    // tests run on, wine's included).
    fs::resize_file(folder.path() / "Career04.sve", std::uintmax_t{256} << 20);
    RecordingFileAccess files;
    const CareerFile f = CareerFile::open(listing(FolderLookups(files)), "Career04.sve");
    EXPECT_TRUE(f.exists());
    EXPECT_TRUE(f.tooLarge());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.readByte(0), 0);
    // The size on disk is still reported here, although size() counts the empty image.
    EXPECT_EQ(f.fileInfo().size, std::uint64_t{256} << 20);
    EXPECT_TRUE(files.callsStartingWith("read Career04.sve").empty());
}

TEST(CareerFile, NamesAreMatchedWithoutRegardToCase) {
    TestFolder folder;
    folder.write("Career05.sve", bytesOf({26, 5}));
    const CareerFile f = CareerFile::open(listing(), "CAREER05.SVE");
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.diskName(), "Career05.sve");
    EXPECT_EQ(f.readByte(1), 5);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Career05.sve"});
}

TEST(CareerFile, AnExactMatchWinsOverOneThatDiffersInCase) {
    TestFolder folder;
    folder.write("career05.sve", bytesOf({1}));
    folder.write("CAREER05.SVE", bytesOf({2}));
    folder.write("Career05.sve", bytesOf({3}));
    // Where case is ignored, the three writes land in one file and there is nothing to choose
    // between.
    if (folder.names().size() < 3) GTEST_SKIP() << "the file system ignores case";
    EXPECT_EQ(CareerFile::open(listing(), "CAREER05.SVE").readByte(0), 2);
    EXPECT_EQ(CareerFile::open(listing(), "Career05.sve").readByte(0), 3);
    // No file has this exact spelling. Capitals sort before small letters, so "CAREER05.SVE" comes
    // ahead of "Career05.sve" and "career05.sve".
    EXPECT_EQ(findInFolder(systemFiles(), "CAREER05.sve").value(), "CAREER05.SVE");  // first in sorted order
}

TEST(CareerFile, AMissingFileReadsAsEmptyAndCreatesNothing) {
    TestFolder folder;
    CareerFile f = CareerFile::open(listing(), "CAREER07.SVE");
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.readByte(0), 0);
    EXPECT_EQ(f.readText(0, 24), "");
    // The image of a missing file has size 0, so even offset 0 lies past its end.
    EXPECT_THROW(f.writeByte(0, 1), PlatformError);
    EXPECT_TRUE(folder.names().empty());
}

TEST(CareerFile, ANameWithAPathNamesNoFile) {
    TestFolder folder;
    fs::create_directory(folder.path() / "sub");
    // Both files really exist, so names such as "sub/Career01.sve" and "./x" must fail because of
    // their form and not for want of a file.
    folder.write("sub/Career01.sve", bytesOf({26}));
    folder.write("x", bytesOf({26}));
    for (const char* name : {"sub/Career01.sve", "../x", "./x", "CAREER..SVE", "C:x", "a\\x", ".", "..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isPlainFileName(name));
        EXPECT_FALSE(CareerFile::open(listing(), name).exists());
        EXPECT_FALSE(listing().remove(name).ok());
    }
    EXPECT_TRUE(folder.has("sub/Career01.sve"));
}

// Read whole and closed again: no handle of a career stays open, so that
// no rename ever replaces an open file.
TEST(CareerFile, IsOpenedForReadingOnlyAndClosedAtOnce) {
    TestFolder folder;
    folder.write("Career03.sve", bytesOf({26, 1, 2}));
    RecordingFileAccess files;
    const CareerFile f = CareerFile::open(listing(FolderLookups(files)), "Career03.sve");
    EXPECT_EQ(f.readByte(2), 2);
    EXPECT_EQ(files.callsStartingWith("open Career03.sve"), std::vector<std::string>{"open Career03.sve read"});
    EXPECT_LT(files.find("read Career03.sve"), files.find("close Career03.sve"));
    // A close that was never logged must not pass for one that came after the read, so its
    // position is also held below the number of calls.
    EXPECT_LT(files.find("close Career03.sve"), files.calls().size());
}

// Root may read and write whatever the mode bits say, so the opening runs without those rights; an
// opening that asked for write access would then fail.
TEST(CareerFile, AReadOnlyFileIsRead) {
    TestFolder folder;
    folder.write("Career03.sve", bytesOf({26, 1, 2}));
    makeReadOnly(folder.path() / "Career03.sve");
    std::string why;
    // The checks run in a child without root: report by the exit status.
    const bool ok = runUnprivileged([] { return CareerFile::open(listing(), "Career03.sve").readByte(2) == 2; }, &why);
    EXPECT_TRUE(ok) << why;
    EXPECT_EQ(folder.read("Career03.sve"), bytesOf({26, 1, 2}));
}

// Unlike a missing name, which opens as an empty image with exists() false, a folder of that name
// throws, so it cannot be mistaken for an absent career.
TEST(CareerFile, AFolderInPlaceOfAFileIsAClearFailure) {
    TestFolder folder;
    fs::create_directory(folder.path() / "Career04.sve");
    EXPECT_THROW(CareerFile::open(listing(), "Career04.sve"), PlatformError);
}
