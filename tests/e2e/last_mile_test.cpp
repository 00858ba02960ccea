// The screen where a run meets the shell and the streams around it, as a
// player meets them: a window changed while the program is stopped, a
// dumb terminal, output through a pipe or into a file, bg and kill %1 of a
// stopped run (with what the shell shows next), the restore's page through
// a too small window, a closed or ended stream, a long folder argument.
// Each table's cases share one shape: the steps a player takes, then what
// the screen, the output and the status must be.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "programs_setup.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One thing the player does: keys sent (then, when given, a text waited
// for), or the window resized.
struct Step {
    std::string keys;
    std::string waitFor;
    int rows = 0, cols = 0;  // a resize when rows > 0
};

Step keys(std::string sent, std::string waitFor = {}) { return {std::move(sent), std::move(waitFor)}; }
Step resize(int rows, int cols, std::string waitFor = {}) { return {{}, std::move(waitFor), rows, cols}; }

// From the selector's title to the first wingman's question, Kurt Meyer's.
const std::vector<Step> kToTheWingman = {keys("s", "Your choice ?"),
                                         keys("00\r", "for the next 'BRELUN career'"),
                                         keys("04\r", "Is this information accurate ?"),
                                         keys("y", "Thus, you want to enlist again"),
                                         keys("y", "Are you sure ???"),
                                         keys("y", "your next unit will be"),
                                         keys("y", "willing to join the"),
                                         keys("y", "Kurt Meyer")};

const std::string kJoin = " join your new squadron ? (Y/N)";

// Both programs, the careers of a whole transfer, 00 into 04, and a backup
// of 04, so that a restore of it has one backup to offer.
void fillFolder(TestFolder& folder) {
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::oldCareer());
    folder.write("Career04.sve", e2e::newCareer());
    folder.write("Backup04.sve", e2e::career("Old Guy", 5));
}

int timesShown(const VtermSession& s, const std::string& text) {
    int n = 0;
    for (int r = 0; r < s.rows(); ++r) n += s.fullRow(r).find(text) != std::string::npos ? 1 : 0;
    return n;
}

// No colour on any cell: the shell's rows and the player's typing keep
// the terminal's own.
::testing::AssertionResult noColourOnTheScreen(const VtermSession& s) {
    for (int r = 0; r < s.rows(); ++r) {
        for (int c = 0; c < s.cols(); ++c) {
            if (s.fg(r, c) != -1) {
                return ::testing::AssertionFailure() << "a colour at row " << r << ", column " << c << s.dump();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A colour sequence in `bytes` (the default colours' reset is none).
bool setsAColour(const std::string& bytes) { return bytes.find("\x1b[0;") != std::string::npos; }

struct InTheShell {
    const char* name;
    int rows, cols;
    std::string command;  // typed at the shell's prompt
    std::vector<Step> steps;
    // What the screen holds at the end, each text the number of times given.
    std::vector<std::pair<std::string, int>> shown;
    bool colourless = false;  // no cell coloured at the end
    // Typed at the shell once the steps are done, and read back: the bytes
    // the terminal got from then on carry no colour, nor do the cells.
    bool shellNext = false;
    bool endsTheRun = false;  // the steps end the run (kill %1)
};

// Whether a process the shell started still runs (a zombie has ended: a
// shell under load may take its time to reap it and say so).
bool aJobRuns(pid_t shell) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == shell && state != 'Z') return true;
    }
    return false;
}

void PrintTo(const InTheShell& c, std::ostream* out) { *out << c.name; }

class ThroughTheShell : public ::testing::TestWithParam<InTheShell> {};

std::vector<Step> then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

InTheShell stoppedAndResized(const char* name, int rows) {
    return {name,
            rows,
            80,
            "./TELVORA.EXE",
            then(kToTheWingman,
                 {keys("\x1a", "Stopped"), resize(20, 60), keys("fg\r", "needs a window"), resize(rows, 80, kJoin)}),
            // The whole screen painted again for the window as it is: the
            // question where it stood, and nothing of the shell's lines.
            {{"Kurt Meyer", 1}, {kJoin, 1}, {"Stopped", 0}, {"needs a window", 0}}};
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ThroughTheShell,
    ::testing::Values(stoppedAndResized("StoppedResizedTo60x20AndBackTo80x25", 25),
                      stoppedAndResized("StoppedResizedTo60x20AndBackTo80x24", 24),
                      // The question is said again whole: the pilot's row with it.
                      InTheShell{"ADumbTerminalSaysTheWholeWingmanQuestion",
                                 25,
                                 80,
                                 "TERM=dumb ./TELVORA.EXE",
                                 then(kToTheWingman, {keys("\x1a", "Stopped"), keys("fg\r")}),
                                 {{"Kurt Meyer", 2}},
                                 true},
                      InTheShell{"ThroughAPipeTheQuestionIsSaidAgainWithoutColour",
                                 25,
                                 80,
                                 "./TELVORA.EXE | cat",
                                 then(kToTheWingman, {keys("\x1a", "Stopped"), keys("clear; fg\r", "Kurt Meyer")}),
                                 {{"Kurt Meyer", 1}, {kJoin, 1}},
                                 true},
                      InTheShell{"ThroughAPipeCtrlCLeavesNoColour",
                                 24,
                                 80,
                                 "./TELVORA.EXE | tee log",
                                 then(kToTheWingman, {keys("\x03", "$ ")}),
                                 {{"Kurt Meyer", 1}},
                                 true,
                                 true},
                      InTheShell{"StoppedThenBgLeavesTheShellItsColours",
                                 25,
                                 80,
                                 "./TELVORA.EXE",
                                 then(kToTheWingman, {keys("\x1a", "Stopped"), keys("clear; bg\r", "TELVORA.EXE &")}),
                                 {},
                                 false,
                                 true},
                      InTheShell{"StoppedThenKillLeavesTheShellItsColours",
                                 24,
                                 80,
                                 "./TELVORA.EXE",
                                 then(kToTheWingman, {keys("\x1a", "Stopped"), keys("clear; kill %1\r")}),
                                 {},
                                 false,
                                 true,
                                 true}),
    [](const auto& p) { return std::string(p.param.name); });

void take(VtermSession& s, const Step& step) {
    if (step.rows > 0) s.resize(step.rows, step.cols);
    if (!step.keys.empty()) s.send(step.keys);
    if (!step.waitFor.empty()) {
        ASSERT_TRUE(s.waitForText(step.waitFor)) << step.waitFor << s.dump();
    }
    s.settle();
}

}  // namespace

TEST_P(ThroughTheShell, TheScreenAndTheShellAsThePlayerSeesThem) {
    const InTheShell& c = GetParam();
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for the job control";
    TestFolder folder;
    fillFolder(folder);
    VtermSession::Start start(folder.path(), "/bin/bash", c.rows, c.cols);
    start.env = {"PS1=$ ", "HISTFILE=/dev/null", "HOME=" + folder.path().string()};
    start.args = {"--norc", "--noprofile", "-i"};
    VtermSession s(start);
    ASSERT_TRUE(s.waitForText("$ ")) << s.dump();
    s.send(c.command + "\r");
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    for (const Step& step : c.steps) {
        take(s, step);
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (const auto& [text, times] : c.shown) EXPECT_EQ(timesShown(s, text), times) << text << s.dump();
    if (c.colourless) {
        EXPECT_TRUE(noColourOnTheScreen(s));
    }
    if (c.endsTheRun) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (aJobRuns(s.pid()) && std::chrono::steady_clock::now() < deadline) s.pumpFor(50ms);
        EXPECT_FALSE(aJobRuns(s.pid())) << "kill %1 did not end the run" << s.dump();
    }
    if (c.shellNext) {
        const std::size_t from = s.output().size();
        s.send("clear; echo the shell is back\r");
        ASSERT_TRUE(s.waitForText("the shell is back")) << s.dump();
        s.settle();
        EXPECT_FALSE(setsAColour(s.output().substr(from))) << s.output().substr(from);
        EXPECT_TRUE(noColourOnTheScreen(s));
    }
    // A run still in the foreground ends by Ctrl+C, a stopped one by kill.
    s.send("\x03");
    s.settle();
    s.send("kill -9 %1 2>/dev/null; sleep 0.2; jobs >/dev/null; exit\r");
    // A shell that still counts a stopped job takes a second exit.
    if (!s.waitForExit(2000ms)) s.send("exit\r");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
}

namespace {

// A run with its streams as the shell sets them up (`sh -c`), the keyboard
// the terminal unless redirected: what it shows, what it leaves in a file,
// and how it ends.
struct Streams {
    const char* name;
    int rows, cols;
    std::string command;  // for sh -c, in the folder
    std::vector<Step> steps;
    int status;
    std::vector<std::string> rowsShown;  // rows of the screen one below the other
    std::string file = {};               // a file the run wrote: it holds no escape sequence and no CR
};

void PrintTo(const Streams& c, std::ostream* out) { *out << c.name; }

class WithItsStreams : public ::testing::TestWithParam<Streams> {};

const std::string kLongFolder = "/no such/" + std::string(40, 'a') + " " + std::string(50, 'b') + "/ZYN games folder/" +
                                std::string(60, 'c') + "/savedata of the finished career/savedata";

INSTANTIATE_TEST_SUITE_P(
    Programs, WithItsStreams,
    ::testing::Values(Streams{"OutputIntoAFile", 25, 80, "./TELVORA.EXE > shown.txt", {keys("q")}, 0, {}, "shown.txt"},
                      Streams{"ARestoreThroughAPipe",
                              24,
                              80,
                              "./TELVORA.EXE --restore xx 2>&1 | head -5 > shown.txt; cat shown.txt",
                              {},
                              0,
                              {" No backup of CareerXX.sve (BackupXX.sve, .1, .2, ...) in this folder"},
                              "shown.txt"},
                      Streams{"OutputClosed",
                              25,
                              80,
                              "./TELVORA.EXE >&-",
                              {},
                              2,
                              {" TELVORA.EXE: standard output could not be written: it is closed"}},
                      Streams{"OutputOnAFullDisk",
                              24,
                              80,
                              "./TELVXFR.CCT > /dev/full",
                              {},
                              2,
                              {" TELVXFR.CCT: standard output could not be written: No space left on device"}},
                      Streams{"OutputClosedForTheHelp", 25, 80, "./TELVORA.EXE --help >&-", {}, 1, {}},
                      Streams{"OutputClosedForTheVersion", 25, 80, "./TELVXFR.CCT --version >&-", {}, 1, {}},
                      Streams{"InputClosed",
                              25,
                              80,
                              "./TELVXFR.CCT <&-",
                              {},
                              1,
                              {" # of the last career (e.g. type 01 for career #01 or type XX",
                               "                       for the last 'BRELUN career', if any)   Your choice ?",
                               " TELVXFR.CCT: no more input: ended before the question was answered"}},
                      Streams{"InputFromTheNullDevice",
                              24,
                              80,
                              "./TELVORA.EXE --restore 04 </dev/null",
                              {},
                              1,
                              {" Restore the backup (type 1, Enter for none) ?",
                               " TELVORA.EXE: no more input: ended before the question was answered"}},
                      // Broken at the blanks the path holds, a word longer than a row cut
                      // at its end; every row led by a blank.
                      Streams{"ALongFolderIn80Columns",
                              25,
                              80,
                              "./TELVORA.EXE '" + kLongFolder + "'",
                              {},
                              1,
                              {" TELVORA.EXE: the folder \"/no such/" + std::string(40, 'a'),
                               " " + std::string(50, 'b') + "/ZYN games",
                               " folder/" + std::string(60, 'c') + "/savedata of",
                               " the finished career/savedata\" cannot be used: there is no such folder"}},
                      Streams{"ALongFolderIn60Columns",
                              24,
                              60,
                              "./TELVORA.EXE '" + kLongFolder + "'",
                              {},
                              1,
                              {" TELVORA.EXE: the folder \"/no", " such/" + std::string(40, 'a'),
                               " " + std::string(50, 'b') + "/ZYN", " games", " folder/" + std::string(52, 'c'),
                               " " + std::string(8, 'c') + "/savedata of the finished career/savedata\" cannot",
                               " be used: there is no such folder"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

TEST_P(WithItsStreams, EndsAsThePlayerCanSee) {
    const Streams& c = GetParam();
    TestFolder folder;
    fillFolder(folder);
    VtermSession::Start start(folder.path(), "/bin/sh", c.rows, c.cols);
    start.args = {"-c", c.command};
    VtermSession s(start);
    for (const Step& step : c.steps) {
        s.pumpFor(300ms);  // started, whatever it shows
        take(s, step);
    }
    ASSERT_TRUE(s.waitForExit(5000ms)) << "still running\n" << s.dump();
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == c.status)
        << describeStatus(s.status()) << s.dump();
    // The rows one below the other, from where the first stands.
    if (!c.rowsShown.empty()) {
        const int first = s.findRow(c.rowsShown.front());
        ASSERT_GE(first, 0) << c.rowsShown.front() << s.dump();
        for (std::size_t i = 0; i < c.rowsShown.size(); ++i) {
            EXPECT_EQ(s.rowTrimmed(first + static_cast<int>(i)), c.rowsShown[i]) << s.dump();
        }
    }
    if (!c.file.empty()) {
        std::ifstream in(folder.path() / c.file, std::ios::binary);
        const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(held.empty());
        EXPECT_EQ(held.find('\x1b'), std::string::npos) << held;
        // Plain lines, as a reader of a file takes them: LF, no CR before it.
        EXPECT_EQ(held.find('\r'), std::string::npos) << held;
    }
    e2e::expectModesRestored(s);
}

namespace {

// The restore's page, 13 backups, through the windows a player drags it
// to while the question waits with 3 typed.
struct Page {
    const char* name;
    int rows;                   // the window at the start
    std::vector<Step> resizes;  // then
    std::string question;       // the question's row as it stands at the end
    bool more;                  // "Backups 1 to N of 13: type + for more" stands above it
};

void PrintTo(const Page& p, std::ostream* out) { *out << p.name; }

class TheRestoresPage : public ::testing::TestWithParam<Page> {};

const std::string kHeader = " ****************************** B A C K U P S **********************************";
const std::string kPaged = " Restore which backup (1-13, + for more, Enter for none) ? 3";
const std::string kWhole = " Restore which backup (1-13, Enter for none) ? 3";

INSTANTIATE_TEST_SUITE_P(
    Programs, TheRestoresPage,
    ::testing::Values(Page{"From25To40To20To25", 25, {resize(40, 80), resize(20, 80), resize(25, 80)}, kPaged, true},
                      Page{"From24To40To20To24", 24, {resize(40, 80), resize(20, 80), resize(24, 80)}, kPaged, true},
                      Page{"From25To40", 25, {resize(40, 80)}, kWhole, false}, Page{"At40", 40, {}, kWhole, false},
                      Page{"From40To20To25", 40, {resize(20, 80), resize(25, 80)}, kPaged, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

TEST_P(TheRestoresPage, IsLaidOutForTheWindowAsItIsNow) {
    const Page& p = GetParam();
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career05.sve", e2e::career("Hans Weber", 5));
    folder.write("Backup05.sve", e2e::career("Hans Weber", 6));
    for (int k = 1; k <= 12; ++k) {
        const std::string name = "Backup05.sve." + std::to_string(k);
        folder.write(name, e2e::career("Hans Weber", static_cast<std::uint32_t>(10 + k)));
        fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(100 - k));
    }
    VtermSession::Start start(folder.path(), "TELVORA.EXE", p.rows, 80);
    start.args = {"--restore", "05"};
    VtermSession s(start);
    ASSERT_TRUE(s.waitForText("Restore which backup")) << s.dump();
    s.send("3");
    ASSERT_TRUE(s.waitForText("Enter for none) ? 3")) << s.dump();
    for (const Step& step : p.resizes) take(s, step);
    s.settle(300ms);
    EXPECT_EQ(s.row(0), kHeader) << s.dump();
    EXPECT_EQ(s.rowTrimmed(2).find("Career05.sve"), 6u) << s.dump();
    const int asked = s.findRow(p.question);
    ASSERT_GE(asked, 0) << s.dump();
    EXPECT_EQ(s.rowTrimmed(asked), p.question);
    EXPECT_EQ(s.cursor(), std::make_pair(asked, static_cast<int>(p.question.size()))) << s.dump();
    EXPECT_EQ(s.rowTrimmed(asked - 1).find(" Backups 1 to ") == 0, p.more) << s.dump();
    EXPECT_LT(asked, s.rows()) << "the question in the window";
    EXPECT_EQ(timesShown(s, " Restore which backup"), 1) << s.dump();
    s.send("\b\r");  // Enter alone: nothing is changed
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    e2e::expectModesRestored(s);
}
