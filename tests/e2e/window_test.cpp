// The two programs in windows of other sizes than 80x25: in a larger one
// every screen reads as in 80x25, in its top-left corner; a smaller one is
// named in a note before the first screen, and the program waits for the
// player to enlarge it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "checks.h"
#include "programs_setup.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What a screen shows: every cell's text and colour, and the cursor.
struct Shot {
    int rows = 0;
    int cols = 0;
    std::vector<std::string> text;          // each row, all its cells
    std::vector<std::vector<int>> colours;  // the first 80 cells of each row
    std::vector<std::vector<bool>> bold;
    std::pair<int, int> cursor;
    std::string dump;
};

Shot shoot(const VtermSession& s) {
    Shot shot;
    shot.rows = s.rows();
    shot.cols = s.cols();
    for (int r = 0; r < s.rows(); ++r) {
        shot.text.push_back(s.fullRow(r));
        std::vector<int> colours;
        std::vector<bool> bold;
        for (int c = 0; c < VtermSession::kCols; ++c) {
            colours.push_back(s.fg(r, c));
            bold.push_back(s.bold(r, c));
        }
        shot.colours.push_back(colours);
        shot.bold.push_back(bold);
    }
    shot.cursor = s.cursor();
    shot.dump = s.dump();
    return shot;
}

std::string firstCells(const std::string& utf8Row, int count, std::string* rest) {
    // Cells are UTF-8 sequences; a continuation byte belongs to the cell
    // before it.
    std::size_t at = 0;
    for (int cells = 0; at < utf8Row.size() && cells < count; ++cells) {
        ++at;
        while (at < utf8Row.size() && (static_cast<unsigned char>(utf8Row[at]) & 0xC0) == 0x80) ++at;
    }
    if (rest != nullptr) *rest = utf8Row.substr(at);
    return utf8Row.substr(0, at);
}

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// `got` reads as `ref`, a screen of 80x25: row for row and cell for cell in
// its first 80 columns, blank beyond them. The rows are lined up at the
// cursor: a taller window has scrolled less, a window of 24 rows one row
// more, and what stood above the top of either is not compared.
::testing::AssertionResult readsAs(const Shot& ref, const Shot& got) {
    auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure() << what << "\nexpected (80x25):" << ref.dump << "shown (" << got.cols
                                             << "x" << got.rows << "):" << got.dump;
    };
    if (got.cursor.second != ref.cursor.second) return fail("the cursor stands in another column");
    const int shift = got.cursor.first - ref.cursor.first;
    for (int r = 0; r < ref.rows; ++r) {
        const int g = r + shift;
        std::string refRest;
        const std::string refCells = firstCells(ref.text[r], 80, &refRest);
        if (g < 0) continue;  // scrolled away in the shorter window
        if (g >= got.rows) {
            if (!blank(refCells)) return fail("row " + std::to_string(r) + " has no room in the window");
            continue;
        }
        std::string gotRest;
        const std::string gotCells = firstCells(got.text[g], 80, &gotRest);
        if (gotCells != refCells) return fail("row " + std::to_string(r) + " differs");
        if (!blank(gotRest)) return fail("row " + std::to_string(r) + " runs on beyond column 80");
        for (int c = 0; c < 80; ++c) {
            if (got.colours[g][c] != ref.colours[r][c] || got.bold[g][c] != ref.bold[r][c]) {
                return fail("row " + std::to_string(r) + ", column " + std::to_string(c) + " has another colour");
            }
        }
    }
    for (int g = ref.rows + shift; g < got.rows; ++g) {
        if (g >= 0 && !blank(got.text[g])) return fail("row " + std::to_string(g) + " of the window is not blank");
    }
    return ::testing::AssertionSuccess();
}

// A whole transfer, one answer at a time; after each, the text that shows
// the program is waiting again.
const std::vector<std::pair<std::string, std::string>> kSteps = e2e::stepsOf(e2e::transferScript());

struct TransferRun {
    std::vector<Shot> shots;  // one per step
    std::vector<std::uint8_t> oldCareer, newCareer, backup;
    std::vector<std::string> names;
};

TransferRun wholeTransfer(int cols, int rows) {
    TransferRun run;
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::oldCareer());
    folder.write("Career04.sve", e2e::newCareer());

    VtermSession s(VtermSession::Start(folder.path(), "TELVORA.EXE", rows, cols));
    for (const auto& [keys, shown] : kSteps) {
        s.send(keys);
        EXPECT_TRUE(s.waitForText(shown)) << "after \"" << keys << "\"" << s.dump();
        s.settle(150ms);
        run.shots.push_back(shoot(s));
    }
    EXPECT_TRUE(s.waitForExit()) << s.dump();
    EXPECT_TRUE(s.status() && WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 0)
        << describeStatus(s.status()) << s.dump();
    const termios left = s.modes();
    EXPECT_TRUE((left.c_lflag & ECHO) && (left.c_lflag & ICANON)) << "the terminal was not restored";
    run.oldCareer = folder.read("Career00.sve");
    run.newCareer = folder.read("Career04.sve");
    run.backup = folder.read("Backup04.sve");
    run.names = folder.names();
    return run;
}

struct Size {
    int cols;
    int rows;
};

void PrintTo(Size s, std::ostream* out) { *out << s.cols << "x" << s.rows; }

std::string sizeName(const ::testing::TestParamInfo<Size>& p) {
    return std::to_string(p.param.cols) + "x" + std::to_string(p.param.rows);
}

class WindowOfAtLeast80x24 : public ::testing::TestWithParam<Size> {};

INSTANTIATE_TEST_SUITE_P(Programs, WindowOfAtLeast80x24,
                         ::testing::Values(Size{80, 24}, Size{80, 25}, Size{100, 30}, Size{120, 30}, Size{160, 50}),
                         sizeName);

}  // namespace

// Every screen of a whole transfer as in a window of 80x25, and the same
// files at the end.
TEST_P(WindowOfAtLeast80x24, AWholeTransferReadsAsIn80x25) {
    const TransferRun ref = wholeTransfer(80, 25);
    const TransferRun got = wholeTransfer(GetParam().cols, GetParam().rows);
    ASSERT_EQ(got.shots.size(), ref.shots.size());
    for (std::size_t i = 0; i < ref.shots.size(); ++i) {
        EXPECT_TRUE(readsAs(ref.shots[i], got.shots[i])) << "after \"" << kSteps[i].first << "\"";
    }
    EXPECT_EQ(got.oldCareer, ref.oldCareer);
    EXPECT_EQ(got.newCareer, ref.newCareer);
    EXPECT_EQ(got.backup, ref.backup);
    EXPECT_EQ(got.names, ref.names);
    EXPECT_NE(ref.newCareer, ref.backup) << "the transfer changed nothing";
}

namespace {

// A window too small, a size still too small, then one large enough.
struct SmallWindow {
    const char* name;
    Size first;
    Size still;
    Size enough;
};

void PrintTo(const SmallWindow& w, std::ostream* out) { *out << w.name; }
std::string smallName(const ::testing::TestParamInfo<SmallWindow>& p) { return p.param.name; }

class SmallWindowFirst : public ::testing::TestWithParam<SmallWindow> {};

INSTANTIATE_TEST_SUITE_P(Programs, SmallWindowFirst,
                         ::testing::Values(SmallWindow{"narrow_and_low", {70, 20}, {78, 23}, {80, 25}},
                                           SmallWindow{"one_column_short", {79, 25}, {79, 40}, {120, 30}},
                                           SmallWindow{"one_row_short", {80, 23}, {100, 23}, {80, 24}}),
                         smallName);

std::string sizeRow(Size s) {
    std::string row = " This window is " + std::to_string(s.cols) + " x " + std::to_string(s.rows) + ".";
    row.resize(32, ' ');
    return row;
}

void expectNote(const VtermSession& s, Size size) {
    EXPECT_EQ(s.rowTrimmed(0), " TELVORA.EXE needs a window") << s.dump();
    EXPECT_EQ(s.rowTrimmed(1), " of at least 80 x 24 characters.");
    EXPECT_EQ(s.rowTrimmed(2), " Make it larger, or press Q to quit.");
    EXPECT_EQ(s.row(3).substr(0, 32), sizeRow(size));
    EXPECT_EQ(s.fg(2, 1), 2) << "the instruction in green";
    EXPECT_EQ(s.fg(2, 26), 11) << "the key in yellow";
    EXPECT_EQ(s.cursor(), std::make_pair(3, 32));
}

}  // namespace

// The note names the window's size, follows its changes, and gives way to
// the whole title screen once the window is large enough.
TEST_P(SmallWindowFirst, TheNoteThenTheTitleScreenOnceEnlarged) {
    const SmallWindow& w = GetParam();
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    VtermSession s(VtermSession::Start(folder.path(), "TELVORA.EXE", w.first.rows, w.first.cols));
    ASSERT_TRUE(s.waitForText("needs a window")) << s.dump();
    s.settle();
    expectNote(s, w.first);
    EXPECT_LT(s.cpuShareOver(500ms), 0.05) << "busy while waiting for a larger window";
    // Keys other than Q are ignored there.
    s.send("sy\r");
    s.pumpFor(200ms);

    s.resize(w.still.rows, w.still.cols);
    ASSERT_TRUE(s.waitForText(sizeRow(w.still).substr(0, 24))) << s.dump();
    s.settle();
    expectNote(s, w.still);

    s.resize(w.enough.rows, w.enough.cols);
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.settle();
    EXPECT_EQ(s.rowTrimmed(0), "");
    EXPECT_EQ(s.row(1), "╔" + repeat("═", 78) + "╗");
    EXPECT_EQ(s.row(8), "║**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************║");
    EXPECT_EQ(s.row(22), "╚" + repeat("═", 34) + " Press S to start or Q to quit " + repeat("═", 13) + "╝");
    for (int r = 1; r <= 22; ++r) EXPECT_TRUE(blank(s.fullRow(r).substr(s.row(r).size()))) << "row " << r;
    EXPECT_EQ(s.cursor(), std::make_pair(23, 0));
    EXPECT_FALSE(s.exited()) << "the keys typed at the note answered the title screen" << s.dump();

    s.send("q");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 0) << describeStatus(s.status());
}

namespace {

struct Leaving {
    const char* name;
    const char* key;
    bool bySignal;  // Ctrl+C ends the program as SIGINT does
};

void PrintTo(const Leaving& l, std::ostream* out) { *out << l.name; }
std::string leavingName(const ::testing::TestParamInfo<Leaving>& p) { return p.param.name; }

class LeavingTheNote : public ::testing::TestWithParam<Leaving> {};

INSTANTIATE_TEST_SUITE_P(Programs, LeavingTheNote,
                         ::testing::Values(Leaving{"Q", "q", false}, Leaving{"upper_case_Q", "Q", false},
                                           Leaving{"CtrlC", "\x03", true}),
                         leavingName);

}  // namespace

// Q or Ctrl+C at the note: the program ends, the terminal as it was,
// nothing written, in the selector and in the transfer program alike.
TEST_P(LeavingTheNote, EndsWithTheTerminalRestoredAndNothingWritten) {
    for (const char* program : {"TELVORA.EXE", "TELVXFR.CCT"}) {
        SCOPED_TRACE(program);
        TestFolder folder;
        e2e::copyPrograms(folder.path());
        folder.write("Career00.sve", e2e::career("Hans Weber", 5));
        const std::vector<std::uint8_t> before = folder.read("Career00.sve");
        VtermSession s(VtermSession::Start(folder.path(), program, 20, 70));
        ASSERT_TRUE(s.waitForText("needs a window")) << s.dump();
        EXPECT_EQ(s.rowTrimmed(0), std::string(" ") + program + " needs a window");
        s.send(GetParam().key);
        ASSERT_TRUE(s.waitForExit()) << s.dump();
        if (GetParam().bySignal) {
            EXPECT_TRUE(WIFSIGNALED(*s.status()) && WTERMSIG(*s.status()) == SIGINT) << describeStatus(s.status());
        } else {
            EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 0) << describeStatus(s.status());
            EXPECT_EQ(s.cursor(), std::make_pair(4, 0)) << "the prompt comes on a row of its own";
        }
        const termios now = s.modes();
        const termios fresh = e2e::pristineModes();
        EXPECT_EQ(now.c_lflag, fresh.c_lflag);
        EXPECT_EQ(now.c_iflag, fresh.c_iflag);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "TELVORA.EXE", "TELVXFR.CCT"}));
        EXPECT_EQ(folder.read("Career00.sve"), before);
        EXPECT_EQ(s.output().find("\x1b[2J"), std::string::npos) << "a screen was drawn";
    }
}
