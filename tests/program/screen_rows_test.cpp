// Every screen of both programs fits the smallest window they run in,
// kNeededRows (24) rows: each screen is driven in process on the in-memory
// terminal, and at each of its questions (and at the end of a run) the rows
// shown since the screen was last cleared are counted, the row the cursor
// waits on included. The transfer program's first questions stand under
// the selector's listing, which it takes over as it does after the exec.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "career_builder.h"
#include "console.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "run_script.h"
#include "screen.h"
#include "script_player.h"
#include "selector.h"
#include "test_folder.h"
#include "transfer.h"

namespace {

::testing::AssertionResult fits(const Console& console, const std::string& where) {
    const std::size_t rows = console.screen().rows().size();
    if (rows <= static_cast<std::size_t>(kNeededRows)) return ::testing::AssertionSuccess();
    std::string shown;
    for (const ScreenRow& row : console.screen().rows()) shown += row.text + "\n";
    return ::testing::AssertionFailure() << where << ": " << rows << " rows since the screen was cleared:\n" << shown;
}

// The longest texts a career shows: a unit of 24 characters on each line.
builder::Career career(const std::string& pilot, std::uint32_t seed, std::uint8_t side, bool addon = false) {
    builder::Career c;
    c.seed = seed;
    c.side = side;
    c.addon = addon;
    c.unit_line1 = "Jagdgeschwader 26 Schlag";
    c.unit_line2 = "II. Gruppe, 5. Staffel x";
    c.roster.push_back(builder::pilot(pilot, 0, 4, 140, 12, 900, 1));
    return c;
}

// An Axis career with three pilots who may go and a logbook of twelve
// missions, into a British career of the add-on campaign: every question
// of the transfer is asked.
builder::Career oldCareer() {
    builder::Career c = career("Hans Brandt", 3, 0);
    c.roster.push_back(builder::pilot("Kurt Meyer", 0xC8, 1, 31, 4));
    c.roster.push_back(builder::pilot("Otto Weber", 0x48, 2, 12, 3));
    c.roster.push_back(builder::pilot("Paul Klein", 0xC8, 3, 140, 12));
    c.roster = builder::squadron(std::move(c.roster));
    c.logbook_count = 12;
    return c;
}
builder::Career newCareer() { return career("New Guy", 4, 1, true); }

// The most careers the listing shows with the transfer program's two
// questions below it in 24 rows: 14 numbered ones and the add-on's, whose
// note takes two rows more.
void writeFolder(const TestFolder& folder) {
    folder.write("Career00.sve", oldCareer());
    folder.write("CareerXX.sve", newCareer());
    for (int slot = 1; slot <= 13; ++slot) {
        const std::string number = (slot < 10 ? "0" : "") + std::to_string(slot);
        folder.write("Career" + number + ".sve", career("Pilot " + number, static_cast<std::uint32_t>(10 + slot), 2));
    }
}

script::Pair careers() { return script::pair("00", oldCareer(), "XX", newCareer()); }

// The title and the listing of the current folder, S typed at the title;
// the screen the selector hands over.
std::string selectorScreens() {
    MemoryTerminal terminal;
    Console console(terminal);
    terminal.onIdle = [&] {
        EXPECT_TRUE(fits(console, "the title"));
        if (terminal.waits() == 1) terminal.type(script::Script(careers(), script::From::Title)["start"].answer);
    };
    EXPECT_EQ(runSelector(console), Outcome::startTransfer()) << terminal.dump();
    return console.screen().handOverText();
}

// The transfer program over the screen the selector left, answered by
// `run`, to the farewell.
void transferScreens(const std::string& handedOver, const script::Script& run) {
    MemoryTerminal terminal;
    Console console(terminal);
    console.takeOverScreen(handedOver);
    ScriptPlayer player(terminal, run);
    player.atQuestion = [&](const script::Question& q) { EXPECT_TRUE(fits(console, "at \"" + q.name + "\"")); };
    EXPECT_EQ(runTransfer(console), Outcome::end(0)) << terminal.dump();
    EXPECT_TRUE(player.playedThrough());
    EXPECT_TRUE(fits(console, "the farewell"));
}

// The ways through the logbook's questions, each to the farewell.
struct Way {
    const char* name;
    script::Script run;
};
void PrintTo(const Way& w, std::ostream* out) { *out << w.name; }

class ScreenRows : public ::testing::TestWithParam<Way> {};

}  // namespace

TEST_P(ScreenRows, EachScreenOfAWholeRunFitsTheSmallestWindow) {
    TestFolder folder;
    writeFolder(folder);
    transferScreens(selectorScreens(), GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(
    Logbook, ScreenRows,
    ::testing::Values(Way{"Whole", script::Script(careers())},
                      Way{"NewestMissions", script::Script(careers()).with("logbook option", "F")},
                      Way{"ErasedAfterAWordOfDoubt",
                          script::Script(careers()).with("logbook", "N").with("erase", "N").with("logbook 2", "N")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ScreenRowsOfTheSelector, AFolderWithoutCareers) {
    TestFolder folder;
    MemoryTerminal terminal;
    Console console(terminal);
    terminal.onIdle = [&] {
        if (terminal.waits() == 1) terminal.type("S");
    };
    EXPECT_EQ(runSelector(console), Outcome::end(0)) << terminal.dump();
    EXPECT_NE(terminal.dump().find("Found no career files"), std::string::npos) << terminal.dump();
    EXPECT_TRUE(fits(console, "the note of no careers"));
}

namespace {

// The in-memory screen in a window of a known size.
class SizedTerminal : public MemoryTerminal {
public:
    std::optional<WindowSize> windowSize() override { return WindowSize{kNeededColumns, kNeededRows}; }
};

}  // namespace

// The restore's pages are laid out to the window: in one of 24 rows, with
// more backups than a page holds, each page and its question fit, after
// answers refused too.
TEST(ScreenRowsOfTheSelector, TheRestoresPagesInTheSmallestWindow) {
    TestFolder folder;
    folder.write("Career05.sve", career("Hans Brandt", 3, 0));
    for (int k = 1; k <= 30; ++k) folder.write("Backup05.sve." + std::to_string(k), career("Kurt Meyer", 4 + k, 0));
    SizedTerminal terminal;
    Console console(terminal);
    const std::vector<std::string> keys = {"+\r", "0\r", "31\r", "x\r", "1,2\r", "-1\r", "+\r", "\r"};
    terminal.onIdle = [&] {
        EXPECT_TRUE(fits(console, "wait " + std::to_string(terminal.waits())));
        if (terminal.waits() <= static_cast<int>(keys.size())) terminal.type(keys[terminal.waits() - 1]);
    };
    EXPECT_EQ(runRestore(console, "05"), Outcome::end(0)) << terminal.dump();
    EXPECT_EQ(terminal.waits(), static_cast<int>(keys.size())) << terminal.dump();
}
