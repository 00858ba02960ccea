// Ctrl+C, a hang-up and a termination request sent to the transfer program
// while it waits at each question of the whole run, and while it makes
// each write step: the terminal comes back as it was, the program ends at
// once, the old career is untouched and the new one holds whole steps only.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};
// Longer than any program needs to end after a signal; a handler that
// hangs or a signal left blocked shows as a timeout.
constexpr Ms kPromptExit{2000};

std::string identifier(std::string text) {
    for (char& c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return text;
}

// What every interrupted run must leave: the program ended by the signal
// itself (after putting the terminal back), and the files in `state`.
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
    EXPECT_TRUE(filesAre(folder.path(), wholeRun()[question].whileWaiting, question >= 2));
}

INSTANTIATE_TEST_SUITE_P(
    WholeRun, SignalAtQuestion,
    ::testing::Combine(::testing::ValuesIn(kSignals), ::testing::Range<std::size_t>(0, 11)),
    [](const auto& p) {
        return signalName(std::get<0>(p.param)) + "_at_" + identifier(wholeRun()[std::get<1>(p.param)].name);
    });

TEST(SignalAtQuestion, TheRunCoversEveryQuestion) {
    // The table above walks questions 0..10: it must be the whole run.
    ASSERT_EQ(wholeRun().size(), 11u);
}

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

    TestFolder folder;
    writeCareers(folder.path());
    Launch launch = transferLaunch(folder.path());
    launch.wrapper = straceOnNewCareer(*strace, folder.path(), {"-e", "trace=write", "-e", "inject=write:delay_exit=40000"});
    ChildProcess child(launch);
    ASSERT_TRUE(answerUpTo(child, step.question));

    const Bytes& before = careers().states[step.before];
    const Bytes& after = careers().states[step.after];
    child.send(wholeRun()[step.question].keys);
    ASSERT_TRUE(waitUntilChanged(folder.path() / kNewFile, before, child)) << "the step wrote nothing";
    child.signal(sig);
    const Bytes seen = builder::readFile(folder.path() / kNewFile);
    const std::size_t writes = writesInStep(step.after);
    if (writes > 1) {
        // The signal really came between two writes of the step.
        EXPECT_NE(seen, after) << "the whole step was on disk before the signal: it did not test the step";
    }

    const std::optional<int> status = child.waitForExit(kPromptExit);
    ASSERT_TRUE(status) << "still running after " << signalName(sig);
    EXPECT_TRUE(killedBy(status, sig)) << describeStatus(status);
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(filesAre(folder.path(), step.after, true));
}

INSTANTIATE_TEST_SUITE_P(
    WriteSteps, SignalDuringStep,
    ::testing::Combine(::testing::ValuesIn(kSignals), ::testing::Range<std::size_t>(0, 4)),
    [](const auto& p) {
        return signalName(std::get<0>(p.param)) + "_at_" +
               identifier(wholeRun()[stepQuestions()[std::get<1>(p.param)].question].name);
    });

}  // namespace
}  // namespace faults
