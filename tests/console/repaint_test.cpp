// The whole screen painted again from what the console keeps: after a stop
// and a continue (the screen cleared meanwhile, or not: a stray SIGCONT),
// and once a window made too small mid-run is large enough again; the note
// that stands meanwhile; the lines of the program's own broken at blanks.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "screen.h"
#include "transfer_fixture.h"

namespace {

// What the screen shows, cell for cell, with the cursor and the colour in
// force.
struct Shot {
    std::vector<std::vector<MemoryTerminal::Cell>> cells;
    int row = 0;
    int column = 0;
    int colour = 0;
    std::string dump;
    // A blank shows no colour: only the black background.
    bool operator==(const Shot& o) const {
        if (cells.size() != o.cells.size() || row != o.row || column != o.column || colour != o.colour) return false;
        for (std::size_t r = 0; r < cells.size(); ++r) {
            if (cells[r].size() != o.cells[r].size()) return false;
            for (std::size_t c = 0; c < cells[r].size(); ++c) {
                const MemoryTerminal::Cell a = cells[r][c], b = o.cells[r][c];
                if (a.byte != b.byte || (a.byte != ' ' && a.colour != b.colour)) return false;
            }
        }
        return true;
    }
};

Shot shoot(const MemoryTerminal& t) { return {t.cells(), t.cursorRow(), t.cursorColumn(), t.colour(), t.dump()}; }

int timesShown(const MemoryTerminal& t, const std::string& text) {
    int n = 0;
    for (int r = 0; r < t.window().rows; ++r) n += t.row(r).find(text) != std::string::npos ? 1 : 0;
    return n;
}

// What happens to the terminal while the program waits at its question.
struct Event {
    const char* name;
    std::function<void(MemoryTerminal&)> happen;
};

// A question of the transfer program, reached with these keys.
struct Question {
    const char* name;
    std::function<void(TransferFixture&)> setUp;
    std::function<void(TransferRun&)> run;
    std::string typedBefore;         // typed at the question before the event
    std::vector<std::string> shown;  // texts the screen must hold once each
};

struct Case {
    Question question;
    Event event;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.question.name << "_" << c.event.name; }

builder::Career withWingman() {
    builder::Career c;
    c.seed = 41;
    c.roster.push_back(builder::Pilot{.name = "Test Pilot", .rank = 2});
    c.roster.push_back(
        builder::Pilot{.name = "Hans Brandt", .status = 0x48, .rank = 1, .missions = 31, .victories = 4});
    for (int k = 2; k < 18; ++k) c.roster.push_back(builder::Pilot{.name = "Passed Over", .status = 0x00});
    return c;
}

builder::Career withLogbook(std::uint8_t count, std::uint8_t seed) {
    builder::Career c;
    c.seed = seed;
    c.side = 1;
    c.logbook_count = count;
    c.logbook.assign(80, builder::LogbookEntry{1});
    return c;
}

const Question kWingman{"Wingman",
                        [](TransferFixture& f) {
                            f.setUp("05", withWingman(), "07", builder::Career{});
                            f.run.state.roster_count = 1;
                        },
                        [](TransferRun& r) { offerOtherPilots(r); },
                        "",
                        {" Will Leutnant Hans Brandt", " join your new squadron ? (Y/N)"}};

const Question kMissions{"MissionCount",
                         [](TransferFixture& f) {
                             f.setUp("05", withLogbook(12, 5), "07", withLogbook(9, 7));
                             f.terminal.type("CF");
                         },
                         [](TransferRun& r) { carryLogbook(r); },
                         "1",
                         {"   Enter the number of the missions you want to be left on the logbook",
                          "   (the newest missions will be saved) ? 1"}};

const Question kCareerNumber{"CareerNumber",
                             [](TransferFixture&) {},
                             [](TransferRun& r) { selectCareerPair(r); },
                             "0",
                             {" # of the last career (e.g. type 01 for career #01 or type XX",
                              "                       for the last 'BRELUN career', if any)   Your choice ? 0"}};

const Event kStopClearedFg{"StopClearFg", [](MemoryTerminal& t) { t.continueAfterStop(true); }};
const Event kStraySigcont{"StraySigcont", [](MemoryTerminal& t) { t.continueAfterStop(false); }};
const Event kShrinkGrow{"ShrinkThenGrow", [](MemoryTerminal& t) {
                            t.resizeWindow({60, 20});
                            t.type("\b9");  // no question is seen while the note stands
                            t.resizeWindow({80, 25});
                        }};
const Event kBurst{"BurstOfResizes", [](MemoryTerminal& t) {
                       for (const WindowSize s : {WindowSize{40, 12}, WindowSize{30, 12}, WindowSize{80, 25},
                                                  WindowSize{26, 10}, WindowSize{100, 30}, WindowSize{80, 25}}) {
                           t.resizeWindow(s);
                       }
                   }};

class RepaintAtAQuestion : public ::testing::TestWithParam<Case> {};

}  // namespace

// The screen after the event is the screen before it, cell for cell, and
// the same again after a second one; the answer typed so far stays the
// answer.
TEST_P(RepaintAtAQuestion, TheScreenIsAsItStoodAndTheAnswerGoesOn) {
    const Case& c = GetParam();
    TransferFixture f;
    c.question.setUp(f);
    std::vector<Shot> shots;
    bool typed = c.question.typedBefore.empty();
    f.terminal.onIdle = [&] {
        if (!typed) {
            f.terminal.type(c.question.typedBefore);
            typed = true;
            return;
        }
        if (shots.size() == 3) return;  // the input ends here
        shots.push_back(shoot(f.terminal));
        if (shots.size() < 3) c.event.happen(f.terminal);
    };
    EXPECT_TRUE(runsOutOfInput([&] { c.question.run(f.stage()); }));
    ASSERT_EQ(shots.size(), 3u) << f.terminal.dump();
    for (const std::string& text : c.question.shown) {
        EXPECT_EQ(timesShown(f.terminal, text), 1) << text << "\n" << shots[0].dump;
    }
    EXPECT_TRUE(shots[1] == shots[0]) << "before:\n" << shots[0].dump << "after:\n" << shots[1].dump;
    EXPECT_TRUE(shots[2] == shots[0]) << "before:\n" << shots[0].dump << "after a second time:\n" << shots[2].dump;
}

INSTANTIATE_TEST_SUITE_P(Console, RepaintAtAQuestion,
                         ::testing::Values(Case{kWingman, kStopClearedFg}, Case{kWingman, kStraySigcont},
                                           Case{kWingman, kShrinkGrow}, Case{kMissions, kStopClearedFg},
                                           Case{kMissions, kShrinkGrow}, Case{kMissions, kBurst},
                                           Case{kCareerNumber, kStopClearedFg}, Case{kCareerNumber, kStraySigcont},
                                           Case{kCareerNumber, kShrinkGrow}, Case{kCareerNumber, kBurst}),
                         [](const auto& p) { return std::string(p.param.question.name) + "_" + p.param.event.name; });

// Shrunk in the middle of an answer: the note stands alone, the keys typed
// meanwhile are dropped, and grown back the answer being typed is shown and
// kept, and editing goes on from it.
TEST(Repaint, ShrunkMidAnswerTheNoteThenTheAnswerAsTyped) {
    MemoryTerminal screen;
    Console console(screen);
    console.setProgramName("TELVXFR.CCT");
    console.printLine("listing");
    console.setColour(colour::kGreen);
    screen.type("00");
    screen.resizeWindow({60, 20});
    screen.type("\b4");
    std::string note;
    screen.onIdle = [&] {
        if (!note.empty()) return;
        note = screen.dump();
        screen.resizeWindow({80, 25});
        screen.type("\b7\r");
    };
    // The note does not wait for the keys: the window changes first.
    screen.resizeWindow({70, 22});
    EXPECT_EQ(console.askText("Your choice "), "07");
    EXPECT_EQ(note,
              " TELVXFR.CCT needs a window\n of at least 80 x 24 characters.\n Make it larger to go on.\n"
              " This window is 70 x 22.\n" +
                  std::string(18, '\n'));
    EXPECT_EQ(screen.rowTrimmed(0), "listing");
    EXPECT_EQ(screen.rowTrimmed(1), "Your choice ? 07") << screen.dump();
    EXPECT_EQ(screen.colourAt(1, 0), colour::kGreen);
    EXPECT_EQ(screen.rowTrimmed(2), "");
    EXPECT_EQ(screen.cursorRow(), 2);
}

// A key question in a window that shrinks and grows back: the question
// comes back as it stood, and is answered as before.
TEST(Repaint, ShrunkAtAKeyQuestionTheQuestionComesBack) {
    MemoryTerminal screen;
    Console console(screen);
    console.clearScreen();
    console.setColour(colour::kGreen);
    console.printText(" Enlist again ?");
    console.setColour(colour::kYellow);
    console.printLine(" (Y/N)");
    console.setColour(colour::kWhite);
    const Shot before = shoot(screen);
    screen.resizeWindow({79, 25});
    screen.type("y");  // unseen: dropped
    screen.resizeWindow({80, 24});
    screen.resizeWindow({80, 25});
    std::optional<Shot> after;
    screen.onIdle = [&] {
        after = shoot(screen);
        screen.type("n");
    };
    EXPECT_EQ(console.waitForChoice("YN"), 'N');
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after == before) << after->dump;
}

// On a terminal of lines: the note once, each new size on a line of its
// own, and the question said again once the window is large enough.
TEST(Repaint, OnATerminalOfLinesTheNoteAndTheQuestionAreLines) {
    MemoryTerminal screen;
    screen.cursorMoves = false;
    Console console(screen);
    console.setProgramName("TELVXFR.CCT");
    console.setColour(colour::kGreen);
    screen.type("0");
    screen.resizeWindow({40, 12});
    screen.resizeWindow({40, 11});
    screen.resizeWindow({40, 11});  // the same size: nothing new to say
    screen.resizeWindow({80, 25});
    screen.type("1\r");
    EXPECT_EQ(console.askText("Your choice "), "01");
    const std::vector<std::string> rows = {
        "Your choice ? 0",
        " TELVXFR.CCT needs a window",
        " of at least 80 x 24 characters.",
        " Make it larger to go on.",
        " This window is 40 x 12.",
        " This window is 40 x 11.",
        "Your choice ? 01",
        "",
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(screen.rowTrimmed(static_cast<int>(r)), rows[r]) << "row " << r << "\n" << screen.dump();
    }
}

namespace {

struct NoteCase {
    const char* name;
    WindowSize size;
    bool offersQuit;
    std::vector<std::string> rows;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class SmallWindowNote : public ::testing::TestWithParam<NoteCase> {};

}  // namespace

// The widest form that fits: every row within the window's width, no more
// rows than it has, the key in yellow where Q is offered.
TEST_P(SmallWindowNote, FitsTheWindow) {
    const NoteCase& c = GetParam();
    const std::vector<ScreenRow> note = smallWindowNote("TELVORA.EXE", c.size, c.offersQuit);
    std::vector<std::string> texts;
    for (const ScreenRow& row : note) {
        std::string text = row.text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        texts.push_back(text);
        EXPECT_LE(row.text.size(), static_cast<std::size_t>(c.size.columns)) << row.text;
        const std::size_t q = row.text.find(" Q");
        if (c.offersQuit && q != std::string::npos) {
            EXPECT_EQ(row.colours[q + 1], colour::kYellow);
        }
    }
    EXPECT_LE(note.size(), static_cast<std::size_t>(c.size.rows));
    EXPECT_EQ(texts, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Console, SmallWindowNote,
    ::testing::Values(NoteCase{"w70x20",
                               {70, 20},
                               true,
                               {" TELVORA.EXE needs a window", " of at least 80 x 24 characters.",
                                " Make it larger, or press Q to quit.", " This window is 70 x 20."}},
                      NoteCase{"w40x12_mid_run",
                               {40, 12},
                               false,
                               {" TELVORA.EXE needs a window", " of at least 80 x 24 characters.",
                                " Make it larger to go on.", " This window is 40 x 12."}},
                      NoteCase{"w36x4_just_fits",
                               {36, 4},
                               true,
                               {" TELVORA.EXE needs a window", " of at least 80 x 24 characters.",
                                " Make it larger, or press Q to quit.", " This window is 36 x 4."}},
                      NoteCase{"w35x24", {35, 24}, true, {" Needs 80 x 24.", " Press Q to quit.", " Now 35 x 24."}},
                      NoteCase{"w80x3", {80, 3}, true, {" Needs 80 x 24.", " Press Q to quit.", " Now 80 x 3."}},
                      NoteCase{
                          "w24x12_mid_run", {24, 12}, false, {" Needs 80 x 24.", " Make it larger.", " Now 24 x 12."}},
                      NoteCase{"w17x3", {17, 3}, true, {" Needs 80 x 24.", " Press Q to quit.", " Now 17 x 3."}},
                      NoteCase{"w16x10", {16, 10}, true, {"80 x 24"}}, NoteCase{"w80x2", {80, 2}, true, {"80 x 24"}},
                      NoteCase{"w4x1", {4, 1}, true, {"80 x"}}, NoteCase{"w1x1", {1, 1}, false, {"8"}}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

struct Breaking {
    const char* name;
    std::string line;
    int width;
    std::vector<std::string> rows;
};

void PrintTo(const Breaking& c, std::ostream* out) { *out << c.name; }

class LinesBreakAtABlank : public ::testing::TestWithParam<Breaking> {};

const std::string kFailure =
    "Career04.sve could not be written: Read-only file system; the career is unchanged and its backup is "
    "Backup04.sve";

}  // namespace

// Through the console, in a window of the case's width: rows stay within 80
// columns however wide the window is.
TEST_P(LinesBreakAtABlank, EachRowEndsAtTheLastBlankThatFits) {
    const Breaking& c = GetParam();
    MemoryTerminal screen;
    screen.resizeWindow({c.width, 25});
    screen.readKey(false);  // takes the new size
    Console console(screen);
    console.printWrappedLine(c.line);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        EXPECT_EQ(screen.rowTrimmed(static_cast<int>(r)), c.rows[r]) << "row " << r << "\n" << screen.dump();
    }
    EXPECT_EQ(screen.cursorRow(), static_cast<int>(c.rows.size()));
    EXPECT_EQ(breakAtBlanks(c.line, std::min(c.width, 80), std::min(c.width, 80)), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Console, LinesBreakAtABlank,
    ::testing::Values(
        Breaking{"AFailureAt80",
                 kFailure,
                 80,
                 {" Career04.sve could not be written: Read-only file system; the career is",
                  " unchanged and its backup is Backup04.sve"}},
        Breaking{"TheSameAt120",
                 kFailure,
                 120,
                 {" Career04.sve could not be written: Read-only file system; the career is",
                  " unchanged and its backup is Backup04.sve"}},
        Breaking{"ItsOwnLeadingBlanksKept",
                 "   " + kFailure,
                 80,
                 {"   Career04.sve could not be written: Read-only file system; the career is",
                  " unchanged and its backup is Backup04.sve"}},
        Breaking{"AShortLine", " Nothing was changed.", 80, {" Nothing was changed."}},
        Breaking{"ExactlyARow", std::string(" ") + std::string(79, 'x'), 80, {std::string(" ") + std::string(79, 'x')}},
        Breaking{"AWordLongerThanARow",
                 "The folder /" + std::string(100, 'd') + "/ends here",
                 80,
                 {" The folder", " /" + std::string(78, 'd'), " " + std::string(22, 'd') + "/ends here"}},
        Breaking{"ANarrowWindow",
                 kFailure,
                 40,
                 {" Career04.sve could not be written:", " Read-only file system; the career is",
                  " unchanged and its backup is", " Backup04.sve"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The screen travels to the program started next as text, and comes back
// whole; a text that is no such record is passed over.
TEST(Repaint, TheScreenHandedOverToTheNextProgramIsItsOwn) {
    MemoryTerminal first;
    Console selector(first);
    selector.clearScreen();
    selector.printLine(" ****** C A R E E R S ******");
    selector.setColour(colour::kRed);
    selector.printText(" XX");
    selector.setColour(colour::kWhite);
    selector.printLine(std::string(77, '\xCD'));  // a full row, box glyphs
    selector.printLine();
    const std::string text = selector.screen().handOverText();

    MemoryTerminal second;
    second.type("0");
    second.continueAfterStop(true);
    second.type("7\r");
    Console transfer(second);
    for (const std::string& bad : std::vector<std::string>{"zz", "0a", std::string(81 * 3, '0'), "070/0x7"}) {
        transfer.takeOverScreen(bad);
        EXPECT_EQ(transfer.screen().rows().size(), 1u) << bad;
    }
    transfer.takeOverScreen(text);
    EXPECT_EQ(transfer.screen().rows(), selector.screen().rows());
    // What the first left stands on the terminal the second takes over.
    for (int r = 0; r < 3; ++r) {
        second.put(first.rowTrimmed(r));
        second.endLine(r == 1);
    }
    EXPECT_EQ(transfer.askText("Your choice "), "07");
    EXPECT_EQ(second.rowTrimmed(0), " ****** C A R E E R S ******") << second.dump();
    EXPECT_EQ(second.row(1), " XX" + std::string(77, '\xCD'));
    EXPECT_EQ(second.colourAt(1, 1), colour::kRed);
    EXPECT_EQ(second.colourAt(1, 3), colour::kWhite);
    EXPECT_EQ(second.rowTrimmed(2), "");
    EXPECT_EQ(second.rowTrimmed(3), "Your choice ? 07");

    // A long run: the last rows only, in what any environment holds.
    for (int i = 0; i < 300; ++i) selector.printLine(std::string(80, static_cast<char>('A' + i % 26)));
    const std::string many = selector.screen().handOverText();
    EXPECT_LT(many.size(), 32767u);
    transfer.takeOverScreen(many);
    ASSERT_EQ(transfer.screen().rows().size(), ScreenModel::kHandedRows);
    EXPECT_EQ(transfer.screen().rows().back(), selector.screen().rows().back());
    EXPECT_EQ(transfer.screen().rowAbove().text, std::string(80, static_cast<char>('A' + 299 % 26)));
}

// A window made too small while the first screen was drawn, before the
// waits watched it: the first wait shows the note all the same.
TEST(Repaint, AWindowTooSmallAtTheFirstWaitGetsTheNote) {
    MemoryTerminal screen;
    screen.resizeWindow({60, 20});
    screen.readKey(false);
    Console console(screen);
    console.setProgramName("TELVORA.EXE");
    console.printLine(" Press S to start");
    std::string note;
    screen.onIdle = [&] {
        note = screen.rowTrimmed(0);
        screen.resizeWindow({80, 25});
        screen.type("s");
    };
    EXPECT_EQ(console.waitForChoice("SQ"), 'S');
    EXPECT_EQ(note, " TELVORA.EXE needs a window");
    EXPECT_EQ(screen.rowTrimmed(0), " Press S to start") << screen.dump();
}
