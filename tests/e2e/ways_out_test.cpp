// How the programs meet their standard streams and leave the terminal, run
// as a player runs them through a pseudo-terminal: a closed input reads as
// the end of input, a pasted line end of any kind answers one question, and
// a signal at a prompt leaves the shell a row of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "programs_setup.h"
#include "test_folder.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kLastCareerPrompt = "                       for the last 'BRELUN career', if any)   Your choice ? ";

// A folder with both programs and two careers (with a backup of one), so
// that every program start reaches a question.
void fillFolder(TestFolder& folder) {
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::oldCareer());
    folder.write("Career04.sve", e2e::newCareer());
    folder.write("Backup04.sve", e2e::career("Old Guy", 5));
}

// From the selector's title, S, to the first career question.
bool atTheFirstCareerQuestion(VtermSession& s) {
    if (!s.waitForRow(22, "╚")) return false;
    s.send("s");
    return s.waitForText("Your choice ?");
}

struct ClosedInput {
    const char* name;
    std::vector<std::string> args;  // the program first
    const char* shown;              // what the program shows before it reads
};

void PrintTo(const ClosedInput& c, std::ostream* os) { *os << c.name; }

class ClosedStandardInput : public ::testing::TestWithParam<ClosedInput> {};

INSTANTIATE_TEST_SUITE_P(ProgramStarts, ClosedStandardInput,
                         ::testing::Values(ClosedInput{"selector", {"./TELVORA.EXE"}, "╚"},
                                           ClosedInput{"transfer", {"./TELVXFR.CCT"}, "Your choice ?"},
                                           ClosedInput{
                                               "restore", {"./TELVORA.EXE", "--restore", "04"}, "Restore the backup"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// Started with its input closed (`<&-`), a program must not wait on a
// descriptor of its own that took the input's number: it ends at once as at
// the end of input.
TEST_P(ClosedStandardInput, EndsAsAtTheEndOfInput) {
    TestFolder folder;
    fillFolder(folder);
    VtermSession::Start start(folder.path(), "/bin/sh");
    start.args = {"-c", "exec \"$0\" \"$@\" <&-"};
    start.args.insert(start.args.end(), GetParam().args.begin(), GetParam().args.end());
    VtermSession s(start);
    ASSERT_TRUE(s.waitForExit(5000ms)) << "still running with its input closed\n" << s.dump();
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 1) << describeStatus(s.status());
    EXPECT_GE(s.findRow(GetParam().shown), 0) << s.dump();
}

namespace {

struct Paste {
    const char* name;
    std::vector<std::string> chunks;  // as the terminal delivers them, each its own write
};

void PrintTo(const Paste& p, std::ostream* os) { *os << p.name; }

class PastedLines : public ::testing::TestWithParam<Paste> {};

INSTANTIATE_TEST_SUITE_P(LineEnds, PastedLines,
                         ::testing::Values(Paste{"CR_LF", {"00\r\n04\r\n"}}, Paste{"LF", {"00\n04\n"}},
                                           Paste{"CR", {"00\r04\r"}},
                                           Paste{"CR_LF_split_between_CR_and_LF", {"00\r", "\n04\r", "\n"}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// Lines pasted at the first career question (from a Windows editor, or
// tmux send-keys) answer it and the next one, whatever their line ends.
TEST_P(PastedLines, AnswerOneQuestionEach) {
    TestFolder folder;
    fillFolder(folder);
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(atTheFirstCareerQuestion(s)) << s.dump();
    for (const std::string& chunk : GetParam().chunks) {
        s.send(chunk);
        s.pumpFor(100ms);
    }
    ASSERT_TRUE(s.waitForText(" Is this information accurate ?")) << s.dump();
}

namespace {

struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class SignalAtAPrompt : public ::testing::TestWithParam<Ending> {};

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtAPrompt,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGHUP", SIGHUP},
                                           Ending{"SIGINT", SIGINT}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// `kill PID` at a question: the process ends by the signal, the question
// stays as it stood, and the cursor waits at the start of the next row for
// the shell's own line.
TEST_P(SignalAtAPrompt, LeavesTheCursorAtTheStartOfAFreshRow) {
    TestFolder folder;
    fillFolder(folder);
    VtermSession s(folder.path(), "TELVORA.EXE");
    ASSERT_TRUE(atTheFirstCareerQuestion(s)) << s.dump();
    s.send("0");
    s.settle();
    const int promptRow = s.findRow(kLastCareerPrompt);
    ASSERT_GE(promptRow, 0) << s.dump();
    ASSERT_EQ(s.cursor(), std::make_pair(promptRow, static_cast<int>(kLastCareerPrompt.size()) + 1)) << s.dump();

    ::kill(s.pid(), GetParam().signal);
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    EXPECT_TRUE(WIFSIGNALED(*s.status()) && WTERMSIG(*s.status()) == GetParam().signal) << describeStatus(s.status());
    EXPECT_EQ(s.rowTrimmed(promptRow), kLastCareerPrompt + "0") << s.dump();
    EXPECT_EQ(s.cursor(), std::make_pair(promptRow + 1, 0)) << s.dump();
}
