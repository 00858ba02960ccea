// The player's input ends part way through a whole run: a pipe closed after
// the first N keys, for every N, and a terminal that hangs up. The program
// ends promptly and without spinning, the old career untouched and the new
// one in the whole state the keys before the end have made.

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

#include <chrono>
#include <string>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;

// A program that polls a closed input without pause burns a core; one that
// ends on the first end of input uses a few milliseconds.
constexpr std::chrono::milliseconds kCpuBudget{300};

class InputEndsAfterKeys : public ::testing::TestWithParam<std::size_t> {};

TEST_P(InputEndsAfterKeys, ThroughAPipeTheProgramEndsPromptlyInAWholeState) {
    const std::size_t keys = GetParam();
    const std::string all = wholeRunKeys();
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path(), /*pty=*/false));
    child.send(all.substr(0, keys));
    const auto closed = Clock::now();
    child.closeInput();

    const std::optional<int> status = child.waitForExit(Ms(3000));
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - closed);
    ASSERT_TRUE(status) << "still running 3 s after the input ended";
    EXPECT_LT(took.count(), 1500);
    EXPECT_LT(child.cpuTime(), kCpuBudget) << "busy after the end of the input";
    if (keys == all.size()) {
        EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status);
        EXPECT_NE(child.plainOutput().find(kFarewellMarker), std::string::npos);
    } else {
        EXPECT_TRUE(exitedWith(status, 1)) << describeStatus(status);
        EXPECT_EQ(child.plainOutput().find(kFarewellMarker), std::string::npos);
    }
    EXPECT_TRUE(filesAre(folder.path(), stateAfterKeys(keys)));
}

INSTANTIATE_TEST_SUITE_P(EveryN, InputEndsAfterKeys, ::testing::Range<std::size_t>(0, wholeRunKeys().size() + 1),
                         [](const auto& p) { return "after_" + std::to_string(p.param) + "_keys"; });

// The terminal goes away while a question waits (the pty's other side is
// closed, as when the window is closed): the hang-up ends the program, and
// the career is exactly as it was, with no file made.
struct HangUp {
    std::size_t question;
    std::string typed;  // part of the answer already typed
};

std::string nameOf(const HangUp& c) {
    return "at_question_" + std::to_string(c.question) + (c.typed.empty() ? "" : "_in_the_answer");
}
void PrintTo(const HangUp& c, std::ostream* out) { *out << nameOf(c); }

class TerminalHangsUp : public ::testing::TestWithParam<HangUp> {};

TEST_P(TerminalHangsUp, AtAQuestionEndsTheProgramInAWholeState) {
    const std::size_t question = GetParam().question;
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, question));
    if (!GetParam().typed.empty()) {
        child.send(GetParam().typed);
        ASSERT_TRUE(child.waitUntilWaiting());
    }
    const auto closed = Clock::now();
    child.closeInput();

    const std::optional<int> status = child.waitForExit(Ms(3000));
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - closed);
    ASSERT_TRUE(status) << "still running 3 s after the hang-up";
    EXPECT_LT(took.count(), 1500);
    EXPECT_LT(child.cpuTime(), kCpuBudget) << "busy after the hang-up";
    EXPECT_TRUE(killedBy(status, SIGHUP) || exitedWith(status, 1)) << describeStatus(status);
    EXPECT_TRUE(filesAre(folder.path(), kUntouched));
}

// In the middle of a typed answer, at the review, and at each question
// after the signature.
INSTANTIATE_TEST_SUITE_P(SomeQuestions, TerminalHangsUp,
                         ::testing::Values(HangUp{1, "0"}, HangUp{2, ""}, HangUp{6, ""}, HangUp{7, ""}, HangUp{8, ""},
                                           HangUp{9, ""}, HangUp{10, ""}),
                         [](const auto& p) { return nameOf(p.param); });

// A hang-up with keys typed ahead still unread: whatever the program had
// read, it stops in a whole state.
TEST(TerminalHangsUp, WithKeysStillUnreadLeavesAWholeState) {
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(answerUpTo(child, question("signature")));
    child.send(runScript().keysFrom("signature"));
    child.closeInput();
    const std::optional<int> status = child.waitForExit(Ms(3000));
    ASSERT_TRUE(status) << "still running 3 s after the hang-up";
    const int state = wholeStateOf(builder::readFile(folder.path() / kNewFile));
    ASSERT_GE(state, 0) << "the new career is in none of the whole states";
    EXPECT_TRUE(filesAre(folder.path(), static_cast<State>(state)));
}

}  // namespace
}  // namespace faults
