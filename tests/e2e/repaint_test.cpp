// The whole screen comes back as it stood: after Ctrl+Z, `clear` and `fg`
// through a shell's job control, after a stray SIGCONT, after a start in
// the background and `fg`, and once a window shrunk in the middle of an
// answer is grown back; the lines of the program's own break at a blank in
// windows of 80 and of 120 columns.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "programs_setup.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What the screen shows: the first 80 cells of each row with their
// colours, and the cursor.
struct Shot {
    std::vector<std::string> rows;
    std::vector<std::vector<int>> colours;  // -1 where the cell is blank
    std::pair<int, int> cursor;
    std::string dump;
};

Shot shoot(const VtermSession& s) {
    Shot shot;
    for (int r = 0; r < s.rows(); ++r) {
        shot.rows.push_back(s.row(r));
        std::vector<int> colours;
        for (int c = 0; c < VtermSession::kCols; ++c) colours.push_back(s.cells(r, c, 1) == " " ? -1 : s.fg(r, c));
        shot.colours.push_back(colours);
    }
    shot.cursor = s.cursor();
    shot.dump = s.dump();
    return shot;
}

// Cell for cell as before; a blank cell's colour is not seen.
::testing::AssertionResult sameScreen(const Shot& before, const Shot& after) {
    auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure() << what << "\nbefore:" << before.dump << "after:" << after.dump;
    };
    if (before.rows.size() != after.rows.size()) return fail("another number of rows");
    for (std::size_t r = 0; r < before.rows.size(); ++r) {
        if (before.rows[r] != after.rows[r]) return fail("row " + std::to_string(r) + " differs");
        for (std::size_t c = 0; c < before.colours[r].size(); ++c) {
            if (before.colours[r][c] != after.colours[r][c]) {
                return fail("row " + std::to_string(r) + ", column " + std::to_string(c) + " has another colour");
            }
        }
    }
    if (before.cursor != after.cursor) return fail("the cursor stands elsewhere");
    return ::testing::AssertionSuccess();
}

int timesShown(const VtermSession& s, const std::string& text) {
    int n = 0;
    for (int r = 0; r < s.rows(); ++r) n += s.row(r).find(text) != std::string::npos ? 1 : 0;
    return n;
}

void prepare(const TestFolder& folder) {
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::oldCareer());
    folder.write("Career04.sve", e2e::newCareer());
}

const std::string kListingRow = " #00\u25BA Hans Weber";
const std::string kPrompt = "for the last 'BRELUN career', if any)   Your choice ? ";

// A question of a whole transfer: the keys from the title screen on, with
// what each brings, and what the screen must hold once.
struct Question {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;  // keys, then the text they bring
    std::vector<std::string> shownOnce;
};

const Question kWingman{"AtAWingmanQuestion",
                        e2e::stepsOf(e2e::transferScript().until("wingman Kurt Meyer")),
                        {"Kurt Meyer", " join your new squadron ? (Y/N)"}};

// Typed, not yet ended: the listing the selector left stands above.
const Question kCareerNumber{"InATypedCareerNumber",
                             [] {
                                 auto steps = e2e::stepsOf(e2e::transferScript().until("last career"));
                                 steps.emplace_back("0", kPrompt + "0");
                                 return steps;
                             }(),
                             {kListingRow, " # of the last career (e.g. type 01", kPrompt + "0"}};

void expectShownOnce(const VtermSession& s, const Question& q) {
    for (const std::string& text : q.shownOnce) EXPECT_EQ(timesShown(s, text), 1) << text << s.dump();
}

void walkTo(VtermSession& s, const Question& q) {
    for (const auto& [keys, shown] : q.steps) {
        s.send(keys);
        ASSERT_TRUE(s.waitForText(shown)) << "after \"" << keys << "\"" << s.dump();
    }
    s.settle();
}

VtermSession::Start inBash(const fs::path& folder) {
    VtermSession::Start start(folder, "/bin/bash");
    start.env = {"PS1=$ ", "HISTFILE=/dev/null", "HOME=" + folder.string()};
    start.args = {"--norc", "--noprofile", "-i"};
    return start;
}

void PrintTo(const Question& q, std::ostream* out) { *out << q.name; }

class AtAQuestion : public ::testing::TestWithParam<Question> {};

INSTANTIATE_TEST_SUITE_P(Programs, AtAQuestion, ::testing::Values(kWingman, kCareerNumber),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// Ctrl+Z, the screen cleared in the shell, fg: the screen as it stood, the
// pilot's name and the digits typed included, and nothing twice.
TEST_P(AtAQuestion, StopClearAndFgBringTheWholeScreenBack) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for the job control";
    TestFolder folder;
    prepare(folder);
    VtermSession s(inBash(folder.path()));
    ASSERT_TRUE(s.waitForText("$ ")) << s.dump();
    s.send("./TELVORA.EXE\r");
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    walkTo(s, GetParam());
    const Shot before = shoot(s);

    s.send("\x1a");  // Ctrl+Z
    ASSERT_TRUE(s.waitForText("Stopped")) << s.dump();
    s.send("clear; fg\r");
    ASSERT_TRUE(s.waitForText(GetParam().shownOnce.back())) << s.dump();
    s.settle(300ms);
    EXPECT_TRUE(sameScreen(before, shoot(s)));
    expectShownOnce(s, GetParam());

    s.send("\x03");  // Ctrl+C ends the run; the shell is back
    ASSERT_TRUE(s.waitForText("$ ", 5000ms)) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
}

// A SIGCONT while the program runs in the foreground, once and again: the
// screen stays as it is, and the answer goes on.
TEST_P(AtAQuestion, AStraySigcontLeavesTheScreenAsItIs) {
    TestFolder folder;
    prepare(folder);
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    walkTo(s, GetParam());
    const Shot before = shoot(s);
    for (int i = 0; i < 2; ++i) {
        ::kill(s.pid(), SIGCONT);
        s.settle(300ms);
        EXPECT_TRUE(sameScreen(before, shoot(s))) << "after SIGCONT number " << i + 1;
    }
    expectShownOnce(s, GetParam());
    EXPECT_FALSE(s.exited()) << s.dump();
}

// Started in the background, stopped at its first touch of the terminal,
// then fg: the title screen once, as a start in the foreground shows it.
TEST(Programs, StartedInTheBackgroundThenFgTheTitleScreenOnce) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for the job control";
    TestFolder folder;
    prepare(folder);
    Shot direct;
    {
        VtermSession s(folder.path(), "TELVORA.EXE");
        ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
        s.settle();
        direct = shoot(s);
    }
    VtermSession s(inBash(folder.path()));
    ASSERT_TRUE(s.waitForText("$ ")) << s.dump();
    s.send("./TELVORA.EXE &\r");
    s.pumpFor(500ms);
    s.send("jobs\r");  // the shell tells of the stop at its next prompt
    ASSERT_TRUE(s.waitForText("Stopped")) << s.dump();
    s.send("fg\r");
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    s.settle(300ms);
    EXPECT_TRUE(sameScreen(direct, shoot(s)));
    EXPECT_EQ(timesShown(s, "Press S to start or Q to quit"), 1) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.waitForText("$ ", 5000ms)) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
}

// At 80x25, 00 typed at the career number, the window shrunk to 60x20: the
// note alone, the keys typed meanwhile taken for nothing; grown back, the
// screen as it stood with 00, which editing goes on from.
TEST(Programs, ShrunkMidAnswerTheNoteThenTheScreenAsItStood) {
    TestFolder folder;
    prepare(folder);
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.send("00");
    ASSERT_TRUE(s.waitForText(kPrompt + "00")) << s.dump();
    s.settle();
    const Shot before = shoot(s);

    s.resize(20, 60);
    ASSERT_TRUE(s.waitForText("needs a window")) << s.dump();
    s.settle();
    EXPECT_EQ(s.rowTrimmed(0), " TELVXFR.CCT needs a window") << s.dump();
    EXPECT_EQ(s.rowTrimmed(1), " of at least 80 x 24 characters.");
    EXPECT_EQ(s.rowTrimmed(2), " Make it larger to go on.");
    EXPECT_EQ(s.rowTrimmed(3), " This window is 60 x 20.");
    for (int r = 4; r < s.rows(); ++r) EXPECT_EQ(s.rowTrimmed(r), "") << "row " << r << s.dump();
    s.send("\b4");
    s.resize(12, 30);
    ASSERT_TRUE(s.waitForText(" Now 30 x 12.")) << s.dump();
    s.settle();
    EXPECT_EQ(s.rowTrimmed(0), " Needs 80 x 24.") << s.dump();
    for (int r = 3; r < s.rows(); ++r) EXPECT_EQ(s.rowTrimmed(r), "") << "row " << r << s.dump();

    s.resize(25, 80);
    ASSERT_TRUE(s.waitForText(kPrompt + "00")) << s.dump();
    s.settle();
    EXPECT_TRUE(sameScreen(before, shoot(s)));
    s.send("\b4\r");
    ASSERT_TRUE(s.waitForText(" # of the next career")) << s.dump();
    EXPECT_EQ(timesShown(s, kPrompt + "04"), 1) << s.dump();
    EXPECT_EQ(timesShown(s, kPrompt), 1) << s.dump();
    s.send("\x03");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
}

namespace {

struct Wide {
    const char* name;
    int cols;
};

void PrintTo(const Wide& w, std::ostream* out) { *out << w.name; }

class AFailureLine : public ::testing::TestWithParam<Wide> {};

INSTANTIATE_TEST_SUITE_P(Programs, AFailureLine, ::testing::Values(Wide{"w80", 80}, Wide{"w120", 120}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// A failure line longer than a row breaks at the last blank that fits the
// 80 columns, however wide the window, and each row starts with a blank.
TEST_P(AFailureLine, BreaksAtABlankInAnyWidth) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career05.sve", e2e::career("Hans Weber", 5));
    folder.write("Backup05.sve", e2e::career("New Guy", 6));
    // Held as a transfer at work on the career holds it: by its slot's lock file.
    const int held = ::open((folder.path() / "Career05.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    VtermSession::Start start(folder.path(), "TELVORA.EXE", 25, GetParam().cols);
    start.args = {"--restore", "05"};
    // The restore holds the career from its start: it is refused at once.
    VtermSession s(start);
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    ::close(held);
    const int first = s.findRow(" Career05.sve is being changed");
    ASSERT_GE(first, 0) << s.dump();
    EXPECT_EQ(s.fullRow(first).find_last_not_of(' ') + 1,
              std::string(" Career05.sve is being changed by another run of the program; nothing was").size())
        << s.dump();
    EXPECT_EQ(s.rowTrimmed(first), " Career05.sve is being changed by another run of the program; nothing was");
    EXPECT_EQ(s.rowTrimmed(first + 1), " changed") << s.dump();
    EXPECT_EQ(s.rowTrimmed(first + 2), "");
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 1) << describeStatus(s.status());
}

// TERM=dumb: nothing can be painted again, so after Ctrl+Z and fg the
// whole question and what was typed are said again on lines of their own,
// and the answer goes on from them.
TEST(Programs, OnADumbTerminalTheQuestionIsSaidAgainAfterFg) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for the job control";
    TestFolder folder;
    prepare(folder);
    VtermSession::Start start = inBash(folder.path());
    start.env.push_back("TERM=dumb");
    VtermSession s(start);
    ASSERT_TRUE(s.waitForText("$ ")) << s.dump();
    s.send("./TELVXFR.CCT\r");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.send("0");
    ASSERT_TRUE(s.waitForText(kPrompt + "0")) << s.dump();
    s.settle();
    s.send("\x1a");
    ASSERT_TRUE(s.waitForText("Stopped")) << s.dump();
    s.send("fg\r");
    s.settle(300ms);
    EXPECT_EQ(timesShown(s, " # of the last career"), 2) << s.dump();
    EXPECT_EQ(timesShown(s, kPrompt + "0"), 2) << s.dump();
    EXPECT_EQ(s.cursor().second, static_cast<int>(s.rowTrimmed(s.cursor().first).size())) << s.dump();
    s.send("0\r04\r");
    ASSERT_TRUE(s.waitForText(" Is this information accurate ?")) << s.dump();
    s.send("\x03");
    ASSERT_TRUE(s.waitForText("$ ", 5000ms)) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
}
