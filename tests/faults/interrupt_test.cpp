// Ctrl+C, a hang-up and a termination request sent to the transfer program
// while it waits at each question of the whole run, and while it commits:
// the terminal comes back as it was, the program ends at once, the old
// career is untouched, and the new one is exactly as it was, with no file
// made (at every question, even after the signature), or exactly the
// transfer's result with its backup (once the commit has begun). The same
// for the other signals that end a program by default (the user signals,
// timers, limits, a real-time signal), at a few questions and in the
// commit.

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

#include <cctype>
#include <iterator>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "career_file.h"
#include "whole_file.h"
#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};
const int kMoreSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN};
const std::vector<int> kEverySignal = [] {
    std::vector<int> all(std::begin(kSignals), std::end(kSignals));
    all.insert(all.end(), std::begin(kMoreSignals), std::end(kMoreSignals));
    return all;
}();
// Longer than any program needs to end after a signal; a handler that
// hangs or a signal left blocked shows as a timeout.
constexpr Ms kPromptExit{2000};

std::string identifier(std::string text) {
    for (char& c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return text;
}

// How every interrupted run must end: promptly, by the signal itself (so
// the shell sees it), with the terminal's modes and colours put back.
void expectEndedBy(ChildProcess& child, int sig, Clock::time_point sent) {
    const std::optional<int> status = child.waitForExit(kPromptExit);
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - sent);
    ASSERT_TRUE(status) << "still running " << kPromptExit.count() << " ms after " << signalName(sig);
    EXPECT_TRUE(killedBy(status, sig)) << describeStatus(status);
    EXPECT_LT(took.count(), 1000) << "the exit took " << took.count() << " ms";
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(coloursReset(child.output()));
}

// --- at every question -----------------------------------------------------

class SignalAtQuestion : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {};

TEST_P(SignalAtQuestion, EndsAtOnceWithTheTerminalRestoredAndOnlyWholeSteps) {
    const auto [sig, question] = GetParam();
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, question));

    const auto sent = Clock::now();
    child.signal(sig);
    expectEndedBy(child, sig, sent);
    // Nothing is made before the commit, not even the backup.
    EXPECT_TRUE(filesAre(folder.path(), kUntouched));
}

std::string signalAtQuestionName(const ::testing::TestParamInfo<std::tuple<int, std::size_t>>& p) {
    return signalName(std::get<0>(p.param)) + "_at_" + identifier(wholeRun()[std::get<1>(p.param)].name);
}

INSTANTIATE_TEST_SUITE_P(WholeRun, SignalAtQuestion,
                         ::testing::Combine(::testing::ValuesIn(kSignals),
                                            ::testing::Range<std::size_t>(0, wholeRun().size())),
                         signalAtQuestionName);

// A typed answer, a question before any write, and one after the first.
INSTANTIATE_TEST_SUITE_P(MoreSignals, SignalAtQuestion,
                         ::testing::Combine(::testing::ValuesIn(kMoreSignals),
                                            ::testing::Values(question("last career"), question("review"),
                                                              question("wingman Kurt Meyer"))),
                         signalAtQuestionName);

// Ctrl+C typed on the terminal, as a player does it: the terminal turns it
// into SIGINT for the program. In the middle of a typed answer, at a Y/N
// question, and typed together with an answer.
struct CtrlCCase {
    const char* name;
    std::size_t question;
    const char* before;  // typed first, at that question
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const CtrlCCase& c, std::ostream* out) { *out << c.name; }

class CtrlCKey : public ::testing::TestWithParam<CtrlCCase> {};

TEST_P(CtrlCKey, EndsTheRunLikeSigint) {
    const CtrlCCase& c = GetParam();
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, c.question));
    const auto sent = Clock::now();
    child.send(std::string(c.before) + "\x03");
    expectEndedBy(child, SIGINT, sent);
    const int state = wholeStateOf(builder::readFile(folder.path() / kNewFile));
    // The last answer typed just before the Ctrl+C may or may not have been
    // read, and the commit made.
    const bool answered = std::string(c.before) == wholeRun()[c.question].keys;
    const bool last = c.question + 1 == wholeRun().size();
    EXPECT_TRUE(state == kUntouched || (answered && last && state == kLogbook)) << "state " << state;
    if (state >= 0) {
        EXPECT_TRUE(filesAre(folder.path(), static_cast<State>(state)));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CtrlCKey,
                         ::testing::Values(CtrlCCase{"InTheFirstNumber", question("last career"), "0"},
                                           CtrlCCase{"AtTheReview", question("review"), ""},
                                           CtrlCCase{"WithTheSignature", question("signature"), "Y"},
                                           CtrlCCase{"WithAWingman", question("wingman Otto Weber"), "Y"},
                                           CtrlCCase{"WithTheLogbook", question("logbook option"), "W"}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- at the moment of the commit -------------------------------------------------

class SignalBehindAnAnswer : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {};

// An answer, and the signal right behind it, at a few distances: the
// signal lands before, during or after what the answer starts, and the new
// career is exactly as it was or, behind the last answer, exactly the
// transfer's result.
TEST_P(SignalBehindAnAnswer, LeavesTheCareerAsItWasOrTheWholeTransfer) {
    const auto [sig, question] = GetParam();
    const bool last = question + 1 == wholeRun().size();
    for (const int delayUs : {0, 100, 400, 1500, 5000}) {
        SCOPED_TRACE("signal " + std::to_string(delayUs) + " us after the answer");
        TestFolder folder;
        writeCareers(folder.path());
        ChildProcess child(transferLaunch(folder.path()));
        ASSERT_TRUE(answerUpTo(child, question));

        child.send(wholeRun()[question].keys);
        if (delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        const auto sent = Clock::now();
        child.signal(sig);
        if (last && child.waitForExit(kPromptExit) && exitedWith(child.status(), 0)) {
            // The commit was done and the farewell shown before the signal came.
            EXPECT_TRUE(child.waitForText(kFarewellMarker, 1, Ms(0)));
            EXPECT_TRUE(terminalRestored(child.modes()));
        } else {
            expectEndedBy(child, sig, sent);
        }

        const int state = wholeStateOf(builder::readFile(folder.path() / kNewFile));
        EXPECT_TRUE(state == kUntouched || (last && state == kLogbook))
            << "the new career is in state " << state << " (-1: none of the whole states)";
        if (state == kUntouched || state == kLogbook) {
            EXPECT_TRUE(filesAre(folder.path(), static_cast<State>(state)));
        }
    }
}

// The commit's first temporary (the new career's bytes) is written under
// strace with a pause after each of the commit's writes, and the signal is
// sent while it stands under its temporary name: the commit is finished
// before the program ends, so the career is the whole transfer, its backup
// the whole career as it was, and no temporary is left.
class SignalDuringTheCommit : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringTheCommit, TheCommitIsCompleted) {
    const int sig = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    writeCareers(folder.path());
    const std::filesystem::path image = folder.path() / (temporaryStem(kBackupFile) + ".tmp");
    Launch launch = transferLaunch(folder.path());
    launch.wrapper = {*strace, "-qq",
                      "-o",    "/dev/null",
                      "-e",    "trace=" + kWriteCall,
                      "-e",    "inject=" + kWriteCall + ":delay_exit=150000"};
    ChildProcess child(launch);
    const std::size_t last = wholeRun().size() - 1;
    ASSERT_TRUE(answerUpTo(child, last));
    child.send(wholeRun()[last].keys);
    const auto deadline = Clock::now() + Ms(5000);
    std::error_code ec;
    while (Clock::now() < deadline && !std::filesystem::exists(image, ec)) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(std::filesystem::exists(image, ec)) << "no temporary was being written";
    ASSERT_FALSE(std::filesystem::exists(folder.path() / kBackupFile, ec)) << "the backup was there before the commit";
    child.signal(sig);
    const std::optional<int> status = child.waitForExit(kPromptExit + Ms(1000));
    ASSERT_TRUE(status) << "still running after " << signalName(sig);
    EXPECT_TRUE(killedBy(status, sig)) << describeStatus(status);
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(filesAre(folder.path(), kLogbook));
}

// --- at the moment of the final restore ---------------------------------------

// Under strace every ioctl is followed by a pause, and a continue signal is
// sent as soon as the final restore has put the modes back, before the
// program ends: its handler must not put raw mode back on the terminal the
// player gets.
TEST(SignalDuringTheFinalRestore, SigcontLeavesTheTerminalRestored) {
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    const std::size_t last = wholeRun().size() - 1;
    bool during = false;
    for (const int pauseMs : {200, 600, 1500}) {
        TestFolder folder;
        writeCareers(folder.path());
        Launch launch = transferLaunch(folder.path());
        launch.wrapper = {*strace, "-qq",         "-o", "/dev/null",
                          "-e",    "trace=ioctl", "-e", "inject=ioctl:delay_exit=" + std::to_string(pauseMs * 1000)};
        ChildProcess child(launch);
        ASSERT_TRUE(answerUpTo(child, last));
        child.send(wholeRun()[last].keys);
        ASSERT_TRUE(child.waitForText(kFarewellMarker, 1, Ms(8000))) << child.plainOutput();
        const auto deadline = Clock::now() + Ms(8000);
        while (Clock::now() < deadline && child.running() && !terminalRestored(child.modes())) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Whether the signal really came while the program was still ending.
        during = child.running();
        child.signal(SIGCONT);
        const std::optional<int> status = child.waitForExit(Ms(8000));
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status);
        EXPECT_TRUE(terminalRestored(child.modes()));
        EXPECT_TRUE(coloursReset(child.output()));
        if (during) break;
    }
    EXPECT_TRUE(during) << "the program had ended before the signal every time: it did not test the restore";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheCommit, ::testing::ValuesIn(kEverySignal),
                         [](const auto& p) { return signalName(p.param); });

// The signature, a wingman, and the last answer, which starts the commit.
INSTANTIATE_TEST_SUITE_P(Answers, SignalBehindAnAnswer,
                         ::testing::Combine(::testing::ValuesIn(kEverySignal),
                                            ::testing::Values(question("signature"), question("wingman Kurt Meyer"),
                                                              wholeRun().size() - 1)),
                         [](const auto& p) {
                             return signalName(std::get<0>(p.param)) + "_at_" +
                                    identifier(wholeRun()[std::get<1>(p.param)].name);
                         });

}  // namespace
}  // namespace faults
