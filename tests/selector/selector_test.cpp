/*
 * Runs the career selector against an in-memory terminal and a scratch folder, then checks the
 * screen cell by cell, the outcome and the files left behind. A test builds a TestFolder, fills it
 * with careers from the builder, and lets SelectorHarness feed keys to runSelector. Keys are
 * either queued before the run or typed from the terminal's onIdle hook, which also lets a test
 * inspect the title screen while the selector waits. Helpers near the top turn a slot, name and
 * dates into the exact expected row, so the column rules are kept in one place. The folder has to
 * be filled before the run, because the scan reads it, and may delete from it, during that call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "career_builder.h"
#include "checks.h"
#include "cp437.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "selector.h"
#include "system_disk.h"
#include "test_folder.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWhite = 7, kGreen = 2, kRed = 4, kYellow = 14;

// Compared with the untrimmed row 0, so this text has to fill all 80 cells exactly.
const std::string kHeader = " ****************************** C A R E E R S **********************************";
const std::string kNote = " Note: the career file from 'Brelunzug' is defined as #";

// Holds one selector run and what it leaves behind. Members are initialised in declaration order,
// so screen must stay above console, which is constructed from it.
struct SelectorHarness {
    MemoryTerminal screen;
    Console console{screen};
    // Stays empty when the keyboard runs out before the selector returns. An empty optional never
    // equals an Outcome, so the usual EXPECT_EQ on this field also catches a run that ended too
    // early.
    std::optional<Outcome> outcome;
    bool inputEnded = false;

    // Queues the keys before the selector starts, so they count as typed ahead. No folder is
    // passed on; the TestFolder built earlier in the test determines what is scanned. Only
    // InputEnded is caught here, and any other exception reaches the test framework and fails the
    // test.
    void run(const std::string& keys = "") {
        screen.type(keys);
        try {
            outcome = runSelector(console, systemDisk());
        } catch (const InputEnded&) {
            inputEnded = true;
        }
    }
    // A row as UTF-8, for comparing with the texts as they look.
    std::string text(int r) const { return cp437ToUtf8(screen.row(r)); }
};

// Sets an exact length in bytes: a shorter text gets blanks, a longer one is cut. Bytes equal
// cells only for ASCII and CP437 text, so UTF-8 box characters must be added after padding, as
// boxed does.
std::string padTo(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

// Colour runs of a row: [from, to] inclusive; every other cell is white.
struct Run {
    int from, to, colour;
};

// Checks the full width of the row, so a colour spilling past its run fails just like a missing
// one. An empty list demands a row that is white throughout. If runs overlap, the later one in the
// list wins.
void expectColours(const MemoryTerminal& screen, int row, const std::vector<Run>& runs) {
    for (int c = 0; c < kScreenColumns; ++c) {
        int want = kWhite;
        for (const Run& run : runs) {
            if (c >= run.from && c <= run.to) want = run.colour;
        }
        EXPECT_EQ(screen.colourAt(row, c), want) << "row " << row << " column " << c;
    }
}

// Sets only the roster and the seed; the rest keeps the builder's defaults. The expected rows rely
// on those defaults showing as 06/39~12/41 and JG 26, so changing them in the builder breaks many
// tests here.
builder::Career careerFor(const std::string& name, std::uint32_t seed = 1) {
    builder::Career c;
    c.roster = {builder::Pilot{name}};
    c.seed = seed;
    return c;
}

// A box row around an ASCII text, filled with blanks to the full width.
std::string boxed(const std::string& inside) { return "║" + padTo(inside, 78) + "║"; }

// A listing line with its trailing blanks cut: the dates stand two columns
// after the print zone the name ends in.
std::string listed(const std::string& slot, const std::string& name, const std::string& rest) {
    // With a two-character slot the name starts in column 6, after a blank, the #, the slot, the
    // \x10 byte and another blank. The blank after \x10 also ends the hex escape, which would
    // otherwise take in following hex digits.
    const std::string head = " #" + slot + "\x10 " + name;
    // Print zones are 14 columns wide. "Gottlob" gives a head of 13 bytes, so the next zone starts
    // at 14 and the dates at 16. "Reinhard" gives 14, which already fills the first zone, so the
    // tab goes on to 28 and the dates start at 30.
    return padTo(head, head.size() < 14 ? 16 : 30) + rest;
}

// The title box as the player sees it, row by row.
std::vector<std::string> titleRows() {
    // These rows are UTF-8 and are compared with SelectorHarness::text, not with the raw CP437
    // row. The double line takes several bytes per cell, which is why it is built with repeat and
    // not with padTo.
    const std::string box = "║" + std::string(78, ' ') + "║";
    const std::string stars = "║" + std::string(78, '*') + "║";
    return {
        std::string(80, ' '),
        "╔" + repeat("═", 78) + "╗",
        boxed(R"(           ______   __   __   __    __)"),
        boxed(R"(           \--- /   \ \ / /   ! \   ! !)"),
        boxed(R"(             / /     \ V /    !  \  ! !      p i l o t   r e c o r d)"),
        boxed(R"(            / /___    ! !     ! ! \ ! !      r e l a y   s e r v i c e)"),
        box,
        stars,
        "║**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************║",
        stars,
        box,
        "║ This utility copies your score (kills/missions, logbook data, rank, points   ║",
        "║ and medals) from a career you completed to another one you are starting.     ║",
        "║ It may also transfer some active pilots from the last career to the new one. ║",
        box,
        "║ The utility must be copied and run in the savedata subfolder of your ZYN     ║",
        "║ directory (the savedata subfolder contains the career files as Career??.sve  ║",
        "║ where ?? is the # of the career).                                            ║",
        box,
        "║ As a precaution, the program will automatically create a backup copy of the  ║",
        "║ Career??.sve file to be modified as Backup??.sve                             ║",
        box,
        "╚" + repeat("═", 34) + " Press S to start or Q to quit " + repeat("═", 13) + "╝",
    };
}

// Expects the 23 rows of the box, an empty row below it and the cursor waiting at the start of
// that row. It can be called more than once in a test to show that ignored keys left no trace.
void expectTitleScreen(const SelectorHarness& h) {
    const std::vector<std::string> rows = titleRows();
    for (int r = 0; r < 23; ++r) EXPECT_EQ(h.text(r), rows[r]) << "row " << r;
    EXPECT_EQ(h.screen.rowTrimmed(23), "");
    EXPECT_EQ(h.screen.cursorRow(), 23);
    EXPECT_EQ(h.screen.cursorColumn(), 0);
    EXPECT_EQ(h.screen.colour(), kWhite);
}

// Judges characters only: a cell holding a blank counts as empty whatever its colour.
bool blankScreen(const MemoryTerminal& screen) {
    for (int r = 0; r < kScreenRows; ++r) {
        if (!screen.rowTrimmed(r).empty()) return false;
    }
    return true;
}

}  // namespace

// ---- the title screen and its keys ----

TEST(SelectorTitle, BoxFillsRowsZeroToTwentyTwoWithItsColours) {
    TestFolder folder;
    SelectorHarness h;
    bool checked = false;
    // The hook runs while the selector waits at the title, the moment when the box is complete and
    // not yet cleared. Checks made after run() would see a later screen.
    h.screen.onIdle = [&] {
        // A second idle must not repeat the checks or type another key.
        if (checked) return;
        checked = true;
        expectTitleScreen(h);
        // The title row: "BRELUN Edition    " alone in red.
        expectColours(h.screen, 8, {{47, 64, kRed}});
        // The bottom row: the instruction in green, its keys in yellow.
        expectColours(h.screen, 22,
                      {{35, 40, kGreen}, {41, 42, kYellow}, {43, 54, kGreen}, {55, 56, kYellow}, {57, 64, kGreen}});
        for (int r = 0; r < 22; ++r) {
            if (r != 8) expectColours(h.screen, r, {});
        }
        // Without this key the selector would have nothing left to read and the run would end
        // without an outcome.
        h.screen.type("q");
    };
    h.run();
    // Guards against a run that never went idle, in which case none of the checks in the hook
    // would have happened.
    EXPECT_TRUE(checked);
    EXPECT_EQ(h.outcome, Outcome::end(0));
}

TEST(SelectorTitle, KeysOtherThanSAndQChangeNothing) {
    TestFolder folder;
    SelectorHarness h;
    // Queues ordinary characters, Enter, Escape and digits, and then extended keys, all ahead of
    // the run. The selector has to read past every one of them before it goes idle.
    h.screen.type("YNyn\r\x1b 17");
    h.screen.typeExtended(scan::kF1);
    h.screen.typeExtended(scan::kUp);
    h.screen.typeExtended(31);  // the scan code of S on an extended key answers nothing
    int idles = 0;
    h.screen.onIdle = [&] {
        // The first idle comes once the queue is used up; later ones only raise the count, so that
        // the check after the run can report them.
        if (++idles > 1) return;
        EXPECT_FALSE(h.screen.inputLeft());  // every key was taken
        expectTitleScreen(h);
        h.screen.type("s");
    };
    h.run();
    // Exactly one idle means that the s was accepted at once and that nothing after it asked for
    // another key.
    EXPECT_EQ(idles, 1);
    // S began the scan: an empty folder ends it with the two messages.
    EXPECT_EQ(h.screen.row(0), kHeader);
    EXPECT_EQ(h.outcome, Outcome::end(0));
}

TEST(SelectorTitle, EitherCaseOfSStartsTheScanEvenTypedAhead) {
    for (const char* key : {"s", "S"}) {
        SCOPED_TRACE(key);
        TestFolder folder;
        folder.write("Career00.sve", careerFor("Kurt Wendel"));
        SelectorHarness h;
        h.run(key);
        // Zero waits shows that a queued key is used directly and that the scan itself asks for
        // none.
        EXPECT_EQ(h.screen.waits(), 0);  // answered without waiting
        EXPECT_EQ(h.screen.row(0), kHeader);
        EXPECT_EQ(h.outcome, Outcome::startTransfer());
    }
}

// Both files must survive: the career byte for byte, and the empty file because Q leaves before a
// scan could remove it. The white colour and the cursor at 0,0 show that the screen is left in its
// starting state.
TEST(SelectorTitle, QuitClearsTheScreenAndTouchesNoFile) {
    for (const char* key : {"q", "Q"}) {
        SCOPED_TRACE(key);
        TestFolder folder;
        folder.write("Career00.sve", careerFor("Kurt Wendel"));
        folder.write("Career05.sve", std::vector<std::uint8_t>{});  // a scan would delete it
        const auto before = folder.read("Career00.sve");
        SelectorHarness h;
        h.run(key);
        EXPECT_EQ(h.outcome, Outcome::end(0));
        EXPECT_TRUE(blankScreen(h.screen)) << h.screen.dump();
        EXPECT_EQ(h.screen.cursorRow(), 0);
        EXPECT_EQ(h.screen.cursorColumn(), 0);
        EXPECT_EQ(h.screen.colour(), kWhite);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "Career05.sve"}));
        EXPECT_EQ(folder.read("Career00.sve"), before);
    }
}

TEST(SelectorTitle, TheKeyboardEndingAtTheTitleEndsTheRun) {
    TestFolder folder;
    SelectorHarness h;
    h.run("x");
    // The x is ignored, then no input is left, and InputEnded leaves runSelector instead of the
    // selector waiting forever or picking an answer.
    EXPECT_TRUE(h.inputEnded);
    EXPECT_TRUE(folder.names().empty());
}

// ---- the scan and the listing ----

TEST(SelectorScan, ListsCareersInSlotOrderWithTheAddonNote) {
    TestFolder folder;
    builder::Career c00 = careerFor("Kurt Wendel", 11);
    // Months are stored from 0 and years as codes: 0x93 with month 8 prints as 09/39, and 0x95
    // with month 4 as 05/41.
    c00.start_year = 0x93;
    c00.start_month = 8;
    c00.current_year = 0x95;
    c00.current_month = 4;
    builder::Career c03 = careerFor("Otto Weber", 13);  // 10 characters
    c03.start_year = 0x93;
    c03.start_month = 5;
    c03.current_year = 0x95;
    c03.current_month = 11;
    c03.unit_line1 = "II./JG 26";  // 9 characters
    builder::Career cxx = careerFor("Erich Vogt", 17);
    // The flag makes the builder write the add-on layout, where the fields lie at shifted offsets.
    // Codes 0x98 and 0x99 print as 44 and 45.
    cxx.addon = true;
    cxx.start_year = 0x98;
    cxx.start_month = 9;
    cxx.current_year = 0x99;
    cxx.current_month = 2;
    cxx.unit_line1 = "JG 7";
    folder.write("Career00.sve", c00);
    folder.write("Career03.sve", c03);
    folder.write("CareerXX.sve", cxx);
    // An empty file in a slot: it must not take up a row in the listing and is deleted by the
    // scan.
    folder.write("Career05.sve", std::vector<std::uint8_t>{});
    // Taken before the run, so the comparison at the end proves that listing a career does not
    // alter it.
    const auto bytes00 = folder.read("Career00.sve");
    const auto bytes03 = folder.read("Career03.sve");
    const auto bytesXX = folder.read("CareerXX.sve");

    SelectorHarness h;
    h.run("s");

    // ASSERT stops here with a dump of the screen, since the row checks below mean little if the
    // scan ended differently.
    ASSERT_EQ(h.outcome, Outcome::startTransfer()) << h.screen.dump();
    EXPECT_EQ(h.screen.row(0), kHeader);
    EXPECT_EQ(h.screen.rowTrimmed(1), "");
    // An 11-character name: the dates start in column 30.
    EXPECT_EQ(h.screen.row(2), padTo(" #00\x10 Kurt Wendel", 30) + padTo("09/39~05/41  JG 26 ", 50));
    // The worked example: name in 6..15, dates in 30..40, unit in 43..51,
    // one blank in 52, nothing after it.
    const std::string row3 = h.screen.row(3);
    // The untrimmed row is compared, so this also proves that nothing was printed to the right of
    // the unit.
    EXPECT_EQ(row3, padTo(" #03\x10 Otto Weber", 30) + padTo("06/39~12/41  II./JG 26 ", 50));
    EXPECT_EQ(row3.substr(30, 11), "06/39~12/41");
    EXPECT_EQ(row3.substr(43, 9), "II./JG 26");
    // The add-on career from its shifted offsets, its number in red.
    EXPECT_EQ(h.screen.row(4), padTo(" #XX\x10 Erich Vogt", 30) + padTo("10/44~03/45  JG 7 ", 50));
    expectColours(h.screen, 2, {});
    expectColours(h.screen, 3, {});
    // Columns 2 and 3 hold the two X characters; the # before them and the \x10 after them stay
    // white.
    expectColours(h.screen, 4, {{2, 3, kRed}});
    EXPECT_EQ(h.screen.rowTrimmed(5), "");
    // The note follows one empty row below the last career, so its position moves with the number
    // of careers: three fill rows 2 to 4 and put it on row 6.
    EXPECT_EQ(h.screen.row(6), padTo(kNote + "XX ", 80));
    const int xx = static_cast<int>(kNote.size());
    // Three cells are red, the two X characters and the blank printed after them.
    expectColours(h.screen, 6, {{xx, xx + 2, kRed}});
    // Below the note the transfer program's questions follow.
    EXPECT_EQ(h.screen.cursorRow(), 7);
    EXPECT_EQ(h.screen.cursorColumn(), 0);
    // Green is left switched on for what follows, and the console and the terminal must agree
    // about it. Without an add-on career there is no note, and the colour stays white.
    EXPECT_EQ(h.console.colour(), kGreen);
    EXPECT_EQ(h.screen.colour(), kGreen);

    // The empty file is gone; the careers are as they were.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "Career03.sve", "CareerXX.sve"}));
    EXPECT_EQ(folder.read("Career00.sve"), bytes00);
    EXPECT_EQ(folder.read("Career03.sve"), bytes03);
    EXPECT_EQ(folder.read("CareerXX.sve"), bytesXX);
}

TEST(SelectorScan, NoCareerEndsWithTheTwoMessagesAndCreatesNothing) {
    TestFolder folder;
    // Names outside the slot list are never looked at, whatever they hold.
    folder.write("Career21.sve", careerFor("Kurt Wendel"));
    // The slot number needs two digits, so a single 5 does not count as slot 05.
    folder.write("Career5.sve", careerFor("Otto Weber"));
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.outcome, Outcome::end(0));
    EXPECT_EQ(h.screen.row(0), kHeader);
    EXPECT_EQ(h.screen.rowTrimmed(1), "");
    EXPECT_EQ(h.screen.rowTrimmed(2), " Found no career files in the subfolder !");
    EXPECT_EQ(h.screen.rowTrimmed(3), "");
    EXPECT_EQ(h.screen.rowTrimmed(4), " Copy career??.sve files into the subfolder and start the program again");
    for (int r = 0; r <= 4; ++r) expectColours(h.screen, r, {});
    // The cursor stands on the row below the last message, so later output does not overwrite it.
    EXPECT_EQ(h.screen.cursorRow(), 5);
    EXPECT_EQ(h.screen.colour(), kWhite);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career21.sve", "Career5.sve"}));
}

// With a single career on row 2, the empty row is 3 and the note lands on row 4. No numbered
// career is needed for the transfer to start.
TEST(SelectorScan, OnlyTheAddonCareerIsEnoughToGoOn) {
    TestFolder folder;
    builder::Career cxx = careerFor("Erich Vogt");
    cxx.addon = true;
    folder.write("CareerXX.sve", cxx);
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.outcome, Outcome::startTransfer());
    EXPECT_EQ(h.screen.rowTrimmed(2), listed("XX", "Erich Vogt", "06/39~12/41  JG 26"));
    EXPECT_EQ(h.screen.rowTrimmed(4), kNote + "XX");
}

TEST(SelectorScan, LeavesForeignFilesAloneAndClearsEmptyOnes) {
    TestFolder folder;
    builder::Career letter = careerFor("Kurt Wendel");
    // This one field turns an otherwise complete career into a foreign file, which the scan
    // neither lists nor deletes.
    letter.signature = 65;
    folder.write("Career05.sve", letter);
    // Five bytes are too few for a career, but the file is not empty, and only empty files are
    // removed. The add-on slot follows the same rule, as the empty CareerXX.sve below shows.
    folder.write("Career06.sve", std::vector<std::uint8_t>{0, 26, 26, 1, 2});
    folder.write("Career07.sve", std::vector<std::uint8_t>{});
    folder.write("CareerXX.sve", std::vector<std::uint8_t>{});
    const auto bytes05 = folder.read("Career05.sve");
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.outcome, Outcome::end(0));
    EXPECT_EQ(h.screen.rowTrimmed(2), " Found no career files in the subfolder !");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career05.sve", "Career06.sve"}));
    EXPECT_EQ(folder.read("Career05.sve"), bytes05);
    EXPECT_EQ(folder.read("Career06.sve"), (std::vector<std::uint8_t>{0, 26, 26, 1, 2}));
}

TEST(SelectorScan, ReadOnlyCareerIsListedAndKept) {
    TestFolder folder;
    folder.write("Career02.sve", careerFor("Otto Weber"));
    const auto before = folder.read("Career02.sve");
    // Takes away the write permission, so the scan must manage with reading alone and must not
    // treat the file as unusable.
    fs::permissions(folder.path() / "Career02.sve",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.outcome, Outcome::startTransfer());
    EXPECT_EQ(h.screen.rowTrimmed(2), listed("02", "Otto Weber", "06/39~12/41  JG 26"));
    EXPECT_EQ(folder.read("Career02.sve"), before);
}

TEST(SelectorScan, FindsCareerFilesWhateverTheirLetterCase) {
    TestFolder folder;
    builder::Career cxx = careerFor("Erich Vogt");
    cxx.addon = true;
    folder.write("career07.sve", careerFor("Otto Weber"));
    folder.write("CAREERXX.SVE", cxx);
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.outcome, Outcome::startTransfer());
    // The slot number in the row comes from the slot and not from the spelling of the file name.
    // Slots without a file leave no gap, so 07 and XX stand on neighbouring rows.
    EXPECT_EQ(h.screen.rowTrimmed(2), listed("07", "Otto Weber", "06/39~12/41  JG 26"));
    EXPECT_EQ(h.screen.rowTrimmed(3), listed("XX", "Erich Vogt", "06/39~12/41  JG 26"));
}

// The scan's listing serves the transfer program's start too: the name it
// finds it by, "" when the folder has none.
TEST(SelectorScan, HandsOnTheTransferProgramsNameAsTheListingHasIt) {
    struct Case {
        std::vector<std::string> programs;
        std::string listed;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"telvxfr.cct"}, "telvxfr.cct"},
        {{"TELVXFR.CCT"}, "TELVXFR.CCT"},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        folder.write("Career01.sve", careerFor("Otto Weber"));
        // One byte of content is enough, because only the name in the listing matters here.
        for (const std::string& name : c.programs) folder.write(name, std::vector<std::uint8_t>{0x7f});
        SelectorHarness h;
        h.run("s");
        // Must stay an ASSERT, since the next line dereferences the optional. The three cases all
        // have to equal a plain startTransfer(), so the listed name plays no part in that
        // comparison and is checked separately.
        ASSERT_EQ(h.outcome, Outcome::startTransfer());
        // Wrapping the text in an optional keeps two results apart: "" means that the folder was
        // listed without the program, while an empty optional means that no listing was handed on.
        // The letter case must come through unchanged.
        EXPECT_EQ(h.outcome->program_listed, std::optional<std::string>(c.listed)) << c.listed;
    }
}

// ---- one roster line ----

struct LineCase {
    const char* what;
    builder::Career career;
    std::string row;  // the whole row 2, 80 cells
};

// Works on a copy and returns it, so a case can change a field inside the initializer list. The
// plain function pointer accepts only lambdas without captures.
builder::Career with(builder::Career c, void (*change)(builder::Career&)) {
    change(c);
    return c;
}

TEST(SelectorRosterLine, NameAndUnitEdgeCases) {
    // Two blanks separate the dates from the unit and one blank follows it. An empty unit
    // therefore leaves three blanks after the dates.
    const std::string dates = "06/39~12/41  JG 26 ";
    // Widths add up as in the longest case: a 20-byte name fills columns 6 to 25, the dates start
    // at 30, a 24-byte unit fills 43 to 66 and the closing blank is 67, so the line never wraps. A
    // 0 as the first byte of a name does not end it, while a unit starting with 0 is empty. Files
    // cut short show a single 0 byte as the name and leave out the dates and unit that are
    // missing.
    const std::vector<LineCase> cases = {
        {"5 characters: dates from column 16", careerFor("Ernst"), padTo(" #00\x10 Ernst", 16) + padTo(dates, 64)},
        {"7 characters: the tab goes to column 14", careerFor("Gottlob"),
         padTo(" #00\x10 Gottlob", 16) + padTo(dates, 64)},
        {"8 characters: the name ends in 13, the tab goes to 28", careerFor("Reinhard"),
         padTo(" #00\x10 Reinhard", 30) + padTo(dates, 50)},
        {"20 bytes without a 0 and a 24-byte unit: the longest line",
         with(careerFor("ABCDEFGHIJKLMNOPQRST"), [](builder::Career& c) { c.unit_line1 = "abcdefghijklmnopqrstuvwx"; }),
         padTo(" #00\x10 ABCDEFGHIJKLMNOPQRST", 30) + padTo("06/39~12/41  abcdefghijklmnopqrstuvwx ", 50)},
        {"a unit text that starts with 0", with(careerFor("Ernst"), [](builder::Career& c) { c.unit_line1 = ""; }),
         padTo(" #00\x10 Ernst", 16) + padTo("06/39~12/41   ", 64)},
        {"a name that starts with a 0 byte", careerFor(std::string("\0Xyz", 4)),
         padTo(std::string(" #00\x10 ") + '\0' + "Xyz", 16) + padTo(dates, 64)},
        {"control bytes in a name are shown, not obeyed",
         careerFor("\x07\x0A\x0D\x1B"
                   "ab"),
         padTo(" #00\x10 \x07\x0A\x0D\x1B"
               "ab",
               16) +
             padTo(dates, 64)},
        {"codes outside their tables give empty texts",
         with(careerFor("Ernst"),
              [](builder::Career& c) {
                  c.start_year = 0x90;
                  // Months count from 0, so 11 is December and 12 is the first code without a
                  // text. Only the separators of the dates remain in the row.
                  c.start_month = 12;
                  c.current_year = 0x9F;
                  c.current_month = 255;
              }),
         padTo(" #00\x10 Ernst", 16) + padTo("/~/  JG 26 ", 64)},
        {"a file that ends before the dates",
         with(careerFor("Kurt Wendel"), [](builder::Career& c) { c.size = 139437; }),
         padTo(std::string(" #00\x10 ") + '\0', 16) + padTo("/~/   ", 64)},
        {"a file that ends inside the dates",
         with(careerFor("Kurt Wendel"), [](builder::Career& c) { c.size = 139440; }),
         padTo(std::string(" #00\x10 ") + '\0', 16) + padTo("06/39~/   ", 64)},
    };
    for (const LineCase& lc : cases) {
        SCOPED_TRACE(lc.what);
        // A new folder and harness for each case keep files and screen contents from carrying over
        // into the next one.
        TestFolder folder;
        folder.write("Career00.sve", lc.career);
        SelectorHarness h;
        h.run("s");
        EXPECT_EQ(h.outcome, Outcome::startTransfer());
        EXPECT_EQ(h.screen.row(2), lc.row);
        // One career without an add-on note leaves the cursor directly below its row.
        EXPECT_EQ(h.screen.cursorRow(), 3);
        EXPECT_EQ(h.screen.colour(), kWhite);
    }
}

// The second career is shorter or empty wherever the first has text, so any buffer reused between
// the lines would show up as leftover letters, a year or a unit.
TEST(SelectorRosterLine, EachLineShowsOnlyItsOwnCareer) {
    TestFolder folder;
    builder::Career first = careerFor("Kurt Wendel");
    first.start_year = 0x95;
    first.current_year = 0x95;
    builder::Career second = careerFor("E");  // one character, then 0
    second.start_year = 0x95;
    // The month is still valid and prints as 12, so only the year after the slash is missing.
    second.current_year = 0x9F;  // no text: not the "41" of the line above
    second.unit_line1 = "";
    folder.write("Career00.sve", first);
    folder.write("Career01.sve", second);
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.screen.row(2), padTo(" #00\x10 Kurt Wendel", 30) + padTo("06/41~12/41  JG 26 ", 50));
    EXPECT_EQ(h.screen.row(3), padTo(" #01\x10 E", 16) + padTo("06/41~12/   ", 64));
}

// ---- the demo folder ----

TEST(DemoFolder, ListsItsCareersAndHoldsNoStrayPilots) {
    TestFolder folder;
    builder::writeDemoFolder(folder.path());
    SelectorHarness h;
    h.run("s");
    ASSERT_EQ(h.outcome, Outcome::startTransfer()) << h.screen.dump();
    const std::vector<std::string> rows = {
        listed("00", "Kurt Wendel", "09/39~05/41  JG 26"),
        listed("01", "Peter Ashby", "06/40~03/42  74 Squadron"),
        listed("03", "Robert Hale", "01/43~11/44  56th Fighter Group"),
        listed("04", "Kurt Wendel", "06/41~06/41  JG 2"),
        listed("XX", "Erich Vogt", "10/44~03/45  JG 7"),
        "",
        kNote + "XX",
    };
    // Starts at row 2, below the header and its empty row. The empty entry in the list stands for
    // the row between the last career and the note.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(h.screen.rowTrimmed(2 + static_cast<int>(i)), rows[i]);

    // Every pilot the transfer could offer has a real name: no record left
    // to chance comes up as a wingman.
    for (const char* name : {"Career00.sve", "Career01.sve", "Career03.sve", "Career04.sve", "CareerXX.sve"}) {
        SCOPED_TRACE(name);
        const auto bytes = folder.read(name);
        // The add-on file has its roster at shifted offsets; with a shift of 0 the same code reads
        // the ordinary files.
        const layout::Offset shift = std::string(name) == "CareerXX.sve" ? layout::kAddonShift : 0;
        // The size must be confirmed before the loops index into the bytes, as a short file would
        // make them read past the end.
        ASSERT_EQ(bytes.size(), builder::fullSize(shift != 0));
        for (layout::Offset k = 1; k < layout::kRosterRecords; ++k) {
            const layout::Offset record = layout::at(layout::rosterField(k, 0), shift);
            const std::uint8_t status = bytes[record - layout::kStatusBeforeRecord];
            // Records whose status rules them out of the transfer may hold anything, so their
            // names are not examined.
            if (!layout::isOfferableStatus(status)) continue;
            // A name ends at its first 0 byte or at the full field width, whichever comes first,
            // because a name filling the field has no terminator.
            for (layout::Offset i = 0; i < layout::kNameWidth && bytes[record + i] != 0; ++i) {
                EXPECT_TRUE(bytes[record + i] >= 32 && bytes[record + i] < 127) << "record " << k;
            }
        }
    }
    const auto work = folder.read("TPN.FIL");
    // Stops the test when the file is too short for the loop below, which compares each of the
    // first 84 bytes with its own position.
    ASSERT_GE(work.size(), 1583u);
    for (std::size_t n = 0; n < 84; ++n) EXPECT_EQ(work[n], n);
}

// The existing career is spelled in lower case, so the refusal must not depend on letter case. An
// unchanged list of names also shows that the check comes before anything is written.
TEST(DemoFolder, IsNeverWrittenOverCareerFiles) {
    TestFolder folder;
    folder.write("career01.sve", careerFor("Peter Ashby"));
    const auto before = folder.read("career01.sve");
    EXPECT_THROW(builder::writeDemoFolder(folder.path()), std::runtime_error);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"career01.sve"});
    EXPECT_EQ(folder.read("career01.sve"), before);
}

TEST(SelectorScan, AFolderNamedLikeACareerIsLeftAlone) {
    TestFolder folder;
    // A directory can match a slot name too; it must be neither listed as a career nor removed as
    // an empty file.
    std::filesystem::create_directory(folder.path() / "Career05.sve");
    folder.write("Career06.sve", careerFor("Kurt Wendel"));
    SelectorHarness h;
    h.run("s");
    EXPECT_EQ(h.outcome, Outcome::startTransfer());
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Career05.sve"));
    EXPECT_EQ(h.screen.rowTrimmed(3), "");  // only the one career is listed
}

// A career the player may not read (mode 0, the scan without root's
// privileges) is passed over like a foreign file; the others are listed.
TEST(SelectorScan, ACareerThatCannotBeReadIsPassedOver) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the code below is compiled on Windows but not run.
    GTEST_SKIP() << "a file cannot be made unreadable by its permission bits here";
#endif
    TestFolder folder;
    folder.write("Career02.sve", careerFor("Otto Weber"));
    folder.write("Career03.sve", careerFor("Hans Brandt"));
    folder.write("Career04.sve", careerFor("Kurt Meyer"));
    const auto before = folder.read("Career03.sve");
    // Root may read a file regardless of its permission bits, so this has an effect only together
    // with runUnprivileged below.
    fs::permissions(folder.path() / "Career03.sve", fs::perms::none);
    std::string why;
    const bool ok = runUnprivileged(
        [] {
            // The harness is built inside the callback, and the checks are folded into one bool
            // because that is what the callback returns. Rows 2 and 3 hold slots 02 and 04, so the
            // unreadable 03 leaves no gap.
            SelectorHarness h;
            h.run("s");
            return h.outcome == Outcome::startTransfer() &&
                   h.screen.rowTrimmed(2) == listed("02", "Otto Weber", "06/39~12/41  JG 26") &&
                   h.screen.rowTrimmed(3) == listed("04", "Kurt Meyer", "06/39~12/41  JG 26") &&
                   h.screen.rowTrimmed(4).empty();
        },
        &why);
    EXPECT_TRUE(ok) << why;
    // Read permission has to come back before the comparison, or reading the file here could fail
    // as well.
    fs::permissions(folder.path() / "Career03.sve", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folder.read("Career03.sve"), before);
}
