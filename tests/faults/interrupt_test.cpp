// Ctrl+C, a hang-up and a termination request sent to the transfer program
// while it waits at each question of the whole run, and while it makes
// each write step: the terminal comes back as it was, the program ends at
// once, the old career is untouched and the new one holds whole steps only.
// The same for the other signals that end a program by default (the user
// signals, timers, limits, a real-time signal), at a few questions and in
// every write step.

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
    // The backup is made once the second career number is in.
    EXPECT_TRUE(filesAre(folder.path(), wholeRun()[question].whileWaiting, question >= faults::question("review")));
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
// question, and typed together with the answer that starts a write step.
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
    const State waiting = wholeRun()[c.question].whileWaiting;
    const int state = wholeStateOf(builder::readFile(folder.path() / kNewFile));
    // An answer typed just before the Ctrl+C may or may not have been read.
    const bool answered = std::string(c.before) == wholeRun()[c.question].keys;
    EXPECT_TRUE(state == waiting || (answered && state == waiting + 1)) << "state " << state;
    if (state >= 0) {
        EXPECT_TRUE(filesAre(folder.path(), static_cast<State>(state), c.question >= faults::question("review")));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CtrlCKey,
                         ::testing::Values(CtrlCCase{"InTheFirstNumber", question("last career"), "0"},
                                           CtrlCCase{"AtTheReview", question("review"), ""},
                                           CtrlCCase{"WithTheSignature", question("signature"), "Y"},
                                           CtrlCCase{"WithAWingman", question("wingman Otto Weber"), "Y"},
                                           CtrlCCase{"WithTheLogbook", question("logbook option"), "W"}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- at the moment of a write step -------------------------------------------

class SignalDuringStep : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {};

// The answer that starts the step, and the signal right behind it, at a few
// distances: the signal lands before, during or after the step's writes,
// and the new career is always one of the two whole states around it.
TEST_P(SignalDuringStep, RightBehindTheAnswerLeavesAWholeState) {
    const auto [sig, stepIndex] = GetParam();
    const StepQuestion& step = stepQuestions()[stepIndex];
    for (const int delayUs : {0, 100, 400, 1500, 5000}) {
        SCOPED_TRACE("signal " + std::to_string(delayUs) + " us after the answer");
        TestFolder folder;
        writeCareers(folder.path());
        ChildProcess child(transferLaunch(folder.path()));
        ASSERT_TRUE(answerUpTo(child, step.question));

        child.send(wholeRun()[step.question].keys);
        if (delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        const auto sent = Clock::now();
        child.signal(sig);
        if (step.after == kLogbook && child.waitForExit(kPromptExit) && exitedWith(child.status(), 0)) {
            // The last step was done and the farewell shown before the signal came.
            EXPECT_TRUE(child.waitForText(kFarewellMarker, 1, Ms(0)));
            EXPECT_TRUE(terminalRestored(child.modes()));
        } else {
            expectEndedBy(child, sig, sent);
        }

        const int state = wholeStateOf(builder::readFile(folder.path() / kNewFile));
        EXPECT_TRUE(state == step.before || state == step.after)
            << "the new career is in state " << state << " (-1: none of the whole states)";
        if (state == step.before || state == step.after) {
            EXPECT_TRUE(filesAre(folder.path(), static_cast<State>(state), true));
        }
    }
}

// Under strace every write to the new career is followed by a pause, and
// the signal is sent as soon as the first write of the step is on disk:
// it arrives in the middle of the step, which must still be completed.
TEST_P(SignalDuringStep, AfterTheStepsFirstWriteUnderSlowedWritesTheStepIsCompleted) {
    const auto [sig, stepIndex] = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    const StepQuestion& step = stepQuestions()[stepIndex];
    const std::size_t writes = writesInStep(step.after);

    // On a loaded machine the test may look at the file only after the
    // whole step is on disk; it tries again with longer pauses, so that a
    // busy machine cannot turn the check into a no-op nor a false failure.
    bool between = false;
    for (const int pauseMs : {100, 400, 1200}) {
        TestFolder folder;
        writeCareers(folder.path());
        Launch launch = transferLaunch(folder.path());
        // Only the step's own writes are slowed, from its first on.
        std::size_t first = 1;
        for (State s = kSigned; s < step.after; s = static_cast<State>(s + 1)) first += writesInStep(s);
        launch.wrapper = straceOnNewCareer(*strace, folder.path(),
                                           {"-e", "trace=" + kWriteCall, "-e",
                                            "inject=" + kWriteCall + ":delay_exit=" + std::to_string(pauseMs * 1000) +
                                                ":when=" + std::to_string(first) + "+"});
        ChildProcess child(launch);
        ASSERT_TRUE(answerUpTo(child, step.question));

        const Bytes& before = careers().states[step.before];
        const Bytes& after = careers().states[step.after];
        child.send(wholeRun()[step.question].keys);
        ASSERT_TRUE(waitUntilChanged(folder.path() / kNewFile, before, child)) << "the step wrote nothing";
        child.signal(sig);
        // Whether the signal really came between two writes of the step.
        between = writes <= 1 || builder::readFile(folder.path() / kNewFile) != after;

        const std::optional<int> status = child.waitForExit(kPromptExit + Ms(pauseMs * static_cast<int>(writes)));
        ASSERT_TRUE(status) << "still running after " << signalName(sig);
        // A step of one write has no "between": on a loaded machine the
        // signal may come only once the run has ended by itself. That tests
        // nothing, so it is tried again with a longer pause.
        if (writes <= 1 && exitedWith(status, 0) && pauseMs != 1200) continue;
        EXPECT_TRUE(killedBy(status, sig)) << describeStatus(status);
        EXPECT_TRUE(terminalRestored(child.modes()));
        EXPECT_TRUE(filesAre(folder.path(), step.after, true));
        if (between) break;
    }
    EXPECT_TRUE(between) << "the whole step was on disk before the signal every time: it did not test the step";
}

// The backup's copy is written under strace with a pause after its write,
// and the signal is sent while that copy stands under its temporary name:
// the backup is finished before the program ends, so the backup's name
// holds the whole career as it was and no temporary copy is left.
class SignalDuringBackup : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringBackup, LeavesNoPartialBackup) {
    const int sig = GetParam();
    const std::optional<std::string> strace = usableStrace();
    if (!strace) GTEST_SKIP() << "strace is not available or may not trace here";
    TestFolder folder;
    writeCareers(folder.path());
    const std::filesystem::path copy = folder.path() / (temporaryStem(kBackupFile) + ".tmp");
    Launch launch = transferLaunch(folder.path());
    launch.wrapper = {*strace, "-qq",
                      "-o",    "/dev/null",
                      "-P",    copy.string(),
                      "-e",    "trace=" + kWriteCall,
                      "-e",    "inject=" + kWriteCall + ":delay_exit=300000"};
    ChildProcess child(launch);
    ASSERT_TRUE(answerUpTo(child, question("next career")));
    child.send(runScript()["next career"].answer);
    const auto deadline = Clock::now() + Ms(5000);
    std::error_code ec;
    while (Clock::now() < deadline && !std::filesystem::exists(copy, ec)) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(std::filesystem::exists(copy, ec)) << "no copy was being written";
    ASSERT_FALSE(std::filesystem::exists(folder.path() / kBackupFile, ec)) << "the backup was there before its copy";
    child.signal(sig);
    const std::optional<int> status = child.waitForExit(kPromptExit);
    ASSERT_TRUE(status) << "still running after " << signalName(sig);
    EXPECT_TRUE(killedBy(status, sig)) << describeStatus(status);
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(filesAre(folder.path(), kUntouched, true));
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

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringBackup, ::testing::ValuesIn(kEverySignal),
                         [](const auto& p) { return signalName(p.param); });

INSTANTIATE_TEST_SUITE_P(WriteSteps, SignalDuringStep,
                         ::testing::Combine(::testing::ValuesIn(kEverySignal),
                                            ::testing::Range<std::size_t>(0, stepQuestions().size())),
                         [](const auto& p) {
                             return signalName(std::get<0>(p.param)) + "_at_" +
                                    identifier(wholeRun()[stepQuestions()[std::get<1>(p.param)].question].name);
                         });

}  // namespace
}  // namespace faults
