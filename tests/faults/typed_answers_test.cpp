// Typed answers no player should type: career numbers shaped like paths,
// a line of 10,000 characters, control characters and bytes above 127 in a
// line, Backspace with nothing typed yet. Nothing crashes, no file is made
// or changed outside what the run may touch, and each is refused the way
// its question refuses a wrong answer.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"
#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "test_folder.h"
#include "transfer.h"
#include "transfer_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Every file and folder under `root`, by its path from there.
std::map<std::string, Bytes> treeOf(const fs::path& root) {
    std::map<std::string, Bytes> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            tree[name] = Bytes{'<', 'd', 'i', 'r', '>'};
        } else {
            tree[name] = builder::readFile(e.path());
        }
    }
    return tree;
}

// A scripted player for an in-process run: one answer per wait, in order;
// the input ends after the last.
struct InProcessRun {
    MemoryTerminal terminal;
    Console console{terminal};
    std::vector<std::string> screens;

    std::string run(std::vector<std::string> answers) {
        terminal.onIdle = [this, answers = std::move(answers)] {
            screens.push_back(terminal.dump());
            if (screens.size() <= answers.size()) terminal.type(answers[screens.size() - 1]);
        };
        try {
            const Outcome outcome = runTransfer(console);
            if (outcome == Outcome::startSelector()) return "selector";
            if (outcome == Outcome::end(0)) return "farewell";
            return "another outcome";
        } catch (const InputEnded&) {
            return "input ended";
        } catch (const PlatformError& e) {
            return std::string("failure: ") + e.what();
        }
    }
};

// --- career numbers shaped like paths -------------------------------------

struct PathSlot {
    const char* name;
    const char* slot;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const PathSlot& c, std::ostream* out) { *out << c.name; }

class PathLikeSlot : public ::testing::TestWithParam<PathSlot> {};

// The savedata folder is laid with traps: for each slot, a career (and a
// folder for a backup) where the path it forms would lead, inside the
// folder and outside it. The slot names no career of the folder: the run
// goes back to the selector and nothing anywhere is made or changed.
TEST_P(PathLikeSlot, NamesNoFileAndTouchesNothing) {
    const std::string slot = GetParam().slot;
    TestFolder root;
    const fs::path save = root.path() / "save";
    fs::create_directories(save);
    writeCareers(save);
    const Bytes trap = careers().newBytes;
    for (const char* dir : {"Career..", "Backup..", "Careera", "Backupa", "Career", "Backup"}) {
        fs::create_directories(save / dir);
    }
    builder::writeFile(save / "Career.." / "x.sve", trap);  // ../x
    builder::writeFile(save / "Careera" / "b.sve", trap);   // a/b
    builder::writeFile(save / "CareerC:x.sve", trap);       // C:x, a plain name here
    builder::writeFile(save / "Careera\\b.sve", trap);      // a\b, a plain name here
    builder::writeFile(root.path() / "x.sve", trap);        // /../../x, outside the folder
    const auto before = treeOf(root.path());

    for (const bool asNew : {true, false}) {
        SCOPED_TRACE(asNew ? "as the next career" : "as the last career");
        fs::current_path(save);
        InProcessRun run;
        const std::string ending = run.run(
            runScript().with(asNew ? "next career" : "last career", slot + "\r").answers());
        fs::current_path(root.path());
        EXPECT_EQ(ending, "selector") << run.terminal.dump();

        // Not even the real next career's backup is made: the run changes nothing.
        EXPECT_EQ(treeOf(root.path()), before) << "a file was made or changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, PathLikeSlot,
                         ::testing::Values(PathSlot{"Parent", "../x"}, PathSlot{"Subfolder", "a/b"},
                                           PathSlot{"Drive", "C:x"}, PathSlot{"Backslash", "a\\b"},
                                           PathSlot{"OutOfTheFolder", "/../../x"}, PathSlot{"Dot", "."},
                                           PathSlot{"DotDot", ".."}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- lines no keyboard types ------------------------------------------------

// The rows of the screen that hold `text`.
int rowsHolding(const std::string& dump, const std::string& text) {
    int n = 0;
    std::string row;
    for (const char c : dump) {
        if (c != '\n') {
            row += c;
            continue;
        }
        if (row.find(text) != std::string::npos) ++n;
        row.clear();
    }
    return n;
}

// Control characters, bytes above 127 and Backspace before anything is
// typed, at both career numbers: they are not part of the line, the prompt
// stays as it was, and the run goes on to a whole transfer.
TEST(OddKeysInALine, AreLeftOutAndTheRunGoesOn) {
    TestFolder folder;
    writeCareers(folder.path());
    InProcessRun run;
    std::string odd;
    for (int c = 1; c < 32; ++c) {
        if (c != 8 && c != 10 && c != 13) odd += static_cast<char>(c);
    }
    for (int c = 128; c < 256; c += 7) odd += static_cast<char>(c);
    const std::string backspaces = "\b\b\x7f\b";
    std::vector<std::string> answers = {backspaces + "0" + odd + "1\r", backspaces + odd +
                                                                            "0\x80\xff"
                                                                            "2" +
                                                                            odd + "\r"};
    for (std::size_t q = question("review"); q < wholeRun().size(); ++q) answers.push_back(wholeRun()[q].keys);
    EXPECT_EQ(run.run(answers), "farewell") << run.terminal.dump();

    ASSERT_GE(run.screens.size(), 3u);
    // The prompt is whole, and the line after it holds the digits only.
    const std::vector<std::string> rows = rowsOf(run.screens[1]);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "                       for the last 'BRELUN career', if any)   Your choice ? 01"),
              rows.end())
        << run.screens[1];
    EXPECT_TRUE(filesAre(folder.path(), kLogbook));
}

TEST(LongLine, AtACareerNumberIsCutAtTheLongestLineAndNamesNoCareer) {
    TestFolder folder;
    writeCareers(folder.path());
    InProcessRun run;
    const std::string ending = run.run(runScript().with("last career", std::string(10000, '7') + "\r").answers());
    EXPECT_EQ(ending, "selector") << run.terminal.dump();
    ASSERT_GE(run.screens.size(), 2u);
    // The echo stopped at the longest line: 255 digits after the prompt.
    const std::string& screen = run.screens[1];
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '7'), static_cast<long>(kMaxLineLength)) << screen;
    EXPECT_TRUE(filesAre(folder.path(), kUntouched));
}

// The number of missions to keep typed as 10,000 nines: too large for any
// count, so the question is asked again; the answer after it is taken.
// Ten thousand digits are a number beyond the count: the logbook's opening
// screen comes back without a word, as for any number out of range, and
// the player chooses again.
TEST(LongLine, AtTheNumberOfMissionsIsANumberBeyondTheCount) {
    TestFolder folder;
    writeCareers(folder.path());
    InProcessRun run;
    const script::Script twice = runScript()
                                     .with("logbook option", "F")
                                     .with("how many", std::string(10000, '9') + "\r")
                                     .with("logbook option 2", "F")
                                     .with("how many 2", "2\r");
    const std::vector<std::string> answers = twice.answers();
    EXPECT_EQ(run.run(answers), "farewell") << run.terminal.dump();
    ASSERT_EQ(run.screens.size(), answers.size());
    const std::string& afterDigits = run.screens[twice.indexOf("logbook 2")];
    EXPECT_EQ(rowsHolding(afterDigits, "Redo from start"), 0) << afterDigits;
    EXPECT_EQ(rowsHolding(afterDigits, "one last thing"), 1) << afterDigits;

    // The two newest of the five missions, as the layout has them.
    using namespace layout;
    const Bytes& o = careers().oldBytes;
    Bytes expected = careers().states[kSecondWingman];  // the wingmen, then the logbook
    const Offset dropped = o[logbook_count.offset] - 2;
    expected[logbook_lead.offset + 1] = o[logbook_lead.offset + 1 + kLogbookSlotSize * dropped];
    expected[logbook_count.offset] = 2;
    for (Offset slot = 0; slot + dropped < kLogbookSlots; ++slot) {
        std::copy_n(o.begin() + logbookSlot(slot + dropped).offset, kLogbookSlotSize,
                    expected.begin() + logbookSlot(slot).offset);
    }
    const Bytes actual = builder::readFile(folder.path() / kNewFile);
    EXPECT_EQ(actual, expected) << firstDifference(expected, actual);
    EXPECT_EQ(builder::readFile(folder.path() / kOldFile), careers().oldBytes);
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{kRecordFile, kBackupFile, kOldFile, kNewFile}));
}

// --- the same through a real terminal -----------------------------------------

// The real key decoder sees the bytes: control characters (not the ones the
// terminal itself turns into signals or flow control), bytes above 127 and
// a UTF-8 letter, an Escape before a high byte, Backspace at the start, then
// a 10,000-character line wiped with more Backspaces than it holds.
TEST(OddKeysOnATerminal, AreLeftOutAndTheWholeRunStillWorks) {
    TestFolder folder;
    writeCareers(folder.path());
    ChildProcess child(transferLaunch(folder.path()));
    ASSERT_TRUE(child.waitUntilWaiting());

    std::string odd;
    for (const int c : {1, 2, 4, 5, 6, 7, 11, 12, 14, 15, 16, 18, 20, 21, 22, 23, 24, 25, 29, 30, 31}) {
        odd += static_cast<char>(c);
    }
    odd += "\xc3\xa9\x80\xfe\xff\x1b\x81";
    child.send("\x7f\b0" + odd + "1\r");
    ASSERT_TRUE(child.waitForText("Your choice ? ", 2)) << child.plainOutput();
    ASSERT_TRUE(child.waitUntilWaiting());
    for (int chunk = 0; chunk < 10; ++chunk) {
        child.send(std::string(1000, 'Z'));
        ASSERT_TRUE(child.waitUntilWaiting());
    }
    child.send(std::string(300, '\x7f') + "02\r");
    ASSERT_TRUE(answerUpTo(child, wholeRun().size(), question("review")));
    const std::optional<int> status = child.waitForExit(Ms(5000));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.plainOutput();
    EXPECT_NE(child.plainOutput().find(kFarewellMarker), std::string::npos);
    EXPECT_LE(countOf(child.plainOutput(), "Z"), static_cast<int>(kMaxLineLength));
    EXPECT_TRUE(terminalRestored(child.modes()));
    EXPECT_TRUE(filesAre(folder.path(), kLogbook));
}

}  // namespace
}  // namespace faults
