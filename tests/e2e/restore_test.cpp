// TELVORA.EXE --restore NN as a player runs it, through a pseudo-terminal:
// a whole transfer undone and the undo undone, the answers that change
// nothing, a career without a backup, the add-on career from another
// folder; the files byte for byte and the terminal as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "programs_setup.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWhite = 7, kGreen = 2, kYellow = 11;
const std::string kHeader = " ****************************** B A C K U P S **********************************";
// A whole transfer from career 00 into career 04, typed ahead.
const std::string kWholeTransfer = e2e::transferScript().keys();

// Takes a snapshot that compares by name and by bytes, so a file added, removed or altered between
// two calls makes the maps differ. Subfolders are not entered.
std::map<std::string, Bytes> contents(const fs::path& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        // Lock files are left out, so one that a run creates or removes does not count as a
        // change.
        if (!isSlotLockFile(e.path())) out[e.path().filename().string()] = builder::readFile(e.path());
    }
    return out;
}

// The ASSERT leaves this helper but not the calling test, which goes on after it. It stands first
// because the next line dereferences the status.
void expectExited(const VtermSession& s, int status) {
    ASSERT_TRUE(s.status().has_value()) << "the program did not end" << s.dump();
    // WEXITSTATUS has a meaning only after WIFEXITED, so a run ended by a signal fails here
    // whatever status was expected.
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == status) << describeStatus(s.status()) << s.dump();
}

using e2e::expectModesRestored;

// Puts a backslash before each regex metacharacter; in the replacement, $& stands for the
// character matched. "No. 74 Sqn" becomes "No\. 74 Sqn", so its dot no longer matches any
// character.
std::string escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A file's two rows in the list: the lead, the file, what it is and a date
// and time; then the pilot and the span of the listing, the pilot's
// missions, and the unit.
::testing::AssertionResult listRows(const VtermSession& s, int row, const std::string& lead, const std::string& file,
                                    const std::string& what, const std::string& pilotAndSpan, const std::string& unit) {
    // The date and time are matched by shape, since they change from run to run. At least one
    // blank must follow the name, so a caller that pads "Career04.sve" with two blanks asks for
    // the column width of "Backup04.sve.1", 14 characters.
    const std::regex first(escaped(lead + file) + " +" + escaped(what) + R"( \d{4}-\d\d-\d\d \d\d:\d\d)");
    // The six blanks are as wide as the lead " # 1► ", so the pilot stands under the file name.
    // The number of missions is left open, and " *" takes up the padding before the unit.
    const std::regex second(std::string(6, ' ') + escaped(pilotAndSpan) + R"(  \d+ missions? *  )" + escaped(unit));
    // regex_match needs the whole row to fit, so stray text before or after the expected fields
    // fails too.
    if (!std::regex_match(s.rowTrimmed(row), first)) {
        return ::testing::AssertionFailure() << "row " << row << " reads \"" << s.rowTrimmed(row) << "\"";
    }
    if (!std::regex_match(s.rowTrimmed(row + 1), second)) {
        return ::testing::AssertionFailure() << "row " << row + 1 << " reads \"" << s.rowTrimmed(row + 1) << "\"";
    }
    return ::testing::AssertionSuccess();
}

// A restore of career `number` started in `folder` (the programs there),
// or from elsewhere with `folder` as its FOLDER.
VtermSession::Start restoreStart(const fs::path& folder, const std::string& number, const fs::path& from = {}) {
    if (from.empty()) {
        VtermSession::Start start(folder, "TELVORA.EXE");
        start.args = {"--restore", number};
        return start;
    }
    // The current folder is now `from`, so the program is named by its path, and the career folder
    // has to follow the number as an argument.
    VtermSession::Start start(from, (folder / "TELVORA.EXE").string());
    start.args = {"--restore", number, folder.string()};
    return start;
}

}  // namespace

TEST(Restore, UndoesAWholeTransferAndIsItselfUndoneTheSameWay) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::oldCareer());
    folder.write("Career04.sve", e2e::newCareer());
    // Both careers are kept as bytes before any program runs; the later comparisons go back to
    // these copies.
    const Bytes oldCareer = folder.read("Career00.sve"), asItWas = folder.read("Career04.sve");
    {
        // The session sits in a block of its own, so its child is gone before the files are read
        // below.
        VtermSession s(folder.path(), "TELVORA.EXE");
        s.send(kWholeTransfer);
        ASSERT_TRUE(s.waitForText(" Good Luck ", 20000ms)) << s.dump();
        ASSERT_TRUE(s.waitForExit()) << s.dump();
    }
    const Bytes transferred = folder.read("Career04.sve");
    // If the transfer had left the career as it was, the checks after the restore would pass
    // without proving anything.
    ASSERT_NE(transferred, asItWas);

    {
        // With one backup the question offers just 1; the second restore below finds two and is
        // asked with a range, 1-2.
        VtermSession s(restoreStart(folder.path(), "04"));
        ASSERT_TRUE(s.waitForText(" Restore the backup (type 1, Enter for none) ? ")) << s.dump();
        EXPECT_EQ(s.rowTrimmed(0), kHeader);
        EXPECT_EQ(s.rowTrimmed(1), "");
        EXPECT_TRUE(
            listRows(s, 2, "      ", "Career04.sve", "as it is now, written", "Hans Weber  06/39~12/41", "No. 74 Sqn"));
        EXPECT_EQ(s.rowTrimmed(4), "");
        EXPECT_TRUE(listRows(s, 5, " # 1► ", "Backup04.sve", "as it was before the transfer of",
                             "New Guy     06/39~12/41", "No. 74 Sqn"));
        EXPECT_EQ(s.rowTrimmed(7), "");
        EXPECT_EQ(s.fg(8, 0), kGreen) << "the question";
        // size() counts bytes, which equals columns here because the question is plain ASCII. Its
        // closing blank is included, so the cursor is expected one cell past it.
        const int asked = static_cast<int>(std::string(" Restore the backup (type 1, Enter for none) ? ").size());
        EXPECT_EQ(s.cursor(), std::make_pair(8, asked)) << "the cursor waits after the question";
        s.send("1\r");
        ASSERT_TRUE(s.waitForText(" Replace Career04.sve with Backup04.sve ? (Y/N)")) << s.dump();
        EXPECT_EQ(s.rowTrimmed(8), " Restore the backup (type 1, Enter for none) ? 1");
        // In " Replace Career04.sve with Backup04.sve ? (Y/N)" the second file name fills columns
        // 27 to 38. Column 39 is the blank after it, still in the question's green, and column 42
        // is the opening bracket, where yellow begins.
        EXPECT_EQ(s.fg(9, 0), kGreen);
        EXPECT_EQ(s.fg(9, 39), kGreen);
        EXPECT_EQ(s.fg(9, 42), kYellow) << "the answer keys";
        // The yes/no question takes the key by itself, without Enter and in either case: "y" here,
        // "Y" in the second restore.
        s.send("y");
        ASSERT_TRUE(s.waitForExit()) << s.dump();
        expectExited(s, 0);
        EXPECT_EQ(s.rowTrimmed(10), " Restored Backup04.sve as Career04.sve; the one it replaced is Backup04.sve.1");
        EXPECT_EQ(s.fg(10, 1), kWhite);
        expectModesRestored(s);
    }
    // The backup is copied, not moved: Backup04.sve keeps its bytes, and the career it replaces
    // goes to the next number, .1.
    EXPECT_EQ(folder.read("Career04.sve"), asItWas) << "the career is not as it was";
    EXPECT_EQ(folder.read("Backup04.sve.1"), transferred) << "the transferred career was not kept";
    EXPECT_EQ(folder.read("Backup04.sve"), asItWas) << "the chosen backup changed";
    EXPECT_EQ(folder.read("Career00.sve"), oldCareer);

    // The kept career is the newest backup now: number 1.
    {
        VtermSession s(restoreStart(folder.path(), "04"));
        ASSERT_TRUE(s.waitForText(" Restore which backup (1-2, Enter for none) ? ")) << s.dump();
        EXPECT_TRUE(listRows(s, 2, "      ", "Career04.sve  ", "as it is now, written", "New Guy     06/39~12/41",
                             "No. 74 Sqn"));
        EXPECT_TRUE(listRows(s, 5, " # 1► ", "Backup04.sve.1", "as it was before the restore of",
                             "Hans Weber  06/39~12/41", "No. 74 Sqn"));
        EXPECT_TRUE(listRows(s, 7, " # 2► ", "Backup04.sve  ", "as it was before the transfer of",
                             "New Guy     06/39~12/41", "No. 74 Sqn"));
        // Number 1 is Backup04.sve.1, the transferred career, so this restore undoes the first
        // one. Both answers are typed ahead in one write.
        s.send("1\rY");
        ASSERT_TRUE(s.waitForExit()) << s.dump();
        expectExited(s, 0);
        EXPECT_NE(s.findRow(" Restored Backup04.sve.1 as Career04.sve; the one it replaced is Backup04.sve.2"), -1)
            << s.dump();
    }
    // The career is back to its state after the transfer, and the one just replaced went to .2.
    // The two older backups still hold what they held.
    EXPECT_EQ(folder.read("Career04.sve"), transferred);
    EXPECT_EQ(folder.read("Backup04.sve.2"), asItWas);
    EXPECT_EQ(folder.read("Backup04.sve.1"), transferred);
    EXPECT_EQ(folder.read("Backup04.sve"), asItWas);
    // Any further name in the folder, such as a leftover of one of the three runs, fails this
    // comparison.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"Backup04.lst", "Backup04.sve", "Backup04.sve.1", "Backup04.sve.2",
                                        "Career00.sve", "Career04.sve", "TELVORA.EXE", "TELVXFR.CCT"}));
}

namespace {

// One way to decline. The name becomes part of the test's name, so it has underscores in place of
// blanks.
struct Declined {
    const char* name;
    const char* keys;
};
// googletest finds this overload by the argument's type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const Declined& d, std::ostream* out) { *out << d.name; }

class RestoreDeclinedAtTheTerminal : public ::testing::TestWithParam<Declined> {};

// Three ways to the same end: Enter at the first question, a valid 2 refused at the yes/no
// question, and a 3 outside 1-2, after which the program still waits for an answer and takes Enter
// as none.
INSTANTIATE_TEST_SUITE_P(Answers, RestoreDeclinedAtTheTerminal,
                         ::testing::Values(Declined{"Enter", "\r"}, Declined{"N", "2\rn"},
                                           Declined{"out_of_range_then_Enter", "3\r\r"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

TEST_P(RestoreDeclinedAtTheTerminal, ChangesNothing) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career04.sve", e2e::career("Hans Weber", 3));
    folder.write("Backup04.sve", e2e::career("New Guy", 4));
    // Written with a small b, yet the question below must count it, 1-2: the case of a backup's
    // name does not matter.
    folder.write("backup04.sve.1", e2e::career("Old Guy", 5));
    const auto before = contents(folder.path());

    VtermSession s(restoreStart(folder.path(), "04"));
    ASSERT_TRUE(s.waitForText(" Restore which backup (1-2, Enter for none) ? ")) << s.dump();
    s.send(GetParam().keys);
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    // Declining is a normal end with status 0, unlike a career without a backup, which ends with
    // 1.
    expectExited(s, 0);
    EXPECT_NE(s.findRow(" Nothing was changed."), -1) << s.dump();
    EXPECT_EQ(contents(folder.path()), before);
    expectModesRestored(s);
}

TEST(Restore, ACareerWithoutABackupSaysSoAndWritesNothing) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career04.sve", e2e::career("Hans Weber", 3));
    // A backup of career 05, which must not be offered for career 04.
    folder.write("Backup05.sve", e2e::career("New Guy", 4));
    const auto before = contents(folder.path());

    VtermSession s(restoreStart(folder.path(), "04"));
    // No key is sent, so the program has to end by itself; if it stopped at a question, this wait
    // would run out.
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExited(s, 1);
    EXPECT_EQ(s.rowTrimmed(0), " No backup of Career04.sve (Backup04.sve, .1, .2, ...) in this folder");
    EXPECT_EQ(s.rowTrimmed(1), "");
    EXPECT_EQ(contents(folder.path()), before);
    expectModesRestored(s);
}

// The add-on campaign's career, its number typed in lower case, the
// savedata folder given as the argument from another folder: its texts
// come from the shifted fields, and nothing is written where the program
// was started.
TEST(Restore, TheAddonCareerInTheFolderGivenAsTheArgument) {
    TestFolder root;
    // The blank in the folder's name shows that the argument reaches the program in one piece.
    const fs::path savedata = root.path() / "save data", elsewhere = root.path() / "elsewhere";
    fs::create_directories(savedata);
    fs::create_directories(elsewhere);
    e2e::copyPrograms(savedata);
    builder::Career now = e2e::career("Hans Weber", 3), before = e2e::career("Ernst Udo", 4);
    now.addon = before.addon = true;
    // A unit other than the current career's JG 26, so the two list entries differ in their second
    // rows by more than the pilot.
    before.unit_line1 = "JG 52";
    builder::writeFile(savedata / "CareerXX.sve", builder::build(now));
    builder::writeFile(savedata / "BackupXX.sve", builder::build(before));
    const Bytes nowBytes = builder::build(now), beforeBytes = builder::build(before);

    // The number goes in as "xx", while the files are named, and must be reported, with XX.
    VtermSession s(restoreStart(savedata, "xx", elsewhere));
    ASSERT_TRUE(s.waitForText(" Restore the backup (type 1, Enter for none) ? ")) << s.dump();
    EXPECT_TRUE(listRows(s, 2, "      ", "CareerXX.sve", "as it is now, written", "Hans Weber  06/39~12/41", "JG 26"));
    EXPECT_TRUE(listRows(s, 5, " # 1► ", "BackupXX.sve", "as it was before the transfer of", "Ernst Udo   06/39~12/41",
                         "JG 52"));
    s.send("1\ry");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExited(s, 0);
    EXPECT_NE(s.findRow(" Restored BackupXX.sve as CareerXX.sve; the one it replaced is BackupXX.sve.1"), -1)
        << s.dump();
    EXPECT_EQ(builder::readFile(savedata / "CareerXX.sve"), beforeBytes);
    EXPECT_EQ(builder::readFile(savedata / "BackupXX.sve.1"), nowBytes);
    EXPECT_EQ(builder::readFile(savedata / "BackupXX.sve"), beforeBytes);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "something was written where the program was started";
}

// A restore and a transfer into the same career, in two windows: whichever
// takes the career first keeps it to its end, and the other is refused
// with one line before it writes a byte.
TEST(Restore, BesideATransferIntoTheSameCareerTheSecondIsRefused) {
    for (const bool transferFirst : {true, false}) {
        SCOPED_TRACE(transferFirst ? "the transfer first" : "the restore first");
        TestFolder folder;
        e2e::copyPrograms(folder.path());
        folder.write("Career00.sve", e2e::oldCareer());
        folder.write("Career04.sve", e2e::newCareer());
        folder.write("Backup04.sve", e2e::career("Old Guy", 5));
        const Bytes backup = folder.read("Backup04.sve");
        if (transferFirst) {
            VtermSession transfer(folder.path(), "TELVORA.EXE");
            // The keys stop short of the review's answer, so the transfer stays at that question,
            // still running, while the restore is tried.
            transfer.send(e2e::transferScript().keysBefore("review"));
            ASSERT_TRUE(transfer.waitForText(e2e::transferScript()["review"].text, 10000ms)) << transfer.dump();
            // Taken while the transfer holds the career, so whatever it wrote up to here is not
            // blamed on the restore.
            const auto before = contents(folder.path());
            VtermSession restore(restoreStart(folder.path(), "04"));
            ASSERT_TRUE(restore.waitForExit()) << restore.dump();
            // The refusal is 81 characters long on a terminal of 80 columns, so its last letter
            // falls on row 1 and the two rows are joined for the comparison.
            expectExited(restore, 1);
            // One line, on two rows of the screen.
            EXPECT_EQ(restore.rowTrimmed(0) + restore.rowTrimmed(1),
                      " Career04.sve is being changed by another run of the program; nothing was changed")
                << restore.dump();
            EXPECT_EQ(contents(folder.path()), before);
        } else {
            VtermSession restore(restoreStart(folder.path(), "04"));
            ASSERT_TRUE(restore.waitForText(" Restore the backup (type 1, Enter for none) ? ")) << restore.dump();
            const auto before = contents(folder.path());
            VtermSession transfer(folder.path(), "TELVORA.EXE");
            transfer.send(e2e::transferScript().keysBefore("review"));
            // waitForText looks within one row, so the part of the message that may wrap is left
            // out.
            ASSERT_TRUE(transfer.waitForText("Career04.sve is being changed by another run of the program", 10000ms))
                << transfer.dump();
            ASSERT_TRUE(transfer.waitForExit()) << transfer.dump();
            EXPECT_EQ(contents(folder.path()), before) << "the refused transfer wrote something";
            // The restore has waited at its question all along; the refused transfer must not keep
            // it from finishing.
            restore.send("1\ry");
            ASSERT_TRUE(restore.waitForExit()) << restore.dump();
            expectExited(restore, 0);
            EXPECT_EQ(folder.read("Career04.sve"), backup);
        }
    }
}
