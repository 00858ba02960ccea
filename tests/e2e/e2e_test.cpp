// The two built programs as a player meets them: started in a savedata
// folder of their own, typed at through a pseudo-terminal, read back from a
// libvterm screen of 80x25 cells.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"
#include "checks.h"
#include "programs_setup.h"
#include "run_script.h"
#include "savedata.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Palette indices as libvterm reports the programs' colours: PC white 7,
// green 2, red 4 (ANSI red 1), yellow 14 (bright yellow, 11).
constexpr int kWhite = 7;
constexpr int kGreen = 2;
constexpr int kRed = 1;
constexpr int kYellow = 11;

// Below this share of one CPU a program is taken to be asleep at a question.
constexpr double kIdleCpuShare = 0.05;

using e2e::expectModesRestored;
using e2e::pristineModes;
using e2e::programOf;

void expectExitStatus(const VtermSession& session, int expected) {
    ASSERT_TRUE(session.status().has_value()) << "the program did not end" << session.dump();
    EXPECT_TRUE(WIFEXITED(*session.status()) && WEXITSTATUS(*session.status()) == expected)
        << describeStatus(session.status()) << session.dump();
}

void expectColour(const VtermSession& s, int row, int from, int count, int colour, const char* what) {
    for (int c = from; c < from + count; ++c) {
        EXPECT_EQ(s.fg(row, c), colour) << what << ": row " << row << ", column " << c;
        EXPECT_FALSE(s.bold(row, c)) << what << ": row " << row << ", column " << c;
    }
}

using builder::pilot;

// A career whose roster is given in full, so that no record is offered by
// chance of the fill pattern.
builder::Career career(const std::string& playerName, std::uint32_t seed) {
    builder::Career c;
    c.seed = seed;
    builder::Pilot player = pilot(playerName, 0, 1, 42, 7);
    player.decorations = 1;
    player.points = 350;
    c.roster.push_back(player);
    c.roster = builder::squadron(std::move(c.roster));
    return c;
}

const std::vector<std::string> kHelpRows = {
    "║ This utility copies your score (kills/missions, logbook data, rank, points   ║",
    "║ and medals) from a career you completed to another one you are starting.     ║",
    "║ It may also transfer some active pilots from the last career to the new one. ║",
    "║" + std::string(78, ' ') + "║",
    "║ The utility must be copied and run in the savedata subfolder of your ZYN     ║",
    "║ directory (the savedata subfolder contains the career files as Career??.sve  ║",
    "║ where ?? is the # of the career).                                            ║",
    "║" + std::string(78, ' ') + "║",
    "║ As a precaution, the program will automatically create a backup copy of the  ║",
    "║ Career??.sve file to be modified as Backup??.sve                             ║",
    "║" + std::string(78, ' ') + "║",
};

const std::string kCareersHeader = " ****************************** C A R E E R S **********************************";
const std::string kLastCareerQuestion = " # of the last career (e.g. type 01 for career #01 or type XX";
const std::string kLastCareerPrompt = "                       for the last 'BRELUN career', if any)   Your choice ? ";

}  // namespace

// The title box, its colours, the keys it ignores, its idle wait, and the
// scan that S starts in a folder without careers.
TEST(Programs, TitleScreenThenScanOfAFolderWithoutCareers) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.settle();

    EXPECT_EQ(s.rowTrimmed(0), "");
    EXPECT_EQ(s.row(1), "╔" + repeat("═", 78) + "╗");
    for (int r = 2; r <= 5; ++r) {
        EXPECT_EQ(s.cells(r, 0, 1), "║") << "banner row " << r;
        EXPECT_EQ(s.cells(r, 79, 1), "║") << "banner row " << r;
    }
    EXPECT_EQ(s.row(6), "║" + std::string(78, ' ') + "║");
    EXPECT_EQ(s.row(7), "║" + std::string(78, '*') + "║");
    EXPECT_EQ(s.row(8), "║**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************║");
    EXPECT_EQ(s.row(9), "║" + std::string(78, '*') + "║");
    EXPECT_EQ(s.row(10), "║" + std::string(78, ' ') + "║");
    for (std::size_t i = 0; i < kHelpRows.size(); ++i) EXPECT_EQ(s.row(11 + static_cast<int>(i)), kHelpRows[i]);
    EXPECT_EQ(s.row(22), "╚" + repeat("═", 34) + " Press S to start or Q to quit " + repeat("═", 13) + "╝");
    EXPECT_EQ(s.rowTrimmed(23), "");
    EXPECT_EQ(s.rowTrimmed(24), "");
    EXPECT_EQ(s.cursor(), std::make_pair(23, 0));

    expectColour(s, 1, 0, 80, kWhite, "top of the box");
    expectColour(s, 8, 0, 47, kWhite, "title row before the edition");
    expectColour(s, 8, 47, 18, kRed, "\"BRELUN Edition    \"");
    expectColour(s, 8, 65, 15, kWhite, "title row after the edition");
    expectColour(s, 15, 0, 80, kWhite, "help row");
    expectColour(s, 22, 0, 35, kWhite, "bottom row, left");
    expectColour(s, 22, 35, 6, kGreen, "\" Press\"");
    expectColour(s, 22, 41, 2, kYellow, "\" S\"");
    expectColour(s, 22, 43, 12, kGreen, "\" to start or\"");
    expectColour(s, 22, 55, 2, kYellow, "\" Q\"");
    expectColour(s, 22, 57, 8, kGreen, "\" to quit\"");
    expectColour(s, 22, 65, 15, kWhite, "bottom row, right");

    EXPECT_LT(s.cpuShareOver(1000ms), kIdleCpuShare) << "busy while waiting at the title screen";

    // None of these answers the title screen: no echo, no movement.
    const std::string shown = s.dump();
    const std::size_t written = s.output().size();
    for (const char* key :
         {"y", "Y", "n", "N", "\r", "\x1b", "\x1bOP", "\x1bOS", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "1", " ",
          "\x11" /* Ctrl+Q */, "\x13" /* Ctrl+S: last, so a frozen screen shows */}) {
        s.send(key);
        s.pumpFor(120ms);
    }
    s.settle(300ms);
    EXPECT_EQ(s.dump(), shown);
    EXPECT_EQ(s.output().size(), written) << "output after an ignored key: " << s.output().substr(written);
    ASSERT_FALSE(s.exited()) << describeStatus(s.status()) << s.dump();

    s.send("s");
    ASSERT_TRUE(s.waitForText("Found no career")) << s.dump();
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExitStatus(s, 0);
    EXPECT_EQ(s.row(0), kCareersHeader);
    EXPECT_EQ(s.rowTrimmed(1), "");
    EXPECT_EQ(s.rowTrimmed(2), " Found no career files in the subfolder !");
    EXPECT_EQ(s.rowTrimmed(3), "");
    EXPECT_EQ(s.rowTrimmed(4), " Copy career??.sve files into the subfolder and start the program again");
    expectColour(s, 2, 0, 41, kWhite, "the message");
    expectColour(s, 4, 0, 71, kWhite, "the message");
    for (int r = 5; r < VtermSession::kRows; ++r) EXPECT_EQ(s.rowTrimmed(r), "") << "row " << r;
    // The probe of 22 slots leaves no file behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"TELVORA.EXE", "TELVXFR.CCT"}));
    expectModesRestored(s);
}

// Q leaves an empty screen and the folder as it was.
TEST(Programs, QuitFromTheTitleScreen) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career02.sve", career("Hans Weber", 2));
    const std::vector<std::uint8_t> before = folder.read("Career02.sve");
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExitStatus(s, 0);
    for (int r = 0; r < VtermSession::kRows; ++r) EXPECT_EQ(s.rowTrimmed(r), "") << "row " << r << s.dump();
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career02.sve", "TELVORA.EXE", "TELVXFR.CCT"}));
    EXPECT_EQ(folder.read("Career02.sve"), before);
    expectModesRestored(s);
}

// The listing of three careers, the note about the add-on career, the
// deletion of an empty career file, and the transfer program's first
// question under the listing; then a new career that has no file sends the
// player back to the title screen.
TEST(Programs, ListingThenTheFirstQuestionUnderIt) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());

    builder::Career c00 = career("Hans Weber", 10);  // 10 characters: dates at column 30
    folder.write("Career00.sve", c00);

    builder::Career c03 = career("Erich", 13);  // 5 characters: dates at column 16
    c03.side = 1;
    c03.start_year = 0x94;
    c03.start_month = 0;
    c03.current_year = 0x96;
    c03.current_month = 2;
    c03.unit_line1 = "No. 92 Sqn";
    folder.write("Career03.sve", c03);

    folder.write("Career05.sve", std::vector<std::uint8_t>{});
    std::vector<std::uint8_t> notACareer = builder::build(career("Otto Kranz", 17));
    notACareer[0] = 65;
    folder.write("Career07.sve", notACareer);

    builder::Career cxx = career("Gerhardt", 99);  // 8 characters: the tab goes to column 28
    cxx.addon = true;
    cxx.start_year = 0x97;
    cxx.start_month = 3;
    cxx.current_year = 0x98;
    cxx.current_month = 7;
    cxx.unit_line1 = "JG 2";
    folder.write("CareerXX.sve", cxx);

    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.settle();

    EXPECT_EQ(s.row(0), kCareersHeader);
    EXPECT_EQ(s.rowTrimmed(1), "");
    EXPECT_EQ(s.rowTrimmed(2), " #00► Hans Weber" + std::string(12, ' ') + "  06/39~12/41  JG 26");
    EXPECT_EQ(s.rowTrimmed(3), " #03► Erich" + std::string(3, ' ') + "  01/40~03/42  No. 92 Sqn");
    EXPECT_EQ(s.rowTrimmed(4), " #XX► Gerhardt" + std::string(14, ' ') + "  04/43~08/44  JG 2");
    EXPECT_EQ(s.cells(2, 30, 11), "06/39~12/41");
    EXPECT_EQ(s.cells(2, 43, 5), "JG 26");
    EXPECT_EQ(s.cells(3, 16, 11), "01/40~03/42");
    EXPECT_EQ(s.cells(3, 29, 10), "No. 92 Sqn");
    EXPECT_EQ(s.cells(4, 30, 11), "04/43~08/44");
    // Each line ends with the blank behind its unit.
    expectColour(s, 2, 0, 49, kWhite, "listing row");
    expectColour(s, 3, 0, 40, kWhite, "listing row");
    expectColour(s, 4, 0, 2, kWhite, "\" #\"");
    expectColour(s, 4, 2, 2, kRed, "\"XX\" of the add-on career");
    expectColour(s, 4, 4, 44, kWhite, "rest of the add-on career's row");

    EXPECT_EQ(s.rowTrimmed(5), "");
    const std::string note = " Note: the career file from 'Brelunzug' is defined as #";
    EXPECT_EQ(s.row(6).substr(0, note.size() + 3), note + "XX ");
    const int xx = static_cast<int>(note.size());
    expectColour(s, 6, 0, xx, kWhite, "the note");
    expectColour(s, 6, xx, 3, kRed, "\"XX \" of the note");

    EXPECT_EQ(s.rowTrimmed(7), "");
    EXPECT_EQ(s.rowTrimmed(8), kLastCareerQuestion);
    EXPECT_EQ(s.row(9).substr(0, kLastCareerPrompt.size()), kLastCareerPrompt);
    expectColour(s, 8, 0, static_cast<int>(kLastCareerQuestion.size()), kGreen, "the first question");
    expectColour(s, 9, 0, static_cast<int>(kLastCareerPrompt.size()), kGreen, "the first prompt");
    EXPECT_EQ(s.cursor(), std::make_pair(9, static_cast<int>(kLastCareerPrompt.size())));
    EXPECT_EQ(programOf(s.pid()), "TELVXFR.CCT");

    EXPECT_FALSE(folder.has("Career05.sve")) << "the empty career file is still there";
    EXPECT_EQ(folder.read("Career07.sve"), notACareer);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "Career03.sve", "Career07.sve", "CareerXX.sve",
                                                        "TELVORA.EXE", "TELVXFR.CCT"}));

    EXPECT_LT(s.cpuShareOver(1000ms), kIdleCpuShare) << "busy while waiting for a typed answer";

    // Career 05 has no file any more: the check fails and the selector
    // starts afresh, without a backup.
    s.send("00\r");
    ASSERT_TRUE(s.waitForText(" # of the next career")) << s.dump();
    s.send("05\r");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.settle();
    EXPECT_EQ(s.row(8), "║**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************║");
    EXPECT_EQ(programOf(s.pid()), "TELVORA.EXE");
    EXPECT_FALSE(folder.has("Backup05.sve"));
    EXPECT_EQ(folder.read("Career00.sve"), builder::build(c00));
    s.send("q");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExitStatus(s, 0);
    expectModesRestored(s);
}

// A whole transfer typed ahead in one burst: two wingmen, the newest five
// missions of the logbook, the farewell; then every byte of the three files.
// The burst is typed either as soon as the selector shows anything, so that
// the keys after "s" wait through the start of the transfer program, or once
// the transfer program asks its first question.
enum class TypedAhead { FromTheStart, FromTheFirstQuestion };

class WholeTransfer : public ::testing::TestWithParam<TypedAhead> {};

std::string nameOf(TypedAhead when) {
    return when == TypedAhead::FromTheStart ? "FromTheStart" : "FromTheFirstQuestion";
}
void PrintTo(TypedAhead when, std::ostream* out) { *out << nameOf(when); }
std::string testNameOf(const ::testing::TestParamInfo<TypedAhead>& param) { return nameOf(param.param); }

INSTANTIATE_TEST_SUITE_P(Programs, WholeTransfer,
                         ::testing::Values(TypedAhead::FromTheStart, TypedAhead::FromTheFirstQuestion), testNameOf);

TEST_P(WholeTransfer, TypedAheadInOneBurst) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());

    builder::Career old = career("Hans Weber", 100);      // Axis, rank 1
    old.roster[1] = pilot("Kurt Meyer", 0xC8, 1, 31, 4);  // offered: taken
    old.roster[2] = pilot("Paul Roth", 0x08, 2, 20, 2);   // status not offerable
    old.roster[3] = pilot("Fritz Lang", 0x48, 3, 15, 0);  // offered: declined
    old.roster[4] = pilot("X", 0xC8);                     // one letter: passed over
    old.roster[5] = pilot("Otto Kranz", 0x48, 0, 12, 3);  // offered: taken
    old.roster[6] = pilot("J Smith", 0xC8);               // blank second: passed over
    old.logbook_count = 12;
    for (std::uint8_t i = 0; i < layout::kLogbookSlots; ++i) {
        old.logbook.push_back(builder::entry(i % 3 == 0 ? 1 : 0, static_cast<std::uint8_t>(i + 1)));
    }
    folder.write("Career00.sve", old);

    builder::Career fresh = career("New Guy", 400);
    fresh.side = 1;  // Allied/British: one more question, and the farewell's title
    fresh.unit_line1 = "No. 74 Sqn";
    fresh.unit_line2 = "RAF Biggin";
    fresh.logbook_count = 2;
    folder.write("Career04.sve", fresh);

    const std::vector<std::uint8_t> oldBytes = folder.read("Career00.sve");
    const std::vector<std::uint8_t> newBefore = folder.read("Career04.sve");

    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForOutput()) << "no output at all";
    // Yes to every question but Fritz Lang's, and the newest five missions
    // of the logbook.
    const script::Script run = script::Script(script::pair("00", old, "04", fresh), script::From::Title)
                                   .with("wingman Fritz Lang", "N")
                                   .with("logbook option", "F")
                                   .inLowerCase();
    std::string keys = run["start"].answer;  // start the scan
    if (GetParam() == TypedAhead::FromTheFirstQuestion) {
        s.send(keys);
        keys.clear();
        ASSERT_TRUE(s.waitForText(run["last career"].text)) << s.dump();
    }
    s.send(keys + run.keysFrom("last career"));
    ASSERT_TRUE(s.waitForText(" Good Luck ", 20000ms))
        << (s.findRow("Your choice ? ") >= 0 && s.findRow(" # of the next career") < 0
                ? "the keys typed ahead did not reach the transfer program's first question"
                : "")
        << s.dump();
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExitStatus(s, 0);

    EXPECT_EQ(s.rowTrimmed(0), "");
    EXPECT_EQ(s.rowTrimmed(1), "");
    EXPECT_EQ(s.rowTrimmed(2), " Good Luck Pilot Officer Hans Weber");
    EXPECT_EQ(s.row(2).substr(0, 45), " Good Luck Pilot Officer Hans Weber" + std::string(10, ' '));
    EXPECT_EQ(s.rowTrimmed(3), "");
    EXPECT_EQ(s.rowTrimmed(4), "     ... and check your six !");
    for (int r = 5; r <= 19; ++r) EXPECT_EQ(s.rowTrimmed(r), "") << "row " << r;
    const std::string rule = " " + std::string(53, '_') + "  ";
    EXPECT_EQ(s.row(20).substr(0, rule.size()), rule);
    expectColour(s, 2, 0, 35, kWhite, "the farewell");
    expectColour(s, 20, 0, 56, kGreen, "the signature line");

    // What the new career must hold.
    using namespace layout;
    std::vector<std::uint8_t> expected = newBefore;
    auto copy = [&](Offset from, Offset to, Offset count) {
        for (Offset i = 0; i < count; ++i) expected[to + i] = oldBytes[from + i];
    };
    copy(kFirstRosterRecord, kFirstRosterRecord, kRosterRecordSize);
    expected[kFirstRosterRecord + kRecordUnknown36] = 0;
    expected[kFirstRosterRecord + kRecordUnknown38] = 255;
    copy(header_block.offset, header_block.offset, header_block.width);
    const Offset taken[] = {1, 5};
    for (Offset j = 1; j <= 2; ++j) {
        copy(rosterRecordOffset(taken[j - 1]) - kStatusBeforeRecord, rosterRecordOffset(j) - kStatusBeforeRecord,
             kTransferSpanWidth);
        expected[rosterRecordOffset(j) + kRecordUnknown36] = 0;
        expected[rosterRecordOffset(j) + kRecordUnknown38] = 255;
    }
    // Five kept of twelve: every slot moves down by seven.
    expected[logbook_count.offset] = 5;
    for (Offset slot = 0; slot + 7 < kLogbookSlots; ++slot) {
        copy(logbookSlot(slot + 7).offset, logbookSlot(slot).offset, kLogbookSlotSize);
    }

    const std::vector<std::uint8_t> newAfter = folder.read("Career04.sve");
    ASSERT_EQ(newAfter.size(), newBefore.size());
    std::vector<Offset> wrong;
    for (Offset i = 0; i < newAfter.size(); ++i) {
        // What the two lead bytes of the logbook receive here is the program's choice.
        if (i == logbook_lead.offset || i == logbook_lead.offset + 1) continue;
        if (newAfter[i] != expected[i]) wrong.push_back(i);
    }
    std::string where;
    for (std::size_t k = 0; k < wrong.size() && k < 20; ++k) where += " " + std::to_string(wrong[k]);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " bytes of the new career differ, at" << where;

    EXPECT_EQ(folder.read("Career00.sve"), oldBytes) << "the old career was written";
    ASSERT_TRUE(folder.has("Backup04.sve"));
    EXPECT_EQ(folder.read("Backup04.sve"), newBefore) << "the backup is not the new career as it was";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup04.lst", "Backup04.sve", "Career00.sve", "Career04.sve",
                                                        "TELVORA.EXE", "TELVXFR.CCT"}));
    expectModesRestored(s);
}

// N at the review brings back a fresh selector in the same process, whose
// scan lists a career as it now is.
TEST(Programs, NoAtTheReviewStartsTheSelectorAfresh) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    const builder::Career c00 = career("Hans Weber", 20);
    folder.write("Career00.sve", c00);
    builder::Career c01 = career("Rudi Vogel", 21);
    folder.write("Career01.sve", c01);
    const std::vector<std::uint8_t> bytes00 = folder.read("Career00.sve");
    const std::vector<std::uint8_t> bytes01 = folder.read("Career01.sve");

    VtermSession s(folder.path(), "TELVORA.EXE");
    const pid_t pid = s.pid();
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.send("00\r");
    ASSERT_TRUE(s.waitForText(" # of the next career")) << s.dump();
    s.send("01\r");
    ASSERT_TRUE(s.waitForText(" Is this information accurate ?")) << s.dump();
    s.settle();

    EXPECT_EQ(s.rowTrimmed(2), " Guten Tag  Leutnant Hans Weber");
    EXPECT_EQ(s.rowTrimmed(6), " ■►  You fought from June 1939 to December 1941 on the Axis side");
    EXPECT_EQ(s.rowTrimmed(9), " ■►  You previously belonged to : JG 26");
    EXPECT_EQ(s.rowTrimmed(10), std::string(34, ' ') + "II. Gruppe");
    EXPECT_EQ(s.rowTrimmed(12), " ■►  You flew 42 missions and you got a total of 7 victories");
    EXPECT_EQ(s.rowTrimmed(15), " ■►  You were decorated for your bravery");
    EXPECT_EQ(s.rowTrimmed(18), " ■►  You got 350 points");
    EXPECT_EQ(s.rowTrimmed(22), " Is this information accurate ? (Y/N)");
    expectColour(s, 22, 0, 31, kGreen, "the question");
    expectColour(s, 22, 31, 6, kYellow, "\" (Y/N)\"");

    EXPECT_LT(s.cpuShareOver(1000ms), kIdleCpuShare) << "busy while waiting for Y or N";

    // Keys that answer nothing leave the question as it stands.
    const std::string shown = s.dump();
    for (const char* key : {"\r", "1", "\x1bOP", "\x1b[A", " "}) {
        s.send(key);
        s.pumpFor(120ms);
    }
    s.settle(300ms);
    EXPECT_EQ(s.dump(), shown);

    s.send("n");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.settle();
    ASSERT_FALSE(s.exited()) << describeStatus(s.status()) << s.dump();
    EXPECT_EQ(s.pid(), pid);
    EXPECT_EQ(programOf(pid), "TELVORA.EXE");
    EXPECT_EQ(s.rowTrimmed(0), "");
    EXPECT_EQ(s.row(1), "╔" + repeat("═", 78) + "╗");
    EXPECT_EQ(s.row(22), "╚" + repeat("═", 34) + " Press S to start or Q to quit " + repeat("═", 13) + "╝");
    EXPECT_EQ(s.rowTrimmed(23), "");
    EXPECT_EQ(s.cursor(), std::make_pair(23, 0));

    EXPECT_EQ(folder.read("Career00.sve"), bytes00);
    EXPECT_EQ(folder.read("Career01.sve"), bytes01);
    // A transfer turned down makes no file, not even its backup.
    EXPECT_FALSE(folder.has("Backup01.sve"));

    // The player changes career 01 in the meantime.
    c01.roster[0].name = "Kurt Meyer";
    c01.start_year = 0x99;
    c01.start_month = 8;
    c01.current_year = 0x9A;
    c01.current_month = 1;
    c01.unit_line1 = "JG 54";
    folder.write("Career01.sve", c01);

    s.send("s");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.settle();
    EXPECT_EQ(s.row(0), kCareersHeader);
    EXPECT_EQ(s.rowTrimmed(2), " #00► Hans Weber" + std::string(12, ' ') + "  06/39~12/41  JG 26");
    EXPECT_EQ(s.rowTrimmed(3), " #01► Kurt Meyer" + std::string(12, ' ') + "  09/45~02/46  JG 54");
    EXPECT_EQ(s.rowTrimmed(4), "");
    EXPECT_EQ(s.rowTrimmed(5), kLastCareerQuestion);

    s.send("00\r01\rn");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExitStatus(s, 0);
    EXPECT_EQ(s.pid(), pid);
    expectModesRestored(s);
}

// Without the transfer program beside it the selector says why it cannot
// go on, under the listing, and fails.
TEST(Programs, MissingTransferProgram) {
    TestFolder folder;
    e2e::copyProgram(folder.path(), "TELVORA.EXE");
    folder.write("Career00.sve", career("Hans Weber", 30));
    const std::vector<std::uint8_t> bytes00 = folder.read("Career00.sve");

    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    ASSERT_TRUE(s.status().has_value());
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) != 0) << describeStatus(s.status()) << s.dump();

    EXPECT_EQ(s.row(0), kCareersHeader);
    EXPECT_EQ(s.rowTrimmed(2), " #00► Hans Weber" + std::string(12, ' ') + "  06/39~12/41  JG 26");
    EXPECT_EQ(s.rowTrimmed(3), " TELVXFR.CCT could not be started: No such file or directory") << s.dump();
    for (int r = 4; r < VtermSession::kRows; ++r) EXPECT_EQ(s.rowTrimmed(r), "") << "row " << r << s.dump();
    EXPECT_EQ(folder.read("Career00.sve"), bytes00);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "TELVORA.EXE"}));
    expectModesRestored(s);
}

// The benchmark's whole transfer through the built programs, typed one
// answer at a time as its script has it: each answer meets the question it
// is meant for, so the keys the benchmark types ahead answer its careers'
// run to the farewell.
TEST(Programs, TheBenchmarksKeysAnswerEachQuestionOfItsTransfer) {
    const bench::Savedata folder(TELV_BIN_DIR, bench::Programs::Both);
    VtermSession s(folder.path(), "TELVORA.EXE");
    for (const auto& [keys, shown] : e2e::stepsOf(bench::transferScript())) {
        s.send(keys);
        ASSERT_TRUE(s.waitForText(shown)) << "after \"" << keys << "\"" << s.dump();
    }
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    expectExitStatus(s, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Backup07.sve"));
}
