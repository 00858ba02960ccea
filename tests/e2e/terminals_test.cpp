// The programs on other terminals than a UTF-8 xterm, and the terminal
// between and around them: a locale without UTF-8, TERM=dumb, Ctrl+Z and
// fg at the questions through a real shell's job control, and keys typed
// while the selector hands over to the transfer program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "checks.h"
#include "programs_setup.h"
#include "run_script.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Palette indices as libvterm reports them.
constexpr int kGreen = 2;
constexpr int kYellow = 11;

// Both programs and two careers, 00 (Hans Weber, Axis) and 01.
void prepare(const TestFolder& folder) {
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::career("Hans Weber", 1));
    folder.write("Career01.sve", e2e::career("Rudi Vogel", 2));
}

// The transfer of those two, from the transfer program's first question.
const script::Script& transferOf00Into01() {
    static const script::Script run = script::Script(script::pair("00", e2e::career("Hans Weber", 1), "01",
                                                                  e2e::career("Rudi Vogel", 2)))
                                          .inLowerCase();
    return run;
}

VtermSession::Start startWith(const fs::path& folder, const std::string& program, std::vector<std::string> env,
                              std::vector<std::string> args = {}) {
    VtermSession::Start start(folder, program);
    start.env = std::move(env);
    start.args = std::move(args);
    return start;
}

bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    return true;
}

using e2e::expectModesRestored;

void expectEnded(VtermSession& s) {
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 0) << describeStatus(s.status()) << s.dump();
}

const std::string kListingRow = " #00\u25BA Hans Weber" + std::string(12, ' ') + "  06/39~12/41  JG 26";
const std::string kPrompt = "                       for the last 'BRELUN career', if any)   Your choice ? ";

}  // namespace

// LANG=C: every glyph the locale cannot show is an ASCII stand-in of the
// same width, so each row keeps its 80 columns and its colours.
TEST(OtherTerminals, WithoutUtf8TheBoxesAndSymbolsAreAsciiOfTheSameWidth) {
    TestFolder folder;
    prepare(folder);
    VtermSession s(startWith(folder.path(), "TELVORA.EXE", {"LANG=C", "LC_ALL=C"}));
    ASSERT_TRUE(s.waitForRow(22, "+")) << s.dump();
    s.settle();

    EXPECT_EQ(s.row(1), "+" + std::string(78, '-') + "+");
    for (int r = 2; r <= 21; ++r) {
        EXPECT_EQ(s.cells(r, 0, 1), "|") << "row " << r << s.dump();
        EXPECT_EQ(s.cells(r, 79, 1), "|") << "row " << r;
    }
    EXPECT_EQ(s.row(8), "|**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************|");
    EXPECT_EQ(s.row(22), "+" + std::string(34, '-') + " Press S to start or Q to quit " + std::string(13, '-') + "+");
    for (int r = 0; r < VtermSession::kRows; ++r) EXPECT_TRUE(isAscii(s.row(r))) << "row " << r << s.dump();
    EXPECT_EQ(s.fg(22, 41), kYellow) << "the colours stay";

    s.send("s");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    EXPECT_EQ(s.rowTrimmed(2), " #00> Hans Weber" + std::string(12, ' ') + "  06/39~12/41  JG 26");
    EXPECT_EQ(s.cells(2, 30, 11), "06/39~12/41");
    s.send(transferOf00Into01().keysBefore("review"));
    ASSERT_TRUE(s.waitForText(" Is this information accurate ?")) << s.dump();
    s.settle();
    EXPECT_EQ(s.rowTrimmed(6), " #>  You fought from June 1939 to December 1941 on the Axis side");
    EXPECT_EQ(s.rowTrimmed(18), " #>  You got 350 points");
    for (int r = 0; r < VtermSession::kRows; ++r) EXPECT_TRUE(isAscii(s.row(r))) << "row " << r << s.dump();

    s.send("n");
    ASSERT_TRUE(s.waitForRow(22, "+")) << s.dump();
    s.send("q");
    expectEnded(s);
    expectModesRestored(s);
}

// TERM=dumb: no colour and no cursor control, only text and line ends;
// every screen is printed as lines of 80 columns, a cleared screen as an
// empty line, and Backspace as back, blank, back.
TEST(OtherTerminals, ADumbTerminalGetsLinesOnly) {
    TestFolder folder;
    prepare(folder);
    VtermSession s(startWith(folder.path(), "TELVORA.EXE", {"TERM=dumb"}));
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    s.settle();
    // The cleared screen and the title's empty row: the box is a row lower
    // than on a screen that was cleared.
    EXPECT_EQ(s.rowTrimmed(0), "");
    EXPECT_EQ(s.rowTrimmed(1), "");
    EXPECT_EQ(s.row(2), "\u2554" + repeat("\u2550", 78) + "\u2557");
    EXPECT_EQ(s.row(9), "\u2551**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************\u2551");
    EXPECT_EQ(s.row(23),
              "\u255A" + repeat("\u2550", 34) + " Press S to start or Q to quit " + repeat("\u2550", 13) + "\u255D");
    EXPECT_EQ(s.cursor(), std::make_pair(24, 0));

    s.send("s");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.settle();
    const int listed = s.findRow(kListingRow);
    ASSERT_GT(listed, 1) << s.dump();
    EXPECT_EQ(s.rowTrimmed(listed - 1), "");
    EXPECT_NE(s.rowTrimmed(listed - 2).find("C A R E E R S"), std::string::npos) << s.dump();
    EXPECT_EQ(s.rowTrimmed(listed - 3), "") << "the cleared screen" << s.dump();
    EXPECT_EQ(s.row(listed - 4).substr(0, 3), "\u255A") << "the title stays above it" << s.dump();

    // A typo taken back.
    s.send("0x\b0\r");
    ASSERT_TRUE(s.waitForText(" # of the next career")) << s.dump();
    s.settle();
    const int prompt = s.findRow("Your choice ? 0");
    ASSERT_GE(prompt, 0) << s.dump();
    EXPECT_EQ(s.rowTrimmed(prompt), kPrompt + "00") << s.dump();
    s.send("01\r");
    ASSERT_TRUE(s.waitForText(" Is this information accurate ?")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.waitForText("Press S to start")) << s.dump();
    s.send("q");
    expectEnded(s);

    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "an escape sequence was sent";
    for (int r = 0; r < VtermSession::kRows; ++r) {
        for (int c = 0; c < VtermSession::kCols; ++c) ASSERT_EQ(s.fg(r, c), -1) << "a colour at row " << r;
    }
    expectModesRestored(s);
}

// Ctrl+Z at a question, the screen cleared in the shell, fg: the screen is
// back with the question, and what had been typed is shown and kept.
struct StopAt {
    const char* name;
    std::string keysBefore;   // answers up to the question, then what is typed of it
    std::string shown;        // what the question's last row holds (trimmed)
    std::string cursorAfter;  // the row holds this up to the cursor ("" for the row below)
    std::string answer;       // typed after fg
    std::string next;         // shown once that answer is taken
};

void PrintTo(const StopAt& c, std::ostream* out) { *out << c.name; }

class StopAndContinue : public ::testing::TestWithParam<StopAt> {};

TEST_P(StopAndContinue, ThroughTheShellsJobControlTheQuestionComesBack) {
    const StopAt& c = GetParam();
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for the job control";
    TestFolder folder;
    prepare(folder);
    VtermSession s(startWith(folder.path(), "/bin/bash",
                             {"PS1=$ ", "HISTFILE=/dev/null", "HOME=" + folder.path().string()},
                             {"--norc", "--noprofile", "-i"}));
    ASSERT_TRUE(s.waitForText("$ ")) << s.dump();
    s.send("./TELVXFR.CCT\r");
    ASSERT_TRUE(s.waitForText("Your choice ?")) << s.dump();
    s.send(c.keysBefore);
    ASSERT_TRUE(s.waitForText(c.shown)) << s.dump();
    s.settle();
    const std::string above = s.rowTrimmed(s.findRow(c.shown) - 1);

    s.send("\x1a");  // Ctrl+Z
    ASSERT_TRUE(s.waitForText("Stopped")) << s.dump();
    s.send("printf '\\033[H\\033[2J'; fg\r");
    ASSERT_TRUE(s.waitForText(c.shown)) << "the question is not shown again" << s.dump();
    s.settle();
    const int r = s.findRow(c.shown);
    EXPECT_EQ(s.rowTrimmed(r), c.shown) << s.dump();
    EXPECT_EQ(s.rowTrimmed(r - 1), above) << "the row above is not as it stood" << s.dump();
    EXPECT_EQ(s.fg(r, 1), kGreen);
    if (c.cursorAfter.empty()) {
        EXPECT_EQ(s.cursor(), std::make_pair(r + 1, 0)) << s.dump();
        EXPECT_EQ(s.fg(r, static_cast<int>(c.shown.size()) - 2), kYellow) << "the keys in their colour";
    } else {
        EXPECT_EQ(s.cursor(), std::make_pair(r, static_cast<int>(c.cursorAfter.size()))) << s.dump();
    }

    s.send(c.answer);
    ASSERT_TRUE(s.waitForText(c.next)) << s.dump();
    s.send("\x03");  // Ctrl+C ends the run; the shell is back
    ASSERT_TRUE(s.waitForText("$ ", 5000ms)) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Programs, StopAndContinue,
                         ::testing::Values(StopAt{"AtAYesNoQuestion", transferOf00Into01().keysBefore("review"),
                                                  " Is this information accurate ? (Y/N)", "",
                                                  transferOf00Into01()["review"].answer,
                                                  transferOf00Into01().after("review").text},
                                           // Typing 0, Ctrl+Z, clear, fg, 0 and Enter answers 00:
                                           // the review of career 00 follows the next number.
                                           StopAt{"InTheMiddleOfATypedNumber", "0", kPrompt + "0", kPrompt + "0",
                                                  "0\r01\r", " Guten Tag  Leutnant Hans Weber"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Keys typed while the selector hands over to the transfer program (here
// a stand-in that takes its time to start the real one) are not echoed by
// the terminal on top of the transfer program's own echo, and still answer
// its questions.
TEST(Programs, KeysTypedDuringTheHandOverAreEchoedOnceAndAnswer) {
    TestFolder folder;
    prepare(folder);
    std::filesystem::rename(folder.path() / "TELVXFR.CCT", folder.path() / "transfer-itself");
    {
        std::ofstream script(folder.path() / "TELVXFR.CCT", std::ios::trunc);
        script << "#!/bin/sh\nsleep 0.5\nexec ./transfer-itself\n";
    }
    std::filesystem::permissions(folder.path() / "TELVXFR.CCT", std::filesystem::perms::owner_all);
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(s.waitForRow(22, "\u255A")) << s.dump();
    s.send("s0");  // the 0 waits through the scan and the exec
    ASSERT_TRUE(s.waitForText(kListingRow)) << s.dump();
    s.send("0");
    s.pumpFor(100ms);
    s.send("\r");
    ASSERT_TRUE(s.waitForText(" # of the next career")) << s.dump();
    s.settle();
    EXPECT_EQ(s.rowTrimmed(2), kListingRow);
    EXPECT_EQ(s.rowTrimmed(3), " #01\u25BA Rudi Vogel" + std::string(12, ' ') + "  06/39~12/41  JG 26") << s.dump();
    EXPECT_EQ(s.rowTrimmed(4), "") << s.dump();
    EXPECT_EQ(s.rowTrimmed(5), " # of the last career (e.g. type 01 for career #01 or type XX") << s.dump();
    EXPECT_EQ(s.rowTrimmed(6), kPrompt + "00") << s.dump();
    EXPECT_EQ(s.rowTrimmed(7).rfind(" # of the next career", 0), 0u) << s.dump();

    s.send("01\r");
    ASSERT_TRUE(s.waitForText(" Is this information accurate ?")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.waitForRow(22, "\u255A")) << s.dump();
    s.send("q");
    expectEnded(s);
    expectModesRestored(s);
}
