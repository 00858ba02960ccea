// The wingman offers after the signature, the copy of each accepted pilot
// into the new roster, and the walk to the end of the roster.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace {

// The row expected when hans() is offered from record 1 of a career with side 0. The name is
// padded to 20 characters: "Hans Brandt" has 11, so nine blanks of padding and one separating
// blank stand before the "<".
const std::string kOfferRow = " Will Leutnant Hans Brandt          < 4 kill(s)/ 31 Mission(s) >";
const std::string kJoinRow = " join your new squadron ? (Y/N)";

// Status 0x48 is one of the two values that get offered, so a test can change one field and put
// any difference down to that field.
builder::Pilot hans() {
    return builder::Pilot{.name = "Hans Brandt", .status = 0x48, .rank = 1, .missions = 31, .victories = 4};
}

// An old career whose records 1 to 17 are all passed over, but for the ones
// given.
builder::Career oldRoster(const std::vector<std::pair<int, builder::Pilot>>& pilots, bool addon = false) {
    builder::Career c;
    c.addon = addon;
    c.seed = 41;
    c.roster.push_back(builder::Pilot{.name = "Test Pilot", .rank = 2});
    // Status 0x00 keeps the fillers from being offered, so the only offers come from the records a
    // test names.
    for (int k = 1; k < 18; ++k) c.roster.push_back(builder::Pilot{.name = "Passed Over", .status = 0x00});
    // The record numbers index the roster unchecked and must lie in 0 to 17. Number 0 would
    // replace Test Pilot, and a number given twice keeps its last pilot.
    for (const auto& [k, p] : pilots) c.roster[static_cast<std::size_t>(k)] = p;
    return c;
}

builder::Career newCareer(bool addon = false) {
    builder::Career c;
    c.addon = addon;
    // A seed other than the old roster's 41 gives the unnamed bytes another pattern, so bytes
    // copied from the old career stand out against the new career's own.
    c.seed = 42;
    return c;
}

// The run as the signature leaves it: record 0 done, the walk about to move
// on to record 1.
void afterSignature(TransferFixture& f) {
    // This is where record 0's name starts; its status byte lies four bytes earlier, at 144801.
    // The offset is kept without the add-on shift, even when the old career is in slot XX.
    f.run.state.roster_record_offset = 144805;
    f.run.state.roster_count = 1;
}

// The walk after the signature, and the logbook's first question after it.
void offerEveryOtherPilotThenTheLogbook(TransferFixture& f) {
    // Both stages run in one call so that the walk always ends at a question. With no answers
    // left, the run stops at the first offer, or at the logbook's question if nobody is offered.
    offerOtherPilots(f.stage());
    carryLogbook(f.stage());
}

// Records are 78 bytes apart, so 144883 gives 1, and 146209 gives 18, one past the last record.
int recordOf(const TransferFixture& f) { return static_cast<int>((f.run.state.roster_record_offset - 144805) / 78); }

TEST(WingmanOffer, OnlyTwoStatusValuesAreOffered) {
    struct Case {
        std::uint8_t status;
        bool offered;
    };
    // The refused values are near misses: 0x08 lacks bit 0x40 of 0x48, while 0x49 and 0xC9 add the
    // lowest bit to an accepted value. Testing a single bit would let some of them through; the
    // whole byte has to match.
    for (const Case c : {Case{0xC8, true}, Case{0x48, true}, Case{0x00, false}, Case{0x08, false}, Case{0x49, false},
                         Case{0xC9, false}, Case{0xFF, false}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        TransferFixture f;
        builder::Pilot p = hans();
        p.status = c.status;
        f.setUp("05", oldRoster({{1, p}}), "07", newCareer());
        afterSignature(f);

        EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

        if (c.offered) {
            EXPECT_EQ(recordOf(f), 1);  // waiting at the offer
            EXPECT_EQ(f.terminal.rowTrimmed(1), kOfferRow);
        } else {
            EXPECT_EQ(recordOf(f), 18);  // walked on to the logbook
            EXPECT_EQ(f.terminal.dump().find(" Will "), std::string::npos);
        }
    }
}

TEST(WingmanOffer, NamesWithABlankInSecondPlaceArePassedOver) {
    struct Case {
        const char* label;
        std::string name;
        bool offered;
    };
    // The second character decides: a blank or a 0 there passes the record over, while a 0 in
    // first place does not. The strings holding a 0 are given their length, because the
    // constructor would otherwise stop at it. The twenty-letter name fills its field, with no 0
    // byte after it.
    const std::vector<Case> cases = {
        {"one letter", "H", false},
        {"blank second", "J Smith", false},
        {"0 then 0", std::string("\0\0", 2), false},
        {"two letters", "Al", true},
        {"0 then letters", std::string("\0Bo", 3), true},
        {"twenty letters", "Friedrich-Wilhelm vB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TransferFixture f;
        builder::Pilot p = hans();
        p.name = c.name;
        f.setUp("05", oldRoster({{1, p}}), "07", newCareer());
        afterSignature(f);

        EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

        EXPECT_EQ(recordOf(f), c.offered ? 1 : 18);
        if (c.offered) {
            std::string name = c.name;
            // Fifteen characters of " Will Leutnant " and the 20 of the padded name make the 35
            // compared; "Al" gets 18 blanks.
            name.resize(20, ' ');
            EXPECT_EQ(f.terminal.row(1).substr(0, 35), " Will Leutnant " + name);
        }
    }
}

TEST(WingmanOffer, OfferRowsAsPrinted) {
    struct Case {
        const char* label;
        int record;
        std::uint8_t side;
        std::uint8_t rank;
        std::string row;
    };
    // The wording is compared character by character: record 1 has "kill(s)", records 2 and 17
    // "kills(s)". Rank 9 has no title, which leaves two blanks after "Will".
    const std::vector<Case> cases = {
        {"record 1", 1, 0, 1, kOfferRow},
        {"record 2", 2, 0, 1, " Will Leutnant Hans Brandt          < 4 kills(s)/ 31 Mission(s) >"},
        {"record 17", 17, 0, 1, " Will Leutnant Hans Brandt          < 4 kills(s)/ 31 Mission(s) >"},
        {"rank without a title", 1, 0, 9, " Will  Hans Brandt          < 4 kill(s)/ 31 Mission(s) >"},
        {"British side", 1, 1, 3, " Will Flight Lieutenant Hans Brandt          < 4 kill(s)/ 31 Mission(s) >"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TransferFixture f;
        builder::Pilot p = hans();
        p.rank = c.rank;
        builder::Career old = oldRoster({{c.record, p}});
        old.side = c.side;
        f.setUp("05", old, "07", newCareer());
        afterSignature(f);
        // Stands in for what an earlier question left on the screen, to show whether the offer
        // clears it.
        f.console.printLine(" willing to join the JG 2 / I. Gruppe ? (Y/N)");

        EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

        EXPECT_EQ(recordOf(f), c.record);
        // Record 1 starts a clean screen; any later first offer stands
        // under what the screen held.
        const int at = c.record == 1 ? 0 : 1;
        EXPECT_EQ(f.terminal.rowTrimmed(0), c.record == 1 ? "" : " willing to join the JG 2 / I. Gruppe ? (Y/N)");
        EXPECT_EQ(f.terminal.rowTrimmed(at), "");
        EXPECT_EQ(f.terminal.rowTrimmed(at + 1), c.row);
        EXPECT_EQ(f.terminal.rowTrimmed(at + 2), kJoinRow);
        // The question's text fills columns 0 to 24. The key hint, with the blank in front of it,
        // takes 25 to 30.
        for (int col = 0; col < 25; ++col) EXPECT_EQ(f.terminal.colourAt(at + 2, col), colour::kWhite) << col;
        for (int col = 25; col < 31; ++col) EXPECT_EQ(f.terminal.colourAt(at + 2, col), colour::kYellow) << col;
        for (int col = 0; col < 20; ++col) EXPECT_EQ(f.terminal.colourAt(at + 1, col), colour::kWhite) << col;
        EXPECT_EQ(f.terminal.colour(), colour::kWhite);
        EXPECT_EQ(f.terminal.cursorRow(), at + 3);
    }
}

// The counts are read low byte first from the record's own offsets.
TEST(WingmanOffer, ShowsTheCountsAsStored) {
    TransferFixture f;
    const builder::Career old = oldRoster({{1, hans()}});
    // The counts are patched into the finished bytes, so the expected offsets do not depend on
    // where the builder puts these fields. 0x0C is 12 and 0x8C is 140.
    std::vector<std::uint8_t> bytes = builder::build(old);
    bytes[144949] = 0x0C;  // victories of record 1
    bytes[144950] = 0x00;
    bytes[144945] = 0x8C;  // missions of record 1
    bytes[144946] = 0x00;
    const builder::Career fresh = newCareer();
    f.setUp("05", bytes, "07", builder::build(fresh));
    afterSignature(f);

    EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

    EXPECT_EQ(f.terminal.rowTrimmed(1), " Will Leutnant Hans Brandt          < 12 kill(s)/ 140 Mission(s) >");
}

TEST(WingmanOffer, OffersStandOneUnderTheOther) {
    TransferFixture f;
    builder::Pilot second = hans();
    second.name = "Kurt Weber";
    second.status = 0xC8;
    // Records 2 and 3 are passed over between the two offers and must leave no row: the second
    // offer's empty line is row 3, right below the first question.
    f.setUp("05", oldRoster({{1, hans()}, {4, second}}), "07", newCareer());
    afterSignature(f);
    f.answer({"n", "N"});

    EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

    ASSERT_EQ(f.screens.size(), 3u);  // two offers, then the logbook
    const std::vector<std::string> atSecond = rowsOf(f.screens[1]);
    EXPECT_EQ(atSecond[1], kOfferRow);
    EXPECT_EQ(atSecond[2], kJoinRow);
    EXPECT_EQ(atSecond[3], "");
    EXPECT_EQ(atSecond[4], " Will Leutnant Kurt Weber           < 4 kills(s)/ 31 Mission(s) >");
    EXPECT_EQ(atSecond[5], kJoinRow);
    EXPECT_EQ(f.run.state.pilots_transferred, 0);
}

TEST(WingmanTransfer, AcceptedPilotsFillTheNextNewRecords) {
    struct Case {
        std::string oldSlot, newSlot;
        std::size_t oldShift, newShift;
    };
    for (const Case& c : {Case{"05", "07", 0, 0}, Case{"XX", "07", 5760, 0}, Case{"05", "XX", 0, 5760}}) {
        SCOPED_TRACE(c.oldSlot + " to " + c.newSlot);
        TransferFixture f;
        builder::Pilot third = hans();
        third.name = "Otto Third";
        // Neither value is 0 or 255, so the fixed values written over these two bytes after the
        // copy can be seen.
        third.byte36 = 7;
        third.byte38 = 8;
        builder::Pilot ninth = hans();
        ninth.name = "Emil Ninth";
        ninth.status = 0xC8;
        f.setUp(c.oldSlot, oldRoster({{3, third}, {9, ninth}}, c.oldShift != 0), c.newSlot, newCareer(c.newShift != 0));
        afterSignature(f);
        const std::vector<std::uint8_t> old = f.oldBytes();
        const std::vector<std::uint8_t> before = f.newBytes();
        f.answer({"Y", "y"});

        EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

        ASSERT_EQ(f.screens.size(), 3u);
        EXPECT_EQ(f.run.state.pilots_transferred, 2);
        EXPECT_EQ(recordOf(f), 18);

        // Old record 3's span (144801 + 3 * 78 onwards) to 144879..144952,
        // old record 9's (144801 + 9 * 78 onwards) to 144957..145030.
        std::vector<std::uint8_t> expected = before;
        // A span runs from the status byte through record byte 69: 4 + 70 = 74 bytes. The targets
        // lie 78 apart, so old records 3 and 9 land in new records 1 and 2 without a gap.
        for (std::size_t t = 0; t < 74; ++t) {
            expected[144879 + t + c.newShift] = old[145035 + t + c.oldShift];
            expected[144957 + t + c.newShift] = old[145503 + t + c.oldShift];
        }
        // Bytes 36 and 38 of the new record, counted from its name at 144883, are set rather than
        // copied: 144883 + 36 = 144919.
        expected[144919 + c.newShift] = 0;
        expected[144921 + c.newShift] = 255;
        expected[144997 + c.newShift] = 0;
        expected[144999 + c.newShift] = 255;
        const std::vector<std::uint8_t> after = f.newBytes();
        // Comparing the whole file also catches a stray write outside the two spans.
        EXPECT_EQ(after, expected);
        // Record bytes 70 to 77 of the last new record written keep theirs.
        for (std::size_t b = 145031; b <= 145038; ++b) EXPECT_EQ(after[b + c.newShift], before[b + c.newShift]) << b;
        // The copied span carries the status byte and the name.
        EXPECT_EQ(after[144879 + c.newShift], 0x48);
        EXPECT_EQ(after[144957 + c.newShift], 0xC8);
        EXPECT_EQ(std::string(after.begin() + 144883 + c.newShift, after.begin() + 144893 + c.newShift), "Otto Third");
        EXPECT_EQ(f.oldBytes(), old);
        EXPECT_TRUE(f.run.new_career.changed());
    }
}

TEST(WingmanTransfer, DecliningEveryOfferWritesNothing) {
    TransferFixture f;
    builder::Pilot other = hans();
    other.name = "Kurt Weber";
    // The first and last records that can be offered are both declined, in either letter case.
    f.setUp("05", oldRoster({{1, hans()}, {17, other}}), "07", newCareer());
    afterSignature(f);
    const std::vector<std::uint8_t> before = f.newBytes();
    f.answer({"N", "n"});

    EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

    EXPECT_EQ(f.screens.size(), 3u);
    EXPECT_EQ(f.newBytes(), before);
    EXPECT_EQ(f.run.state.pilots_transferred, 0);
    EXPECT_FALSE(f.run.new_career.changed());
}

TEST(WingmanTransfer, FirstPilotOverwritesTheLastBytesOfRecordZero) {
    TransferFixture f;
    f.setUp("05", oldRoster({{5, hans()}}), "07", newCareer());
    afterSignature(f);
    const std::vector<std::uint8_t> old = f.oldBytes();
    f.answer({"Y"});

    EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

    const std::vector<std::uint8_t> after = f.newBytes();
    // Record 0's bytes 74 to 77 now hold what stood in front of old record 5.
    for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(after[144879 + t], old[144801 + 5 * 78 + t]) << t;
}

TEST(RosterWalk, VisitsEveryRecordOnceAndEndsAfterTheLast) {
    TransferFixture f;
    f.setUp("05", oldRoster({}), "07", newCareer());
    afterSignature(f);

    EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

    // 144805 + 18 * 78 = 146209. The count starts at 1 for record 0 and stays at 18 when the
    // offset moves past the last record.
    EXPECT_EQ(f.run.state.roster_record_offset, 146209u);
    EXPECT_EQ(f.run.state.roster_count, 18);
    EXPECT_EQ(f.terminal.waits(), 1);  // only the logbook asked anything
}

TEST(RosterWalk, LastRecordIsStillVisited) {
    TransferFixture f;
    f.setUp("05", oldRoster({{17, hans()}}), "07", newCareer());
    afterSignature(f);

    EXPECT_TRUE(runsOutOfInput([&] { offerEveryOtherPilotThenTheLogbook(f); }));

    // The walk waits at record 17, 144805 + 17 * 78 = 146131, with the count already at 18. A
    // count of 18 alone therefore does not mean that the walk is over.
    EXPECT_EQ(f.run.state.roster_record_offset, 146131u);
    EXPECT_EQ(f.run.state.roster_count, 18);
}

}  // namespace
