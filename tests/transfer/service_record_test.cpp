// The service record review: the name read from a roster record, the review
// screen row by row, and the answer to it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace {

// Five characters wide. With the 29 of "You previously belonged to : " the text after it starts at
// column 34, which is why the second unit line is expected behind 34 blanks.
const std::string kMark = " \xFE\x10  ";

// Sets no dates and no unit lines. The June 1939, December 1941, JG 26 and II. Gruppe expected in
// the tests below are the defaults of builder::Career, so changing those defaults changes the
// expected rows.
builder::Career axisCareer() {
    builder::Career c;
    c.side = 0;
    c.seed = 11;
    c.roster = {builder::Pilot{
        .name = "Test Pilot", .rank = 1, .decorations = 1, .points = 350, .missions = 300, .victories = 5}};
    return c;
}

// Differs from axisCareer in seed and unit lines, so a unit read from the wrong career would show
// as JG 2 instead of JG 26.
builder::Career newCareer() {
    builder::Career c;
    c.side = 0;
    c.seed = 22;
    c.unit_line1 = "JG 2";
    c.unit_line2 = "I. Gruppe";
    return c;
}

// The walk's first record entered, and the review it leads to.
Decision review(TransferFixture& f) { return reviewServiceRecord(f.stage(), enterRosterRecord(f.stage())); }

struct ReviewCase {
    const char* label;
    builder::Career old;
    std::string oldSlot;
    std::vector<std::string> rows;  // rows 0 to 24, trailing blanks cut
    // Row of the Y/N question: 22 with a missions line, 21 without one. The colour and cursor
    // checks are made relative to it.
    int questionRow;
};

// Fills up with empty strings, so the rows below the question are compared too and have to be
// blank. The row loop indexes 0 to 24 and relies on this length.
std::vector<std::string> padTo25(std::vector<std::string> rows) {
    rows.resize(25);
    return rows;
}

std::vector<ReviewCase> reviewCases() {
    std::vector<ReviewCase> cases;

    // The plain case, with every line present. The side picks both the greeting and the rank
    // title: rank 1 on side 0 reads Leutnant.
    cases.push_back({"Axis", axisCareer(), "05",
                     padTo25({"",
                              "",
                              " Guten Tag  Leutnant Test Pilot",
                              "",
                              "",
                              "",
                              kMark + "You fought from June 1939 to December 1941 on the Axis side",
                              "",
                              "",
                              kMark + "You previously belonged to : JG 26",
                              std::string(34, ' ') + "II. Gruppe",
                              "",
                              kMark + "You flew 300 missions and you got a total of 5 victories",
                              "",
                              "",
                              kMark + "You were decorated for your bravery",
                              "",
                              "",
                              kMark + "You got 350 points",
                              "",
                              "",
                              "",
                              " Is this information accurate ? (Y/N)"}),
                     22});

    // Takes the other branches of the texts: no decoration, and missions without a victory. The
    // points line has no singular form, so one point reads "1 points".
    builder::Career british;
    british.side = 1;
    british.seed = 12;
    british.start_year = 0x94;
    british.start_month = 2;
    british.current_year = 0x98;
    british.current_month = 9;
    british.unit_line1 = "No. 92 Squadron";
    british.unit_line2 = "Biggin Hill";
    british.roster = {builder::Pilot{
        .name = "Ian Smithers", .rank = 3, .decorations = 0, .points = 1, .missions = 7, .victories = 0}};
    cases.push_back({"British", british, "02",
                     padTo25({"",
                              "",
                              " Nice to see you  Flight Lieutenant Ian Smithers",
                              "",
                              "",
                              "",
                              kMark + "You fought from March 1940 to October 1944 on the Allied/British side",
                              "",
                              "",
                              kMark + "You previously belonged to : No. 92 Squadron",
                              std::string(34, ' ') + "Biggin Hill",
                              "",
                              kMark + "You flew 7 missions but you got no victory",
                              "",
                              "",
                              kMark + "You were not decorated",
                              "",
                              "",
                              kMark + "You got 1 points",
                              "",
                              "",
                              "",
                              " Is this information accurate ? (Y/N)"}),
                     22});

    // No mission: the missions row is left out and everything below moves up.
    builder::Career american;
    // The career is built in the add-on layout and reviewed from slot XX, so every value has to be
    // read at its shifted offset. The three victories do not bring the missions line back, because
    // zero missions alone drops it. An empty second unit line, in contrast, keeps its row 10.
    // 65535 is the largest value two bytes hold and has to print unsigned.
    american.addon = true;
    american.side = 2;
    american.seed = 13;
    american.start_year = 0x98;
    american.start_month = 0;
    american.current_year = 0x99;
    american.current_month = 4;
    american.unit_line1 = "56th Fighter Group";
    american.unit_line2 = "";
    american.roster = {builder::Pilot{
        .name = "Bob Hale", .rank = 6, .decorations = 255, .points = 65535, .missions = 0, .victories = 3}};
    cases.push_back({"American in the add-on slot", american, "XX",
                     padTo25({"",
                              "",
                              " Hi  Colonel Bob Hale",
                              "",
                              "",
                              "",
                              kMark + "You fought from January 1944 to May 1945 on the Allied/American side",
                              "",
                              "",
                              kMark + "You previously belonged to : 56th Fighter Group",
                              "",
                              "",
                              "",
                              "",
                              kMark + "You were decorated for your bravery",
                              "",
                              "",
                              kMark + "You got 65535 points",
                              "",
                              "",
                              "",
                              " Is this information accurate ? (Y/N)"}),
                     21});

    // Codes outside their tables leave their places empty; the fixed texts stay.
    builder::Career unknown;
    // A side of 3 has neither greeting nor rank titles, so rank 2 prints nothing either and the
    // name stands after two blanks. In the dates the blanks around month and year remain: "from ",
    // an empty month, a blank, an empty year and " to " give three blanks between "from" and "to".
    unknown.side = 3;
    unknown.seed = 14;
    unknown.start_year = 0x9F;
    unknown.start_month = 12;
    unknown.current_year = 0x90;
    unknown.current_month = 255;
    unknown.unit_line1 = "";
    unknown.unit_line2 = "";
    unknown.roster = {
        builder::Pilot{.name = "Nemo", .rank = 2, .decorations = 0, .points = 0, .missions = 1, .victories = 0}};
    cases.push_back({"side outside the table", unknown, "09",
                     padTo25({"",
                              "",
                              "  Nemo",
                              "",
                              "",
                              "",
                              kMark + "You fought from   to   on the  side",
                              "",
                              "",
                              kMark + "You previously belonged to :",
                              "",
                              "",
                              kMark + "You flew only one mission and got no victory",
                              "",
                              "",
                              kMark + "You were not decorated",
                              "",
                              "",
                              kMark + "You got 0 points",
                              "",
                              "",
                              "",
                              " Is this information accurate ? (Y/N)"}),
                     22});
    return cases;
}

TEST(ServiceRecordReview, ShowsTheWholeRecordRowByRow) {
    for (const ReviewCase& c : reviewCases()) {
        SCOPED_TRACE(c.label);
        TransferFixture f;
        f.setUp(c.oldSlot, c.old, "01", newCareer());
        // Puts text on row 0, which is expected empty afterwards, so the review has to clear the
        // screen first.
        f.console.printLine("left from the career pair selection");

        // No key is typed, so the review draws everything, waits at its question and ends there.
        // The screen can then be read as the player would see it.
        EXPECT_TRUE(runsOutOfInput([&] { review(f); }));

        for (int r = 0; r < 25; ++r) EXPECT_EQ(f.terminal.rowTrimmed(r), c.rows[r]) << "row " << r;
        // The question in green, its keys in yellow, and yellow stays set.
        const int q = c.questionRow;
        // Columns 0 to 30 run up to and including the question mark; 31 to 36 are the blank and
        // "(Y/N)".
        for (int col = 0; col < 31; ++col) EXPECT_EQ(f.terminal.colourAt(q, col), colour::kGreen) << col;
        for (int col = 31; col < 37; ++col) EXPECT_EQ(f.terminal.colourAt(q, col), colour::kYellow) << col;
        // Four rows above the question stands the points line, in both layouts: row 18 for a
        // question on 22, row 17 for one on 21.
        for (int col = 0; col < 30; ++col) EXPECT_EQ(f.terminal.colourAt(q - 4, col), colour::kWhite) << col;
        EXPECT_EQ(f.terminal.cursorRow(), q + 1);
        EXPECT_EQ(f.terminal.cursorColumn(), 0);
        EXPECT_EQ(f.terminal.colour(), colour::kYellow);
        EXPECT_EQ(f.run.state.roster_count, 1);
    }
}

TEST(ServiceRecordReview, KeepsThePlayersValuesForLater) {
    TransferFixture f;
    f.setUp("05", axisCareer(), "01", newCareer());
    EXPECT_TRUE(runsOutOfInput([&] { review(f); }));
    const ServiceRecord& r = f.run.state.service_record;
    // The name is kept at its full 20 characters, here 10 letters and blanks and 10 blanks of
    // filling, although the screen checks cut trailing blanks.
    EXPECT_EQ(r.name, "Test Pilot          ");
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.decorations, 1);
    EXPECT_EQ(r.missions, 300);
    EXPECT_EQ(r.victories, 5);
    EXPECT_EQ(r.points, 350);
}

// Missions and victories written as raw bytes at the record's own offsets,
// low byte first, so the line also shows where they are read.
TEST(ServiceRecordReview, MissionsLineFollowsMissionsAndVictories) {
    struct Case {
        std::uint8_t missionsLow, missionsHigh, victoriesLow, victoriesHigh;
        std::string line;  // empty: no missions line at all
    };
    // The wording depends on both numbers, each with forms for none, one and more. The bytes 0x2C,
    // 0x01 give 0x012C, which is 300, and victories of 0x00, 0x01 give 256, so reading only the
    // low byte or swapping the two would fail. The first case has 9 victories but no mission, and
    // so no line.
    const std::vector<Case> cases = {
        {0, 0, 9, 0, ""},
        {1, 0, 0, 0, kMark + "You flew only one mission and got no victory"},
        {7, 0, 0, 0, kMark + "You flew 7 missions but you got no victory"},
        {7, 0, 1, 0, kMark + "You flew 7 missions and you got only one victory"},
        {0x2C, 0x01, 0x05, 0x00, kMark + "You flew 300 missions and you got a total of 5 victories"},
        {1, 0, 3, 0, kMark + "You flew only one mission and got 3 victories"},
        {1, 0, 1, 0, kMark + "You flew only one mission and got only one victory"},
        {0xFF, 0xFF, 0x00, 0x01, kMark + "You flew 65535 missions and you got a total of 256 victories"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.empty() ? "no missions" : c.line);
        TransferFixture f;
        builder::Career old = axisCareer();
        std::vector<std::uint8_t> bytes = builder::build(old);
        // Missions lie 62 bytes into the first record, which starts at 144805, and victories 66
        // bytes into it. The bytes replace the 300 and 5 that axisCareer put there.
        bytes[144867] = c.missionsLow;
        bytes[144868] = c.missionsHigh;
        bytes[144871] = c.victoriesLow;
        bytes[144872] = c.victoriesHigh;
        const builder::Career fresh = newCareer();
        f.setUp("05", bytes, "01", builder::build(fresh));

        EXPECT_TRUE(runsOutOfInput([&] { review(f); }));

        EXPECT_EQ(f.terminal.rowTrimmed(10), std::string(34, ' ') + "II. Gruppe");
        if (c.line.empty()) {
            for (int r = 11; r <= 13; ++r) EXPECT_EQ(f.terminal.rowTrimmed(r), "") << r;
            // One row higher than in the other branch, because the missing line takes its row with
            // it.
            EXPECT_EQ(f.terminal.rowTrimmed(14), kMark + "You were decorated for your bravery");
        } else {
            EXPECT_EQ(f.terminal.rowTrimmed(11), "");
            EXPECT_EQ(f.terminal.rowTrimmed(12), c.line);
            EXPECT_EQ(f.terminal.rowTrimmed(15), kMark + "You were decorated for your bravery");
        }
    }
}

TEST(ServiceRecordReview, DecorationsAnyValueButZeroIsDecorated) {
    // The loop variable is an int so that the trace prints a number; a std::uint8_t would be
    // streamed as a character.
    for (const int decorations : {0, 1, 255}) {
        SCOPED_TRACE(decorations);
        TransferFixture f;
        builder::Career old = axisCareer();
        old.roster[0].decorations = static_cast<std::uint8_t>(decorations);
        f.setUp("05", old, "01", newCareer());
        EXPECT_TRUE(runsOutOfInput([&] { review(f); }));
        EXPECT_EQ(f.terminal.rowTrimmed(15),
                  kMark + (decorations == 0 ? "You were not decorated" : "You were decorated for your bravery"));
    }
}

// The name of a record: byte 0 always belongs to it, bytes 1 to 19 up to the
// first 0, filled with blanks to 20 characters.
TEST(RosterName, ReadsTwentyCharactersFilledWithBlanks) {
    struct Case {
        const char* label;
        std::string oldSlot;
        // Only these bytes are overwritten, so a case that needs an end mark brings its own 0.
        std::vector<std::uint8_t> nameBytes;  // written at the record's first bytes
        std::string expected;
    };
    // Exactly 20 characters, so no 0 ends the name and the reader has to stop by count.
    const std::string twenty = "Friedrich-Wilhelm vB";
    // In "0 then letters" the leading 0 is kept as a character, A and B follow, the next 0 ends
    // the name and 17 blanks bring it to 20.
    const std::vector<Case> cases = {
        {"short name", "05", {'T', 'e', 's', 't', ' ', 'P', 'i', 'l', 'o', 't', 0}, "Test Pilot          "},
        {"exactly 20 bytes", "05", std::vector<std::uint8_t>(twenty.begin(), twenty.end()), twenty},
        {"0 then 0", "05", {0, 0}, std::string(1, '\0') + std::string(19, ' ')},
        {"0 then letters", "05", {0, 'A', 'B', 0}, std::string(1, '\0') + "AB" + std::string(17, ' ')},
        {"add-on slot", "XX", {'O', 't', 't', 'o', 0}, "Otto                "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TransferFixture f;
        builder::Career old;
        // The layout has to match the slot the file is stored under, since the slot decides where
        // the name is looked for.
        old.addon = c.oldSlot == "XX";
        std::vector<std::uint8_t> bytes = builder::build(old);
        // 150565 is 144805 plus the add-on shift of 5760.
        const std::size_t nameAt = c.oldSlot == "XX" ? 150565 : 144805;
        for (std::size_t i = 0; i < c.nameBytes.size(); ++i) bytes[nameAt + i] = c.nameBytes[i];
        // In the 20 byte case nothing stops the reader before this byte, so reading one too many
        // would add the Z to the result.
        bytes[nameAt + 20] = 'Z';  // never part of a name
        const builder::Career fresh = newCareer();
        f.setUp(c.oldSlot, bytes, "01", builder::build(fresh));

        // The offset passed is the unshifted one for slot XX as well; readRosterName has to allow
        // for the shift itself.
        EXPECT_EQ(readRosterName(f.stage(), 144805), c.expected);
    }
}

TEST(RosterName, ReadsTheRecordAskedForInTheOldCareerOnly) {
    TransferFixture f;
    builder::Career old;
    old.roster = {builder::Pilot{.name = "Me"}, builder::Pilot{.name = "Hans Brandt"}};
    builder::Career fresh = newCareer();
    fresh.roster = {builder::Pilot{.name = "Other"}, builder::Pilot{.name = "Someone Else"}};
    f.setUp("05", old, "01", fresh);
    // Records are 78 bytes apart, so this is the second one. The new career has a different name
    // in the same place, which would appear if the wrong file were read.
    EXPECT_EQ(readRosterName(f.stage(), 144805 + 78), "Hans Brandt         ");
}

TEST(ServiceRecordReview, TwentyByteNameFillsItsPlaceWithNothingAfter) {
    TransferFixture f;
    builder::Career old = axisCareer();
    old.roster[0].name = "Friedrich-Wilhelm vB";
    f.setUp("05", old, "01", newCareer());
    EXPECT_TRUE(runsOutOfInput([&] { review(f); }));
    // Compares the untrimmed row: 21 columns up to the name, 20 for the name and 39 blanks make
    // 80, so any stray character after the name shows.
    EXPECT_EQ(f.terminal.row(2), " Guten Tag  Leutnant Friedrich-Wilhelm vB" + std::string(39, ' '));
}

TEST(ServiceRecordReview, NoGoesBackToTheSelectorWithTheNewCareerUntouched) {
    TransferFixture f;
    f.setUp("05", axisCareer(), "01", newCareer());
    const std::vector<std::uint8_t> before = f.newBytes();
    const std::vector<std::uint8_t> oldBefore = f.oldBytes();
    // Keys that answer nothing are taken and ignored first.
    f.terminal.typeExtended(scan::kF1);
    f.terminal.typeExtended(scan::kUp);
    // Enter, a blank, a digit and a letter other than Y or N must neither answer the question nor
    // disturb the screen; the n after them is the first real answer.
    f.terminal.type("\r 1x");
    f.terminal.type("n");

    EXPECT_EQ(review(f), Decision::BackToSelector);
    EXPECT_EQ(f.newBytes(), before);
    EXPECT_EQ(f.oldBytes(), oldBefore);
    // The run's own copy of the new career must not be marked as changed either, apart from the
    // bytes compared above.
    EXPECT_FALSE(f.run.new_career.changed());
    EXPECT_EQ(f.terminal.rowTrimmed(22), " Is this information accurate ? (Y/N)");
}

TEST(ServiceRecordReview, YesGoesOnToTheReenlistment) {
    for (const char* yes : {"Y", "y"}) {
        TransferFixture f;
        f.setUp("05", axisCareer(), "01", newCareer());
        f.terminal.type(yes);
        // The single key is used up by the review, so it is reenlist that runs out of input. By
        // then its question stands on row 2, where the review had its greeting.
        EXPECT_TRUE(runsOutOfInput([&] {
            EXPECT_EQ(review(f), Decision::GoOn);
            reenlist(f.stage());
        }));
        EXPECT_EQ(f.terminal.rowTrimmed(2), " Thus, you want to enlist again (Axis side) ? (Y/N)") << yes;
    }
}

}  // namespace
