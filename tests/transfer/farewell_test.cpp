// The farewell screen: the player's old rank in the words of the new side,
// the 20-character name, and the signature line.

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>

#include "console.h"
#include "memory_terminal.h"
#include "system_disk.h"
#include "transfer.h"

namespace {

struct FarewellCase {
    const char* name;
    Side newSide;
    std::uint8_t rank;
    const char* pilot;  // exactly 20 characters
    const char* greeting;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const FarewellCase& c, std::ostream* out) { *out << c.name; }

class FarewellTest : public ::testing::TestWithParam<FarewellCase> {};

TEST_P(FarewellTest, GreetsByNewSideRankAndNameThenSigns) {
    const FarewellCase& c = GetParam();
    MemoryTerminal terminal;
    Console console(terminal);
    TransferRun run{console, systemDisk(), TransferState{}};
    run.state.old_side = Side::Axis;
    run.state.old_side_text = "Axis";
    run.state.new_side = c.newSide;
    run.state.new_side_text = sideText(c.newSide);
    run.state.service_record.name = c.pilot;
    run.state.service_record.rank = c.rank;

    // Whatever the screen held goes, and the colour left behind is no matter.
    console.setColour(colour::kYellow);
    for (int i = 0; i < 30; ++i) console.printLine("leftover leftover leftover");

    EXPECT_EQ(sayFarewell(run), Outcome::end(0));

    const std::string greeting = c.greeting;
    EXPECT_EQ(terminal.row(2), greeting + std::string(80 - greeting.size(), ' ')) << terminal.dump();
    for (int col = 0; col < static_cast<int>(greeting.size()); ++col) {
        EXPECT_EQ(terminal.colourAt(2, col), 7) << "column " << col;
    }
    EXPECT_EQ(terminal.rowTrimmed(0), "");
    EXPECT_EQ(terminal.rowTrimmed(1), "");
    EXPECT_EQ(terminal.rowTrimmed(3), "");
    EXPECT_EQ(terminal.rowTrimmed(4), "     ... and check your six !");
    for (int r = 5; r <= 19; ++r) EXPECT_EQ(terminal.rowTrimmed(r), "") << "row " << r;

    const std::string signature = " " + std::string(53, '_') + "  " + kSignatureText;
    EXPECT_EQ(terminal.rowTrimmed(20), signature);
    for (int col = 0; col < static_cast<int>(signature.size()); ++col) {
        EXPECT_EQ(terminal.colourAt(20, col), 2) << "column " << col;
    }
    EXPECT_EQ(terminal.rowTrimmed(21), "");
    EXPECT_EQ(terminal.cursorRow(), 21);
    EXPECT_EQ(terminal.cursorColumn(), 0);
    EXPECT_EQ(terminal.colour(), 7) << "the prompt returns in white";
}

INSTANTIATE_TEST_SUITE_P(
    Pilots, FarewellTest,
    ::testing::Values(
        // A Leutnant of the Axis joining a British career is a Pilot Officer.
        FarewellCase{"LeutnantToBritish", Side::British, 1, "Hans Brandt         ",
                     " Good Luck Pilot Officer Hans Brandt         "},
        FarewellCase{"HauptmanStaysAxis", Side::Axis, 3, "Test Pilot          ",
                     " Good Luck Hauptman Test Pilot          "},
        FarewellCase{"FullNameToAmerican", Side::American, 6, "Abcdefghijklmnopqrst",
                     " Good Luck Colonel Abcdefghijklmnopqrst"},
        // No title: the blank after it still stands.
        FarewellCase{"RankWithoutTitle", Side::British, 9, "Hans Brandt         ", " Good Luck  Hans Brandt         "},
        FarewellCase{"SideWithoutTable", Side::Unknown, 2, "Hans Brandt         ", " Good Luck  Hans Brandt         "}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
